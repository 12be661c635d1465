// The report file: header box, section headings, summary and the byte copy
// that assembles the report from the temporary files.
#include "platform/platform.h"
#include "rules/internal.h"

namespace rules {

namespace {
// Indexed from 0, so date_text subtracts one from the calendar month.
const char* const kMonth[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
}

// Returns the date and hands back the time through `time`. Both are built in the same buffer, so
// the time must be stored in its string before the date overwrites it. Hour 15 gives "03:..:..
// PM"; hour 12 stays 12 and is PM.
std::string date_text(const platform::DateTime& t, std::string& time) {
  char buf[64];
  int h = t.hour;
  const char* half = h >= 12 ? "PM" : "AM";
  if (h > 12) h -= 12;
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d %s", h, t.minute, t.second, half);
  time = buf;
  // A month outside 1 to 12 falls back to index 0, which keeps the table access in bounds.
  int m = t.month >= 1 && t.month <= 12 ? t.month - 1 : 0;
  std::snprintf(buf, sizeof buf, "%-s %02d %d", kMonth[m], t.day, t.year);
  return buf;
}

// Returns -99 without a stream, else 0. `prefix` and `suffix` enclose each line of the box but not
// the blank lines around it.
int piprthed(std::FILE* out, const char* program, const char* infile, const char* outfile,
             const char* format, const char* prefix, const char* suffix) {
  if (!out) {
    screen_line("\n ** File unit not open for printing the header in piprthed.\n");
    return -99;
  }
  std::string time;
  std::string date = date_text(platform::now(), time);
  const char* stars = "*********************************************************************";
  const char* blank = "                                                                    *";
  std::fprintf(out, "\n\n");
  std::fprintf(out, "%s%s%s\n", prefix, stars, suffix);
  std::fprintf(out, "%s%s%s\n", prefix, blank, suffix);
  // A row is 18 columns of label, 50 of value and the closing star, 69 in all. The width pads but
  // does not cut, so a longer value pushes the star to the right.
  std::fprintf(out, "%s     Program  :   %-50s*%s\n", prefix, program, suffix);
  std::fprintf(out, "%s     Date     :   %-50s*%s\n", prefix, date.c_str(), suffix);
  std::fprintf(out, "%s     Time     :   %-50s*%s\n", prefix, time.c_str(), suffix);
  std::fprintf(out, "%s     File In  :   %-50s*%s\n", prefix, infile, suffix);
  std::fprintf(out, "%s     File Out :   %-50s*%s\n", prefix, outfile, suffix);
  std::fprintf(out, "%s     Format   :   %-50s*%s\n", prefix, format, suffix);
  std::fprintf(out, "%s%s%s\n", prefix, blank, suffix);
  std::fprintf(out, "%s%s%s\n", prefix, stars, suffix);
  std::fprintf(out, "\n\n");
  return 0;
}

// `k` is a rule number or a rule 8 sub-list, 81 to 83. The titles mark the columns at which
// Reader::section cuts the lines, for rule 1 at 0, 18 and 45, and their last line must start with
// "---", since the reader skips everything up to it.
const char* column_titles(int k) {
  switch (k) {
    case 1:
      return "\nPins              Component                  Pathname\n"
             "----              ---------                  --------\n";
    case 2: case 3: case 4: case 5: case 6:
      return "\nNets     Pins              Component                  Pathname\n"
             "----     ----              ---------                  --------\n";
    case 7:
      return "\nPathname\n"
             "Component                  Net      Pins\n"
             "---------                  ---      ----\n";
    case 9:
      return "\nNet          Source Sheet     Destination Sheets\n"
             "---          ------------     ------------------\n";
    case 10:
      return "\nAttribute       Sum\n"
             "---------       ---\n";
    case 81:
      return "Component                  Pathname\n"
             "---------                  --------\n";
    case 82: case 83:
      return "Ref. Des.   Component                  Pathname\n"
             "---------   ---------                  --------\n";
    // Rule 8 itself lands here: its titles come with its sub-lists.
    default:
      return "";
  }
}

void rcheadng(int k) {
  std::FILE* out = rc().repf.get();
  if (!out) return;
  // The range test keeps 81 to 83 from indexing the title table. rule_heading later recognises the
  // section by this line's brackets and leading number.
  if (k >= 1 && k <= kNumRules) std::fprintf(out, "\n\n\n[%s ]\n", kRuleTitle[k]);
  if (k == 81) std::fputs("\n< Unpacked Components >\n\n", out);
  if (k == 82) std::fputs("\n< Duplicate Reference Designators >\n\n", out);
  if (k == 83) std::fputs("\n< Gate/Part Mismatch >\n\n", out);
  std::fputs(column_titles(k), out);
  // A write that failed (the disk is full) shows in the stream's error flag
  // at the latest when the buffer is pushed out.
  if (std::fflush(out) != 0 || std::ferror(out)) {
    // The error flag stays set until cleared; otherwise each later heading would raise message 6
    // again for the same failure.
    std::clearerr(out);
    rcmsg(6);
  }
}

void rcsumary(std::FILE* out) {
  RunState& s = rc();
  const netlist::Header& h = netlist::nlheader();
  std::fputs("\n\n\n\n[ REPORT SUMMARY ]\n\n", out);
  // Rule 10 shows the number of configured keywords instead of a count of findings.
  for (int k = 1; k <= kNumRules; ++k)
    if (s.rcrule[k]) std::fprintf(out, "%-56s%4d\n", kRuleTitle[k], k == 10 ? s.rcnkeywd : s.rcnrule[k]);
  if (waivers_on()) waiver_summary(out);
  if (s.rcnpkerr != 0 || s.rcnpgerr != 0) {
    std::fputs("\n", out);
    if (s.rcnpkerr != 0)
      std::fprintf(out, "Number of packaging errors                              %4d\n", s.rcnpkerr);
    if (s.rcnpgerr != 0)
      std::fprintf(out, "Number of page connector errors                         %4d\n", s.rcnpgerr);
  }
  // Instance 0 is not visited by rcscan8, hence the last 1. With 20 instances, 2 sheets, 3 macros
  // and 4 skipped, this gives 10.
  std::fprintf(out, "\nNumber of components processed                          %4d\n",
               h.ncmpinv - s.rcnsheet - s.rcnmacro - s.rcnskip - 1);
  std::fprintf(out, "Number of nets processed                                %4d\n", h.nnodes);
  // Adds instance 0 back as a sheet, so in that example 10 + 3 + 3 + 4 makes 20 again.
  std::fprintf(out, "Number of sheets processed                              %4d\n", s.rcnsheet + 1);
  std::fprintf(out, "Number of macros processed                              %4d\n", s.rcnmacro);
  std::fprintf(out, "Number of components not processed                      %4d\n", s.rcnskip);
  if (s.rcrule[1]) {
    std::fprintf(out, "Number of spared components                             %4d\n", s.rcnspare);
    std::fprintf(out, "Number of components with floating pins                 %4d\n", s.rcnflcmp);
    std::fprintf(out, "Number of floating input pins                           %4d\n", s.rcnflin);
    std::fprintf(out, "Number of floating output pins                          %4d\n", s.rcnflout);
    std::fprintf(out, "Number of floating I/O pins                             %4d\n", s.rcnflio);
    std::fprintf(out, "Number of floating OC pins                              %4d\n", s.rcnfloc);
  }
  if (s.rcrule[8]) {
    std::fprintf(out, "Number of unpacked components                           %4d\n", s.rcnunpk);
    std::fprintf(out, "Number of duplicate reference designators               %4d\n", s.rcndupl);
    std::fprintf(out, "Number of gate/part mismatches                          %4d\n", s.rcnmism);
  }
}

// Copies from the current position of `src`, so callers rewind first. 600 bytes go as 256, 256 and
// 88; after exactly 512 a third read returns 0 and nothing is written.
int rccopyf(std::FILE* dst, std::FILE* src) {
  char block[256];
  for (;;) {
    std::size_t n = std::fread(block, 1, sizeof block, src);
    if (n > 0 && std::fwrite(block, 1, n, dst) < n) return -1;
    if (n < sizeof block) break;
  }
  // A short read means either end of file or an error, and only the flag tells them apart.
  if (std::ferror(src)) return -1;
  // Buffered bytes can still fail to reach the disk, and the caller deletes the source once this
  // returns 0.
  if (std::fflush(dst) != 0 || std::ferror(dst)) return -1;
  return 0;
}

namespace {

// Flushes a text stream and goes back to its start.
bool rewind_stream(std::FILE* f) { return std::fflush(f) == 0 && std::fseek(f, 0, SEEK_SET) == 0; }

}  // namespace

// The order is messages, summary, body. Each temporary file is removed only after its copy
// succeeded; a failed copy raises message 6 and leaves the file in place.
void assemble_report(std::FILE* report) {
  RunState& s = rc();
  if (s.rcnmsg != 0) {
    std::fputs("\n\n[ MESSAGES ]\n", report);
    std::fflush(report);
  }
  if (!s.msgf || !rewind_stream(s.msgf.get()) || rccopyf(report, s.msgf.get()) != 0) {
    rcmsg(6);
  } else {
    // Closes the file before removing it, as some platforms refuse to delete an open one.
    s.msgf.reset();
    platform::remove(kMsgFile);
    // After a fatal error the report ends with the messages, and the body file is neither copied
    // nor removed here.
    if (!s.rcfatal) {
      rcsumary(report);
      std::fflush(report);
      if (!s.repf || !rewind_stream(s.repf.get()) || rccopyf(report, s.repf.get()) != 0) {
        rcmsg(6);
      } else {
        s.repf.reset();
        platform::remove(kBodyFile);
      }
    }
  }
}

}  // namespace rules
