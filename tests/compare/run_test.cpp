// cprun over recording step work: the order of the steps, their status
// lines, the keys raised for each failure and which steps a failure skips.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "compare/messages/messages.h"
#include "compare/program/program.h"
#include "compare/program/steps.h"
#include "platform/platform.h"
#include "tests/console/memory_screen.h"
#include "tests/support/support.h"

namespace {

// The cpsteps functions defined below are free functions that cprun calls directly, so their log
// and their scripted results have to live in globals. SetUp clears them for each test.
std::vector<std::string> calls;
std::map<std::string, int> results;  // step -> result (default 0)
int active_flag = 1;
int vx_handle = 0;

// The call is logged before the result is looked up, so a step told to fail still appears in
// calls. The key is the whole logged text, arguments included: "ldside 0 N1.NET" fails only that
// load, and a key that differs in any character leaves the step succeeding.
int step(const std::string& name) {
  calls.push_back(name);
  auto it = results.find(name);
  return it == results.end() ? 0 : it->second;
}

}  // namespace

namespace cpsteps {
void runreset() { calls.push_back("runreset"); }
int prtref(const char* a, const char* b, const char* p, model::PartRef&) {
  return step(std::string("prtref ") + a + " " + b + " " + p);
}
int grfalc(const model::PartRef*) { return step("grfalc"); }
// A positive handle means the detail file is open. cprun calls this a second time, with a value
// that is not positive, once the file is closed.
void vxfile(int handle) {
  vx_handle = handle;
  calls.push_back(handle > 0 ? "vxfile open" : "vxfile closed");
}
int defpass(const char* a, const char* b) { return step(std::string("defpass ") + a + " " + b); }
int ldside(int side, const char* path, const model::PartRef*) {
  return step("ldside " + std::to_string(side) + " " + path);
}
void secbase() { calls.push_back("secbase"); }
int firstpass() { return step("firstpass"); }
int refine() { return step("refine"); }
// The query is not logged, so it does not show up in the expected step sequences.
int active() { return active_flag; }
int balanced() { return step("balanced"); }
int bcktrk() { return step("bcktrk"); }
int exact() { return step("exact"); }
int report(std::FILE* rpt, const char* a, const char* b, const char*) {
  // The body goes only to a real file. It gives the disk-failure test something to write and keeps
  // standard output free for the tests that capture it.
  if (rpt != stdout) std::fprintf(rpt, "report body\n");
  return step(std::string("report ") + a + " " + b);
}
int grffre() { return step("grffre"); }
int blkfre() { return step("blkfre"); }
int mixedfree() { return step("mixedfree"); }
void dbgopen() {}
void dbgclose() {}
}  // namespace cpsteps

namespace {

const char* kSetup = "                   setting up environment ... \n";
const char* kLoad1 = "                   loading netlist1       ... \n";
const char* kLoad2 = "                   loading netlist2       ... \n";
const char* kCompare = "                   running comparison     ... \n";
const char* kRefine = "                   refining partition     ... \n";
const char* kBacktrack = "                   running backtracking   ... \n";
const char* kReport = "                   writing report file    ... \n";
// Unlike the other status lines, this one has no blank between the dots and the newline.
const char* kComplete = "                   KESTO complete         ...\n";

class Run : public ::testing::Test {
 protected:
  // Some tests also call this by hand in mid-test to start over, so it has to restore everything a
  // run or a table row may have changed, the scripted results included.
  void SetUp() override {
    cpmsg::reset();
    calls.clear();
    results.clear();
    active_flag = 1;
    testsupport::write_file("KESTO.MSG", testsupport::read_file(testsupport::bin_dir() + "/KESTO.MSG"));
    cpmsg::state().msg = cpmsg::cpmsgopn("KESTO.MSG");
    ASSERT_NE(cpmsg::state().msg, nullptr);
    // In batch mode the status lines come out one after another as plain text, which is what run()
    // records. The interactive test turns this off.
    cpmsg::state().settings.batch = 1;
  }
  void TearDown() override { cpmsg::reset(); }

  // Runs and returns the screen lines; `code` receives cprun's result.
  std::string run(int* code = nullptr, std::FILE* rpt = stdout) {
    testsupport::ScreenRecorder screen;
    cpmsg::state().screen = &screen;
    int r = cpprog::cprun("N1.NET", "N2.NET", "P.LIB", rpt);
    // The recorder is local to this function, so the shared pointer must be cleared before
    // returning or it would dangle.
    cpmsg::state().screen = nullptr;
    if (code) *code = r;
    return screen.take();
  }
  // Runs and returns standard output, status line cursor moves included.
  std::string run_on_stdout() {
    testing::internal::CaptureStdout();
    (void)cpprog::cprun("N1.NET", "N2.NET", "P.LIB", stdout);
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }
  std::string errfile() {
    // The error file is closed before it is read, so that keys still held in its buffer are on
    // disk.
    cpmsg::cperrcls();
    return testsupport::read_file("KESTO.ERR");
  }
  // Keys in the error file, "routine message" each.
  std::vector<std::string> errkeys() {
    std::vector<std::string> keys;
    std::string e = errfile();
    for (std::size_t at = 0; at < e.size();) {
      std::size_t nl = e.find('\n', at);
      std::string line = e.substr(at, nl - at);
      // Cutting at the second blank leaves the two numbers: a line starting "3 23 " gives "3 23".
      // With fewer than two blanks the search returns npos and the whole line is kept.
      std::size_t second = line.find(' ', line.find(' ') + 1);
      keys.push_back(line.substr(0, second));
      at = nl == std::string::npos ? e.size() : nl + 1;
    }
    return keys;
  }

  // As a member, the directory exists before SetUp writes the message file and is removed only
  // after TearDown.
  testsupport::ScratchDir dir_;
};

TEST_F(Run, CompleteRunWalksEveryStep) {
  // The start value is one that no test expects, so a result that was never stored cannot pass for
  // success.
  int code = -5;
  std::string out = run(&code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out, std::string(kSetup) + kLoad1 + kLoad2 + kCompare + kRefine + kBacktrack + kReport +
                     kComplete);
  // There is no prtref or mixedfree here, since those belong to schematic-against-board runs. The
  // detail file is opened after the graph is allocated and closed last, after both releases.
  const std::vector<std::string> want = {
      "runreset", "grfalc", "vxfile open", "defpass N1.NET N2.NET", "ldside 0 N1.NET", "secbase",
      "ldside 1 N2.NET", "firstpass", "refine", "balanced", "bcktrk", "exact",
      "report N1.NET N2.NET", "grffre", "blkfre", "vxfile closed"};
  EXPECT_EQ(calls, want);
  EXPECT_FALSE(testsupport::exists("CPLIB.$VX"));
  EXPECT_FALSE(testsupport::exists("KESTO.ERR"));

  // No ambiguity left: neither balanced acceptance nor backtracking, but
  // the exact stage (suspects may remain); with backtracking off, neither
  // backtracking nor the exact stage.
  calls.clear();
  active_flag = 0;
  out = run();
  EXPECT_EQ(out.find(kBacktrack), std::string::npos);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "balanced"), 0);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "exact"), 1);
  active_flag = 1;
  // The flag is back at 1, so ambiguity remains and only this setting can keep backtracking from
  // running. Balanced acceptance does not depend on it.
  cpmsg::state().settings.usebktrk = 0;
  calls.clear();
  out = run();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "bcktrk"), 0);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "exact"), 0);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "balanced"), 1);
}

// The balanced and exact stages write no status line of their own, so a failure in balanced leaves
// the refining line as the last one. A failed release comes after the report and still turns the
// result into -1.
TEST_F(Run, FailuresRaiseTheirKeysAndSkipTheLaterSteps) {
  struct Case {
    std::string step;
    std::vector<std::string> keys;  // in the error file
    std::string last_status;        // the last status line written
    bool report;                    // the report step still runs
  };
  const Case cases[] = {
      {"grfalc", {"3 2"}, kSetup, false},
      {"defpass N1.NET N2.NET", {"3 23"}, kSetup, false},
      {"ldside 0 N1.NET", {"3 4"}, kLoad1, false},
      {"ldside 1 N2.NET", {"3 5"}, kLoad2, false},
      {"firstpass", {"3 6"}, kCompare, false},
      {"refine", {"3 7"}, kRefine, false},
      {"balanced", {"3 8"}, kRefine, false},
      {"bcktrk", {"3 9"}, kComplete, true},
      {"exact", {"3 26"}, kComplete, true},
      {"report N1.NET N2.NET", {"3 10"}, kReport, true},
      {"grffre", {"3 11"}, kReport, true},
      {"blkfre", {"3 12"}, kReport, true},
  };
  for (const Case& c : cases) {
    cpmsg::reset();
    // One test body covers all the rows, so the set-up is repeated by hand. The failure is
    // scripted after it, because SetUp empties results.
    SetUp();
    results[c.step] = -1;
    int code = 0;
    std::string out = run(&code);
    EXPECT_EQ(errkeys(), c.keys) << c.step;
    // Backtracking and the exact stage are the two steps whose failure is recorded but does not
    // end the run: the report is still written and cprun returns 0.
    bool completes = c.step == "bcktrk" || c.step == "exact";
    EXPECT_EQ(code, completes ? 0 : -1) << c.step;
    EXPECT_EQ(out.find(kComplete) != std::string::npos, completes) << c.step;
    // Status lines have a deep indent and error lines a small one, so the last deep indent marks
    // the last status line even when an error line follows it.
    std::size_t lastline = out.rfind("                   ");
    EXPECT_EQ(out.substr(lastline, std::string(c.last_status).size()), c.last_status) << c.step;
    bool reported = std::count(calls.begin(), calls.end(), "report N1.NET N2.NET") == 1;
    EXPECT_EQ(reported, c.report) << c.step;
    // The releases always run.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "grffre"), 1) << c.step;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "blkfre"), 1) << c.step;
    EXPECT_FALSE(testsupport::exists("CPLIB.$VX")) << c.step;
    // A load failure still sets the second-netlist base.
    if (c.step == "ldside 0 N1.NET") {
      EXPECT_EQ(std::count(calls.begin(), calls.end(), "secbase"), 1);
    }
  }
}

TEST_F(Run, ScreenLinesBesideTheErrorFile) {
  results["refine"] = -1;
  std::string out = run();
  EXPECT_NE(out.find("A comparison step failed; the details are in KESTO.ERR\n"), std::string::npos);
  cpmsg::reset();
  SetUp();
  results["grffre"] = -1;
  out = run();
  EXPECT_NE(out.find("Memory of the run could not be released"), std::string::npos);
}

TEST_F(Run, ReportTheDiskDidNotTakeFails) {
  std::FILE* rpt = platform::open_text("R.KSR", "w+");
  ASSERT_NE(rpt, nullptr);
  // The report step itself returns 0 here, so cprun can learn of the failure only from the state
  // of the file it was given.
  platform::faults().write_budget = 4;
  int code = 0;
  std::string out = run(&code, rpt);
  // The fault settings are global. They are cleared before the file is closed and before any
  // check, so that they cannot reach a later test.
  platform::reset_faults();
  std::fclose(rpt);
  EXPECT_EQ(code, -1);
  EXPECT_EQ(out.find(kComplete), std::string::npos);
  // The seam stops the error file's writes too; the screen line remains.
  EXPECT_NE(out.find("   The report file could not be written\n"), std::string::npos);
}

TEST_F(Run, DetailFileThatCannotBeOpened) {
  // A directory of that name makes opening the detail file fail without any fault setting.
  std::filesystem::create_directory("CPLIB.$VX");
  int code = 0;
  std::string out = run(&code);
  EXPECT_EQ(code, -1);
  // Keys appear in the order they were raised: the failed open first, then the run's own key for
  // the step.
  EXPECT_EQ(errkeys(), (std::vector<std::string>{"500 1", "3 3"}));
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "vxfile open"), 0);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "defpass N1.NET N2.NET"), 0);
  // A plain remove call can delete an empty directory on some platforms, so this checks that the
  // clean-up leaves alone what the run did not create.
  EXPECT_TRUE(std::filesystem::is_directory("CPLIB.$VX"));
}

TEST_F(Run, MixedRunsPutTheSchematicOnSideOne) {
  cpmsg::RunSettings& s = cpmsg::state().settings;
  s.usenames = 1;
  // Netlist1 is the board (20) and Netlist2 the schematic (10), so settling must exchange every
  // per-side pair: formats, instance counts 5/9 and net counts 3/4. It also turns usenames off.
  s.format[0] = 20;
  s.format[1] = 10;
  s.ncmpinv[0] = 5;
  s.ncmpinv[1] = 9;
  s.nnodes[0] = 3;
  s.nnodes[1] = 4;
  cpprog::settle_sides(s);
  EXPECT_EQ(s.mixed, 1);
  // The copy is taken after settling, so the comparison below shows only changes made by the run
  // itself.
  const cpmsg::RunSettings settled = s;
  std::string out = run();
  EXPECT_TRUE(s == settled) << "the run only reads the settings";
  EXPECT_EQ(s.swapped, 1);
  EXPECT_EQ(s.usenames, 0);
  EXPECT_EQ(s.format[0], 10);
  EXPECT_EQ(s.format[1], 20);
  EXPECT_EQ(s.ncmpinv[0], 9);
  EXPECT_EQ(s.nnodes[0], 4);
  // The steps that work on the graph get the schematic N2.NET first, as side 0, whereas the report
  // gets the names in the order the user gave them.
  const std::vector<std::string> want = {
      "runreset", "prtref N2.NET N1.NET P.LIB", "grfalc", "vxfile open", "defpass N2.NET N1.NET",
      "ldside 0 N2.NET", "secbase", "ldside 1 N1.NET", "firstpass", "refine", "balanced", "bcktrk",
      "exact", "report N1.NET N2.NET", "grffre", "blkfre", "mixedfree", "vxfile closed"};
  EXPECT_EQ(calls, want);
  EXPECT_NE(out.find(kLoad1), std::string::npos);

  // A part-reference failure stops the run before the graph exists.
  calls.clear();
  s.format[0] = 10;
  s.format[1] = 20;
  // With the schematic already first nothing is exchanged. The 1 left in swapped by the first half
  // must go back to 0, and the scripted key below therefore names N1.NET first.
  cpprog::settle_sides(s);
  results["prtref N1.NET N2.NET P.LIB"] = -1;
  int code = 0;
  run(&code);
  EXPECT_EQ(code, -1);
  EXPECT_EQ(s.swapped, 0);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "grfalc"), 0);
  EXPECT_EQ(errkeys(), std::vector<std::string>{"3 1"});
}

TEST_F(Run, InteractiveStatusLinesReplaceEachOther) {
  screentest::MemoryScreen screen(dir_.path());
  ASSERT_EQ(console::drvstart(), 0);
  cpmsg::state().settings.batch = 0;
  cpmsg::state().screen = console::screen_sink();
  std::string out = run_on_stdout();
  // Status lines go through the screen sink in this mode, so nothing may reach standard output.
  EXPECT_EQ(out, "");
  // Each status line is written at row 20, column 3, over the one before.
  std::string complete = std::string("   ") + kComplete;
  // The three blanks added above stand for columns 0 to 2. The newline is cut off because a screen
  // row holds only its characters, and the empty row 21 shows that no status line ran on below.
  EXPECT_EQ(console::screen_line(20), complete.substr(0, complete.size() - 1));
  EXPECT_EQ(console::screen_line(21), "");
}

}  // namespace
