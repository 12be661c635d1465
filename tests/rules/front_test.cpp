// Messages, progress texts, file names, configuration file and cache counts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include "platform/platform.h"
#include "rules/internal.h"
#include "tests/support/support.h"

namespace {

using rules::rc;

// The rule checker keeps its state in one global, reached through rc(), so each test starts from a
// reset. That state holds a pointer to the screen recorder of this fixture, and TearDown resets it
// before the recorder is destroyed. The message file is closed first, while the scratch directory
// still exists.
class RulesFront : public ::testing::Test {
 protected:
  void SetUp() override {
    rules::rcstate_reset();
    rc().screen = &screen_;
    platform::reset_faults();
  }
  void TearDown() override {
    rc().msgf.reset();
    rules::rcstate_reset();
    platform::reset_faults();
  }
  testsupport::ScratchDir dir_;
  testsupport::ScreenRecorder screen_;
};

// ---- messages ----------------------------------------------------------------

struct MsgCase {
  int no;
  const char* arg;
  const char* text;
  bool fatal;
};

TEST_F(RulesFront, MessageTextsAndFatalFlags) {
  rc().netname = "DESIGN.XNL";
  // Messages 14 and 15 name the keyword that rckwidx selects. Slot 1 is filled instead of slot 0,
  // so that code ignoring the index would show.
  std::strcpy(rc().rckeywd[1], "COST");
  rc().rckwidx = 1;
  // Numbers 1 to 8 and 101 to 105 are fatal, 9 to 15 are not. Command line messages start with two
  // stars; the others carry their number in a field three wide. An unknown number gives a
  // placeholder text and is not fatal.
  const MsgCase cases[] = {
      {1, nullptr, "[  1] Cannot load the netlist: DESIGN.XNL", true},
      {2, nullptr, "[  2] Incompatible netlist: DESIGN.XNL", true},
      {3, nullptr, "[  3] Incomplete netlist: DESIGN.XNL", true},
      {4, nullptr, "[  4] Cannot access the netlist: DESIGN.XNL", true},
      {5, nullptr, "[  5] Out of RAM memory", true},
      {6, nullptr, "[  6] Out of disk space", true},
      {7, nullptr, "[  7] Cannot open report file", true},
      {8, nullptr, "[  8] Cannot open temporary file", true},
      {9, nullptr, "[  9] Cannot identify packaging section", false},
      {10, nullptr, "[ 10] Page connector has invalid number of pins", false},
      {11, nullptr, "[ 11] Page connector has no net", false},
      {12, nullptr, "[ 12] Exceeds maximum number of unpacked components", false},
      {13, nullptr, "[ 13] No keyword defined for attribute summing", false},
      {14, nullptr, "[ 14] Invalid value in attribute: COST", false},
      {15, nullptr, "[ 15] Attribute not found: COST", false},
      {101, nullptr, "** More than two files in command line", true},
      {102, nullptr, "** Configuration file expected after -c option", true},
      {103, "-X", "** Invalid command line option: -X", true},
      {104, nullptr, "** Netlist file not found: DESIGN.XNL", true},
      {105, nullptr, "** Input and output files must be different", true},
      {0, nullptr, "[  0] ------ No such message ------", false},
      {16, nullptr, "[ 16] ------ No such message ------", false},
      {999, nullptr, "[999] ------ No such message ------", false},
  };
  for (const MsgCase& c : cases) {
    SCOPED_TRACE(c.no);
    EXPECT_EQ(rules::message_text(c.no, c.arg), c.text);
    EXPECT_EQ(rules::message_is_fatal(c.no), c.fatal);
  }
}

TEST_F(RulesFront, MessageGoesToFileAndFatalOnesToStandardOutput) {
  rc().msgf.reset(platform::open_text("MSG.TXT", "w+"));
  ASSERT_TRUE(rc().msgf.get());
  // Not fatal, so it goes to the file alone: the screen text taken below holds just the second
  // message.
  rules::rcmsg(13);
  EXPECT_EQ(rc().rcfatal, 0);
  rules::rcmsg(103, "-Z");
  std::string out = screen_.take();
  EXPECT_EQ(out, "\n** Invalid command line option: -Z\n");
  EXPECT_EQ(rc().rcfatal, 1);
  EXPECT_EQ(rc().rcnmsg, 2);
  // Closes the file, so that text still buffered in the stream is on disk before it is read back.
  rc().msgf.reset();
  EXPECT_EQ(testsupport::read_file("MSG.TXT"),
            "\n[ 13] No keyword defined for attribute summing\n"
            "\n** Invalid command line option: -Z\n");
}

// Without a message file the fatal message 8 still reaches the screen, but the non-fatal 12 leaves
// no trace. The counter stays 0, so it counts messages that went to the file.
TEST_F(RulesFront, MessageWithoutMessageFileIsOnlyPrinted) {
  rules::rcmsg(8);
  rules::rcmsg(12);
  EXPECT_EQ(screen_.take(), "\n[  8] Cannot open temporary file\n");
  EXPECT_EQ(rc().rcnmsg, 0);
  EXPECT_EQ(rc().rcfatal, 1);
}

// Numbers 1 to 4 are the phases. From there, 10 + n reports on rule n, so 12 means rule 2 and 20
// means rule 10. The number 0 gives an empty text.
TEST_F(RulesFront, ProgressTexts) {
  EXPECT_EQ(rules::progress_text(1), "Setting up netlist ...");
  EXPECT_EQ(rules::progress_text(2), "Checking rule 1 - 7 ...");
  EXPECT_EQ(rules::progress_text(3), "Checking rule 8 - 10 ...");
  EXPECT_EQ(rules::progress_text(4), "Saving report file ...");
  EXPECT_EQ(rules::progress_text(12), "Reporting rule 2 ...");
  EXPECT_EQ(rules::progress_text(20), "Reporting rule 10 ...");
  EXPECT_EQ(rules::progress_text(0), "");
}

// ---- names -------------------------------------------------------------------

TEST_F(RulesFront, ExtensionLooksAtTheLastPathElementOnly) {
  // Dots in a directory name do not count, with either kind of slash. Replacing cuts at the first
  // dot of the last element, so DESIGN.V1.XNL becomes DESIGN.VNO. A trailing dot counts as an
  // extension, so nothing is appended to "DESIGN.".
  struct Case {
    const char* name;
    const char* replaced;  // ".VNO" put in place of the extension
    const char* appended;  // ".XNL" appended when there is none
  } cases[] = {
      {"DESIGN", "DESIGN.VNO", "DESIGN.XNL"},
      {"DESIGN.NLT", "DESIGN.VNO", "DESIGN.NLT"},
      {"./DESIGN", "./DESIGN.VNO", "./DESIGN.XNL"},
      {"../BOARDS/DESIGN", "../BOARDS/DESIGN.VNO", "../BOARDS/DESIGN.XNL"},
      {"A.B/DESIGN", "A.B/DESIGN.VNO", "A.B/DESIGN.XNL"},
      {"A.B\\DESIGN.X", "A.B\\DESIGN.VNO", "A.B\\DESIGN.X"},
      {"DESIGN.V1.XNL", "DESIGN.VNO", "DESIGN.V1.XNL"},
      {"DESIGN.", "DESIGN.VNO", "DESIGN."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rules::set_extension(c.name, ".VNO", true), c.replaced);
    EXPECT_EQ(rules::set_extension(c.name, ".XNL", false), c.appended);
  }
}

TEST_F(RulesFront, HeaderDateAndTime) {
  // The hour after midnight is written 00 and not 12, while noon stays 12 with PM; from 13 on, 12
  // is taken off, so 13 gives 01 and 23 gives 11.
  struct Case {
    int month, day, hour, minute, second;
    const char* date;
    const char* time;
  } cases[] = {
      {1, 5, 0, 30, 7, "Jan 05 2026", "00:30:07 AM"},
      {12, 31, 12, 0, 0, "Dec 31 2026", "12:00:00 PM"},
      {6, 15, 13, 5, 9, "Jun 15 2026", "01:05:09 PM"},
      {2, 1, 11, 59, 59, "Feb 01 2026", "11:59:59 AM"},
      {3, 9, 23, 1, 2, "Mar 09 2026", "11:01:02 PM"},
  };
  for (const Case& c : cases) {
    platform::DateTime t;
    t.year = 2026;
    t.month = c.month;
    t.day = c.day;
    t.hour = c.hour;
    t.minute = c.minute;
    t.second = c.second;
    std::string time;
    // The date is the return value and the time comes back through the second argument, so the
    // call has to precede the check of the time.
    EXPECT_EQ(rules::date_text(t, time), c.date);
    EXPECT_EQ(time, c.time);
  }
}

// The extension is recognised by position, as a dot four characters from the end, and is cut
// before the directory. In A.B\X that dot lies in the directory, so the cut leaves A and no
// backslash remains to look for.
TEST_F(RulesFront, BaseNameAndStrip) {
  EXPECT_EQ(rules::rcbasenm("C:\\LIB\\7400.SYM"), "7400");
  EXPECT_EQ(rules::rcbasenm("7400"), "7400");
  EXPECT_EQ(rules::rcbasenm("LIB\\74LS00"), "74LS00");
  EXPECT_EQ(rules::rcbasenm("A.B\\X"), "A");  // the fourth character from the end is a dot
  EXPECT_EQ(rules::rcbasenm("LIB.D\\7400.SYM"), "7400");
  EXPECT_EQ(rules::rcbasenm(".SYM"), "");
  EXPECT_EQ(rules::rcbasenm(""), "");
  // An array and not a literal, because the text is shortened in place. Quotes and parentheses go
  // wherever they stand, not just at the ends, as the second text shows.
  char t1[] = "\"(SPARE)\"";
  rules::rcstrip(t1);
  EXPECT_STREQ(t1, "SPARE");
  char t2[] = "A(B)C\"D";
  rules::rcstrip(t2);
  EXPECT_STREQ(t2, "ABCD");
}

// ---- configuration file ----------------------------------------------------------

TEST_F(RulesFront, ConfigurationWrittenAsOneLine) {
  rc().cfgname = "VANTO.CFG";
  ASSERT_EQ(rules::rcwrcfg(), 0);
  // The line holds the tag, the switches of rules 1 to 10, the keyword count and then the
  // keywords. After a reset rules 1 to 9 are on, rule 10 is off and the count is 0.
  EXPECT_EQ(testsupport::read_file("VANTO.CFG"), "VNO1 1 1 1 1 1 1 1 1 1 0 0");
  rc().rcrule[10] = 1;
  rc().rcrule[3] = 0;
  std::strcpy(rc().rckeywd[0], "COST");
  std::strcpy(rc().rckeywd[1], "WEIGHT");
  rc().rcnkeywd = 2;
  ASSERT_EQ(rules::rcwrcfg(), 0);
  EXPECT_EQ(testsupport::read_file("VANTO.CFG"), "VNO1 1 1 0 1 1 1 1 1 1 1 2 COST WEIGHT");

  // Clears the state just saved, so that the values checked below must have come from the file.
  rules::rcstate_reset();
  rc().cfgname = "vanto.cfg";  // resolved whatever the case
  rules::rcrdcfg();
  EXPECT_EQ(rc().rcrule[3], 0);
  EXPECT_EQ(rc().rcrule[10], 1);
  EXPECT_EQ(rc().rcnkeywd, 2);
  EXPECT_STREQ(rc().rckeywd[0], "COST");
  EXPECT_STREQ(rc().rckeywd[1], "WEIGHT");
}

TEST_F(RulesFront, ConfigurationWithHundredKeywordsAndLineEnds) {
  std::string text = "VNO1 0 0 0 0 0 0 0 0 0 1 100";
  // A line end comes before K0, K10, K20 and so on, and blanks before the others. The reader has
  // to take both as separators, and 100 is the highest count it accepts.
  for (int k = 0; k < 100; ++k) text += (k % 10 == 0 ? "\n" : " ") + ("K" + std::to_string(k));
  text += "\n";
  testsupport::write_file("ALL.CFG", text);
  rc().cfgname = "ALL.CFG";
  rules::rcrdcfg();
  EXPECT_EQ(rc().rcnkeywd, 100);
  EXPECT_STREQ(rc().rckeywd[99], "K99");
  EXPECT_EQ(rc().rcrule[1], 0);
  EXPECT_EQ(rc().rcrule[10], 1);
  ASSERT_EQ(rules::rcwrcfg(), 0);
  std::string back = testsupport::read_file("ALL.CFG");
  // The first 32 characters end with the blank after K0. The line end that stood before K0 in the
  // input is a blank now, as saving puts everything on one line.
  EXPECT_EQ(back.substr(0, 32), "VNO1 0 0 0 0 0 0 0 0 0 1 100 K0 ");
  // The last character is the 9 of K99, so neither a blank nor a line end is written after the
  // final word.
  EXPECT_EQ(back.back(), '9');
}

TEST_F(RulesFront, BadConfigurationIsRefusedAsAWhole) {
  const char* files[] = {
      "VNO2 0 0 0 0 0 0 0 0 0 1 1 COST",       // another tag
      "VNO1X 0 0 0 0 0 0 0 0 0 1 1 COST",      // longer tag
      "VNO1 0 0 0 0 0 0 0 0 0 1 101 COST",     // count above 100
      "VNO1 0 0 0 0 0 0 0 0 0 1 -1",           // count below 0
      "VNO1 0 0 0 0 0 0 0 0 0 1 1 LONGWORD9",  // word of 9 characters
      "VNO1 0 0 0 0 0 0 0 0 0 2 1 COST",       // switch other than 0 and 1
      "VNO1 0 0 0 0 -1 0 0 0 0 1 1 COST",      // likewise
      "VNO1 0 0 0 0 0 0 0 0 0 1 3 COST PRICE", // fewer words than the count
      "VNO1 0 0 0 0 0 0 0 0 0 1",              // count missing
      "VNO1 0 0 0 0 x 0 0 0 0 1 0",            // not a number
      "",                                      // empty file
  };
  for (const char* f : files) {
    SCOPED_TRACE(f);
    rules::rcstate_reset();
    // A keyword the files do not contain, so that an overwritten slot is noticed. Some rows go
    // wrong only at their last word, after a valid set of switches, so the reader must check the
    // whole file before it stores anything.
    std::strcpy(rc().rckeywd[0], "KEEP");
    rc().rcnkeywd = 1;
    testsupport::write_file("BAD.CFG", f);
    rc().cfgname = "BAD.CFG";
    rules::rcrdcfg();
    // Most of the files carry the opposite of these values, 0 for rules 1 to 9 and 1 for rule 10,
    // so a switch taken over from a refused file would be seen.
    for (int k = 1; k <= 9; ++k) EXPECT_EQ(rc().rcrule[k], 1);
    EXPECT_EQ(rc().rcrule[10], 0);
    EXPECT_EQ(rc().rcnkeywd, 1);
    EXPECT_STREQ(rc().rckeywd[0], "KEEP");
  }
  // A missing file keeps the values too.
  rc().cfgname = "NONE.CFG";
  rules::rcrdcfg();
  EXPECT_EQ(rc().rcnkeywd, 1);
}

TEST_F(RulesFront, ConfigurationThatCannotBeSaved) {
  ASSERT_EQ(::mkdir("DIR.CFG", 0755), 0);
  rc().cfgname = "DIR.CFG";
  // The two failures have different results: -1 when the file cannot be opened, here because a
  // directory has its name, and 1 when writing falls short.
  EXPECT_EQ(rules::rcwrcfg(), -1);
  rc().cfgname = "FULL.CFG";
  // The default line is 26 characters long, the tag's 4 and 11 fields of 2, so a budget of 5 stops
  // it early.
  platform::faults().write_budget = 5;
  EXPECT_EQ(rules::rcwrcfg(), 1);
}

// ---- cache counts ----------------------------------------------------------------

TEST_F(RulesFront, CacheCountsFollowBothColumnsOfLimits) {
  struct Case {
    // The expected counts below follow the order of these fields.
    int16_t ncmpdef, npindef, nnodes, ncmpinv, npininv, nparams;
    // The seventh entry has no count in the header and is 65000 in each case.
    uint16_t want[7];
  } cases[] = {
      // small: every table whole
      {1000, 100, 50, 60, 200, 300, {1000, 100, 50, 60, 200, 300, 65000}},
      // first column, large counts
      {2000, 2000, 11499, 4000, 20000, 5000, {1571, 1833, 5416, 3611, 16383, 4062, 65000}},
      // second column from 11500 nets on
      {2000, 2000, 11500, 4000, 20000, 5000, {714, 833, 833, 555, 5000, 4062, 65000}},
      // a netlist without nets
      {3, 4, 0, 2, 4, 6, {3, 4, 0, 2, 4, 6, 65000}},
      // exactly at the limit
      {1571, 1833, 5416, 3611, 16383, 4062, {1571, 1833, 5416, 3611, 16383, 4062, 65000}},
      {1572, 1834, 5417, 3612, 16384, 4063, {1571, 1833, 5416, 3611, 16383, 4062, 65000}},
  };
  // Each count is the smaller of the table's size and its limit, taken table by table: with 2000
  // component definitions the first column gives 1571. The number of nets picks the column, so
  // going from 11499 to 11500 lowers that to 714, while the last limit, 4062, is the same in both.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nnodes);
    netlist::Header h;
    h.ncmpdef = c.ncmpdef;
    h.npindef = c.npindef;
    h.nnodes = c.nnodes;
    h.ncmpinv = c.ncmpinv;
    h.npininv = c.npininv;
    h.nparams = c.nparams;
    netlist::CacheSizes got = rules::cache_sizes_for(h);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(got.count[i], c.want[i]) << "cache " << i;
  }
}

// ---- record files ------------------------------------------------------------------

TEST_F(RulesFront, RecordLayouts) {
  rules::Pkrec p;
  p.refd = "U5";
  p.sect = -2;
  // Two different bytes, so that the order in which they are stored can be seen: 0x34 comes first.
  p.cinv = 0x1234;
  p.part = "7400";
  uint8_t b[rules::kPkrecSize];
  // Fills the buffer with a value that occurs nowhere in the expected record, so a padding byte
  // the encoder forgot would show.
  std::memset(b, 0xee, sizeof b);
  rules::encode_pack_record(p, b);
  // The name takes 8 bytes, with a NUL after the text and blanks behind it. Two numbers of 2 bytes
  // follow, low byte first, so -2 is fe ff. The part takes the last 15 bytes, padded like the
  // name, which makes 27 in total.
  const uint8_t want[rules::kPkrecSize] = {'U', '5', 0,   ' ', ' ', ' ', ' ', ' ', 0xfe,
                                            0xff, 0x34, 0x12, '7', '4', '0', '0', 0,   ' ',
                                            ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  EXPECT_EQ(std::memcmp(b, want, sizeof b), 0);
  rules::Pkrec back = rules::decode_pack_record(b);
  EXPECT_EQ(back.refd, "U5");
  EXPECT_EQ(back.sect, -2);
  EXPECT_EQ(back.cinv, 0x1234);
  EXPECT_EQ(back.part, "7400");

  rules::Pgrec g;
  g.net = "ADDRBUS7";  // full field, no NUL
  g.val = "OUTPUT";
  g.parent = 7;
  uint8_t c[rules::kPgrecSize];
  rules::rcpgenc(g, c);
  // Two text fields of 8 bytes and a 2-byte number. The value has 6 letters, a NUL and one blank;
  // the number 7 is stored low byte first.
  EXPECT_EQ(std::memcmp(c, "ADDRBUS7OUTPUT\0 \x07\0", rules::kPgrecSize), 0);
  rules::Pgrec gb = rules::rcpgdec(c);
  // The net fills its field and has no NUL, so the decoder must stop after 8 bytes; reading on to
  // a NUL would give ADDRBUS7OUTPUT.
  EXPECT_EQ(gb.net, "ADDRBUS7");
  EXPECT_EQ(gb.val, "OUTPUT");
  EXPECT_EQ(gb.parent, 7);
}

}  // namespace
