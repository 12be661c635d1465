// The interactive set-up screen of kesto on the in-memory screen: the
// prompts, their checks and the cycle states, and the report it makes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "compare/messages/messages.h"
#include "compare/program/program.h"
#include "console/console.h"
#include "tests/console/memory_screen.h"
#include "tests/e2e/compare_support.h"
#include "tests/support/support.h"

namespace {

using testsupport::exists;
using testsupport::read_file;
using testsupport::write_file;

// Plays typed keys into the interactive set-up screen of kesto and checks what a user would see
// and get: the screens recorded along the way, the return code and the report files. The fixture
// lays out netlists, the message file and an in-memory screen; its helpers queue the keys, run the
// set-up once and search the recorded screens by row. Key strings must be queued before the run
// and must be used up exactly by it. Where a report is made, some tests compare it with one from a
// batch run with matching options.
constexpr int kEsc = 27;
const std::string kRefused = "The netlist cannot be opened or is not a version 3 or 2 netlist";

class Setup : public ::testing::Test {
 protected:
  void SetUp() override {
    cpmsg::reset();
    write_file("A.NET", read_file(testsupport::sample_path("board")));
    write_file("B.NET", read_file(testsupport::sample_path("board2")));
    write_file("S.NET", read_file(testsupport::sample_path("schem")));
    write_file("KESTO.MSG", read_file(testsupport::bin_dir() + "/KESTO.MSG"));
    cpmsg::state().msg = cpmsg::cpmsgopn("KESTO.MSG");
    // A fatal failure here makes googletest skip the test body, so no test runs the set-up without
    // its messages.
    ASSERT_NE(cpmsg::state().msg, nullptr);
    // Has to follow the construction of the screen, whose constructor resets the console; tests
    // that build another MemoryScreen therefore start the recording again.
    console::record_screens();
  }
  void TearDown() override { cpmsg::reset(); }

  // Runs the set-up screen over the keys typed; its result.
  int setup(const std::string& keys, int showtitle = 0) {
    console::push_text(keys);
    testing::internal::CaptureStdout();
    int r = cpprog::cpsetup(showtitle);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // A leftover key means the set-up ended earlier than the test planned, so each key string also
    // pins down how many prompts were asked.
    EXPECT_EQ(console::keys_left(), 0u);
    return r;
  }
  // The first screen (as read at a key) on which `row` reads `text`.
  int screen_with(int row, const std::string& text) {
    // The whole row has to match, leading blanks included. The index doubles as a point in time,
    // so callers compare two results to prove an order, and -1 stands for a text that never
    // appeared.
    const auto& screens = console::recorded_screens();
    for (std::size_t i = 0; i < screens.size(); ++i)
      if (screentest::row_of(screens[i], row) == text) return static_cast<int>(i);
    return -1;
  }
  // Pads the words to 20 characters before the colon, so a field's value starts at column 22
  // counted from 0: "Netlist1" gets 12 blanks, "Part-Reference File" one.
  static std::string label(const char* words) {
    std::string l = words;
    l.resize(20, ' ');
    return l + ": ";
  }

  // Declared before screen_, which needs its path when constructed; destruction runs the other
  // way, so the console is reset before the directory object goes.
  testsupport::ScratchDir dir_;
  screentest::MemoryScreen screen_{dir_.path()};
};

// After the two names, Return accepts the offered report A.KSR, the blank changes the part-names
// choice, Return starts the comparison and Esc leaves at the next Netlist1. The batch run needs -N
// to work under the same choice.
TEST_F(Setup, OneComparisonMakesTheBatchReport) {
  // WITH part names, then leave at Netlist1.
  EXPECT_EQ(setup("a.net\rb.net\r\r \r\x1b"), 0);
  EXPECT_GE(screen_with(0, std::string(27, ' ') + "KESTO version 4.00"), 0);
  int names = screen_with(20, std::string(20, ' ') + "comparison made  WITHOUT  part names");
  EXPECT_GE(names, 0);
  EXPECT_GE(screen_with(7, label("KESTO Report File") + "A.KSR"), 0);
  // The next cycle shows the last status line and asks for Netlist1 again.
  EXPECT_GE(screen_with(20, "                      KESTO complete         ..."), names);
  // The set-up has given up the screen by the time it returns.
  EXPECT_FALSE(console::screen_ready());
  ASSERT_TRUE(exists("A.KSR"));
  std::filesystem::rename("A.KSR", "SCREEN.KSR");
  auto batch = cmpe2e::kesto("A.NET B.NET -N -O BATCH.KSR");
  ASSERT_EQ(batch.exit_code, 0) << batch.out;
  EXPECT_EQ(cmpe2e::mask(read_file("SCREEN.KSR")), cmpe2e::mask(read_file("BATCH.KSR")));
  EXPECT_FALSE(exists("KESTO.ERR"));
}

TEST_F(Setup, TitleScreenOnlyWithoutQ) {
  // With the title the first key is taken by it, so Return at Netlist1
  // leaves; without it, the first key is typed into Netlist1.
  EXPECT_EQ(setup("q\r", 1), 0);
  EXPECT_GE(screen_with(9, std::string(37, ' ') + "KESTO"), 0);
  console::reset();
  screentest::MemoryScreen again(dir_.path());
  console::record_screens();
  // Here "q" is a netlist name that no file answers to, so it is refused and Netlist1 is asked
  // again; the added Esc is what leaves.
  EXPECT_EQ(setup("q\r\x1b", 0), 0);
  EXPECT_LT(screen_with(9, std::string(37, ' ') + "KESTO"), 0);
  EXPECT_GE(screen_with(20, std::string(16, ' ') + kRefused), 0);
}

TEST_F(Setup, CycleStates) {
  struct Case {
    const char* what;
    std::string keys;
    std::vector<std::string> reports;  // made, in this order of names
  };
  // The arrow key is two characters beginning with a NUL, so its string is given its length;
  // otherwise it would end up empty. In the Esc case the literal is split after \x1b because the b
  // of "b.net" is a hex digit and would join the escape.
  const Case cases[] = {
      {"unchanged Return at Netlist1 leaves", "\r", {}},
      {"Esc at Netlist1 leaves", "\x1b", {}},
      {"an arrow key at Netlist1 leaves", std::string("\0H", 2), {}},
      // Were Netlist2 asked again, A.NET would be Netlist2 and B.KSR the report.
      {"unchanged Return at Netlist2 starts over", "a.net\r\ra.net\rb.net\r\r\r\x1b", {"A.KSR"}},
      {"Esc at the report starts over", "a.net\rb.net\r\x1b" "b.net\ra.net\r\r\r\x1b", {"B.KSR"}},
      {"a refused Netlist2 keeps Netlist1", "a.net\rnone.net\rb.net\r\r\r\x1b", {"A.KSR"}},
      {"a refused Netlist1 is asked again", "none.net\rb.net\ra.net\r\r\r\x1b", {"B.KSR"}},
      {"a report named like a netlist is asked again", "a.net\rb.net\rb.net\rout\r\r\x1b", {"OUT.KSR"}},
      {"two runs", "a.net\rb.net\r\r\rb.net\ra.net\r\r\r\x1b", {"A.KSR", "B.KSR"}},
  };
  for (const Case& c : cases) {
    // Clears the reports of the previous case, so that a file found afterwards was made by this
    // one; removing a missing file is no error.
    for (const char* f : {"A.KSR", "B.KSR", "OUT.KSR"}) std::filesystem::remove(f);
    console::reset();
    screentest::MemoryScreen again(dir_.path());
    console::record_screens();
    EXPECT_EQ(setup(c.keys), 0) << c.what;
    for (const char* f : {"A.KSR", "B.KSR", "OUT.KSR"}) {
      // Reports not listed must be absent too, which is how a case shows that an abandoned cycle
      // wrote nothing.
      bool want = std::find(c.reports.begin(), c.reports.end(), f) != c.reports.end();
      EXPECT_EQ(exists(f), want) << c.what << ": " << f;
    }
  }
}

TEST_F(Setup, RefusalsShowTheirMessageOnRow20) {
  // The first Esc gives up Netlist2 and starts over, the second leaves at Netlist1.
  EXPECT_EQ(setup("a.net\rnone.net\r\x1b\x1b"), 0);
  int refused = screen_with(20, std::string(16, ' ') + kRefused);
  EXPECT_GE(refused, 0);
  // Message and both fields are checked on one screen: the accepted Netlist1 stays while the
  // refused name is still shown, both in upper case. The newline in the pattern proves that
  // nothing follows the name.
  const std::string& s = console::recorded_screens()[refused];
  EXPECT_NE(s.find(label("Netlist1") + "A.NET\n"), std::string::npos);
  EXPECT_NE(s.find(label("Netlist2") + "NONE.NET\n"), std::string::npos);

  console::reset();
  screentest::MemoryScreen again(dir_.path());
  console::record_screens();
  EXPECT_EQ(setup("a.net\rb.net\ra.net\r\x1b\x1b"), 0);
  EXPECT_GE(screen_with(20, std::string(16, ' ') +
                                "The report file name is the name of one of the input files"),
            0);
}

TEST_F(Setup, PartReferencePromptOnlyForASchematicAgainstABoard) {
  // Esc at the part-reference prompt leaves the field empty and goes on to
  // the report at row 8; Esc there starts over.
  EXPECT_EQ(setup("s.net\ra.net\rx\r\x1b\x1b\x1b"), 0);
  // The offered name comes from Netlist1, S.NET giving S.LIB; a typed "x" likewise gets the
  // extension and becomes X.LIB.
  int asked = screen_with(7, label("Part-Reference File") + "S.LIB");
  EXPECT_GE(asked, 0);
  int refused = screen_with(20, std::string(16, ' ') + "The part-reference file cannot be opened for reading");
  EXPECT_GT(refused, asked);
  EXPECT_NE(console::recorded_screens()[refused].find(label("Part-Reference File") + "X.LIB\n"),
            std::string::npos);
  int report = screen_with(8, label("KESTO Report File") + "S.KSR");
  EXPECT_GT(report, refused);
  // The label is 22 characters long, and taking 21 drops the blank after the colon. Between two
  // newlines this matches only a row that ends at the colon, an empty field.
  EXPECT_NE(console::recorded_screens()[report].find("\n" + label("Part-Reference File").substr(0, 21) + "\n"),
            std::string::npos);
  EXPECT_LT(screen_with(20, std::string(20, ' ') + "comparison made  WITHOUT  part names"), 0);

  // Two boards: no part-reference prompt, the report at row 7.
  console::reset();
  screentest::MemoryScreen again(dir_.path());
  console::record_screens();
  EXPECT_EQ(setup("a.net\rb.net\r\x1b\x1b"), 0);
  EXPECT_LT(screen_with(7, label("Part-Reference File") + "A.LIB"), 0);
  EXPECT_GE(screen_with(7, label("KESTO Report File") + "A.KSR"), 0);
}

TEST_F(Setup, EscAtThePartReferencePromptRunsWithoutPartReferenceData) {
  // One Return fewer than for two boards: after the report name the comparison runs without a
  // part-names prompt.
  EXPECT_EQ(setup("s.net\ra.net\r\x1b\r\x1b"), 0);
  ASSERT_TRUE(exists("S.KSR"));
  std::filesystem::rename("S.KSR", "SCREEN.KSR");
  auto batch = cmpe2e::kesto("S.NET A.NET -O BATCH.KSR");
  ASSERT_EQ(batch.exit_code, 0) << batch.out;
  EXPECT_EQ(cmpe2e::mask(read_file("SCREEN.KSR")), cmpe2e::mask(read_file("BATCH.KSR")));
}

TEST_F(Setup, BacktrackingPromptOnlyWithTheDebugFile) {
  cpmsg::state().settings.usebktrk = 1;
  // The setting alone does not bring up the prompt; the same keys as for a plain run of two boards
  // suffice.
  EXPECT_EQ(setup("a.net\rb.net\r\r\r\x1b"), 0);
  EXPECT_LT(screen_with(20, std::string(20, ' ') + "comparison made  WITH     backtracking"), 0);

  write_file("NCDEBUG.IN", "0 0 1\n");
  console::reset();
  screentest::MemoryScreen again(dir_.path());
  console::record_screens();
  // WITH first, Blank makes it WITHOUT; the next cycle shows WITHOUT first.
  EXPECT_EQ(setup("a.net\rb.net\r\r\r \ra.net\rb.net\r\r\r\r\x1b"), 0);
  int first = screen_with(20, std::string(20, ' ') + "comparison made  WITH     backtracking");
  EXPECT_GE(first, 0);
  EXPECT_EQ(cpmsg::state().settings.usebktrk, 0);
  const auto& screens = console::recorded_screens();
  // Counting from the first WITH screen, one WITHOUT comes from the blank and another from the
  // second cycle, which shows that the choice carried over.
  int without = 0;
  for (std::size_t i = first; i < screens.size(); ++i)
    if (screens[i].find("comparison made  WITHOUT  backtracking") != std::string::npos) ++without;
  EXPECT_GE(without, 2);
}

TEST_F(Setup, NoDriverSystemFile) {
  ::setenv("MOKADRV_DIR", "nowhere", 1);
  // Calls cpsetup directly, since setup() expects an empty standard output and here the message
  // goes there, no screen being available.
  testing::internal::CaptureStdout();
  EXPECT_EQ(cpprog::cpsetup(1), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n** MOKADRV.SYS file not found **\n\nThe display services cannot be started\n\n");
}

}  // namespace
