// Program entry, command line and the run sequence of one check.
#include <cstring>

#include "platform/platform.h"
#include "rules/internal.h"
#include "rules/result.h"

namespace rules {

namespace {

const char* const kUsage = "      VANTO [<infile> [<outfile>]] [-r] [-h] [-c <cfgfile>]\n";

// Start of the last path element: the extension rule looks only there.
std::size_t last_element(const std::string& name) {
  std::size_t p = name.find_last_of("/\\");
  return p == std::string::npos ? 0 : p + 1;
}

// --html FILE: the page of the check's JSON result, made by nlhtml (beside
// this program, else along PATH). False after the line saying it failed.
bool make_page(const std::string& json, const std::string& page) {
  std::string nlhtml = platform::find_program("nlhtml");
  if (!nlhtml.empty() && platform::run_program(nlhtml, {json, page}) == 0) return true;
  screen_line(std::string(kProgram) + ": the page " + page + " could not be written" +
              (nlhtml.empty() ? " (no nlhtml beside vanto or on PATH)" : "") + "\n");
  return false;
}

}  // namespace

std::size_t extension_pos(const std::string& name) {
  for (std::size_t i = last_element(name); i < name.size(); ++i)
    if (name[i] == '.' && (i + 1 >= name.size() || name[i + 1] != '.')) return i;
  return std::string::npos;
}

std::string set_extension(const std::string& name, const char* ext, bool replace) {
  std::size_t p = extension_pos(name);
  if (p == std::string::npos) return name + ext;
  if (!replace) return name;
  return name.substr(0, p) + ext;
}

bool same_file_name(const std::string& a, const std::string& b) { return platform::same_file(a, b); }

bool file_opens(const std::string& name) {
  int h = platform::open(name, platform::Open::read);
  if (h < 0) return false;
  platform::close(h);
  return true;
}

namespace {

// The message file VANTO.$$$, a temporary file of the run.
std::FILE* open_message_file() {
  std::FILE* f = platform::open_text(kMsgFile, "w+x");
  if (f) platform::remove_on_interrupt(kMsgFile);
  return f;
}

// Batch mode: report name from the netlist name, then the netlist file
// itself, .XNL first and then .NLT.
void settle_names(int nfiles) {
  RunState& s = rc();
  if (nfiles == 1)
    s.repname = set_extension(s.netname, ".VNO", true);
  else
    s.repname = set_extension(s.repname, ".VNO", false);
  std::string copy = s.netname;
  s.netname = set_extension(s.netname, ".XNL", false);
  if (!file_opens(s.netname)) {
    copy = set_extension(copy, ".NLT", false);
    if (file_opens(copy)) {
      s.netname = copy;
    } else {
      rcmsg(104);
      // A name that is there but not a file says why (a missing one is told).
      for (const std::string& name : {s.netname, copy}) {
        std::string why = netlist::describe_netlist_problem(name.c_str());
        if (why != "no such file" && !platform::ambiguous(name)) platform::error_line(name + ": " + why);
      }
    }
  }
  if (same_file_name(s.netname, s.repname)) rcmsg(105);
}

// Creates the report. A report on one of the temporary files would copy
// that file into itself without end, and one on a work file of the netlist
// library or its log would be deleted or written into by the run: each
// counts as a report that cannot be created.
std::FILE* create_report() {
  const std::string& rep = rc().repname;
  bool own = netlist::nlworkname(rep.c_str());
  for (const char* tmp : {kMsgFile, kBodyFile, kPkgFile, kPageFile}) own = own || same_file_name(rep, tmp);
  if (own) {
    platform::error_line(rep + ": is one of the run's own files");
    return nullptr;
  }
  // A second name that is an existing netlist is an input given by mistake.
  if (netlist::is_netlist_file(rep.c_str())) {
    platform::error_line(rep + ": is a netlist file, not overwritten by the report");
    return nullptr;
  }
  return platform::open_report(rep, "w");
}

// The report of a command line that raised a fatal message: header and
// the messages.
void messages_only_report() {
  RunState& s = rc();
  TextFile report(create_report());
  if (!report) {
    rcmsg(7);
    return;
  }
  std::FILE* rep = report.get();
  if (piprthed(rep, s.versline.c_str(), s.netname.c_str(), s.repname.c_str(), s.fmttitle.c_str(),
               "*", "") != 0 ||
      std::fflush(rep) != 0 || std::ferror(rep))
    rcmsg(6);
  std::fputs("\n\n[ MESSAGES ]\n", rep);
  std::fflush(rep);
  if (!s.msgf || std::fflush(s.msgf.get()) != 0 || std::fseek(s.msgf.get(), 0, SEEK_SET) != 0 ||
      rccopyf(rep, s.msgf.get()) != 0) {
    rcmsg(6);
  } else {
    s.msgf.reset();
  }
}

int program_end(bool failed) {
  RunState& s = rc();
  s.msgf.reset();
  platform::remove(kMsgFile);
  platform::commit_reports();
  platform::unlock_directory();
  return (failed || s.rcfatal) ? 1 : 0;
}

}  // namespace

int rcmain(int argc, char** argv) {
  rcstate_reset();
  RunState& s = rc();
  s.fmttitle = std::string(kProgram) + " OUTPUT LIST";
  s.versline = std::string(kProgram) + " version " + kVersion;
  s.cfgname = std::string(kProgram) + ".CFG";

  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(platform::upper(argv[i] ? argv[i] : ""));
  for (const std::string& a : args) {
    if (a == "--VERSION") {
      screen_line(s.versline + "\n");
      return 0;
    }
    if (a == "-H" || a == "--HELP") {
      screen_line("\n" + s.versline + "\n");
      screen_line("Usage:\n");
      screen_line(kUsage);
      return 0;
    }
  }

  // The run holds its directory (work files, VANTO*.$$$) for itself.
  platform::lock_directory();
  s.msgf.reset(open_message_file());
  if (!s.msgf) {
    rcmsg(8);
    platform::unlock_directory();
    return 1;
  }

  int nfiles = 0;
  bool named_cfg = false;
  std::string json, html;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!a.empty() && a[0] == '-') {
      if (a == "-R") {
        s.runonly = true;
      } else if (a == "-C") {
        if (i + 1 >= args.size() || (!args[i + 1].empty() && args[i + 1][0] == '-')) {
          platform::error_line("-c needs a configuration file name");
          rcmsg(102);
        } else {
          s.cfgname = args[++i];
          named_cfg = true;
        }
      } else if (a == "-Q") {
        s.notitle = true;
      } else if (a == "-AH") {
        s.rcstats = 1;
      } else if (a == "-AH2") {
        s.rcstats = 2;
      } else if (a == "-J" || a == "--HTML") {  // JSON result or page, the name kept as typed
        if (i + 1 >= args.size() || args[i + 1].empty() || args[i + 1][0] == '-') {
          platform::error_line(std::string(a == "-J" ? "-J" : "--html") + " needs a file name");
          rcmsg(103, a.c_str());
        } else
          (a == "-J" ? json : html) = argv[++i + 1];
      } else {
        platform::error_line("unknown option: " + std::string(argv[i + 1]));
        rcmsg(103, a.c_str());
      }
      continue;
    }
    s.rcbatch = 1;
    if (nfiles == 0)
      s.netname = a;
    else if (nfiles == 1)
      s.repname = a;
    else {
      platform::error_line("a third file name: " + std::string(argv[i + 1]));
      rcmsg(101);
    }
    ++nfiles;
  }

  if (s.rcbatch) settle_names(nfiles < 2 ? nfiles : 2);

  if (s.rcfatal) {
    if (s.rcbatch && !same_file_name(s.netname, s.repname)) messages_only_report();
    return program_end(false);
  }

  if (named_cfg && !platform::is_file(s.cfgname))
    platform::error_line(s.cfgname + ": no such configuration file; the built-in settings are used");
  rcrdcfg();

  if (s.rcbatch) {
    // The JSON result and the page must not take the place of the netlist,
    // the report, the configuration, a file of the run or each other.
    auto clash = [&](const std::string& out) {
      bool c = netlist::nlworkname(out.c_str());
      for (const std::string& name : {s.netname, s.repname, s.cfgname, std::string(kMsgFile),
                                      std::string(kBodyFile), std::string(kPkgFile), std::string(kPageFile)})
        c = c || same_file_name(out, name);
      return c;
    };
    if (!json.empty() && clash(json)) {
      screen_line("\n" + std::string(kProgram) + ": the JSON result " + json +
                  " would replace a file of the run\n");
      return program_end(true);
    }
    if (!html.empty() && (clash(html) || (!json.empty() && same_file_name(html, json)))) {
      screen_line("\n" + std::string(kProgram) + ": the page " + html + " would replace a file of the run\n");
      return program_end(true);
    }
    // Without -J the page is made from a result beside it, removed after.
    const std::string page_json = !html.empty() && json.empty() ? platform::report_temp_name(html) + ".json" : "";
    if (!page_json.empty()) platform::remove_on_interrupt(page_json);
    const std::string& result = page_json.empty() ? json : page_json;
    screen_line("\n" + s.versline + "\n\n");
    std::fflush(stdout);
    rcrun();
    bool failed = false;
    if (!result.empty() && !s.rcfatal && write_report_json(s.repname, s.netname, result) != 0) {
      screen_line(std::string(kProgram) + ": the JSON result " + result + " could not be written\n");
      failed = true;
    }
    if (!failed && !html.empty() && !s.rcfatal) failed = !make_page(result, html);
    if (!page_json.empty()) platform::remove(page_json);
    return program_end(failed);
  }

  // The first run creates the message file again; until then none is kept,
  // so that a display set-up that ends the program leaves none behind.
  s.msgf.reset();
  platform::remove(kMsgFile);
  return program_end(!rcinter());
}

// ---- one check -----------------------------------------------------------------

namespace {

// A record file of rules 8 and 9, closed and deleted by drop() or, at the
// latest, when the owner goes.
class RecordFile {
 public:
  explicit RecordFile(const char* name) : name_(name) {}
  ~RecordFile() { drop(); }
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  // Creates the file; message 8 when it cannot.
  void create() {
    handle_ = platform::open(name_, platform::Open::fresh);
    if (handle_ < 0) rcmsg(8);
  }
  int handle() const { return handle_; }
  void drop() {
    if (handle_ >= 0) {
      platform::close(handle_);
      platform::remove(name_);
      handle_ = -1;
    }
  }

 private:
  const char* name_;
  int handle_ = -1;
};

bool any_rule(int from, int to) {
  for (int k = from; k <= to; ++k)
    if (rc().rcrule[k]) return true;
  return false;
}

void checks() {
  RunState& s = rc();
  if ((s.rcrule[1] || any_rule(2, 6) || s.rcrule[7]) && !s.rcfatal) {
    rcprogr(2);
    rcscan1();
  }
  if (any_rule(2, 6)) {
    if (!s.rcfatal) rcnetrep();
    free_net_tables();
  }
  if (s.rcrule[7]) {
    if (!s.rcfatal) {
      rcprogr(17);
      // Rule 7 report: every instance whose inputs all lie on one net.
      for (std::size_t i = 0; i < s.rctie.size() && i < static_cast<std::size_t>(
                                                         netlist::nlheader().ncmpinv);
           ++i)
        if (s.rctie[i] >= 0) rctiedrp(static_cast<int>(i));
    }
    free_tie_table();
  }
  if (any_rule(8, 10) && !s.rcfatal) {
    rcprogr(3);
    RecordFile pkg(kPkgFile), page(kPageFile);
    if (s.rcrule[8]) pkg.create();
    if (s.rcrule[9]) page.create();
    if (!s.rcfatal) rcscan8(pkg.handle(), page.handle());
    if (s.rcrule[8]) {
      if (!s.rcfatal) {
        rcprogr(18);
        rcpkrep(pkg.handle());
      }
      pkg.drop();
    }
    if (s.rcrule[9]) {
      if (!s.rcfatal && s.rcnrule[9] > 0) {
        rcprogr(19);
        rcheadng(9);
        rcpgrep(page.handle());
      }
      page.drop();
    }
    if (s.rcrule[10] && !s.rcfatal) {
      rcprogr(20);
      if (s.rcnkeywd == 0) {
        rcmsg(13);
      } else {
        rcheadng(10);
        rcsumrep();
      }
    }
  }
}

}  // namespace

void rcrun() {
  RunState& s = rc();
  platform::lock_directory();
  const long lines_before = platform::error_line_count();
  if (!s.msgf) {
    s.msgf.reset(open_message_file());
    if (!s.msgf) {
      rcmsg(8);
      platform::unlock_directory();
      return;
    }
  }
  rcprogr(1);
  do {
    TextFile report(create_report());
    if (!report) {
      rcmsg(7);
      break;
    }
    if (piprthed(report.get(), s.versline.c_str(), s.netname.c_str(), s.repname.c_str(),
                 s.fmttitle.c_str(), "*", "") != 0 ||
        std::fflush(report.get()) != 0 || std::ferror(report.get())) {
      rcmsg(6);
      break;
    }
    if (rcsetnl(s.netname) != 0) break;
    rcprogr(-1);
    if (report.close() != 0) {
      rcmsg(6);
      break;
    }
    s.repf.reset(platform::open_text(kBodyFile, "w+x"));
    if (!s.repf) {
      rcmsg(8);
      break;
    }
    rcreset();
    set_tables();
    checks();
    if (s.rcfatal) break;
    rcprogr(4);
    TextFile body_report(platform::open_report(s.repname, "a"));
    if (!body_report) {
      rcmsg(7);
      break;
    }
    assemble_report(body_report.release());  // closes it
  } while (false);

  s.repf.reset();
  s.msgf.reset();
  netlist::nlstop();
  netlist::nldelwkf();
  rcprogr(0);
  // A check that stopped says why, unless a particular line already did.
  if (s.rcfatal && platform::error_line_count() == lines_before) {
    std::string why = netlist::failure_cause({s.netname});
    if (!why.empty()) platform::error_line(why);
  }
  // Each check ends with its report in place (or the earlier one kept).
  platform::commit_reports();
  platform::unlock_directory();
}

}  // namespace rules
