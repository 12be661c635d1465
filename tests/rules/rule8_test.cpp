// Packaging sections from PECPNUM, PECPKSR and PECPKS2, and the end of the
// rules 8 to 10 pass when a record cannot be written.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "netlist/netlist.h"
#include "platform/platform.h"
#include "rules/internal.h"
#include "tests/support/support.h"

namespace {

struct SectCase {
  const char* pecpnum;
  const char* pksr;
  const char* pks2;
  int section;
};

// 4 sections of 3 pins; 28 sections of 1 pin for the two-letter designators.
const char* const kQuad = "14 3 1 2 3 4 5 6 9 10 8 12 13 11";
const char* const kWide =
    "28 1 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28";

TEST(Rcpksect, FindsTheSectionOfAGate) {
  const SectCase cases[] = {
      {"1 2 3", kQuad, "", 1},                   // pin lists match in any order
      {"3 1 2", kQuad, "", 1},
      {"13 12 11", kQuad, "7400 A B C D", 4},
      {"9 10 8", kQuad, "7400 A B C D", 3},
      {"9 10 8", kQuad, "7400 A B E D", 5},      // the designator decides
      {"4 5 6", kQuad, "7400 A b C D", 0},       // lower case: not identified
      {"4 5 6", kQuad, "7400 A 2 C D", 0},
      {"4 5 6", kQuad, "7400 A", 0},             // no designator for section 2
      {"1 2", kQuad, "", 0},                     // too few pins
      {"1 2 3 4", kQuad, "", 0},                 // too many
      {"7 7 7", kQuad, "", 0},                   // no section has them
      {"1 2 3", "14 0 1 2 3", "", 0},            // no pins per section
      {"1 2 3", "14", "", 0},
      {"1 2 3", "   14   3   1 2 3", "", 1},     // blanks before and between
      {"27", kWide, "", 27},
      {"27", kWide, "W A B C D E F G H I J K L M N O P Q R S T U V W X Y Z AA AB", 27},
      {"28", kWide, "W A B C D E F G H I J K L M N O P Q R S T U V W X Y Z AA BA", 53},
      {"123456789", "9 1 123456789", "", 1},     // a long word is cut, the same way on both sides
  };
  for (const SectCase& c : cases)
    EXPECT_EQ(c.section, rules::rcpksect(c.pecpnum, c.pksr, c.pks2))
        << c.pecpnum << " | " << c.pksr << " | " << c.pks2;
}

TEST(Rcpksect, RefusesASectionListLongerThan511Characters) {
  std::string pksr = "1 200";
  std::string pnum;
  for (int i = 0; i < 200; ++i) {
    pksr += " " + std::to_string(1000 + i);
    pnum += (i ? " " : "") + std::to_string(1000 + i);
  }
  EXPECT_EQ(0, rules::rcpksect(pnum.c_str(), pksr.c_str(), ""));  // 200 x 5 characters
  std::string pksr100 = "1 100", pnum100;
  for (int i = 0; i < 100; ++i) {
    pksr100 += " " + std::to_string(1000 + i);
    pnum100 += (i ? " " : "") + std::to_string(1000 + i);
  }
  EXPECT_EQ(1, rules::rcpksect(pnum100.c_str(), pksr100.c_str(), ""));  // 500 characters
}

TEST(Rcpinmat, UsesEachListedPinOnce) {
  char list[32];
  std::strcpy(list, "12 13 11 ");
  EXPECT_EQ(1, rules::rcpinmat("13 12 11", list));
  std::strcpy(list, "12 13 11 ");
  EXPECT_EQ(0, rules::rcpinmat("12 12 11", list));
  std::strcpy(list, "12 13 11 ");
  EXPECT_EQ(0, rules::rcpinmat("12 13", list));
  std::strcpy(list, "1 11 ");
  EXPECT_EQ(1, rules::rcpinmat("11 1", list));  // whole words only
}

TEST(Rcnxword, CopiesAWordWithItsBlankAndSkipsTheBlanksAfterIt) {
  const char* text = "AB  C";
  const char* c = text;
  char w[10];
  ASSERT_EQ(0, rules::rcnxword(c, w, sizeof w));
  EXPECT_STREQ("AB ", w);
  EXPECT_EQ(text + 4, c);
  ASSERT_EQ(0, rules::rcnxword(c, w, sizeof w));
  EXPECT_STREQ("C ", w);
  EXPECT_EQ(-1, rules::rcnxword(c, w, sizeof w));
  c = "ABCDEFGHIJK";
  ASSERT_EQ(0, rules::rcnxword(c, w, sizeof w));
  EXPECT_STREQ("ABCDEFGH ", w);  // cut to the buffer
  EXPECT_EQ('\0', *c);
  c = "P A B C";
  rules::rcfwords(c, 2);
  EXPECT_STREQ("B C", c);
}

// Packed gates, then an unpacked one: a packaging record that cannot be
// written ends the pass before the unpacked line is written.
TEST(Rcscan8, ARecordNotWrittenWholeEndsThePass) {
  testsupport::ScratchDir dir;
  std::string text =
      "netlist version 3 format 10\n"
      "def ROOT cmptype -1\n"
      "def G cmptype 1\n  pin A in 0\n"
      "inst ROOT ROOT\n";
  for (int i = 1; i <= 4; ++i)
    text += "inst U" + std::to_string(i) + " G\n  attr PECREFD 0 \"U" + std::to_string(i) +
            "\"\n  attr PECPNUM 0 \"1\"\n  pins N1\n";
  text += "inst U9 G\n  pins N1\nnet N1\n";
  ASSERT_EQ("", testsupport::compile_netlist(text, "D.XNL"));
  rules::rcstate_reset();
  rules::RunState& s = rules::rc();
  testsupport::ScreenRecorder screen_;
  s.screen = &screen_;
  for (int k = 1; k <= 10; ++k) s.rcrule[k] = k == 8;
  ASSERT_EQ(0, netlist::nlloadnl("D.XNL"));
  ASSERT_EQ(0, netlist::nlstart());
  s.repf.reset(platform::open_text("BODY.$$$", "w+"));
  int pkg = platform::open("PKG.$$$", platform::Open::create);
  ASSERT_GE(pkg, 0);

  platform::faults().write_budget = 2 * rules::kPkrecSize + 10;  // the third record comes up short
  screen_.clear();
  rules::rcscan8(pkg, -1);
  std::string out = screen_.take();
  platform::reset_faults();
  EXPECT_EQ(1, s.rcfatal);
  EXPECT_EQ("\n[  6] Out of disk space\n", out);
  s.repf.reset();
  EXPECT_EQ("", testsupport::read_file("BODY.$$$"));
  platform::close(pkg);
  EXPECT_EQ(2 * rules::kPkrecSize + 10, static_cast<long>(testsupport::read_file("PKG.$$$").size()));

  // Without the fault every record is written and the unpacked gate listed.
  rules::rcreset();
  s.repf.reset(platform::open_text("BODY.$$$", "w+"));
  pkg = platform::open("PKG.$$$", platform::Open::create);
  rules::rcscan8(pkg, -1);
  EXPECT_EQ(0, s.rcfatal);
  EXPECT_EQ(4, s.rcnrule[8]);
  EXPECT_EQ(1, s.rcnunpk);
  s.repf.reset();
  platform::close(pkg);
  EXPECT_EQ(4L * rules::kPkrecSize, static_cast<long>(testsupport::read_file("PKG.$$$").size()));
  EXPECT_NE(std::string::npos, testsupport::read_file("BODY.$$$").find("G:U9"));
  netlist::nlstop();
  netlist::nldelwkf();
  rules::rcstate_reset();
}

}  // namespace
