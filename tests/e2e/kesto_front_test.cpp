// kesto from the command line: argument checks, usage, report names, the
// header probe, the message file along PATH and the error file.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "formats/netlist.h"
#include "tests/e2e/json_check.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::exists;
using testsupport::read_file;
using testsupport::write_file;

const std::string kBanner = "KESTO: Netlist Comparison\nVersion V4.00\n\n";
const std::string kUsage =
    "Usage: KESTO netlist1 netlist2 [-N] [-O report] [-P partref]\n"
    "-N compare with gate or part names; -O report file; -P part-reference file\n";
const std::string kComplete = "                   KESTO complete         ...\n";

std::string bin() { return fs::absolute(testsupport::bin_dir()).string(); }

// Runs kesto with the bin directory (or `path`) as PATH, and `env` added.
testsupport::RunResult kesto(const std::string& args, const std::string& path = "",
                             const std::string& env = "") {
  return testsupport::run("env PATH='" + (path.empty() ? bin() : path) + "' " + env + " " + bin() +
                          "/kesto " + args);
}

class KestoFront : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file("A.NET", read_file(testsupport::sample_path("board")));
    write_file("B.NET", read_file(testsupport::sample_path("board2")));
    ASSERT_FALSE(read_file("A.NET").empty());
  }
  // Only the given files are in the current directory.
  void expect_only(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    EXPECT_EQ(testsupport::list_dir(), names);
  }
  testsupport::ScratchDir dir_;
};

TEST_F(KestoFront, CommandLineErrorsShowTheUsageAndEndWithOne) {
  struct Case {
    std::string args;
    std::string out;
    int code;
  };
  const std::string bad = "Unknown option, third file name, option value missing, or name too long\n\n";
  const std::string no1 = "\nThe name of the first netlist is missing\n\n";
  const std::string no2 = "\nThe name of the second netlist is missing\n\n";
  const Case cases[] = {
      // standard error names the refused argument before the usage
      {"-X", "kesto: unknown option: -X\n" + bad + kBanner + kUsage, 1},
      {"A.NET B.NET -x", "kesto: unknown option: -x\n" + bad + kBanner + kUsage, 1},
      {"A.NET B.NET C.NET", "kesto: a third netlist name: C.NET\n" + bad + kBanner + kUsage, 1},
      {"A.NET B.NET -O", "kesto: -O needs a file name\n" + bad + kBanner + kUsage, 1},
      {"A.NET B.NET -P", "kesto: -P needs a file name\n" + bad + kBanner + kUsage, 1},
      {"A.NET B.NET -O " + std::string(5000, 'r'),
       "kesto: name too long: " + std::string(60, 'r') + "... (5000 characters)\n" + bad + kBanner +
           kUsage,
       1},
      {std::string(5000, 'n') + " B.NET",
       "kesto: name too long: " + std::string(60, 'n') + "... (5000 characters)\n" + bad + kBanner +
           kUsage,
       1},
      {"--version A.NET", "KESTO: Netlist Comparison\nVersion V4.00\n", 0},
      {"-H", kBanner + kUsage, 0},
      {"-h A.NET B.NET", kBanner + kUsage, 0},
      {"A.NET", kBanner + no2 + "kesto: the name of the second netlist is missing\n" + kUsage, 1},
      {"-N", kBanner + no1 + no2 + "kesto: the names of both netlists are missing\n" + kUsage, 1},
      // -O takes the next argument
      {"-Oreport.txt R.KSR", kBanner + no1 + no2 + "kesto: the names of both netlists are missing\n" + kUsage, 1},
  };
  for (const Case& c : cases) {
    auto r = kesto(c.args);
    EXPECT_EQ(r.out, c.out) << c.args.substr(0, 40);
    EXPECT_EQ(r.exit_code, c.code) << c.args.substr(0, 40);
  }
  expect_only({"A.NET", "B.NET"});
}

// --help: the usage of -H, then a line for every option and the exit codes.
TEST_F(KestoFront, HelpListsEveryOptionAndTheExitCodes) {
  const std::string usage = kesto("-H").out;
  auto r = kesto("--help");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.substr(0, usage.size()), usage);
  for (const char* line : {"\n  -N ", "\n  -O FILE ", "\n  -P FILE ", "\n  -H ", "\n  -Q ", "\n  -R ",
                           "\n  -D FILE ", "\n  -V ", "\n  -J FILE ", "\n  --html FILE ", "\n  --help ",
                           "\n  --version ", "\nExit codes:\n  0 ", "\n  1 ", "\n  2 ", "\n  3 ", "\n  255 "})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

TEST_F(KestoFront, InteractiveModeWithoutTheDriverSystemFileEndsWith255) {
  fs::create_directory("nodrv");
  for (const char* args : {"", "-Q", "-R -q"}) {
    auto r = kesto(std::string(args), "", "MOKADRV_DIR=nodrv");
    EXPECT_EQ(r.exit_code, 255) << args;
    EXPECT_EQ(r.out, "\n** MOKADRV.SYS file not found **\n\nThe display services cannot be started\n\n")
        << args;
  }
}

TEST_F(KestoFront, ReportNameEqualToANetlistWritesNothing) {
  std::string before = read_file("A.NET");
  const std::string pwd = fs::current_path().string();
  const std::pair<std::string, std::string> cases[] = {
      {"A.NET B.NET -O A.NET", "A.NET: is the first netlist"},
      {"a.net b.net -o b.net", "B.NET: is the second netlist"},
      {"A.NET B.NET -O ./a.net", "./A.NET: is the first netlist"},
      {"A.NET B.NET -O sub/../B.NET", "SUB/../B.NET: is the second netlist"},
      {"A.NET B.NET -O \"$(pwd)/a.net\"", platform::upper(pwd) + "/A.NET: is the first netlist"}};
  for (const auto& [args, why] : cases) {
    auto r = kesto(args);
    EXPECT_EQ(r.out, kBanner + "kesto: " + why + ", not overwritten by the report\n"
                               "\nThe report file name is the name of one of the input files\n\n")
        << args;
    EXPECT_EQ(r.exit_code, 1) << args;
  }
  EXPECT_EQ(read_file("A.NET"), before);
  expect_only({"A.NET", "B.NET"});
}

TEST_F(KestoFront, ReportNamesFromTheFirstNetlist) {
  // The sample boards, with their JSON result checked against the report.
  auto r = jsoncheck::run_checked("env PATH='" + bin() + "' " + bin() + "/kesto A.NET B.NET", "A.KSR");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out.substr(0, kBanner.size()), kBanner);
  EXPECT_EQ(r.out.substr(r.out.size() - kComplete.size()), kComplete);
  expect_only({"A.KSR", "A.NET", "B.NET"});

  // A directory part is kept and resolved into the existing lower-case
  // directory; the work files stay in the current directory only while
  // the run lasts.
  fs::create_directories("boards");
  fs::create_directories("work");
  fs::rename("A.NET", "boards/a.net");
  fs::rename("B.NET", "boards/b.net");
  fs::remove("A.KSR");
  fs::current_path("work");
  r = kesto("../boards/a.net ../boards/b.net");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(testsupport::list_dir(), std::vector<std::string>{});
  EXPECT_EQ(testsupport::list_dir("../boards"), (std::vector<std::string>{"A.KSR", "a.net", "b.net"}));
  EXPECT_NE(read_file("../boards/A.KSR").find("../BOARDS/A.NET"), std::string::npos);

  // No dot in the last element: the whole name; a dot only in a directory
  // element is not taken.
  fs::create_directories("v1.2");
  fs::copy_file("../boards/a.net", "v1.2/board");
  r = kesto("v1.2/board ../boards/b.net");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(exists("v1.2/BOARD.KSR"));
}

TEST_F(KestoFront, ProbeRefusesOtherVersions) {
  std::string v4 = read_file("B.NET");
  v4[netlist::kHeaderOffset + netlist::layout::hdr::version] = 4;
  write_file("V4.NET", v4);
  // Standard error tells why, before the message.
  const std::string why = "kesto: V4.NET: is not a netlist (version word 4 at byte 320)\n";
  auto r = kesto("V4.NET B.NET");
  EXPECT_EQ(r.out, kBanner + why + "\nThe first netlist cannot be opened or is not a version 3 or 2 netlist\n\n");
  EXPECT_EQ(r.exit_code, 1);
  r = kesto("A.NET v4.net");
  EXPECT_EQ(r.out, kBanner + why + "\nThe second netlist cannot be opened or is not a version 3 or 2 netlist\n\n");
  EXPECT_EQ(r.exit_code, 1);
  r = kesto("A.NET MISSING.NET");
  EXPECT_NE(r.out.find("The second netlist cannot be opened"), std::string::npos);
  expect_only({"A.NET", "B.NET", "V4.NET"});
}

TEST_F(KestoFront, PartReferenceAndReportFileChecks) {
  write_file("S.NET", read_file(testsupport::sample_path("schem")));
  auto r = kesto("S.NET A.NET -P missing.lib");
  EXPECT_EQ(r.out, kBanner + "kesto: MISSING.LIB: no such file\n\nThe part-reference file cannot be opened for reading\n\n");
  EXPECT_EQ(r.exit_code, 1);
  // Not a mixed run: the name is passed on and has no effect.
  r = kesto("A.NET B.NET -P missing.lib -O R1");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  fs::create_directory("R2.KSR");
  r = kesto("A.NET B.NET -O r2.ksr");
  EXPECT_EQ(r.out, kBanner + "kesto: R2.KSR: is a directory\n\nThe report file cannot be created\n\n");
  EXPECT_EQ(r.exit_code, 1);
  // A report on one of the run's own files would be overwritten or deleted by the run.
  for (const char* name : {"cdef.wkf", "./CBUF.WKF", "PAR2.WKF", "NLERR.MSG", "CPLIB.$VX",
                           "cplib.b12", "CPLIB.M0", "KESTO.ERR", "NCDEBUG3.OUT"}) {
    SCOPED_TRACE(name);
    r = kesto(std::string("A.NET B.NET -O '") + name + "'");
    std::string shown = name;
    for (char& ch : shown) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(r.out, kBanner + "kesto: " + shown + ": is one of the run's own files\n" +
                         "\nThe report file cannot be created\n\n");
    EXPECT_EQ(r.exit_code, 1);
  }
  // A partition-file-like name elsewhere is an ordinary report.
  fs::create_directory("sub");
  r = kesto("A.NET B.NET -O sub/CPLIB.B1");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(exists("sub/CPLIB.B1"));
}

TEST_F(KestoFront, MessageFileAlongPath) {
  const std::string missing = " ERROR: Could Not Open Message File -  KESTO.MSG \n";
  // Found last beside the program, also without PATH and from another
  // directory.
  auto r = testsupport::run("env -u PATH " + bin() + "/kesto -H");
  EXPECT_EQ(r.out, kBanner + kUsage);
  EXPECT_EQ(r.exit_code, 0);
  // A copy of the program with no message file beside it.
  fs::create_directories("solo");
  fs::copy_file(bin() + "/kesto", "solo/kesto");
  const std::string solo = fs::absolute("solo/kesto").string();
  r = testsupport::run("env -u PATH " + solo + " -H");
  EXPECT_EQ(r.out, missing);
  EXPECT_EQ(r.exit_code, 255);
  // Even a copy in the current directory is not found without PATH.
  write_file("KESTO.MSG", read_file(bin() + "/KESTO.MSG"));
  r = testsupport::run("env -u PATH " + solo + " -H");
  EXPECT_EQ(r.exit_code, 255);
  fs::remove("KESTO.MSG");

  // A message file shorter than its header.
  write_file("KESTO.MSG", std::string(25, '\0'));
  r = kesto("-H");
  EXPECT_EQ(r.out, missing);
  EXPECT_EQ(r.exit_code, 255);
  fs::remove("KESTO.MSG");

  fs::create_directories("empty");
  r = testsupport::run("env PATH='" + fs::absolute("empty").string() + "' " + solo + " -H");
  EXPECT_EQ(r.out, missing);
  EXPECT_EQ(r.exit_code, 255);
  fs::remove_all("solo");

  // A lower-case directory, a directory named KESTO.MSG before it, and a
  // PATH far longer than the old 198 characters.
  fs::create_directories("msgs");
  fs::create_directories("shadow/KESTO.MSG");
  fs::copy_file(bin() + "/KESTO.MSG", "msgs/kesto.msg");
  std::string path = std::string(250, 'p') + ":" + fs::absolute("shadow").string() + ":" +
                     fs::absolute("msgs").string();
  r = kesto("-H", path);
  EXPECT_EQ(r.out, kBanner + kUsage);
  EXPECT_EQ(r.exit_code, 0);

  // The current directory comes first.
  write_file("KESTO.MSG", read_file(bin() + "/KESTO.MSG"));
  fs::remove("msgs/kesto.msg");
  write_file("msgs/kesto.msg", "damaged");
  r = kesto("-H", fs::absolute("msgs").string());
  EXPECT_EQ(r.out, kBanner + kUsage);

  // A directory beside the found one that differs only in case: the file
  // found is the file opened, not the upper-case name's entry.
  fs::create_directories("cs/Tools");
  fs::create_directories("cs/TOOLS");
  fs::copy_file(bin() + "/KESTO.MSG", "cs/Tools/KESTO.MSG");
  r = kesto("-H", fs::absolute("cs/Tools").string());
  EXPECT_EQ(r.out, kBanner + kUsage);
  EXPECT_EQ(r.exit_code, 0);
}

// The report is created before the run reads its inputs: a report over the
// message file, NCDEBUG.IN or the part-reference file would destroy them.
TEST_F(KestoFront, ReportNeverOverAnInputFile) {
  write_file("KESTO.MSG", read_file(bin() + "/KESTO.MSG"));
  write_file("NCDEBUG.IN", "0 0 0\n");
  write_file("PARTS.LIB", "parts");
  struct Case {
    const char* args;
    const char* why;  // on standard error
    const char* message;
  } cases[] = {
      {"A.NET B.NET -O kesto.msg", "kesto: KESTO.MSG: is one of the run's own files\n",
       "The report file cannot be created"},
      {"A.NET B.NET -O ncdebug.in", "kesto: NCDEBUG.IN: is one of the run's own files\n",
       "The report file cannot be created"},
      {"A.NET B.NET -P parts.lib -O Parts.Lib", "kesto: PARTS.LIB: is the part-reference file, not overwritten by the report\n",
       "The report file name is the name of one of the input files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    auto r = kesto(c.args, fs::absolute(".").string());
    EXPECT_EQ(r.out, kBanner + c.why + "\n" + c.message + "\n\n");
    EXPECT_EQ(r.exit_code, 1);
  }
  EXPECT_EQ(read_file("KESTO.MSG"), read_file(bin() + "/KESTO.MSG"));
  EXPECT_EQ(read_file("NCDEBUG.IN"), "0 0 0\n");
  EXPECT_EQ(read_file("PARTS.LIB"), "parts");
}

TEST_F(KestoFront, ErrorFileOrStandardOutput) {
  // CPLIB.$VX cannot be created: (500,1) and (3,3) stop the run.
  fs::create_directory("CPLIB.$VX");
  auto r = kesto("A.NET B.NET");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out.find("KESTO complete"), std::string::npos);
  EXPECT_NE(r.out.find("   The vertex detail file CPLIB.$VX cannot be opened\n"), std::string::npos);
  std::string err = read_file("KESTO.ERR");
  EXPECT_EQ(err.substr(0, 8), "500 1 E:");
  EXPECT_NE(err.find("\n3 3 E: The vertex detail file"), std::string::npos);
  EXPECT_EQ(r.out.find("500 1"), std::string::npos);

  fs::remove("KESTO.ERR");
  fs::create_directory("KESTO.ERR");
  r = kesto("A.NET B.NET");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("500 1 E: A work file could not be opened or created"), std::string::npos);
  EXPECT_NE(r.out.find("3 3 E: The vertex detail file"), std::string::npos);
  EXPECT_TRUE(fs::is_directory("KESTO.ERR"));
}

TEST_F(KestoFront, LongPathNamesANetlist) {
  std::string deep;
  for (int i = 0; i < 8; ++i) deep += (deep.empty() ? "" : "/") + std::string(30, 'd') + std::to_string(i);
  fs::create_directories(deep);
  fs::rename("A.NET", deep + "/a.net");
  auto r = kesto(deep + "/a.net B.NET");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  std::string report = read_file(deep + "/A.KSR");
  std::string upper = deep;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_NE(report.find(upper + "/A.NET"), std::string::npos);
}

}  // namespace
