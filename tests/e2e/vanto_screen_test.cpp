// vanto on a real terminal of 80 x 25: the menu, one check from the Run
// screen, the Configure screen with a rule switched off and saved, Exit.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "tests/e2e/pty_session.h"
#include "tests/e2e/vanto_support.h"
#include "tests/support/support.h"

namespace {

using ptytest::Session;
using testsupport::read_file;

constexpr const char* kUp = "\x1bOA";  // as the terminal sends it

std::string at(int col, const std::string& text) { return std::string(col, ' ') + text; }

// A rule's row of the Configure screen: its title and its switch.
std::string rule_row(const std::string& title, const char* yesno) {
  std::string row = at(12, title);
  row.resize(60, ' ');
  return row + yesno;
}

class VantoScreen : public ::testing::Test {
 protected:
  testsupport::ScratchDir dir_;
};

TEST_F(VantoScreen, MenuRunConfigureExit) {
  ASSERT_EQ(testsupport::compile_netlist(
                read_file(testsupport::source_dir() + "/tests/e2e/fixtures/vanto_front_design.txt"),
                "DESIGN.XNL"),
            "");
  Session s("vanto", "-Q", 25, 80);
  if (!s.started()) GTEST_SKIP() << "no pseudo terminal";

  // The menu, "Run VANTO" highlighted first.
  ASSERT_TRUE(s.row_has(7, ">>  Run VANTO")) << s.screen().text();
  EXPECT_EQ(s.screen().line(0), at(31, "VANTO version 4.00"));
  EXPECT_EQ(s.screen().line(3), at(29, "Options:"));
  EXPECT_EQ(s.screen().line(5), at(34, "Configure VANTO"));
  EXPECT_EQ(s.screen().line(9), at(34, "Exit VANTO"));

  // The Run screen: one check.
  s.type("\r");
  ASSERT_TRUE(s.row_is(5, "Netlist Filename       : <Filename>.XNL")) << s.screen().text();
  EXPECT_EQ(s.screen().line(0), at(29, "VANTO version 4.00"));
  s.type("design\r");
  ASSERT_TRUE(s.row_is(7, "Rules Check Report File: DESIGN.VNO")) << s.screen().text();
  EXPECT_EQ(s.screen().line(5), "Netlist Filename       : DESIGN.XNL");
  s.type("\r");
  ASSERT_TRUE(s.until([](const ptytest::Vt& vt) {
    return vt.line(7).empty() && vt.line(5) == "Netlist Filename       : <Filename>.XNL";
  })) << s.screen().text();
  EXPECT_TRUE(testsupport::exists("DESIGN.VNO"));

  // Esc back to the menu, Up to "Configure VANTO".
  s.type("\x1b");
  ASSERT_TRUE(s.row_has(7, ">>  Run VANTO")) << s.screen().text();
  s.type(kUp);
  ASSERT_TRUE(s.row_has(5, ">>  Configure VANTO")) << s.screen().text();
  s.type("\r");
  ASSERT_TRUE(s.row_is(16, rule_row("10. Attribute Summing", " No"))) << s.screen().text();
  EXPECT_EQ(s.screen().line(3), at(22, "Configure Engineering Rules Check"));
  EXPECT_EQ(s.screen().line(1), at(29, "VANTO version 4.00"));
  EXPECT_EQ(s.screen().line(5), at(12, "REPORT"));
  EXPECT_EQ(s.screen().line(7), rule_row("1. Floating Pins", "Yes"));
  // Rule 1 off, leave the selection, save.
  s.type(" ");
  ASSERT_TRUE(s.row_is(7, rule_row("1. Floating Pins", " No")))
      << s.screen().text();
  s.type("\x1b");
  ASSERT_TRUE(s.row_is(24, at(20, "Save the current configuration?  No"))) << s.screen().text();
  s.type("y\r");

  // Back in the menu on "Configure VANTO"; Up to "Exit VANTO".
  ASSERT_TRUE(s.row_has(5, ">>  Configure VANTO")) << s.screen().text();
  s.type(kUp);
  ASSERT_TRUE(s.row_has(9, ">>  Exit VANTO")) << s.screen().text();
  s.type("\r");
  EXPECT_EQ(s.wait_exit(), 0) << s.screen().text();

  EXPECT_EQ(read_file("VANTO.CFG"), "VNO1 0 1 1 1 1 1 1 1 1 0 0");
  EXPECT_EQ(testsupport::list_dir(),
            (std::vector<std::string>{"DESIGN.VNO", "DESIGN.XNL", "VANTO.CFG"}));

  // The report is the batch report for the same netlist and configuration.
  const std::string screen_report = read_file("DESIGN.VNO");
  auto batch = testsupport::run(testsupport::bin_dir() + "/vanto DESIGN.XNL DESIGN.VNO -c BUILTIN.CFG");
  ASSERT_EQ(batch.exit_code, 0) << batch.out;
  EXPECT_EQ(vantoe2e::mask(screen_report), vantoe2e::mask(read_file("DESIGN.VNO")));
}

// An interactive vanto waiting at its menu or Run screen does not hold the
// directory: a batch run beside it goes ahead at once.
TEST_F(VantoScreen, ABatchRunBesideAnIdleScreenGoesAhead) {
  ASSERT_EQ(testsupport::compile_netlist(
                read_file(testsupport::source_dir() + "/tests/e2e/fixtures/vanto_front_design.txt"),
                "DESIGN.XNL"),
            "");
  for (const char* args : {"-Q", "-Q -R"}) {
    SCOPED_TRACE(args);
    Session s("vanto", args, 25, 80);
    if (!s.started()) GTEST_SKIP() << "no pseudo terminal";
    ASSERT_TRUE(s.until([](const ptytest::Vt& vt) {
      return vt.text().find("Run VANTO") != std::string::npos || vt.line(5).find("Netlist Filename") == 0;
    })) << s.screen().text();
    auto r = testsupport::run_limited(testsupport::bin_dir() + "/vanto DESIGN", 0, 10);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    s.signal(SIGTERM);
    EXPECT_EQ(s.wait_exit(), 128 + SIGTERM);
  }
}

TEST_F(VantoScreen, LastRunFatalGivesExitCodeOne) {
  testsupport::write_file("BAD.XNL", "not a netlist");
  Session s("vanto", "-Q -R", 25, 80);
  if (!s.started()) GTEST_SKIP() << "no pseudo terminal";
  ASSERT_TRUE(s.row_is(5, "Netlist Filename       : <Filename>.XNL")) << s.screen().text();
  s.type("bad\r");
  ASSERT_TRUE(s.row_is(7, "Rules Check Report File: BAD.VNO")) << s.screen().text();
  s.type("\r");
  ASSERT_TRUE(s.row_is(22, at(17, "[  3] Incomplete netlist: BAD.XNL"))) << s.screen().text();
  EXPECT_EQ(s.screen().line(23), at(17, "Setting up netlist ..."));
  s.type("\x1b");  // ends the pause after the message
  ASSERT_TRUE(s.row_is(5, "Netlist Filename       : <Filename>.XNL")) << s.screen().text();
  s.type("\x1b");  // after -R, leaving the Run screen ends the program
  EXPECT_EQ(s.wait_exit(), 1) << s.screen().text();
  EXPECT_EQ(testsupport::list_dir(), (std::vector<std::string>{"BAD.VNO", "BAD.XNL"}));
}

}  // namespace
