// Report pieces: header box, headings on a full disk, byte copy and the
// assembly when the message file cannot be appended.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "rules/internal.h"
#include "tests/support/support.h"

namespace {

using rules::rc;

// Gives each test fresh run state, a scratch directory and a recorder for screen output, since the
// functions under test share the state behind rc().
class RulesReport : public ::testing::Test {
 protected:
  void SetUp() override {
    rules::rcstate_reset();
    rc().screen = &screen_;
    platform::reset_faults();
  }
  // Faults are lifted before the files are closed, so buffered text can still be written. Members
  // are destroyed only after TearDown, so the directory still exists at that point.
  void TearDown() override {
    platform::reset_faults();
    rc().msgf.reset();
    rc().repf.reset();
    rules::rcstate_reset();
  }
  testsupport::ScratchDir dir_;
  testsupport::ScreenRecorder screen_;
};

TEST_F(RulesReport, HeaderBox) {
  std::FILE* f = platform::open_text("H.TXT", "w");
  ASSERT_EQ(rules::piprthed(f, "PROG", "IN.XNL", "OUT.VNO", "FMT", "*", "#"), 0);
  std::fclose(f);
  std::string h = testsupport::read_file("H.TXT");
  const std::string stars(69, '*');
  // Two newlines come first, then three lines of 72 characters. The Program line has 23 characters
  // up to PROG, 46 blanks and the three that close it.
  EXPECT_EQ(h.substr(0, 2 + 72 + 72 + 72), "\n\n*" + stars + "#\n*" + std::string(68, ' ') + "*#\n" +
                                               "*     Program  :   PROG" + std::string(46, ' ') +
                                               "*#\n");
  EXPECT_NE(h.find("*     File In  :   IN.XNL" + std::string(44, ' ') + "*#\n"), std::string::npos);
  // The tail is two lines of 72 characters and two more newlines, 146 in all.
  EXPECT_EQ(h.substr(h.size() - 146), "*" + std::string(68, ' ') + "*#\n*" + stars + "#\n\n\n");

  screen_.clear();
  EXPECT_EQ(rules::piprthed(nullptr, "P", "I", "O", "F", "*", ""), -99);
  EXPECT_EQ(screen_.take(),
            "\n ** File unit not open for printing the header in piprthed.\n");
}

TEST_F(RulesReport, HeadingOnAFullDiskRaisesMessageSix) {
  rc().repf.reset(platform::open_text("BODY.TXT", "w+"));
  rules::rcheadng(5);
  rules::rcheadng(99);  // writes nothing
  EXPECT_EQ(rc().rcfatal, 0);
  // The limit is set after heading 5 is written, so the ten bytes count against heading 82 alone.
  platform::faults().write_budget = 10;
  screen_.clear();
  rules::rcheadng(82);
  EXPECT_EQ(screen_.take(), "\n[  6] Out of disk space\n");
  EXPECT_EQ(rc().rcfatal, 1);
  platform::reset_faults();
  // The file is closed before it is read back, and only after the limit is gone, so closing cannot
  // hit the fault.
  rc().repf.reset();
  EXPECT_EQ(testsupport::read_file("BODY.TXT"),
            "\n\n\n[5. Nets with more than one Output pin ]\n"
            "\nNets     Pins              Component                  Pathname\n"
            "----     ----              ---------                  --------\n"
            "\n< Duplica");  // the 10 bytes the disk took
}

TEST_F(RulesReport, CopyAppendsFromTheCurrentPositionAndSeesAShortWrite) {
  std::string big;
  for (int i = 0; i < 1000; ++i) big += static_cast<char>('a' + i % 26);
  testsupport::write_file("SRC.TXT", big);
  std::FILE* src = platform::open_text("SRC.TXT", "r");
  // Starting at byte 100 leaves 900 bytes to copy, which shows that rccopyf does not rewind its
  // source.
  std::fseek(src, 100, SEEK_SET);
  std::FILE* dst = platform::open_text("DST.TXT", "w");
  std::fputs("head\n", dst);
  // Flushing puts the first line in the file before the copy begins, so the copied bytes follow
  // it.
  std::fflush(dst);
  EXPECT_EQ(rules::rccopyf(dst, src), 0);
  std::fclose(dst);
  EXPECT_EQ(testsupport::read_file("DST.TXT"), "head\n" + big.substr(100));

  std::fseek(src, 0, SEEK_SET);
  dst = platform::open_text("DST.TXT", "w");
  // Only 300 of the 1000 bytes fit, so the copy must report failure.
  platform::faults().write_budget = 300;
  EXPECT_EQ(rules::rccopyf(dst, src), -1);
  platform::reset_faults();
  std::fclose(dst);
  std::fclose(src);
}

TEST_F(RulesReport, AssemblyThatCannotAppendTheMessagesStopsThere) {
  rc().msgf.reset(platform::open_text(rules::kMsgFile, "w+"));
  rc().repf.reset(platform::open_text(rules::kBodyFile, "w+"));
  std::fputs("\n[ 13] No keyword defined for attribute summing\n", rc().msgf.get());
  // The message was put straight into the file, so its count is set by hand to agree.
  rc().rcnmsg = 1;
  std::fputs("body\n", rc().repf.get());
  std::fflush(rc().msgf.get());
  std::fflush(rc().repf.get());
  std::FILE* report = platform::open_text("R.VNO", "a");
  // The stored message is 48 bytes long, so a budget of 20 runs out while it is being appended.
  platform::faults().write_budget = 20;
  screen_.clear();
  rules::assemble_report(report);
  EXPECT_EQ(screen_.take(), "\n[  6] Out of disk space\n");
  platform::reset_faults();
  EXPECT_EQ(rc().rcfatal, 1);
  // The message file stays open and took the message; no summary, no body.
  ASSERT_TRUE(rc().msgf.get());
  // The count goes from 1 to 2 because the disk message is itself recorded.
  EXPECT_EQ(rc().rcnmsg, 2);
  std::string r = testsupport::read_file("R.VNO");
  EXPECT_EQ(r.find("REPORT SUMMARY"), std::string::npos);
  EXPECT_EQ(r.find("body"), std::string::npos);
  // Both working files must survive the failed assembly.
  EXPECT_TRUE(testsupport::exists(rules::kMsgFile));
  EXPECT_TRUE(testsupport::exists(rules::kBodyFile));
}

}  // namespace
