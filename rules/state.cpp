// Run state, messages and progress of the rules check.
#include <cstring>

#include "console/console.h"
#include "platform/platform.h"
#include "rules/internal.h"

namespace rules {

// Holds the single run state of the rules check and the helpers that work on it: message output,
// progress timing and a fixed-width line buffer. A message number is looked up in a table, its
// text is filled in from the argument or the run state, and rcmsg sends the result to the message
// file and, if fatal, to the user as well. Progress steps share a clock in the same state, so step
// 1 has to come first to zero the total.
const char* const kProgram = "VANTO";
const char* const kVersion = "4.00";
// Slot 0 is blank so that a rule number from 1 to 10 indexes its own title directly.
const char* const kRuleTitle[kNumRules + 1] = {
    "",
    "1. Floating Pins",
    "2. Nets with one or no connections",
    "3. Nets with no Input pins",
    "4. Nets with no Output pins",
    "5. Nets with more than one Output pin",
    "6. Nets with no pullup resistor",
    "7. Components with all Input pins tied together",
    "8. Packaging consistency check",
    "9. Page connector cross reference",
    "10. Attribute Summing",
};
const char* const kMsgFile = "VANTO.$$$";
const char* const kBodyFile = "VANTO1.$$$";
const char* const kPkgFile = "VANTO2.$$$";
const char* const kPageFile = "VANTO3.$$$";

namespace {
RunState g_state;
}

RunState& rc() { return g_state; }

// Assigns into the same object, so references obtained earlier from rc() stay valid and see the
// fresh values.
void rcstate_reset() { g_state = RunState(); }

void screen_line(const std::string& text) { platform::screen_write(g_state.screen, text); }

// ---- messages ----------------------------------------------------------------

namespace {

struct MsgDef {
  int no;
  const char* text;
  bool fatal;
};

const MsgDef kMessages[] = {
    {1, "[%3d] Cannot load the netlist: %s", true},
    {2, "[%3d] Incompatible netlist: %s", true},
    {3, "[%3d] Incomplete netlist: %s", true},
    {4, "[%3d] Cannot access the netlist: %s", true},
    {5, "[%3d] Out of RAM memory", true},
    {6, "[%3d] Out of disk space", true},
    {7, "[%3d] Cannot open report file", true},
    {8, "[%3d] Cannot open temporary file", true},
    {9, "[%3d] Cannot identify packaging section", false},
    {10, "[%3d] Page connector has invalid number of pins", false},
    {11, "[%3d] Page connector has no net", false},
    {12, "[%3d] Exceeds maximum number of unpacked components", false},
    {13, "[%3d] No keyword defined for attribute summing", false},
    {14, "[%3d] Invalid value in attribute: %s", false},
    {15, "[%3d] Attribute not found: %s", false},
    {101, "** More than two files in command line", true},
    {102, "** Configuration file expected after -c option", true},
    {103, "** Invalid command line option: %s", true},
    {104, "** Netlist file not found: %s", true},
    {105, "** Input and output files must be different", true},
};

const MsgDef* find_msg(int no) {
  for (const MsgDef& m : kMessages)
    if (m.no == no) return &m;
  return nullptr;
}

// Inserted text is not scanned again, so a percent sign in a file name comes out unchanged. Number
// 5 is padded to three places and gives "[  5] Out of RAM memory".
std::string format(const char* fmt, int no, const std::string& arg) {
  // The texts hold at most one %3d (messages below 100) and one %s.
  std::string out;
  for (const char* p = fmt; *p; ++p) {
    if (p[0] == '%' && p[1] == '3' && p[2] == 'd') {
      char num[16];
      std::snprintf(num, sizeof num, "%3d", no);
      out += num;
      p += 2;
    } else if (p[0] == '%' && p[1] == 's') {
      out += arg;
      p += 1;
    } else {
      out += *p;
    }
  }
  return out;
}

}  // namespace

// An unknown number counts as not fatal.
bool message_is_fatal(int msgno) {
  const MsgDef* m = find_msg(msgno);
  return m && m->fatal;
}

// Messages 1 to 4 and 104 fall back to the netlist name when arg is null. Messages 14 and 15
// ignore arg and name the current keyword instead.
std::string message_text(int msgno, const char* arg) {
  const MsgDef* m = find_msg(msgno);
  if (!m) return format("[%3d] ------ No such message ------", msgno, "");
  RunState& s = rc();
  std::string a;
  switch (msgno) {
    case 1: case 2: case 3: case 4: case 104:
      a = arg ? arg : s.netname;
      break;
    case 103:
      a = arg ? arg : "";
      break;
    case 14: case 15:
      // An index outside the keyword table leaves the name empty rather than reading past the
      // array.
      if (s.rckwidx >= 0 && s.rckwidx < kMaxKeywords) a = s.rckeywd[s.rckwidx];
      break;
    default:
      break;
  }
  return format(m->text, msgno, a);
}

void rcmsg(int msgno, const char* arg) {
  RunState& s = rc();
  if (s.msgf.get()) std::fputs("\n", s.msgf.get());
  std::string text = message_text(msgno, arg);
  // These messages concern one component, so its path goes into the file ahead of the text. Number
  // 14 gets the path but raises neither error counter; the counters advance even when no message
  // file is open.
  if (msgno == 9 || msgno == 10 || msgno == 11 || msgno == 14) {
    if (s.msgf.get()) prinptpth(s.msgf.get(), "***** Error in ", 15, s.rcinst);
    if (msgno == 9) ++s.rcnpkerr;
    if (msgno == 10 || msgno == 11) ++s.rcnpgerr;
  }
  // A fatal message only sets the flag and returns; stopping is left to the callers.
  if (message_is_fatal(msgno)) {
    s.rcfatal = 1;
    // Numbers above 100 concern the command line and go to standard output even when the display
    // is on.
    if (s.rcbatch || msgno > 100 || !s.display) {
      // Without the display every fatal message goes to standard output.
      screen_line("\n" + text + "\n");
      std::fflush(stdout);
    } else {
      show_message_line(text.c_str());
      console::bell();
      rcpause(3);
    }
  }
  if (s.msgf.get()) {
    std::fprintf(s.msgf.get(), "%s\n", text.c_str());
    ++s.rcnmsg;
  }
}

// ---- progress ----------------------------------------------------------------

std::string progress_text(int step) {
  char buf[48];
  // Steps above 10 carry the rule number: step 13 reads "Reporting rule 3 ...".
  if (step > 10) {
    std::snprintf(buf, sizeof buf, "Reporting rule %d ...", step - 10);
    return buf;
  }
  switch (step) {
    case 1: return "Setting up netlist ...";
    case 2: return "Checking rule 1 - 7 ...";
    case 3: return "Checking rule 8 - 10 ...";
    case 4: return "Saving report file ...";
    default: return "";
  }
}

long day_seconds() {
  platform::DateTime t = platform::now();
  return t.hour * 3600L + t.minute * 60L + t.second;
}

// Step -1 dumps the netlist header, step 0 reports the total, and the others announce a phase.
// With rcstats at 0 only the announcement is made.
void rcprogr(int step) {
  RunState& s = rc();
  std::string text = progress_text(step);
  const bool screen = s.display && !s.rcbatch;
  if (step != 0 && step != -1) {
    if (screen) {
      show_status_line(text.c_str());
    } else {
      screen_line(text + "\n");
      std::fflush(stdout);
    }
  }
  if (s.rcstats == 0) return;
  if (step == -1) {
    if (!s.msgf.get()) return;
    const netlist::Header& h = netlist::nlheader();
    std::fprintf(s.msgf.get(), "\nversion= %d\n", h.version);
    std::fprintf(s.msgf.get(), "format = %d\n", h.format);
    std::fprintf(s.msgf.get(), "ncmpdef= %d\n", h.ncmpdef);
    std::fprintf(s.msgf.get(), "npindef= %d\n", h.npindef);
    std::fprintf(s.msgf.get(), "ncmpinv= %d\n", h.ncmpinv);
    std::fprintf(s.msgf.get(), "npininv= %d\n", h.npininv);
    std::fprintf(s.msgf.get(), "nnodes = %d\n", h.nnodes);
    std::fprintf(s.msgf.get(), "nparams= %d\n", h.nparams);
    std::fprintf(s.msgf.get(), "ngnodes= %d\n", h.ngnodes);
    std::fprintf(s.msgf.get(), "cbufsiz= %ld\n", static_cast<long>(h.cbufsiz));
    return;
  }
  long t = day_seconds();
  long interval = 0;
  if (step == 1) {
    s.prtotal = 0;
  } else {
    interval = t - s.prlast;
    // From 86390 to 5 the difference is -86385, which becomes 15 seconds. A gap of a full day or
    // more would lose its whole days.
    if (interval < 0) interval += 24L * 3600L;  // past midnight
    s.prtotal += interval;
  }
  s.prlast = t;
  if (step == 0) {
    const std::string total = "Total time: " + std::to_string(s.prtotal) + " sec";
    if (screen) {
      show_status_line(total.c_str());
      rcpause(3);
    } else {
      screen_line(total + "\n");
      std::fflush(stdout);
    }
    return;
  }
  if (s.msgf.get()) {
    // The interval is the time since the previous call, so it measures the phase that just ended,
    // while the text names the one now starting.
    std::fprintf(s.msgf.get(), "\n%ld ... %s\n", interval, text.c_str());
    if (step == 4) std::fprintf(s.msgf.get(), "\nTotal time: %ld sec\n", s.prtotal);
  }
}

// ---- line buffer and names ---------------------------------------------------

void line_clear() {
  // The terminator sits at index kLineLen, so the buffer needs one char more than the line length.
  std::memset(rc().rcline, ' ', kLineLen);
  rc().rcline[kLineLen] = '\0';
}

// Text outside the line is clipped at both ends: "ABCD" at column -2 puts "CD" at column 0. No
// terminator is written here.
void line_put(int col, const std::string& text) {
  char* line = rc().rcline;
  for (std::size_t i = 0; i < text.size(); ++i) {
    long c = col + static_cast<long>(i);
    if (c < 0) continue;
    if (c >= kLineLen) break;
    line[c] = text[i];
  }
}

// Cuts the line at col by writing a terminator there; characters beyond it remain in the buffer
// until line_clear.
void line_end(int col) {
  if (col < 0) col = 0;
  if (col > kLineLen) col = kLineLen;
  rc().rcline[col] = '\0';
}

// Stops at a space, a null or eight characters, so a full eight-character field needs no
// terminator.
std::string record_name(const char* field) {
  std::string out;
  for (int i = 0; i < 8 && field[i] != '\0' && field[i] != ' '; ++i) out += field[i];
  return out;
}

}  // namespace rules
