// Program entry, command line and the run sequence of one check.
#include <cstring>

#include "platform/platform.h"
#include "rules/internal.h"
#include "rules/result.h"

namespace rules {

namespace {

const char* const kUsage = "      VANTO [<infile> [<outfile>]] [-r] [-h] [-c <cfgfile>]\n";
// --help: after the usage, every option and the exit codes.
const char* const kHelp =
    "\nOptions:\n"
    "  -r          interactive mode: straight to the Run screen\n"
    "  -h          the usage\n"
    "  -c FILE     the configuration file (else VANTO.CFG)\n"
    "  -q          interactive mode without the title screen\n"
    "  -AH         netlist statistics and step times among the report's messages\n"
    "  -AH2        the same, and an entry per instance of the rules 1 to 7\n"
    "  -J FILE     the JSON result of the check\n"
    "  -W FILE     waivers: accepted findings, and an exit code for a build job\n"
    "  --html FILE a page of the JSON result\n"
    "  --help      this text\n"
    "  --version   the program's name and version\n"
    "  --          every later argument is a file name\n"
    "\nExit codes:\n"
    "  0    the check completed (with -W: every finding waived, no waiver stale)\n"
    "  1    the check raised a fatal message, or a file could not be read or written\n"
    "  2    with -W: a finding is not waived\n"
    "  3    with -W: the only complaint is a stale waiver\n";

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
  if (nlhtml.empty()) platform::error_line(page + ": not written: no nlhtml beside vanto or on PATH");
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

// The line on standard error for a temporary file that could not be
// created (a read-only directory, a directory in the way).
void explain_temporary_file(const char* name) {
  const std::string why = platform::first_file_failure();
  platform::error_line(why.empty() ? std::string(name) + ": cannot be created" : why);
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
      // One line says why each name tried was not taken (an ambiguous name
      // has said it).
      std::string line;
      for (const std::string& name : {s.netname, copy}) {
        if (platform::ambiguous(name) || (!line.empty() && name == s.netname)) continue;
        std::string why = netlist::describe_netlist_problem(name.c_str());
        line += (line.empty() ? "" : "; ") + name + ": " + (why.empty() ? std::string("cannot be opened") : why);
      }
      if (!line.empty()) platform::error_line(line);
    }
  }
  if (platform::names_collide(s.netname, s.repname)) {
    platform::error_line(s.repname + ": is the netlist, not overwritten by the report");
    rcmsg(105);
  }
}

// Starts the report (s.report). A report on one of the temporary files
// would copy that file into itself without end, and one on a work file of
// the netlist library or its log would be deleted or written into by the
// run: each counts as a report that cannot be created, as does one over
// the configuration file or any netlist. False when it cannot be started.
bool create_report() {
  RunState& s = rc();
  const std::string& rep = s.repname;
  bool own = netlist::nlworkname(rep.c_str());
  for (const char* tmp : {kMsgFile, kBodyFile, kPkgFile, kPageFile}) own = own || platform::names_collide(rep, tmp);
  if (own) {
    platform::error_line(rep + ": is one of the run's own files");
    return false;
  }
  if (platform::names_collide(rep, s.cfgname)) {
    platform::error_line(rep + ": is the configuration file, not overwritten by the report");
    return false;
  }
  // A second name that is an existing netlist is an input given by mistake.
  if (netlist::is_netlist_file(rep.c_str())) {
    platform::error_line(rep + ": is a netlist file, not overwritten by the report");
    return false;
  }
  if (waivers_on() && platform::names_collide(rep, rc().waive.file)) {
    platform::error_line(rep + ": is the waiver file, not overwritten by the report");
    return false;
  }
  return s.report.start(rep, s.derived_report ? platform::Naming::derived : platform::Naming::typed);
}

// Ends the report of a check: in place when the check completed, or when
// it stopped and no earlier report is there (what the check wrote, as it
// stands); beside an earlier report as "<report>.failed" otherwise, so
// that a failed check never takes the place of a good report. A report
// that lost a write is never put anywhere.
void settle_report() {
  RunState& s = rc();
  if (!s.report.started()) return;
  if (!s.rcfatal || !s.report.replaces()) {
    (void)s.report.commit();
    return;
  }
  std::string placed;
  if (s.report.commit_beside(".failed", &placed) == 0)
    platform::error_line(placed + ": the report of this failed check (the earlier " + s.repname +
                         " is kept)");
}

// The report of a command line that raised a fatal message: header and
// the messages.
void messages_only_report() {
  RunState& s = rc();
  if (!create_report()) {
    rcmsg(7);
    return;
  }
  std::FILE* rep = s.report.stream();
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
  settle_report();
}

int program_end(bool failed) {
  RunState& s = rc();
  s.msgf.reset();
  platform::remove(kMsgFile);
  s.report.abandon();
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
    if (a == "--") break;  // names only from here on
    if (a == "--VERSION") {
      screen_line(s.versline + "\n");
      return 0;
    }
    if (a == "-H" || a == "--HELP") {
      screen_line("\n" + s.versline + "\n");
      screen_line("Usage:\n");
      screen_line(kUsage);
      if (a == "--HELP") screen_line(kHelp);
      return 0;
    }
  }

  // The run holds its directory (work files, VANTO*.$$$) for itself.
  platform::lock_directory();
  s.msgf.reset(open_message_file());
  if (!s.msgf) {
    rcmsg(8);
    explain_temporary_file(kMsgFile);
    platform::unlock_directory();
    return 1;
  }

  int nfiles = 0;
  bool named_cfg = false, only_names = false;
  std::string json, html;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!only_names && a == "--") {
      only_names = true;
      continue;
    }
    if (!only_names && !a.empty() && a[0] == '-') {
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
      } else if (a == "-J" || a == "-W" || a == "--HTML") {  // JSON, waivers, page: names as typed
        if (i + 1 >= args.size() || args[i + 1].empty() || args[i + 1][0] == '-') {
          platform::error_line(std::string(a == "--HTML" ? "--html" : a) + " needs a file name");
          rcmsg(103, a.c_str());
        } else
          (a == "-J" ? json : a == "-W" ? s.waive.file : html) = argv[++i + 1];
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

  s.derived_report = nfiles == 1;
  if (s.rcbatch) settle_names(nfiles < 2 ? nfiles : 2);

  if (s.rcfatal) {
    if (s.rcbatch && !platform::names_collide(s.netname, s.repname)) messages_only_report();
    return program_end(false);
  }

  // Waivers gate a check from the command line; a file that cannot be
  // taken whole stops the program before anything is checked.
  if (waivers_on()) {
    if (!s.rcbatch) {
      platform::error_line("-W needs a netlist name: waivers are for a check from the command line");
      return program_end(true);
    }
    const std::string why = load_waivers();
    if (!why.empty()) {
      platform::error_line(why);
      return program_end(true);
    }
  }

  const std::string cfg_problem = rcrdcfg();
  if (cfg_problem == "no such file") {
    if (named_cfg)
      platform::error_line(s.cfgname + ": no such configuration file; the built-in settings are used");
  } else if (!cfg_problem.empty()) {
    platform::error_line(s.cfgname + ": " + cfg_problem + "; the built-in settings are used");
  }

  if (s.rcbatch) {
    // The JSON result and the page must not take the place of the netlist,
    // the report, the configuration, the waiver file, a file of the run,
    // another netlist or each other.
    auto clash_of = [&](const std::string& out, const std::string& other) {
      std::string clash;
      const std::pair<std::string, const char*> files[] = {
          {s.netname, "the netlist"}, {s.repname, "the report"}, {s.cfgname, "the configuration file"},
          {kMsgFile, "one of the run's own files"}, {kBodyFile, "one of the run's own files"},
          {kPkgFile, "one of the run's own files"}, {kPageFile, "one of the run's own files"},
          {other, "the JSON result"}};
      for (const auto& [name, what] : files)
        if (clash.empty() && !name.empty() && platform::names_collide(out, name)) clash = what;
      if (clash.empty() && waivers_on() && platform::names_collide(out, s.waive.file))
        clash = "the waiver file";
      if (clash.empty() && netlist::nlworkname(out.c_str())) clash = "one of the run's own files";
      if (clash.empty() && netlist::is_netlist_file(out.c_str())) clash = "a netlist file";
      return clash;
    };
    if (!json.empty()) {
      const std::string clash = clash_of(json, "");
      if (!clash.empty()) {
        platform::error_line(json + ": is " + clash + ", not overwritten by the JSON result");
        screen_line("\n" + std::string(kProgram) + ": the JSON result " + json +
                    " would replace a file of the run\n");
        return program_end(true);
      }
    }
    if (!html.empty()) {
      const std::string clash = clash_of(html, json);
      if (!clash.empty()) {
        platform::error_line(html + ": is " + clash + ", not overwritten by the page");
        screen_line("\n" + std::string(kProgram) + ": the page " + html + " would replace a file of the run\n");
        return program_end(true);
      }
    }
    // Without -J the page is made from a result beside it, removed after.
    const std::string page_json = !html.empty() && json.empty() ? platform::temp_name_for(html) + ".json" : "";
    if (!page_json.empty()) platform::remove_on_interrupt(page_json);
    const std::string& result_name = page_json.empty() ? json : page_json;
    platform::Output result;
    if (!result_name.empty() && !result.start(result_name)) {
      screen_line("\n" + std::string(kProgram) + ": the JSON result " + result_name + " cannot be created\n");
      return program_end(true);
    }
    screen_line("\n" + s.versline + "\n\n");
    std::fflush(stdout);
    rcrun();
    const int verdict = waivers_on() && !s.rcfatal ? waiver_exit_code() : 0;
    if (!result_name.empty() && !s.rcfatal && write_report_json(s.repname, s.netname, result) != 0) {
      screen_line(std::string(kProgram) + ": the JSON result " + result_name + " could not be written\n");
      const std::string why = platform::first_file_failure();
      platform::error_line(why.empty() ? result_name + ": the JSON result could not be written" : why);
      if (!page_json.empty()) platform::remove(page_json);
      return program_end(true);
    }
    const bool page_failed = !html.empty() && !s.rcfatal && !make_page(result_name, html);
    if (!page_json.empty()) platform::remove(page_json);
    if (page_failed) return program_end(true);
    const int end = program_end(false);
    return end != 0 ? end : verdict;
  }

  // The first run creates the message file again; until then none is kept,
  // so that a display set-up that ends the program leaves none behind. The
  // directory is held by each check, not by a menu waiting for a key.
  s.msgf.reset();
  platform::remove(kMsgFile);
  platform::unlock_directory();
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
    write_waived(1);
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
      write_waived(7);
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
  if (waivers_on() && !s.rcfatal) write_stale_waivers();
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
      explain_temporary_file(kMsgFile);
      platform::unlock_directory();
      return;
    }
  }
  rcprogr(1);
  do {
    if (!create_report()) {
      rcmsg(7);
      break;
    }
    std::FILE* report = s.report.stream();
    if (piprthed(report, s.versline.c_str(), s.netname.c_str(), s.repname.c_str(), s.fmttitle.c_str(),
                 "*", "") != 0 ||
        std::fflush(report) != 0 || std::ferror(report)) {
      rcmsg(6);
      break;
    }
    if (rcsetnl(s.netname) != 0) break;
    rcprogr(-1);
    if (s.report.close_stream() != 0) {
      rcmsg(6);
      break;
    }
    s.repf.reset(platform::open_text(kBodyFile, "w+x"));
    if (!s.repf) {
      rcmsg(8);
      explain_temporary_file(kBodyFile);
      break;
    }
    rcreset();
    set_tables();
    checks();
    if (s.rcfatal) break;
    rcprogr(4);
    std::FILE* body_report = s.report.reopen();
    if (!body_report) {
      rcmsg(7);
      break;
    }
    assemble_report(body_report);
    if (s.report.close_stream() != 0 && !s.rcfatal) rcmsg(6);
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
  settle_report();
  platform::unlock_directory();
}

}  // namespace rules
