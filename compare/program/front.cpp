// kesto command line: arguments, checks, report name, header probe.
#include <cstdio>
#include <string>
#include <vector>

#include "compare/engine/engine.h"
#include "compare/engine/proof.h"
#include "compare/messages/messages.h"
#include "compare/model/model.h"
#include "compare/program/checks.h"
#include "compare/program/program.h"
#include "compare/program/report/result.h"
#include "compare/program/steps.h"
#include "console/console.h"
#include "netlist/netlist.h"
#include "platform/platform.h"

namespace cpprog {

namespace {


// A message of the command line between two empty lines.
void cmdmsg(cpmsg::Key key) {
  cpmsg::screen_printf("\n");
  cpmsg::cpfatmsg(key, cpmsg::kScreen);
  cpmsg::screen_printf("\n");
}

int finish(int code) {
  std::fflush(stdout);
  cpmsg::State& s = cpmsg::state();
  cpmsg::cperrcls();
  cpmsg::cpmsgcls(s.msg);
  platform::unlock_directory();
  return code;
}

// What a refused argument was, for the line on standard error.
std::string shown(const std::string& arg) {
  return arg.size() > 60 ? arg.substr(0, 60) + "... (" + std::to_string(arg.size()) + " characters)"
                         : arg;
}

// Why a netlist was refused, on standard error (an ambiguous name has
// already been told).
void explain_netlist(const std::string& name) {
  if (platform::ambiguous(name)) return;
  std::string why = netlist::describe_netlist_problem(name.c_str());
  platform::error_line(name + ": " + (why.empty() ? std::string("cannot be read") : why));
}

// A file the run reads, which no output may take the place of.
struct Input {
  std::string name;
  const char* what;
};

// The input (or earlier output) `output` would take the place of, after a
// line on standard error; null when none. `role` names the output.
const Input* clash(const std::string& output, const std::vector<Input>& files, const char* role) {
  for (const Input& f : files)
    if (!f.name.empty() && platform::names_collide(output, f.name)) {
      platform::error_line(output + ": is " + f.what + ", not overwritten by " + role);
      return &f;
    }
  return nullptr;
}

// Why the run stopped, for a user: a netlist's own problem first, then the
// step's known cause, then the first file or library failure.
std::string stop_cause(const std::string& n1, const std::string& n2) {
  for (const std::string& n : {n1, n2}) {
    std::string p = netlist::describe_netlist_problem(n.c_str());
    if (!p.empty()) return n + ": " + p;
  }
  if (!cpmsg::state().cause.empty()) return cpmsg::state().cause;
  return netlist::failure_cause({});
}

// --help: after the usage lines, every option and the exit codes.
constexpr const char* kHelp =
    "\nOptions:\n"
    "  -N          compare with the names of the gates or parts (else by their connections)\n"
    "  -O FILE     the report file (else Netlist1's name with .KSR)\n"
    "  -P FILE     the part-reference file of a schematic against a board\n"
    "  -H          the usage lines\n"
    "  -Q          interactive mode without the title screen\n"
    "  -R          accepted and ignored\n"
    "  -D FILE     the differences pin by pin, and an exit code that says whether the netlists differ\n"
    "  -V          prove the blocks matched by balance, in a section of the report\n"
    "  -J FILE     the JSON result of the run\n"
    "  --html FILE a page of the JSON result\n"
    "  --help      this text\n"
    "  --version   the program's name and version\n"
    "  --          every later argument is a netlist name\n"
    "\nExit codes:\n"
    "  0    the run completed (with -D or -V: the netlists are equivalent)\n"
    "  1    an error: command line, a netlist refused, a file that cannot be created or\n"
    "       written, a run that stopped\n"
    "  2    with -D or -V: the netlists differ\n"
    "  3    with -V: the only doubt is a group the proof left undecided\n"
    "  255  KESTO.MSG (or, interactively, MOKADRV.SYS) not found\n";

// --html FILE: the page of the run's JSON result, made by nlhtml (beside
// this program, else along PATH). False after the line saying it failed.
bool make_page(const std::string& json, const std::string& page) {
  std::string nlhtml = platform::find_program("nlhtml");
  if (!nlhtml.empty() && platform::run_program(nlhtml, {json, page}) == 0) return true;
  cpmsg::screen_printf("KESTO: the page %s could not be written%s\n", page.c_str(),
                       nlhtml.empty() ? " (no nlhtml beside kesto or on PATH)" : "");
  if (nlhtml.empty()) platform::error_line(page + ": not written: no nlhtml beside kesto or on PATH");
  return false;
}

}  // namespace

// A report named like one of the run's own files would be overwritten or
// deleted by the run: the library's work files and log, the vertex detail
// and partition files, the error file, the message file and the debug files.
bool run_file(const std::string& name) {
  if (netlist::nlworkname(name.c_str())) return true;
  const cpmsg::MsgFile* msg = cpmsg::state().msg.get();
  if (msg && !msg->path.empty() && platform::same_file(name, msg->path)) return true;
  for (const char* f : {model::kVxFileName, cpmsg::kErrorFileName, cpmsg::kDebugInName, cpmsg::kDebugOutNames[0],
                        cpmsg::kDebugOutNames[1], cpmsg::kDebugOutNames[2]})
    if (platform::same_file(name, f)) return true;
  // CPLIB.B<n> and CPLIB.M<n> in the current directory.
  std::string up = platform::upper(name);
  std::size_t slash = up.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : up.substr(0, slash);
  std::string base = slash == std::string::npos ? up : up.substr(slash + 1);
  if (engine::partition_file_name(base)) return platform::same_file(dir, ".");
  return false;
}

std::string cprptnam(const std::string& netlist1) {
  std::size_t slash = netlist1.find_last_of("/\\");
  std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = netlist1.find('.', start);
  return netlist1.substr(0, dot == std::string::npos ? netlist1.size() : dot) + ".ksr";
}

int settle_report(platform::Output& report, bool complete) {
  if (!complete && report.replaces()) {
    report.abandon();  // an earlier report is worth more than a cut one
    return 0;
  }
  return report.commit();
}

int cpprobe(const char* path, int side) {
  int file = platform::open(path, platform::Open::read);
  if (file < 0) return -1;
  uint8_t header[netlist::kHeader3Size] = {};
  long got = 0;
  if (platform::seek(file, netlist::kHeaderOffset) == netlist::kHeaderOffset)
    got = platform::read(file, header, netlist::kHeader3Size);
  int16_t version = got >= 2 ? platform::le::get_i16(header + netlist::layout::hdr::version) : 0;
  long needed = version == 3 ? netlist::kHeader3Size : netlist::kHeader2Size;
  platform::close(file);
  if ((version != 3 && version != 2) || got < needed) return -2;
  const netlist::Header h = version == 3 ? netlist::decode_header(header) : netlist::decode_header2(header);
  cpmsg::RunSettings& s = cpmsg::state().settings;
  s.format[side] = h.format;
  s.ncmpdef[side] = h.ncmpdef;
  s.ncmpinv[side] = h.ncmpinv;
  s.npininv[side] = h.npininv;
  s.nnodes[side] = h.nnodes;
  // Every format but the schematic's is a board: its part count is kept
  // for the report before the part-reference data turns it into gates.
  if (s.format[side] != netlist::kSchematicFormat) s.ncmpinv_report[side] = static_cast<int16_t>(s.ncmpinv[side] - 1);
  return 0;
}

namespace {

// What the command line asks for.
struct CommandLine {
  std::string names[2], report, prtfile, diffname, json, html;
  std::string page_json;    // the result beside the page when -J is not given, removed after
  std::string result_name;  // where the JSON result goes: -J, else page_json
  int nnames = 0;
  bool usage = false, error = false, named_report = false, named_prt = false, notitle = false,
       named_diff = false, only_names = false, help = false;
};

// Reads the options and names into `cl` and the run settings; a usage
// error is raised at once.
void parse(int argc, char** argv, CommandLine& cl) {
  cpmsg::RunSettings& s = cpmsg::state().settings;
  auto bad = [&](const std::string& why) {
    platform::error_line(why);
    s.batch = 1;
    cpmsg::cpfatmsg(msgkey::kCmdUnknownOption, cpmsg::kScreen);
    cpmsg::screen_printf("\n");
    cl.usage = cl.error = true;
  };
  for (int i = 1; i < argc && !cl.usage; ++i) {
    std::string arg = argv[i];
    // An option that takes a file name: the next argument, within the
    // platform's path length; false after the usage error.
    auto file_value = [&]() {
      if (i + 1 >= argc) {
        bad(arg + " needs a file name");
        return false;
      }
      if (std::string(argv[i + 1]).size() > platform::kMaxPath) {
        bad("name too long: " + shown(argv[i + 1]));
        return false;
      }
      return true;
    };
    if (arg.size() > platform::kMaxPath) {
      bad("name too long: " + shown(arg));
      break;
    }
    if (!cl.only_names && arg == "--") {  // every later argument is a name
      cl.only_names = true;
      continue;
    }
    if (!cl.only_names && arg == "--help") {
      arg = "-H";
      cl.help = true;
    }
    if (!cl.only_names && arg == "--html") {  // the page of the run, the name kept as typed
      s.batch = 1;
      if (file_value()) cl.html = argv[++i];
      continue;
    }
    if (cl.only_names || arg[0] != '-') {
      s.batch = 1;
      if (cl.nnames == 2) {
        bad("a third netlist name: " + shown(arg));
        break;
      }
      cl.names[cl.nnames++] = arg;
      continue;
    }
    char opt = arg.size() > 1 ? arg[1] : '\0';
    if (opt >= 'a' && opt <= 'z') opt = static_cast<char>(opt - 'a' + 'A');
    switch (opt) {
      case 'H':
        s.batch = 1;
        cl.usage = true;
        break;
      case 'N':
        s.batch = 1;
        s.usenames = 1;
        break;
      case 'O':
      case 'P': {
        s.batch = 1;
        if (!file_value()) break;
        (opt == 'O' ? cl.report : cl.prtfile) = argv[++i];
        (opt == 'O' ? cl.named_report : cl.named_prt) = true;
        break;
      }
      case 'D':  // the differences, the name kept as typed
        s.batch = 1;
        if (!file_value()) break;
        cl.diffname = argv[++i];
        cl.named_diff = true;
        break;
      case 'J':  // JSON result, the name kept as typed
        s.batch = 1;
        if (!file_value()) break;
        cl.json = argv[++i];
        break;
      case 'V':
        s.batch = 1;
        cpcheck::state().prove = true;
        break;
      case 'Q':
        cl.notitle = true;
        break;
      case 'R':
        break;
      default:
        bad("unknown option: " + shown(arg));
        break;
    }
  }

}

// Checks the names of a batch run before anything is created: the usage
// lines when a name is missing, the netlists' headers, the part-reference
// file, the proof budget and every output against the inputs, the run's
// own files and the other outputs. -1 to go on, else the exit code.
int check(CommandLine& cl) {
  cpmsg::RunSettings& s = cpmsg::state().settings;
  if (!cl.usage) {
    if (cl.nnames < 1) {
      cmdmsg(msgkey::kCmdFirstNameMissing);
      cl.usage = cl.error = true;
    } else if (!cl.named_report) {
      cl.report = cprptnam(cl.names[0]);
    }
    if (cl.nnames < 2) {
      cmdmsg(msgkey::kCmdSecondNameMissing);
      cl.usage = cl.error = true;
    }
    if (cl.nnames < 2)
      platform::error_line(cl.nnames == 0 ? "the names of both netlists are missing"
                                       : "the name of the second netlist is missing");
  }
  if (cl.usage) {
    cpmsg::cpfatmsg(msgkey::kCmdUsage, cpmsg::kScreen);
    cpmsg::cpfatmsg(msgkey::kCmdUsageOptions, cpmsg::kScreen);
    if (cl.help && !cl.error) cpmsg::screen_printf("%s", kHelp);
    return finish(cl.error ? 1 : 0);
  }

  cl.report = platform::upper(cl.report);
  cl.names[0] = platform::upper(cl.names[0]);
  cl.names[1] = platform::upper(cl.names[1]);

  // The run holds the directory of its work files, error file and partition
  // files for itself.
  platform::lock_directory();
  auto refuse = [&](cpmsg::Key key) {
    cmdmsg(key);
    return finish(1);
  };
  std::vector<Input> inputs = {{cl.names[0], "the first netlist"}, {cl.names[1], "the second netlist"}};
  if (cl.named_prt) inputs.push_back({platform::upper(cl.prtfile), "the part-reference file"});
  // The report would be created over an input file before the run reads it.
  if (clash(cl.report, inputs, "the report")) return refuse(msgkey::kCmdReportNamesInput);
  for (int side = 0; side < 2; ++side)
    if (cpprobe(cl.names[side].c_str(), side) != 0) {
      explain_netlist(cl.names[side]);
      return refuse(side == 0 ? msgkey::kCmdFirstNetlistOpen : msgkey::kCmdSecondNetlistOpen);
    }
  settle_sides(s);
  if (s.mixed && cl.named_prt) {
    cl.prtfile = platform::upper(cl.prtfile);
    if (netlist::nlfexist(cl.prtfile.c_str()) != 0) {
      const std::string why = platform::input_problem(cl.prtfile);
      if (!platform::ambiguous(cl.prtfile))
        platform::error_line(cl.prtfile + ": " + (why.empty() ? std::string("cannot be read") : why));
      return refuse(msgkey::kCmdPartReferenceFileOpen);
    }
  }
  if (cpcheck::state().prove) {
    bool set = false;
    std::string budget = platform::getenv("KESTO_PROOF_BUDGET", &set);
    if (set && !proof::parse_budget(budget, cpcheck::state().budget)) {
      platform::error_line("KESTO_PROOF_BUDGET: '" + shown(budget) +
                           "' is not a number of trials (0 or more)");
      return refuse(msgkey::kCmdProofBudget);
    }
  }
  // The outputs take the place of no input, no run file, no other output
  // and no netlist that is not part of the run.
  inputs.push_back({cl.report, "the report"});
  auto run_file_clash = [&](const std::string& name, const char* role) {
    if (!run_file(name)) return false;
    platform::error_line(name + ": is one of the run's own files, not overwritten by " + role);
    return true;
  };
  auto other_netlist = [&](const std::string& name, const char* role) {
    if (!netlist::is_netlist_file(name.c_str())) return false;
    platform::error_line(name + ": is a netlist file, not overwritten by " + role);
    return true;
  };
  if (cl.named_diff) {
    std::vector<Input> others = inputs;
    if (!cl.json.empty()) others.push_back({cl.json, "the JSON result"});
    if (clash(cl.diffname, others, "the differences") || run_file_clash(cl.diffname, "the differences"))
      return refuse(msgkey::kCmdDiffNameTaken);
    if (other_netlist(cl.diffname, "the differences")) return refuse(msgkey::kCmdDifferencesFileCreate);
  }
  if (!cl.json.empty() && (clash(cl.json, inputs, "the JSON result") || run_file_clash(cl.json, "the JSON result") ||
                        other_netlist(cl.json, "the JSON result"))) {
    cpmsg::screen_printf("\nKESTO: the JSON result %s would replace a file of the run\n\n", cl.json.c_str());
    return finish(1);
  }
  if (!cl.html.empty()) {
    std::vector<Input> others = inputs;
    if (!cl.json.empty()) others.push_back({cl.json, "the JSON result"});
    if (cl.named_diff) others.push_back({cl.diffname, "the differences"});
    if (clash(cl.html, others, "the page") || run_file_clash(cl.html, "the page") || other_netlist(cl.html, "the page")) {
      cpmsg::screen_printf("\nKESTO: the page %s would replace a file of the run\n\n", cl.html.c_str());
      return finish(1);
    }
  }
  // Without -J the page is made from a result beside it, removed after.
  cl.page_json = !cl.html.empty() && cl.json.empty() ? platform::temp_name_for(cl.html) + ".json" : "";
  if (!cl.page_json.empty()) platform::remove_on_interrupt(cl.page_json);
  cl.result_name = cl.page_json.empty() ? cl.json : cl.page_json;
  cpresult::state().path = cl.result_name;
  // An existing netlist is never overwritten by a report.
  if (netlist::is_netlist_file(cl.report.c_str())) {
    platform::error_line(cl.report + ": is a netlist file, not overwritten by the report");
    return refuse(msgkey::kCmdReportFileCreate);
  }
  if (run_file(cl.report)) {
    platform::error_line(cl.report + ": is one of the run's own files");
    return refuse(msgkey::kCmdReportFileCreate);
  }
  return -1;
}

// Starts every output, runs the comparison and settles its report, the
// differences, the JSON result and the page; the exit code.
int run(CommandLine& cl) {
  auto refuse = [&](cpmsg::Key key) {
    cmdmsg(key);
    return finish(1);
  };
  // Every output is started (and so known to be creatable) before the run.
  platform::Output rpt, diff, result;
  if (!rpt.start(cl.report, cl.named_report ? platform::Naming::typed : platform::Naming::derived))
    return refuse(msgkey::kCmdReportFileCreate);
  if (cl.named_diff) {
    if (!diff.start(cl.diffname)) return refuse(msgkey::kCmdDifferencesFileCreate);
    cpcheck::state().diff = diff.stream();
  }
  if (!cl.result_name.empty() && !result.start(cl.result_name)) {
    cpmsg::screen_printf("\nKESTO: the JSON result %s cannot be created\n\n", cl.result_name.c_str());
    return finish(1);
  }
  // The result is written into its file as it is built.
  if (!cl.result_name.empty()) cpresult::state().out = &result;

  cpsteps::dbgopen();
  int r = cprun(cl.names[0].c_str(), cl.names[1].c_str(), cl.prtfile.c_str(), rpt.stream());
  cpsteps::dbgclose();
  cpcheck::state().diff = nullptr;
  const bool complete = r == 0;
  if (settle_report(rpt, complete) != 0) r = -1;
  if (cl.named_diff) {
    // A run that stopped, or differences not written whole, leave an earlier file as it was.
    if (complete && !cpcheck::state().failed)
      cpcheck::state().failed = diff.commit() != 0;
    else
      diff.abandon();
    if (complete && cpcheck::state().failed) {
      const std::string why = platform::first_file_failure();
      platform::error_line(why.empty() ? cl.diffname + ": the differences could not be written" : why);
    }
  }
  if (r != 0) {
    std::string why = stop_cause(cl.names[0], cl.names[1]);
    platform::error_line((why.empty() ? std::string("the comparison stopped") : why) +
                         "; " + cpmsg::kErrorFileName + " holds the details");
  }
  // A run whose differences could not be written failed: its result is not written either.
  if (r == 0 && !cpcheck::state().failed && !cl.result_name.empty() && cpresult::write_json(result) != 0) {
    cpmsg::screen_printf("KESTO: the JSON result %s could not be written\n", cl.result_name.c_str());
    const std::string why = platform::first_file_failure();
    platform::error_line(why.empty() ? cl.result_name + ": the JSON result could not be written" : why);
    r = -1;
  }
  result.abandon();
  if (r == 0 && !cpcheck::state().failed && !cl.html.empty() && !make_page(cl.result_name, cl.html)) r = -1;
  if (!cl.page_json.empty()) platform::remove(cl.page_json);
  cpresult::reset();
  if (r != 0 || cpcheck::state().failed) return finish(1);
  return finish(cpcheck::active() || cl.named_diff ? cpcheck::state().verdict : 0);
}

}  // namespace

int cpmain(int argc, char** argv) {
  for (int i = 1; i < argc && std::string(argv[i]) != "--"; ++i)
    if (std::string(argv[i]) == "--version") {
      console::cnversion(kProgram, kVersion, "", kDescription);
      return 0;
    }
  cpmsg::State& st = cpmsg::state();
  st.msg = cpmsg::cpmsgopn(kMsgName);
  if (!st.msg) {
    cpmsg::screen_printf(" ERROR: Could Not Open Message File -  KESTO.MSG \n");
    std::fflush(stdout);
    return 255;
  }
  st.errname = cpmsg::kErrorFileName;
  st.settings = cpmsg::RunSettings{};
  cpresult::reset();
  cpcheck::reset();
  CommandLine cl;
  parse(argc, argv, cl);
  if (st.settings.batch == 0) return finish(cpsetup(cl.notitle ? 0 : 1) == 0 ? 0 : 255);

  console::cnversion(kProgram, kVersion, "", kDescription);
  cpmsg::screen_printf("\n");
  if (const int code = check(cl); code >= 0) return code;
  return run(cl);
}

}  // namespace cpprog
