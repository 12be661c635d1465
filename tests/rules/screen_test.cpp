// vanto's screens on the in-memory screen: the Configure screen with its
// rule selection, keyword window and save prompt; the Run screen's checks
// of the names; the pause after a message.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "console/console.h"
#include "platform/platform.h"
#include "rules/internal.h"
#include "tests/console/memory_screen.h"
#include "tests/support/support.h"

namespace {

using rules::rc;
using testsupport::read_file;
using testsupport::write_file;

constexpr int kEsc = 27;
const std::string kVersion = "VANTO version 4.00";

class VantoScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    rules::rcstate_reset();
    platform::reset_faults();
    rc().versline = kVersion;
    rc().fmttitle = "VANTO OUTPUT LIST";
    rc().cfgname = "VANTO.CFG";
    ASSERT_EQ(console::drvstart(), 0);
    rc().display = true;
    rc().botrow = static_cast<int16_t>(console::screen_rows() - 1);
    console::record_screens();
  }
  void TearDown() override {
    rc().msgf.reset();
    rules::rcstate_reset();
    platform::reset_faults();
  }
  // The Configure screen over the keys typed (extended keys as 0, code).
  void configure(std::initializer_list<int> keys) {
    console::push_keys(keys);
    rules::rcconfig();
    EXPECT_EQ(console::keys_left(), 0u);
  }
  // Row `row` of the screen as it was when the `i`-th key was read (from
  // the end when negative).
  static std::string row_at(int i, int row) {
    const auto& screens = console::recorded_screens();
    if (i < 0) i += static_cast<int>(screens.size());
    if (i < 0 || i >= static_cast<int>(screens.size())) return "<no screen>";
    return screentest::row_of(screens[static_cast<std::size_t>(i)], row);
  }
  static std::string at(int col, const std::string& text) { return std::string(col, ' ') + text; }
  static bool rules_on(const char* expected) {
    for (int k = 1; k <= rules::kNumRules; ++k)
      if (rc().rcrule[k] != expected[k - 1] - '0') return false;
    return true;
  }

  testsupport::ScratchDir dir_;
  screentest::MemoryScreen screen_{dir_.path()};
};

TEST_F(VantoScreen, ConfigureScreenLayout) {
  rc().rcrule[3] = 0;
  console::push_keys({kEsc});
  rules::rcconfig();
  // The screen as the selector read its first key.
  EXPECT_EQ(row_at(0, 0), "");
  EXPECT_EQ(row_at(0, 1), at(29, kVersion));
  EXPECT_EQ(row_at(0, 3), at(22, "Configure Engineering Rules Check"));
  EXPECT_EQ(row_at(0, 5), at(12, "REPORT"));
  for (int i = 0; i < 10; ++i) {
    std::string line = at(12, rules::kRuleTitle[i + 1]);
    line.resize(60, ' ');
    const char* yesno = i == 2 ? " No" : (i == 9 ? " No" : "Yes");
    EXPECT_EQ(row_at(0, 7 + i), line + yesno) << i;
  }
  for (int row = 17; row < 24; ++row) EXPECT_EQ(row_at(0, row), "") << row;
  const std::string help = "Press:  [SPACE] for the next option; [RETURN] to accept";
  EXPECT_EQ(row_at(0, 24), at((80 - static_cast<int>(help.size())) / 2, help));
  // Nothing changed: no save prompt, and the screen is cleared.
  EXPECT_EQ(console::screen_text(), std::string(25, '\n'));
  EXPECT_FALSE(testsupport::exists("VANTO.CFG"));
}

TEST_F(VantoScreen, RuleSelectionKeys) {
  // Each move lands on an item whose switch is then flipped with a blank.
  configure({0, 80, ' ',             // Down: rule 2 off
             0, 79, 0, 72, ' ',      // End, Up: rule 9 off
             0, 71, 0, 72, 0, 80,    // Home, Up to the last, Down to the first
             0, 80, 0, 80, ' ',      // Down twice: rule 3 off
             13, ' ',                // Return: rule 4 off
             kEsc,                   // leaves the selection
             '\r'});                 // save prompt: the answer No
  EXPECT_TRUE(rules_on("1000111100"));
  // The prompt with its answer field as Return was read.
  EXPECT_EQ(row_at(-1, 24), at(20, "Save the current configuration?  No"));
  EXPECT_FALSE(testsupport::exists("VANTO.CFG"));
}

TEST_F(VantoScreen, NoSelectionIsMade) {
  std::vector<int> keys;
  for (int k = 0; k < 9; ++k) keys.insert(keys.end(), {' ', 13});
  keys.insert(keys.end(), {13,        // Return on rule 10: every rule is off
                           ' ', kEsc,  // rule 1 on again, leave
                           kEsc});     // save prompt: Esc keeps No
  for (int k : keys) console::push_keys({k});
  rules::rcconfig();
  EXPECT_EQ(console::keys_left(), 0u);
  // As the selector read the key after the refused Return: back on rule 1.
  EXPECT_EQ(row_at(19, 22), at(17, "** No selection is made."));
  EXPECT_NE(row_at(18, 22), at(17, "** No selection is made."));
  // The message line is cleared when the selector on rule 1 ends.
  EXPECT_EQ(row_at(20, 22), at(17, "** No selection is made."));
  EXPECT_EQ(row_at(21, 22), "");
  EXPECT_TRUE(rules_on("1000000000"));
}

TEST_F(VantoScreen, KeywordsUpperCaseClosedUpAndSaved) {
  configure({0, 79, ' ', kEsc,            // rule 10 on, leave the selection
             'c', 'o', 's', 't', 13, 13,  // entry 0, entry 1 left empty
             'w', 'e', 'i', 'g', 'h', 't', 13, kEsc,  // entry 2, leave the window
             'y', 13});                    // save
  EXPECT_EQ(rc().rcnkeywd, 2);
  EXPECT_STREQ(rc().rckeywd[0], "COST");
  EXPECT_STREQ(rc().rckeywd[1], "WEIGHT");
  EXPECT_STREQ(rc().rckeywd[2], "");
  EXPECT_EQ(read_file("VANTO.CFG"), "VNO1 1 1 1 1 1 1 1 1 1 1 2 COST WEIGHT");
  EXPECT_FALSE(testsupport::exists("VANTO.CFG.$$$"));
  // The keyword lines when the window opened, and COST as shown after the
  // first Return.
  EXPECT_EQ(row_at(4, 17), at(16, "Keyword #1  :"));
  EXPECT_EQ(row_at(4, 18), at(16, "Keyword #2  :"));
  EXPECT_EQ(row_at(4, 19), at(16, "Keyword #3  :"));
  EXPECT_EQ(row_at(9, 17), at(16, "Keyword #1  : COST"));
  const std::string help = "Enter the Keyword; Press:  [RETURN] to accept";
  EXPECT_EQ(row_at(4, 24), at((80 - static_cast<int>(help.size())) / 2, help));
}

TEST_F(VantoScreen, KeywordFieldHoldsEightCharacters) {
  configure({0, 79, ' ', kEsc, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', ' ', 'k', 13,
             kEsc, kEsc});
  EXPECT_STREQ(rc().rckeywd[0], "ABCDEFGH");
  EXPECT_EQ(console::bells(), 4);
}

TEST_F(VantoScreen, BlanksAroundAKeywordAreDropped) {
  configure({0, 79, ' ', kEsc, ' ', 'a', ' ', 'b', 13,  // " a b": one word A
             ' ', ' ', 13,                              // blanks only: empty
             'c', 13, kEsc, kEsc});
  EXPECT_EQ(rc().rcnkeywd, 2);
  EXPECT_STREQ(rc().rckeywd[0], "A");
  EXPECT_STREQ(rc().rckeywd[1], "C");
}

TEST_F(VantoScreen, HundredKeywordsAndTheScrollingWindow) {
  std::vector<int> keys = {0, 79, ' ', kEsc};
  for (int k = 0; k < 100; ++k) {
    for (char c : "k" + std::to_string(k)) keys.push_back(c);
    keys.push_back(13);
  }
  keys.push_back(13);  // on the last entry nothing moves
  const std::size_t at_last = keys.size();
  keys.insert(keys.end(), {0, 72, 0, 72, 0, 72});  // up past the window's top
  const std::size_t scrolled = keys.size();
  keys.insert(keys.end(), {0, 71, kEsc});  // Home, leave
  keys.push_back(kEsc);                    // save prompt
  for (int k : keys) console::push_keys({k});
  rules::rcconfig();
  EXPECT_EQ(console::keys_left(), 0u);
  EXPECT_EQ(rc().rcnkeywd, 100);
  EXPECT_STREQ(rc().rckeywd[0], "K0");
  EXPECT_STREQ(rc().rckeywd[99], "K99");

  // Keys are counted as reads; an extended key is two.
  const int last = static_cast<int>(at_last);
  EXPECT_EQ(row_at(last, 17), at(16, "Keyword #98 : K97"));
  EXPECT_EQ(row_at(last, 18), at(16, "Keyword #99 : K98"));
  EXPECT_EQ(row_at(last, 19), at(16, "Keyword #100: K99"));
  const int up = static_cast<int>(scrolled);
  EXPECT_EQ(row_at(up, 17), at(16, "Keyword #97 : K96"));
  EXPECT_EQ(row_at(up, 18), at(16, "Keyword #98 : K97"));
  EXPECT_EQ(row_at(up, 19), at(16, "Keyword #99 : K98"));
  EXPECT_EQ(row_at(up + 2, 17), at(16, "Keyword #1  : K0"));
  EXPECT_EQ(row_at(up + 2, 19), at(16, "Keyword #3  : K2"));
}

TEST_F(VantoScreen, RuleTenNotLeftWithoutAKeyword) {
  configure({0, 79, ' ', kEsc, kEsc,  // no keyword: the window goes on
             'x', 13, kEsc, kEsc});
  EXPECT_EQ(row_at(5, 22), at(17, "** No attribute keywords are defined"));
  EXPECT_EQ(rc().rcnkeywd, 1);
  EXPECT_STREQ(rc().rckeywd[0], "X");
}

TEST_F(VantoScreen, CannotSaveIntoADirectory) {
  ASSERT_EQ(::mkdir("VANTO.CFG", 0755), 0);
  configure({' ', kEsc, 'y', 13, kEsc});  // rule 1 off, save, Esc ends the pause
  EXPECT_EQ(row_at(-1, 24), at(20, "** Cannot save into configuration file."));
  EXPECT_EQ(console::bells(), 1);
  EXPECT_TRUE(platform::is_dir("VANTO.CFG"));
  EXPECT_EQ(testsupport::list_dir(), (std::vector<std::string>{"MOKADRV.SYS", "MOKASP.DRV",
                                                               "MOKATS.DRV", "VANTO.CFG"}));
  // The change holds for later runs, saved or not.
  EXPECT_EQ(rc().rcrule[1], 0);
}

TEST_F(VantoScreen, FailedSaveKeepsTheOldFile) {
  write_file("VANTO.CFG", "VNO1 1 1 1 1 1 1 1 1 1 0 0");
  platform::faults().write_budget = 5;
  configure({' ', kEsc, 'Y', 13, kEsc});
  EXPECT_EQ(row_at(-1, 24), at(20, "** Cannot save into configuration file."));
  EXPECT_EQ(read_file("VANTO.CFG"), "VNO1 1 1 1 1 1 1 1 1 1 0 0");
  EXPECT_FALSE(testsupport::exists("VANTO.CFG.$$$"));
}

// ---- Run screen ---------------------------------------------------------------

TEST_F(VantoScreen, RunScreenRefusesAMissingNetlistAndEqualNames) {
  ASSERT_EQ(testsupport::compile_netlist(
                read_file(testsupport::source_dir() + "/tests/e2e/fixtures/vanto_front_design.txt"),
                "DESIGN.XNL"),
            "");
  console::push_text("nosuch\r");  // not found
  console::push_text("design\r");
  console::push_keys({kEsc});       // Esc at the report prompt: the netlist again
  console::push_text("design\r");
  console::push_text("design.xnl\r");  // the report named like the netlist
  console::push_keys({kEsc});          // leaves the Run screen
  rules::rcfiles();
  EXPECT_EQ(console::keys_left(), 0u);
  const auto& screens = console::recorded_screens();
  // At the first key of each prompt.
  EXPECT_EQ(row_at(0, 0), at(29, kVersion));
  EXPECT_EQ(row_at(0, 5), "Netlist Filename       : <Filename>.XNL");
  EXPECT_NE(row_at(0, 24).find("Enter the filename; Press [Return] or [Esc] to exit."),
            std::string::npos);
  EXPECT_EQ(row_at(7, 22), at(17, "** Netlist file not found: NOSUCH.XNL"));
  EXPECT_EQ(row_at(14, 7), "Rules Check Report File: DESIGN.VNO");
  EXPECT_EQ(row_at(15, 5), "Netlist Filename       : <Filename>.XNL");
  const int last = static_cast<int>(screens.size()) - 1;
  EXPECT_EQ(row_at(last, 22), at(17, "** Input and output files must be different."));
  EXPECT_FALSE(testsupport::exists("DESIGN.VNO"));
  EXPECT_EQ(rc().rcfatal, 0);
}

TEST_F(VantoScreen, FatalMessageOnTheScreenThenAGoodRun) {
  ASSERT_EQ(testsupport::compile_netlist(
                read_file(testsupport::source_dir() + "/tests/e2e/fixtures/vanto_front_design.txt"),
                "DESIGN.XNL"),
            "");
  write_file("BAD.XNL", "not a netlist");
  console::push_text("bad\r\r");
  console::push_keys({'x', kEsc});  // the pause after the message reads keys until Esc
  console::push_text("design\r\r");
  console::push_keys({kEsc});
  testing::internal::CaptureStdout();
  rules::rcfiles();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(console::keys_left(), 0u);
  EXPECT_EQ(console::bells(), 1);
  // As the pause read its first key: the message and the progress step.
  EXPECT_EQ(row_at(5, 22), at(17, "[  3] Incomplete netlist: BAD.XNL"));
  EXPECT_EQ(row_at(5, 23), at(17, "Setting up netlist ..."));
  // The last run went well: the exit code would be 0.
  EXPECT_EQ(rc().rcfatal, 0);
  EXPECT_NE(read_file("DESIGN.VNO").find("VANTO OUTPUT LIST"), std::string::npos);
}

TEST_F(VantoScreen, TitleThenStraightToTheRunScreen) {
  console::drvstop();
  rc().display = false;
  rc().runonly = true;
  console::push_keys({' ', 13});  // a key ends the title; Return on the unchanged name leaves
  ASSERT_TRUE(rules::rcinter());
  EXPECT_EQ(console::keys_left(), 0u);
  EXPECT_NE(row_at(0, 9).find("VANTO"), std::string::npos);
  EXPECT_EQ(row_at(1, 5), "Netlist Filename       : <Filename>.XNL");
  EXPECT_EQ(console::screen_text(), std::string(25, '\n'));
  EXPECT_FALSE(console::group_open(console::kText));
  EXPECT_FALSE(rc().display);
}

TEST_F(VantoScreen, PauseEndsOnEscAndReadsOtherKeys) {
  console::push_keys({'a', 0, 72, kEsc, 'b'});
  rules::rcpause(30);
  EXPECT_EQ(console::keys_left(), 1u);
}

}  // namespace
