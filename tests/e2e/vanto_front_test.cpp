// vanto from the command line: argument handling, name settling, the
// messages-only report, statistics and the configuration file, compared
// with golden reports (date and time masked).
#include <gtest/gtest.h>

#include <regex>

#include "tests/e2e/json_check.h"
#include "tests/e2e/vanto_support.h"
#include "tests/support/support.h"

namespace {

using vantoe2e::mask;
using testsupport::exists;
using testsupport::read_file;
using testsupport::write_file;

// Built from source_dir(), while bare names such as DESIGN.XNL in the tests are relative to the
// current directory.
std::string fixture(const std::string& name) {
  return testsupport::source_dir() + "/tests/e2e/fixtures/" + name;
}

// The arguments are pasted into the command as they stand, so one with shell characters must bring
// its own quotes: an unquoted VANTO1.$$$ would have its $$ replaced by a process number.
std::string vanto(const std::string& args) { return testsupport::bin_dir() + "/vanto " + args; }

// Compares a report with its golden file; PCB_UPDATE_GOLDEN=1 rewrites it.
void expect_golden(const std::string& report, const std::string& golden) {
  const std::string path = testsupport::source_dir() + "/tests/e2e/golden/" + golden;
  // Only the new report is masked here. The golden file is compared as stored, so it must already
  // hold the placeholders.
  const std::string got = mask(read_file(report));
  // The rewrite comes before the comparison, so an update run compares the text with itself. The
  // variable counts as set whatever its value, even 0.
  if (std::getenv("PCB_UPDATE_GOLDEN")) write_file(path, got);
  EXPECT_EQ(got, read_file(path)) << "report " << report << " against " << golden;
}

// compile_netlist returns an empty string on success. A failed ASSERT leaves this helper but not
// the calling test, which then goes on without a netlist.
void compile(const std::string& fixture_name, const std::string& out) {
  ASSERT_EQ(testsupport::compile_netlist(read_file(fixture(fixture_name)), out), "");
}

class VantoFront : public ::testing::Test {
 protected:
  // No temporary or work file is left behind by a run, except the report
  // body of a run that ended early.
  void expect_clean() {
    // VANTO1.$$$, the report body, is not among these names because a run that ended early may
    // keep it. A test that expects it gone has to say so itself.
    for (const std::string& f : testsupport::list_dir()) {
      EXPECT_NE(f, "VANTO.$$$");
      EXPECT_NE(f, "VANTO2.$$$");
      EXPECT_NE(f, "VANTO3.$$$");
      EXPECT_EQ(f.find(".WKF"), std::string::npos) << f;
    }
  }
  // Not used by name: it is held for its lifetime. gtest builds a new fixture object for each
  // test, so no test sees the files of another.
  testsupport::ScratchDir dir_;
};

TEST_F(VantoFront, HelpWinsOverEverything) {
  compile("vanto_front_design.txt", "DESIGN.XNL");
  // Three file names, an unknown option and a -c followed by an option are each an error alone.
  // With -h last, the whole line has to be read before any of them may take effect.
  auto r = testsupport::run(vanto("DESIGN A B -x -c -AH2 -h"));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out,
            "\nVANTO version 4.00\nUsage:\n"
            "      VANTO [<infile> [<outfile>]] [-r] [-h] [-c <cfgfile>]\n");
  EXPECT_EQ(testsupport::list_dir(), std::vector<std::string>{"DESIGN.XNL"});
}

TEST_F(VantoFront, ThreeFileNamesGiveTheMessagesOnlyReport) {
  compile("vanto_front_design.txt", "DESIGN.XNL");
  // Names typed in lower case come out in upper case, so "out" gives OUT.VNO, while the message
  // quotes the surplus name as it was typed.
  auto r = testsupport::run(vanto("design out extra"));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "vanto: a third file name: extra\n\n** More than two files in command line\n");
  expect_golden("OUT.VNO", "vanto_front_three_names.vno");
  EXPECT_FALSE(exists("VANTO1.$$$"));
  expect_clean();
}

// A lone design.vno collides with itself: the extension is kept for the netlist, and the report
// name derived from it is DESIGN.VNO again.
TEST_F(VantoFront, CommandLineErrorsWithoutAReport) {
  struct Case {
    const char* args;
    const char* out;
  } cases[] = {
      // unknown option and no file name: nothing but the message
      {"-x", "vanto: unknown option: -x\n\n** Invalid command line option: -X\n"},
      // the report name equals the netlist name
      {"design.vno", "\n** Netlist file not found: DESIGN.VNO\n"
                     "vanto: DESIGN.VNO: no such file\n"
                     "vanto: DESIGN.VNO: is the netlist, not overwritten by the report\n"
                     "\n** Input and output files must be different\n"},
      // -c without its file, as the last argument and before an option
      {"-ah -c", "vanto: -c needs a configuration file name\n"
                 "\n** Configuration file expected after -c option\n"},
      {"-c -ah", "vanto: -c needs a configuration file name\n"
                 "\n** Configuration file expected after -c option\n"},
      // two spellings of one file: the netlist is not overwritten
      {"DESIGN.XNL ./SUB/../DESIGN.XNL", "vanto: ./SUB/../DESIGN.XNL: is the netlist, not overwritten by the report\n"
                                         "\n** Input and output files must be different\n"},
  };
  // Lower case on disk, upper case in the last case's arguments: the netlist must be found, and
  // recognised as the report's target, without regard to case.
  compile("vanto_front_design.txt", "design.xnl");
  // The directory has to exist for ./SUB/../DESIGN.XNL to lead back to the netlist.
  ASSERT_EQ(::system("mkdir sub"), 0);
  const std::string netlist = read_file("design.xnl");
  // The cases share one directory, so the exact listing after each run also shows that nothing was
  // left for the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    auto r = testsupport::run(vanto(c.args));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(testsupport::list_dir(), (std::vector<std::string>{"design.xnl", "sub"}));
  }
  EXPECT_EQ(read_file("design.xnl"), netlist);
}

TEST_F(VantoFront, MissingNetlistGivesMessagesOnlyReport) {
  // Without an extension both .XNL and .NLT are tried. The header and the "not found" message name
  // the first, and the second line of output gives the result for each.
  auto r = testsupport::run(vanto("NOSUCH REP"));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "\n** Netlist file not found: NOSUCH.XNL\n"
                   "vanto: NOSUCH.XNL: no such file; NOSUCH.NLT: no such file\n");
  std::string rep = read_file("REP.VNO");
  EXPECT_NE(rep.find("*     File In  :   NOSUCH.XNL"), std::string::npos);
  EXPECT_NE(rep.find("\n\n[ MESSAGES ]\n\n** Netlist file not found: NOSUCH.XNL\n"), std::string::npos);
}

TEST_F(VantoFront, InteractiveModeWithoutTheDriverSystemFile) {
  // The driver directory is pointed at the still empty scratch directory, so the system file
  // cannot be found there.
  auto r = testsupport::run("env MOKADRV_DIR=. " + vanto("-q"));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "\n** MOKADRV.SYS file not found **\n");
  EXPECT_TRUE(testsupport::list_dir().empty());
}

TEST_F(VantoFront, XnlBeforeNlt) {
  compile("vanto_front_design.txt", "DESIGN.XNL");
  auto r = jsoncheck::run_checked(vanto("design"), "DESIGN.VNO");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out,
            "\nVANTO version 4.00\n\n"
            "Setting up netlist ...\n"
            "Checking rule 1 - 7 ...\n"
            "Reporting rule 2 ...\nReporting rule 3 ...\nReporting rule 4 ...\n"
            "Reporting rule 5 ...\nReporting rule 6 ...\nReporting rule 7 ...\n"
            "Checking rule 8 - 10 ...\n"
            "Reporting rule 8 ...\n"
            "Saving report file ...\n");
  expect_golden("DESIGN.VNO", "vanto_front_design.vno");
  expect_clean();

  // With both present the .XNL file is taken; with only a .NLT file that one.
  compile("vanto_front_design.txt", "design.nlt");
  r = testsupport::run(vanto("DESIGN"));
  EXPECT_EQ(r.exit_code, 0);
  // The two blanks after the name are part of the match, so a longer name would not pass.
  EXPECT_NE(read_file("DESIGN.VNO").find("File In  :   DESIGN.XNL  "), std::string::npos);
  ASSERT_EQ(std::remove("DESIGN.XNL"), 0);
  r = testsupport::run(vanto("DESIGN"));
  EXPECT_EQ(r.exit_code, 0);
  std::string rep = read_file("DESIGN.VNO");
  EXPECT_NE(rep.find("File In  :   DESIGN.NLT  "), std::string::npos);
  // A run that fails during setup also leaves a header with the file name; the summary shows that
  // this one got through the rules.
  EXPECT_NE(rep.find("[ REPORT SUMMARY ]"), std::string::npos);
  expect_clean();
}

TEST_F(VantoFront, DotInADirectoryIsNoExtension) {
  ASSERT_EQ(::system("mkdir a.b"), 0);
  compile("vanto_front_design.txt", "a.b/DESIGN.XNL");
  // If the extension were looked for in the whole path, the dot of a.b would count as one and .XNL
  // would not be added.
  auto r = testsupport::run(vanto("./a.b/design out"));
  EXPECT_EQ(r.exit_code, 0) << r.out;
  std::string rep = read_file("OUT.VNO");
  EXPECT_NE(rep.find("File In  :   ./A.B/DESIGN.XNL  "), std::string::npos);
  r = testsupport::run(vanto("./a.b/design"));
  EXPECT_EQ(r.exit_code, 0) << r.out;
  // With no report name given, the report goes beside the netlist, not into the current directory.
  EXPECT_TRUE(exists("a.b/DESIGN.VNO"));
}

TEST_F(VantoFront, ReadOnlyNetlistIsChecked) {
  compile("vanto_front_design.txt", "DESIGN.XNL");
  // Opening the netlist for writing would now fail, unless the tests run as root.
  ASSERT_EQ(::system("chmod 444 DESIGN.XNL"), 0);
  auto r = testsupport::run(vanto("DESIGN"));
  EXPECT_EQ(r.exit_code, 0) << r.out;
}

TEST_F(VantoFront, StatisticsInTheMessages) {
  compile("vanto_front_design.txt", "DESIGN.XNL");
  auto r = jsoncheck::run_checked(vanto("DESIGN STATS -AH"), "STATS.VNO");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  // The seconds differ from run to run, hence a pattern instead of an exact text.
  EXPECT_TRUE(std::regex_search(r.out, std::regex("Saving report file \\.\\.\\.\nTotal time: \\d+ sec\n$")))
      << r.out;
  expect_golden("STATS.VNO", "vanto_front_stats.vno");
  r = jsoncheck::run_checked(vanto("DESIGN DUMP -AH2"), "DUMP.VNO");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  expect_golden("DUMP.VNO", "vanto_front_dump.vno");
  expect_clean();
}

TEST_F(VantoFront, ConfigurationWithRuleTenAndTwoKeywords) {
  compile("vanto_front_design.txt", "DESIGN.XNL");
  // After VNO1 come ten switches, one per rule, then the number of keywords and the keywords. Here
  // nine zeros and a 1 leave rule 10 on, and 2 announces COST and WEIGHT.
  write_file("VANTO.CFG", "VNO1 0 0 0 0 0 0 0 0 0 1 2 COST WEIGHT");
  auto r = jsoncheck::run_checked(vanto("DESIGN"), "DESIGN.VNO");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  expect_golden("DESIGN.VNO", "vanto_front_keywords.vno");
  // -c names another file; VANTO.CFG is then not read.
  write_file("OTHER.CFG", "VNO1 0 0 0 0 0 0 0 0 0 1 2 COST WEIGHT");
  // The exact opposite of OTHER.CFG: rules 1 to 9 on, rule 10 off. The sections found in the
  // report therefore tell which file was read.
  write_file("VANTO.CFG", "VNO1 1 1 1 1 1 1 1 1 1 0 0");
  r = testsupport::run(vanto("DESIGN OTHER.REP -c other.cfg"));
  EXPECT_EQ(r.exit_code, 0) << r.out;
  std::string rep = read_file("OTHER.REP");
  EXPECT_NE(rep.find("[10. Attribute Summing ]"), std::string::npos);
  EXPECT_EQ(rep.find("1. Floating Pins"), std::string::npos);
  expect_clean();
}

TEST_F(VantoFront, IncompleteNetlistLeavesTheHeaderOnly) {
  // A netlist with nothing but its root compiles without error, so the refusal comes from vanto's
  // own setup, after the header has been written.
  ASSERT_EQ(testsupport::compile_netlist("netlist version 3 format 20\n"
                                         "def ROOT cmptype -1\ninst ROOT ROOT\n",
                                         "EMPTY.XNL"),
            "");
  auto r = testsupport::run(vanto("EMPTY"));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out,
            "\nVANTO version 4.00\n\nSetting up netlist ...\n\n[  3] Incomplete netlist: EMPTY.XNL\n");
  expect_golden("EMPTY.VNO", "vanto_front_incomplete.vno");
  expect_clean();
}

TEST_F(VantoFront, FilesThatCannotBeCreated) {
  compile("vanto_front_design.txt", "DESIGN.XNL");
  // The end of the header box. A report whose last characters are these has nothing after the
  // header.
  const std::string header_end = std::string(70, '*') + "\n\n\n";
  // Failing on VANTO.$$$ or on the report itself leaves no report, while VANTO1.$$$ and VANTO2.$$$
  // fail when the header is already on disk.
  struct Case {
    const char* faults;
    const char* message;
    bool report;  // the report holds the header box only
  } cases[] = {
      {"open=VANTO.$$$", "\n[  8] Cannot open temporary file\n", false},
      {"open=VANTO1.$$$", "\n[  8] Cannot open temporary file\n", true},
      {"open=VANTO2.$$$", "\n[  8] Cannot open temporary file\n", true},
      {"open=DESIGN.VNO", "\n[  7] Cannot open report file\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faults);
    // The report of the preceding case would otherwise satisfy or spoil the checks below.
    std::remove("DESIGN.VNO");
    auto r = testsupport::run(std::string("PCB_FAULTS='") + c.faults + "' " + vanto("DESIGN"));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    if (c.report) {
      std::string rep = read_file("DESIGN.VNO");
      // Must stop the test: for a shorter report the unsigned subtraction below would wrap around
      // and substr would throw.
      ASSERT_GE(rep.size(), header_end.size());
      EXPECT_EQ(rep.substr(rep.size() - header_end.size()), header_end);
      EXPECT_EQ(rep.find("MESSAGES"), std::string::npos);
    } else {
      EXPECT_FALSE(exists("DESIGN.VNO"));
    }
    expect_clean();
  }
  // A report name that is a directory, or one of the temporary files.
  ASSERT_EQ(::system("mkdir OUT.VNO"), 0);
  // The library's work files and log would be deleted or written into by the run.
  for (const char* args : {"DESIGN OUT", "DESIGN 'vanto.$$$' extra", "DESIGN 'VANTO1.$$$'",
                           "DESIGN cdef.wkf", "DESIGN ./PNOD.WKF", "DESIGN NLERR.MSG"}) {
    SCOPED_TRACE(args);
    // The reserved names are recognised in either case and behind ./ as well. The one with a third
    // file name shows that the messages-only report is refused in the same way.
    auto r = testsupport::run(vanto(args));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("\n[  7] Cannot open report file\n"), std::string::npos) << r.out;
    expect_clean();
  }
}

}  // namespace
