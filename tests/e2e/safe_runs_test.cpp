// What the programs do to keep a run safe: inputs never overwritten, one
// run at a time in a directory, work files never written through links,
// reports whole or not there, interrupts that clean up, errors that name
// their cause, the message file beside the program, ambiguous names
// refused, and the conventional options.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::exists;
using testsupport::read_file;
using testsupport::write_file;

std::string bin() { return fs::absolute(testsupport::bin_dir()).string(); }

// A command line of one program with the bin directory as PATH and an
// optional failure seam.
std::string command(const std::string& program, const std::string& args, const std::string& faults = "") {
  std::string cmd = "env PATH='" + bin() + "'";
  if (!faults.empty()) cmd += " PCB_FAULTS='" + faults + "'";
  return cmd + " " + bin() + "/" + program + " " + args;
}

testsupport::RunResult run(const std::string& program, const std::string& args,
                           const std::string& faults = "") {
  return testsupport::run(command(program, args, faults));
}

// Date, time and timings change from run to run.
std::string mask(const std::string& report) {
  return std::regex_replace(report, std::regex(R"([^\n]*(Date|Time|time|\d+ \.\.\. )[^\n]*)"),
                            "<masked>");
}

// The files a run of kesto or vanto makes for itself and removes again.
const char* const kWorkFiles[] = {"CDEF.WKF", "PDEF.WKF", "NODE.WKF",   "CINV.WKF",   "PNOD.WKF",
                                  "PARM.WKF", "CBUF.WKF", "PAR2.WKF",   "CPLIB.$VX",  "CPLIB.B1",
                                  "CPLIB.M1", "VANTO.$$$", "VANTO2.$$$", "VANTO3.$$$"};

class SafeRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file("A.NET", read_file(testsupport::sample_path("board")));
    write_file("B.NET", read_file(testsupport::sample_path("board2")));
    write_file("DESIGN.XNL", read_file(testsupport::sample_path("faults")));
    write_file("VANTO.CFG", "VNO1 1 1 1 1 1 1 1 1 1 1 1 COST");
    ASSERT_FALSE(read_file("A.NET").empty());
  }

  // No work file, partition file, temporary file or temporary report is left.
  void expect_no_run_files(const std::string& what) {
    for (const char* f : kWorkFiles) EXPECT_FALSE(exists(f)) << what << ": left " << f;
    for (const std::string& f : testsupport::list_dir())
      EXPECT_EQ(f.find(".tmp"), std::string::npos) << what << ": left " << f;
  }

  // The report of an undisturbed run, masked.
  std::string solo(const std::string& program, const std::string& args, const std::string& report) {
    auto r = run(program, args);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    std::string text = mask(read_file(report));
    fs::remove(report);
    return text;
  }

  testsupport::ScratchDir dir_;
};

// ---- inputs ---------------------------------------------------------------------

TEST_F(SafeRuns, ANetlistNamedAsTheReportSurvives) {
  const std::string b = read_file("B.NET");
  // vanto: the second name is the report.
  auto r = run("vanto", "DESIGN.XNL B.NET");
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("vanto: B.NET: is a netlist file, not overwritten by the report"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Cannot open report file"), std::string::npos) << r.out;
  EXPECT_EQ(read_file("B.NET"), b);
  // kesto: a report named over a third netlist.
  write_file("C.NET", b);
  r = run("kesto", "A.NET B.NET -O C.NET");
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("kesto: C.NET: is a netlist file"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("The report file cannot be created"), std::string::npos) << r.out;
  EXPECT_EQ(read_file("C.NET"), b);
  expect_no_run_files("netlist as report");
}

// ---- one run at a time ---------------------------------------------------------

struct Job {
  const char* program;
  const char* args;
  const char* report;
};

TEST_F(SafeRuns, RunsStartedTogetherGiveTheirSoloReports) {
  write_file("C.NET", read_file(testsupport::sample_path("board2")));
  write_file("D.NET", read_file(testsupport::sample_path("board")));
  write_file("OTHER.XNL", read_file(testsupport::sample_path("board")));
  const Job kesto1{"kesto", "A.NET B.NET -O R1.KSR", "R1.KSR"};
  const Job kesto2{"kesto", "C.NET D.NET -O R2.KSR", "R2.KSR"};
  const Job vanto1{"vanto", "DESIGN V1.VNO", "V1.VNO"};
  const Job vanto2{"vanto", "OTHER V2.VNO", "V2.VNO"};
  const std::pair<Job, Job> pairs[] = {{kesto1, kesto2}, {kesto1, vanto1}, {vanto1, vanto2}};
  for (const auto& [a, b] : pairs) {
    SCOPED_TRACE(std::string(a.args) + " | " + b.args);
    const std::string want_a = solo(a.program, a.args, a.report);
    const std::string want_b = solo(b.program, b.args, b.report);
    for (int round = 0; round < 3; ++round) {
      auto r = testsupport::run("{ " + command(a.program, a.args) + " >OUT1 2>&1 & " +
                                command(b.program, b.args) + " >OUT2 2>&1 & wait; }");
      EXPECT_EQ(mask(read_file(a.report)), want_a) << read_file("OUT1");
      EXPECT_EQ(mask(read_file(b.report)), want_b) << read_file("OUT2");
      expect_no_run_files("together");
    }
  }
}

// A descriptor on the current directory holding its lock, as a run does.
int take_lock() {
  int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::flock(fd, LOCK_EX), 0);
  return fd;
}

TEST_F(SafeRuns, ASecondRunWaitsAndSaysSo) {
  const std::string want = solo("kesto", "A.NET B.NET", "A.KSR");
  int lock = take_lock();
  std::FILE* p = ::popen((command("kesto", "A.NET B.NET") + " 2>&1").c_str(), "r");
  ASSERT_NE(p, nullptr);
  // The banner, then the one line that says it waits.
  char line[256] = {};
  std::string before;
  while (std::fgets(line, sizeof line, p) && std::string(line).find("waiting") == std::string::npos)
    before += line;
  EXPECT_EQ(before, "KESTO: Netlist Comparison\nVersion V4.00\n\n");
  EXPECT_STREQ(line, "kesto: waiting for another run in this directory to end\n");
  EXPECT_FALSE(exists("CDEF.WKF"));  // nothing done while it waits
  ::close(lock);
  std::string rest;
  while (std::fgets(line, sizeof line, p)) rest += line;
  EXPECT_EQ(WEXITSTATUS(::pclose(p)), 0) << rest;
  EXPECT_NE(rest.find("KESTO complete"), std::string::npos) << rest;
  EXPECT_EQ(mask(read_file("A.KSR")), want);
}

TEST_F(SafeRuns, TheLockDiesWithAKilledProcess) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int fd = ::open(".", O_RDONLY | O_DIRECTORY);
    ::flock(fd, LOCK_EX);
    (void)!::write(ready[1], "x", 1);
    ::pause();
    ::_exit(0);
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  auto r = run("vanto", "DESIGN");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out.find("waiting"), std::string::npos) << r.out;
}

// ---- links -----------------------------------------------------------------------

TEST_F(SafeRuns, LinksNamedLikeWorkFilesAreNotWrittenThrough) {
  const std::string want_k = solo("kesto", "A.NET B.NET", "A.KSR");
  const std::string want_v = solo("vanto", "DESIGN", "DESIGN.VNO");
  std::vector<std::string> names(std::begin(kWorkFiles), std::end(kWorkFiles));
  for (const char* more : {"VANTO1.$$$", "KESTO.ERR", "NLERR.MSG", "NCDEBUG1.OUT"}) names.push_back(more);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    write_file("VICTIM", "keep");
    fs::create_symlink("VICTIM", name);
    auto k = run("kesto", "A.NET B.NET");
    EXPECT_EQ(k.exit_code, 0) << k.out;
    EXPECT_EQ(mask(read_file("A.KSR")), want_k);
    auto v = run("vanto", "DESIGN");
    EXPECT_EQ(v.exit_code, 0) << v.out;
    EXPECT_EQ(mask(read_file("DESIGN.VNO")), want_v);
    EXPECT_EQ(read_file("VICTIM"), "keep");
    std::error_code ec;
    fs::remove(name, ec);
    for (const char* f : {"KESTO.ERR", "NLERR.MSG", "VANTO1.$$$"}) fs::remove(f, ec);
  }
  // A report name formed from the netlist's replaces a link of that name,
  // never its target (here a file in another directory).
  fs::create_directory("elsewhere");
  write_file("elsewhere/notes.txt", "notes");
  for (const auto& [program, args, report] :
       {std::tuple{"kesto", "A.NET B.NET", "A.KSR"}, std::tuple{"vanto", "DESIGN", "DESIGN.VNO"}}) {
    SCOPED_TRACE(program);
    fs::remove(report);
    fs::create_symlink("elsewhere/notes.txt", report);
    auto r = run(program, args);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(read_file("elsewhere/notes.txt"), "notes");
    EXPECT_FALSE(fs::is_symlink(report));
    EXPECT_EQ(mask(read_file(report)), program == std::string("kesto") ? want_k : want_v);
    fs::remove(report);
  }
  fs::remove_all("elsewhere");
  // A report named by the user may be a link: it stays one, and its target
  // gets the report.
  fs::create_directory("reports");
  fs::create_symlink("reports/board.ksr", "LINK.KSR");
  auto r = run("kesto", "A.NET B.NET -O link.ksr");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(fs::is_symlink("LINK.KSR"));
  EXPECT_EQ(mask(read_file("reports/board.ksr")), want_k);
  expect_no_run_files("links");
  EXPECT_TRUE(testsupport::list_dir("reports") == std::vector<std::string>{"board.ksr"});
}

// ---- whole reports ---------------------------------------------------------------

TEST_F(SafeRuns, AFailedOrKilledReportKeepsTheEarlierOne) {
  struct Case {
    const char* program;
    const char* args;
    const char* report;
    const char* faults;
    int exit_code;  // 137: killed (128 + 9, as the shell tells it)
  } cases[] = {
      {"kesto", "A.NET B.NET", "A.KSR", "full=A.KSR", 1},  // disk full while writing the report
      {"vanto", "DESIGN", "DESIGN.VNO", "full=DESIGN.VNO", 1},
      {"kesto", "A.NET B.NET", "A.KSR", "full=A.KSR,signal=9", 137},  // killed while writing it
      {"vanto", "DESIGN", "DESIGN.VNO", "full=DESIGN.VNO,signal=9", 137},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.faults);
    write_file(c.report, "earlier report\n");
    auto r = run(c.program, c.args, c.faults);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
    EXPECT_EQ(read_file(c.report), "earlier report\n");
    std::error_code ec;
    if (c.exit_code == 137) {
      // A killed run cannot clean up: its temporary report is left beside
      // the earlier one (never a cut report under the final name), and the
      // next run that writes the report removes it.
      int temps = 0;
      for (const std::string& f : testsupport::list_dir()) temps += f.find(".tmp") != std::string::npos;
      EXPECT_EQ(temps, 1);
      auto next = run(c.program, c.args);
      EXPECT_EQ(next.exit_code, 0) << next.out;
      EXPECT_NE(read_file(c.report), "earlier report\n");
    } else {
      EXPECT_NE(r.out.find(std::string(c.report) + ": the disk is full"), std::string::npos) << r.out;
    }
    expect_no_run_files(c.faults);
  }
}

// A run that fails keeps the earlier report, differences and JSON result
// as they were: a netlist cut short, a full disk while loading, no memory.
// vanto writes the report of its failed check beside the earlier one;
// where none is there, each leaves its report as far as it got.
TEST_F(SafeRuns, AFailedRunKeepsTheEarlierReportAndResults) {
  write_file("CUT.NET", read_file("B.NET").substr(0, 554));
  write_file("CUT.XNL", read_file("B.NET").substr(0, 554));
  struct Case {
    const char* program;
    const char* args;
    const char* faults;
  } cases[] = {
      {"kesto", "A.NET CUT.NET -D D.TXT -J R.JSON", ""},
      {"kesto", "A.NET B.NET -D D.TXT -J R.JSON", "write=2300"},
      {"kesto", "A.NET B.NET -D D.TXT -J R.JSON", "alloc=3"},
      {"kesto", "A.NET B.NET -D D.TXT -J R.JSON", "open=CINV.WKF"},
      {"vanto", "CUT DESIGN.VNO -J R.JSON", ""},
      {"vanto", "DESIGN -J R.JSON", "write=1000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.args + " " + c.faults);
    const bool k = std::string(c.program) == "kesto";
    const char* report = k ? "A.KSR" : "DESIGN.VNO";
    for (const char* f : {report, "D.TXT", "R.JSON"}) write_file(f, std::string("earlier ") + f + "\n");
    auto r = run(c.program, c.args, c.faults);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    for (const char* f : {report, "D.TXT", "R.JSON"}) EXPECT_EQ(read_file(f), std::string("earlier ") + f + "\n");
    const std::string failed = std::string(report) + ".failed";
    EXPECT_EQ(exists(failed), !k);
    if (!k) {
      EXPECT_NE(read_file(failed).find("File In  :   "), std::string::npos);
      EXPECT_NE(r.out.find(failed + ": the report of this failed check (the earlier DESIGN.VNO is kept)"),
                std::string::npos)
          << r.out;
      fs::remove(failed);
    }
    expect_no_run_files(c.args);
  }
  // With no earlier report, the failed run's report is as far as it got:
  // kesto's empty, vanto's header.
  for (const char* f : {"A.KSR", "DESIGN.VNO", "D.TXT", "R.JSON"}) fs::remove(f);
  EXPECT_EQ(run("kesto", "A.NET CUT.NET -D D.TXT").exit_code, 1);
  EXPECT_EQ(read_file("A.KSR"), "");
  EXPECT_FALSE(exists("D.TXT"));
  EXPECT_EQ(run("vanto", "CUT DESIGN.VNO").exit_code, 1);
  EXPECT_NE(read_file("DESIGN.VNO").find("File In  :   CUT.XNL"), std::string::npos);
  EXPECT_FALSE(exists("DESIGN.VNO.failed"));
}

// The differences and the JSON result are written like the report: a run
// interrupted or killed at any point, or a full disk under one of them,
// leaves each file either as it was or whole, never cut; the file the disk
// refused stays as it was.
TEST_F(SafeRuns, DifferencesAndResultsAreWholeOrNotThere) {
  const std::string args = "A.NET B.NET -D D.TXT -J R.JSON";
  ASSERT_EQ(run("kesto", args).exit_code, 2);
  // The result carries the date and time of its run: masked where compared.
  auto undated = [](const std::string& j) {
    return std::regex_replace(j, std::regex(R"("date": "[^"]*")"), R"("date": "")");
  };
  const std::string whole_d = read_file("D.TXT"), whole_j = undated(read_file("R.JSON"));
  for (const char* faults : {"write=3000,signal=2", "write=6000,signal=15", "write=6000,signal=1",
                             "write=100,signal=9", "write=6000,signal=9", "full=D.TXT,signal=9",
                             "full=R.JSON,signal=15", "full=D.TXT", "full=R.JSON"}) {
    SCOPED_TRACE(faults);
    write_file("D.TXT", "earlier differences\n");
    write_file("R.JSON", "earlier result\n");
    auto r = run("kesto", args, faults);
    EXPECT_NE(r.exit_code, 0) << r.out;
    const std::string d = read_file("D.TXT"), j = undated(read_file("R.JSON"));
    EXPECT_TRUE(d == "earlier differences\n" || d == whole_d) << d;
    EXPECT_TRUE(j == "earlier result\n" || j == whole_j) << j;
    const std::string f = faults;
    if (f.rfind("full=D.TXT", 0) == 0) {
      EXPECT_EQ(d, "earlier differences\n");
    }
    if (f.rfind("full=R.JSON", 0) == 0) {
      EXPECT_EQ(j, "earlier result\n");
    }
    if (f.find("signal") == std::string::npos) {
      EXPECT_NE(r.out.find("kesto: " + f.substr(5) + ": the disk is full\n"), std::string::npos) << r.out;
    }
    if (f.find("signal=9") == std::string::npos) expect_no_run_files(faults);
    // A killed run's temporary files go with the next run that writes the file.
    EXPECT_EQ(run("kesto", args).exit_code, 2);
    EXPECT_EQ(read_file("D.TXT"), whole_d);
    expect_no_run_files(faults);
  }
}

// No output takes the place of a file it would destroy: the configuration
// file a check reads, a netlist that is not part of the run, another output
// (names compared without regard to case).
TEST_F(SafeRuns, NoOutputOverAnInputOrAnotherOutput) {
  write_file("RULES.CFG", "VNO1 1 1 1 1 1 1 1 1 1 0 0");
  write_file("C.NET", read_file("B.NET"));
  write_file("A.KSR", "earlier report\n");
  const std::string cfg = read_file("VANTO.CFG");
  struct Case {
    const char* program;
    const char* args;
    const char* line;     // on standard error
    const char* message;  // the program's own
  } cases[] = {
      {"vanto", "DESIGN rules.cfg -c rules.cfg", "vanto: RULES.CFG: is the configuration file, not overwritten by the report",
       "Cannot open report file"},
      {"vanto", "DESIGN VANTO.CFG", "vanto: VANTO.CFG: is the configuration file, not overwritten by the report",
       "Cannot open report file"},
      {"kesto", "A.NET B.NET -J c.net", "kesto: c.net: is a netlist file, not overwritten by the JSON result",
       "the JSON result c.net would replace a file of the run"},
      {"kesto", "A.NET B.NET -D C.NET", "kesto: C.NET: is a netlist file, not overwritten by the differences",
       "The differences file cannot be created"},
      {"vanto", "DESIGN -J C.NET", "vanto: C.NET: is a netlist file, not overwritten by the JSON result",
       "the JSON result C.NET would replace a file of the run"},
      {"kesto", "A.NET B.NET -D x.out -J X.OUT", "kesto: x.out: is the JSON result, not overwritten by the differences",
       "The differences file name is the name of an input, report or work file"},
      {"kesto", "A.NET B.NET -J a.ksr", "kesto: a.ksr: is the report, not overwritten by the JSON result",
       "the JSON result a.ksr would replace a file of the run"},
      {"kesto", "A.NET B.NET -D b.net", "kesto: b.net: is the second netlist, not overwritten by the differences",
       "The differences file name is the name of an input, report or work file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.args);
    auto r = run(c.program, c.args);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.out.find(std::string(c.line) + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
  }
  EXPECT_EQ(read_file("RULES.CFG"), "VNO1 1 1 1 1 1 1 1 1 1 0 0");
  EXPECT_EQ(read_file("VANTO.CFG"), cfg);
  EXPECT_EQ(read_file("C.NET"), read_file("B.NET"));
  EXPECT_EQ(read_file("A.KSR"), "earlier report\n");
  EXPECT_EQ(testsupport::list_dir(), (std::vector<std::string>{"A.KSR", "A.NET", "B.NET", "C.NET", "DESIGN.XNL",
                                                               "RULES.CFG", "VANTO.CFG"}));
}

// ---- interrupts ------------------------------------------------------------------

TEST_F(SafeRuns, InterruptsRemoveTheRunsFiles) {
  // The signal arrives at the first write the seam stops: in the middle of
  // the load, of the comparison or check, and of the report.
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    for (long at : {100L, 2500L, 6000L}) {
      for (const char* program : {"kesto", "vanto"}) {
        const std::string faults = "write=" + std::to_string(at) + ",signal=" + std::to_string(sig);
        SCOPED_TRACE(std::string(program) + " " + faults);
        const bool k = std::string(program) == "kesto";
        const char* report = k ? "A.KSR" : "DESIGN.VNO";
        write_file(report, "earlier report\n");
        auto r = run(program, k ? "A.NET B.NET" : "DESIGN", faults);
        EXPECT_EQ(r.exit_code, 128 + sig) << r.out;
        expect_no_run_files(faults);
        EXPECT_EQ(read_file(report), "earlier report\n");
      }
    }
  }
}

// ---- causes ----------------------------------------------------------------------

TEST_F(SafeRuns, ErrorsNameTheFileAndTheCause) {
  const std::string b = read_file("B.NET");
  write_file("CUT.NET", b.substr(0, 354 + 200));
  write_file("EMPTY.NET", "");
  write_file("JUNK.NET", std::string(400, 'x'));
  fs::create_directory("DIR.NET");
  ASSERT_EQ(testsupport::compile_netlist("netlist version 3 format 20\n"
                                         "def ROOT cmptype -1\n"
                                         "def " + std::string(40, 'L') + " cmptype 1\n"
                                         "  pin 1 io 0\n"
                                         "inst ROOT ROOT\n"
                                         "inst U1 " + std::string(40, 'L') + "\n"
                                         "  pins N1\n"
                                         "net N1\n",
                                         "LONG.NET"),
            "");
  struct Case {
    std::string args;
    std::string faults;
    std::string line;  // on standard error
  } kesto_cases[] = {
      {"A.NET CUT.NET", "", "kesto: CUT.NET: ends inside its PDEF table: the header's counts need 820 bytes, "
                            "the file has 554; KESTO.ERR holds the details\n"},
      {"A.NET B.NET", "write=2300", "kesto: PDEF.WKF: the disk is full; KESTO.ERR holds the details\n"},
      {"A.NET LONG.NET", "", "kesto: LONG.NET: External name exceeds FNAMELEN bytes; KESTO.ERR holds the details\n"},
      {"MISSING.NET B.NET", "", "kesto: MISSING.NET: no such file\n"},
      {"DIR.NET B.NET", "", "kesto: DIR.NET: is a directory\n"},
      {"EMPTY.NET B.NET", "", "kesto: EMPTY.NET: is empty\n"},
      {"JUNK.NET B.NET", "", "kesto: JUNK.NET: is not a netlist (version word 30840 at byte 320)\n"},
  };
  for (const Case& c : kesto_cases) {
    SCOPED_TRACE(c.args + " " + c.faults);
    auto r = run("kesto", c.args, c.faults);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
  }
  // vanto: a parent chain that loops stops the check with no console line.
  ASSERT_EQ(testsupport::compile_netlist("netlist version 3 format 10\n"
                                         "def ROOT cmptype -1\n"
                                         "def G cmptype 1\n"
                                         "  pin A in 0\n"
                                         "  pin Y out 0\n"
                                         "inst ROOT ROOT\n"
                                         "inst U1 G parent U2\n"
                                         "  pins N1 -\n"
                                         "inst U2 G parent U1\n"
                                         "  pins N1 -\n"
                                         "net N1\n",
                                         "LOOP.XNL"),
            "");
  auto r = run("vanto", "LOOP");
  EXPECT_NE(r.out.find("vanto: LOOP.XNL: the parent chain of instance 1 loops; the check stopped"),
            std::string::npos)
      << r.out;
  r = run("vanto", "DESIGN -c NOSUCH.CFG");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("vanto: NOSUCH.CFG: no such configuration file; the built-in settings are used"),
            std::string::npos)
      << r.out;
  r = run("vanto", "DIR.NET");
  EXPECT_NE(r.out.find("vanto: DIR.NET: is a directory"), std::string::npos) << r.out;
}

// Each refusal and each stopped run says on standard error what is wrong,
// in one line, beside the programs' own console texts.
TEST_F(SafeRuns, EveryRefusalSaysWhyOnStandardError) {
  write_file("SCH.NET", read_file(testsupport::sample_path("mixsch")));
  write_file("BRD.NET", read_file(testsupport::sample_path("mixbrd")));
  write_file("BAD.CFG", "VNO1 1 1 1 1 1 1 1 1 1 1 5 COST");
  fs::create_directory("DIR");
  // A ring of resistors in each netlist: each within the limit of one
  // netlist, the two together above what one comparison can hold.
  std::string ring = "netlist version 3 format 20\ndef ROOT cmptype -1\ndef RES cmptype 1\n"
                     "  pin 1 io 0\n  pin 2 io 0\ninst ROOT ROOT\n";
  constexpr int kRing = 8200;
  for (int i = 0; i < kRing; ++i)
    ring += "inst R" + std::to_string(i) + " RES\n  pins N" + std::to_string(i) + " N" +
            std::to_string((i + 1) % kRing) + "\n";
  for (int i = 0; i < kRing; ++i) ring += "net N" + std::to_string(i) + "\n";
  ASSERT_EQ(testsupport::compile_netlist(ring, "RING.NET"), "");
  struct Case {
    const char* program;
    const char* args;
    const char* env;    // extra environment
    const char* dir;    // a directory made for the run
    int exit_code;
    const char* line;   // all of standard error
  } cases[] = {
      {"kesto", "A.NET", "", "", 1, "kesto: the name of the second netlist is missing"},
      {"kesto", "A.NET B.NET -O a.net", "", "", 1, "kesto: A.NET: is the first netlist, not overwritten by the report"},
      {"kesto", "A.NET B.NET -J B.NET", "", "", 1,
       "kesto: B.NET: is the second netlist, not overwritten by the JSON result"},
      {"kesto", "A.NET B.NET -D a.net", "", "", 1,
       "kesto: a.net: is the first netlist, not overwritten by the differences"},
      {"kesto", "SCH.NET BRD.NET -P NOSUCH.LIB", "", "", 1, "kesto: NOSUCH.LIB: no such file"},
      {"kesto", "SCH.NET BRD.NET -P dir", "", "", 1, "kesto: DIR: is a directory"},
      {"kesto", "A.NET B.NET -V", "KESTO_PROOF_BUDGET=many", "", 1,
       "kesto: KESTO_PROOF_BUDGET: 'many' is not a number of trials (0 or more)"},
      {"kesto", "A.NET B.NET -J R.JSON", "PCB_FAULTS=full=R.JSON", "", 1, "kesto: R.JSON: the disk is full"},
      {"kesto", "RING.NET RING.NET -O R.KSR", "", "", 1,
       "kesto: the two netlists together have 32802 components and nets, more than the 32767 one "
       "comparison can hold; KESTO.ERR holds the details"},
      {"vanto", "DESIGN.XNL design.xnl", "", "", 1, "vanto: DESIGN.XNL: is the netlist, not overwritten by the report"},
      {"vanto", "NOSUCH", "", "", 1, "vanto: NOSUCH.XNL: no such file; NOSUCH.NLT: no such file"},
      {"vanto", "DESIGN", "", "VANTO.$$$", 1, "vanto: VANTO.$$$: cannot be created: is a directory"},
      {"vanto", "DESIGN", "", "CDEF.WKF", 1, "vanto: CDEF.WKF: cannot be created: is a directory"},
      {"vanto", "DESIGN -c dir", "", "", 0, "vanto: DIR: is a directory; the built-in settings are used"},
      {"vanto", "DESIGN -c bad.cfg", "", "", 0,
       "vanto: BAD.CFG: is cut short (fewer keywords than its count); the built-in settings are used"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.args + " " + c.env);
    if (*c.dir) fs::create_directory(c.dir);
    auto r = testsupport::run_limited("env PATH='" + bin() + "' " + c.env + " " + bin() + "/" + c.program + " " +
                                          c.args,
                                      0, 60);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
    EXPECT_EQ(r.err, std::string(c.line) + "\n") << r.out;
    if (*c.dir) fs::remove(c.dir);
    for (const char* f : {"A.KSR", "R.KSR", "DESIGN.VNO", "NOSUCH.VNO", "KESTO.ERR", "NLERR.MSG"}) fs::remove(f);
    expect_no_run_files(c.args);
  }
}

// A console that goes away (standard output a pipe whose reader has
// ended, as after "| head -1") does not end the run: the report and the
// differences are whole, no run file is left, and the exit code is the
// run's own.
TEST_F(SafeRuns, AConsoleThatGoesAwayDoesNotEndTheRun) {
  auto into_closed_pipe = [](const std::string& command) {
    int p[2];
    if (::pipe(p) != 0) return -1;
    ::close(p[0]);
    pid_t child = ::fork();
    if (child == 0) {
      ::dup2(p[1], 1);
      ::close(p[1]);
      ::execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(p[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  };
  ASSERT_EQ(run("kesto", "A.NET B.NET -D D.TXT").exit_code, 2);
  const std::string want_k = mask(read_file("A.KSR")), want_d = read_file("D.TXT");
  const std::string want_v = solo("vanto", "DESIGN", "DESIGN.VNO");
  for (const char* f : {"A.KSR", "D.TXT"}) fs::remove(f);
  EXPECT_EQ(into_closed_pipe(command("kesto", "A.NET B.NET -D D.TXT")), 2);
  EXPECT_EQ(mask(read_file("A.KSR")), want_k);
  EXPECT_EQ(read_file("D.TXT"), want_d);
  EXPECT_EQ(into_closed_pipe(command("vanto", "DESIGN")), 0);
  EXPECT_EQ(mask(read_file("DESIGN.VNO")), want_v);
  expect_no_run_files("closed console");
  EXPECT_FALSE(exists("VANTO1.$$$"));
}

// ---- the message file --------------------------------------------------------

TEST_F(SafeRuns, KestoFindsItsMessageFileBesideItself) {
  fs::create_directory("elsewhere");
  fs::current_path("elsewhere");
  write_file("A.NET", read_file("../A.NET"));
  write_file("B.NET", read_file("../B.NET"));
  for (const char* env : {"env -u PATH", "env PATH=/nonexistent"}) {
    auto r = testsupport::run(std::string(env) + " " + bin() + "/kesto A.NET B.NET");
    EXPECT_EQ(r.exit_code, 0) << env << "\n" << r.out;
    EXPECT_TRUE(exists("A.KSR"));
  }
  fs::current_path("..");
}

// ---- names ---------------------------------------------------------------------

TEST_F(SafeRuns, NamesDifferingOnlyInCaseAreRefused) {
  write_file("a.net", read_file(testsupport::sample_path("board2")));  // beside A.NET
  auto r = run("kesto", "a.net B.NET");
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("kesto: A.NET: the name matches several files that differ only in case: A.NET, a.net"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("The first netlist cannot be opened"), std::string::npos) << r.out;
  r = run("vanto", "a.net");
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("A.NET, a.net"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Netlist file not found"), std::string::npos) << r.out;
  // Creating a report whose name matches several entries.
  fs::remove("a.net");
  write_file("r.ksr", "one");
  write_file("R.KSR", "two");
  r = run("kesto", "A.NET B.NET -O r.ksr");
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("R.KSR, r.ksr"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("The report file cannot be created"), std::string::npos) << r.out;
  EXPECT_EQ(read_file("r.ksr"), "one");
  EXPECT_EQ(read_file("R.KSR"), "two");
}

// ---- options ---------------------------------------------------------------------

// "--" ends the options of every program and tool: a file whose name
// starts with '-' can be named after it.
TEST_F(SafeRuns, DoubleDashEndsTheOptions) {
  const std::string src = testsupport::source_dir();
  write_file("-A.NET", read_file("A.NET"));
  write_file("-DESIGN.XNL", read_file("DESIGN.XNL"));
  write_file("-B.TXT", read_file(src + "/samples/board.txt"));
  write_file("-P.TXT", read_file(src + "/samples/mixparts.txt"));
  write_file("-P.LIB", read_file(testsupport::sample_path("mixparts.lib")));
  write_file("-K.NET", read_file(src + "/samples/kicad/blinker-r1.net"));
  write_file("-M.TXT", read_file(src + "/compare/program/kesto_msg.txt"));
  struct Case {
    const char* program;
    const char* args;
    const char* output;
  } cases[] = {
      {"kesto", "-O R.KSR -- -A.NET B.NET", "R.KSR"},
      {"vanto", "-- -DESIGN.XNL", "-DESIGN.VNO"},
      {"nlc", "-- -B.TXT OUT.NET", "OUT.NET"},
      {"nldump", "-- -A.NET > DUMP.TXT", "DUMP.TXT"},
      {"prc", "-- -P.TXT OUT.LIB", "OUT.LIB"},
      {"prdump", "-- -P.LIB > PDUMP.TXT", "PDUMP.TXT"},
      {"kicad2nl", "-- -K.NET OUT2.NET", "OUT2.NET"},
      {"msgc", "-- -M.TXT OUT.MSG", "OUT.MSG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.args);
    auto r = run(c.program, c.args);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_FALSE(read_file(c.output).empty());
  }
}

TEST_F(SafeRuns, HelpAndVersion) {
  // --help: the usage of -h, then a line for every option and the exit codes.
  const std::string usage = run("vanto", "-h").out;
  auto r = run("vanto", "--help");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("Usage:"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(0, usage.size()), usage);
  for (const char* line : {"\n  -r ", "\n  -h ", "\n  -c FILE ", "\n  -q ", "\n  -AH ", "\n  -AH2 ",
                           "\n  -J FILE ", "\n  -W FILE ", "\n  --html FILE ", "\n  --help ", "\n  --version ",
                           "\nExit codes:\n  0 ", "\n  1 ", "\n  2 ", "\n  3 "})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  r = run("vanto", "--version");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "VANTO version 4.00\n");
  EXPECT_EQ(testsupport::list_dir(), (std::vector<std::string>{"A.NET", "B.NET", "DESIGN.XNL", "VANTO.CFG"}));
}

}  // namespace
