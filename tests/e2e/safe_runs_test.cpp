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

TEST_F(SafeRuns, HelpAndVersion) {
  auto r = run("vanto", "--help");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("Usage:"), std::string::npos) << r.out;
  r = run("vanto", "--version");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "VANTO version 4.00\n");
  EXPECT_EQ(testsupport::list_dir(), (std::vector<std::string>{"A.NET", "B.NET", "DESIGN.XNL", "VANTO.CFG"}));
}

}  // namespace
