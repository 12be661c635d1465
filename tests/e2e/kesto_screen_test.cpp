// kesto on a real terminal: the program runs in a pseudo terminal whose
// output goes through a small terminal emulation, so that the test reads
// the screen the user would see.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <filesystem>
#include <string>

#include "tests/e2e/compare_support.h"
#include "tests/e2e/pty_session.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;
using ptytest::Session;

std::string label(const char* words) {
  std::string l = words;
  l.resize(20, ' ');
  return l + ": ";
}

class KestoScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::write_file("A.NET", testsupport::read_file(testsupport::sample_path("board")));
    testsupport::write_file("B.NET", testsupport::read_file(testsupport::sample_path("board2")));
  }
  testsupport::ScratchDir dir_;
};

TEST_F(KestoScreen, OneComparisonAndLeave) {
  Session s("kesto", "-Q", 25, 80);
  if (!s.started()) GTEST_SKIP() << "no pseudo terminal";
  ASSERT_TRUE(s.row_is(5, label("Netlist1") + "<filename>")) << s.screen().text();
  EXPECT_EQ(s.screen().line(0), std::string(27, ' ') + "KESTO version 4.00");
  EXPECT_NE(s.screen().line(24).find("Enter the Filename ; Press [Return] or [Esc] to exit."),
            std::string::npos);
  s.type("a.net\r");
  ASSERT_TRUE(s.row_is(6, label("Netlist2") + "<filename>")) << s.screen().text();
  EXPECT_EQ(s.screen().line(5), label("Netlist1") + "A.NET");
  s.type("b.net\r");
  ASSERT_TRUE(s.row_is(7, label("KESTO Report File") + "A.KSR")) << s.screen().text();
  s.type("\r");
  ASSERT_TRUE(s.row_has(20, "comparison made  WITHOUT  part names")) << s.screen().text();
  s.type("\r");
  ASSERT_TRUE(s.row_is(20, "                      KESTO complete         ...")) << s.screen().text();
  ASSERT_TRUE(s.row_is(5, label("Netlist1") + "<filename>")) << s.screen().text();
  s.type("\x1b");
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_EQ(s.screen().text().find("Moka"), std::string::npos);

  auto batch = cmpe2e::kesto("A.NET B.NET -O BATCH.KSR");
  ASSERT_EQ(batch.exit_code, 0) << batch.out;
  EXPECT_EQ(cmpe2e::mask(testsupport::read_file("A.KSR")),
            cmpe2e::mask(testsupport::read_file("BATCH.KSR")));
}

TEST_F(KestoScreen, TitleScreenUntilAKeyThenTerminalKeys) {
  Session s("kesto", "", 25, 80);
  if (!s.started()) GTEST_SKIP() << "no pseudo terminal";
  ASSERT_TRUE(s.row_has(12, "Moka Circuit Software")) << s.screen().text();
  EXPECT_NE(s.screen().line(9).find("KESTO"), std::string::npos);
  s.type(" ");
  ASSERT_TRUE(s.row_is(5, label("Netlist1") + "<filename>")) << s.screen().text();
  // Delete is Backspace; the Up key (as the terminal sends it) ends the
  // entry as an extended key, which leaves the program. Read as Esc, O and
  // A it would leave "OA" in the field instead.
  s.type("ab\x7f");
  ASSERT_TRUE(s.row_is(5, label("Netlist1") + "a")) << s.screen().text();
  s.type("\x1bOA");
  EXPECT_EQ(s.wait_exit(), 0) << s.screen().text();
}

// An interrupt while the screen is up gives the terminal back (line mode
// and echo again) and ends with 128 + the signal, leaving no work file.
TEST_F(KestoScreen, AnInterruptRestoresTheTerminal) {
  Session s("kesto", "-Q", 25, 80);
  if (!s.started()) GTEST_SKIP() << "no pseudo terminal";
  ASSERT_TRUE(s.row_is(5, label("Netlist1") + "<filename>")) << s.screen().text();
  struct termios raw_mode = s.modes();
  EXPECT_EQ(raw_mode.c_lflag & (ICANON | ECHO), 0u);
  s.signal(SIGTERM);
  EXPECT_EQ(s.wait_exit(), 128 + SIGTERM);
  struct termios after = s.modes();
  EXPECT_EQ(after.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
  EXPECT_EQ(testsupport::list_dir(), (std::vector<std::string>{"A.NET", "B.NET"}));
}

TEST_F(KestoScreen, TooSmallATerminal) {
  Session s("kesto", "-Q", 20, 70);
  if (!s.started()) GTEST_SKIP() << "no pseudo terminal";
  EXPECT_EQ(s.wait_exit(), 1);
  std::string out = s.raw();
  for (std::size_t at; (at = out.find("\r\n")) != std::string::npos;) out.erase(at, 1);
  EXPECT_NE(out.find("text screen: the terminal is 70 x 20, at least 80 x 25 is needed\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Device Driver failure opening: text screen functions\nERROR in file MOKATS.DRV\n"
                     "FATAL ERROR, Strike any key to exit."),
            std::string::npos)
      << out;
  // Full-screen mode was never entered.
  EXPECT_EQ(s.raw().find("\x1b[?1049h"), std::string::npos);
}

// A terminal that cannot place the cursor is refused in one line, as a
// small one is, before anything is drawn.
TEST_F(KestoScreen, TerminalWithoutCursorAddressing) {
  Session s("kesto", "-Q", 25, 80, "dumb");
  if (!s.started()) GTEST_SKIP() << "no pseudo terminal";
  EXPECT_EQ(s.wait_exit(), 1);
  std::string out = s.raw();
  for (std::size_t at; (at = out.find("\r\n")) != std::string::npos;) out.erase(at, 1);
  EXPECT_EQ(out, "text screen: terminal type 'dumb' cannot place the cursor\n"
                 "Device Driver failure opening: text screen functions\nERROR in file MOKATS.DRV\n"
                 "FATAL ERROR, Strike any key to exit.\n");
}

// A driver image that cannot be read: the driver messages, and one line on
// standard error that names the file and the reason.
TEST_F(KestoScreen, MissingDriverImage) {
  const std::string bin = fs::absolute(testsupport::bin_dir()).string();
  fs::create_directory("drv");
  testsupport::write_file("drv/MOKADRV.SYS", "SYSTEM NOSUCH.DRV\nDISPLAY " + bin + "/MOKATS.DRV\n");
  auto r = testsupport::run_limited("env PATH='" + bin + "' MOKADRV_DIR=drv " + bin + "/kesto -Q </dev/null", 0, 20);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "\nDEVICE DRIVER LOAD ERROR in file  drv/NOSUCH.DRV\nDOS error reading file\n"
                   "FATAL ERROR, Strike any key to exit.\n");
  EXPECT_EQ(r.err, "kesto: drv/NOSUCH.DRV: no such file\n");
}

TEST_F(KestoScreen, NoTerminalToOpen) {
  const std::string tail =
      "Device Driver failure opening: text screen functions\nERROR in file MOKATS.DRV\n"
      "FATAL ERROR, Strike any key to exit.\n";
  Session s("kesto", "-Q", 25, 80, "no-such-terminal");
  if (!s.started()) GTEST_SKIP() << "no pseudo terminal";
  EXPECT_EQ(s.wait_exit(), 1);
  std::string out = s.raw();
  for (std::size_t at; (at = out.find("\r\n")) != std::string::npos;) out.erase(at, 1);
  EXPECT_EQ(out, "text screen: terminal type 'no-such-terminal' is not known\n" + tail);

  const std::string bin = fs::absolute(testsupport::bin_dir()).string();
  auto r = testsupport::run("env PATH='" + bin + "' MOKADRV_DIR='" + bin + "' " + bin +
                            "/kesto -Q </dev/null 2>&1");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "text screen: standard input and output are not a terminal\n" + tail);
}

}  // namespace
