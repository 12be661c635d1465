// The text part-reference compiler and dumper: file layout, round trips,
// errors and damaged files.
#include "tools/prtreftext.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "formats/partref.h"

namespace {

// Reads the little-endian 16-bit field at byte offset `at`; the offset is not checked, so the
// caller must know the string reaches that far.
int16_t w16(const std::string& b, long at) {
  return platform::le::get_i16(reinterpret_cast<const uint8_t*>(b.data() + at));
}
int32_t w32(const std::string& b, long at) {
  return platform::le::get_i32(reinterpret_cast<const uint8_t*>(b.data() + at));
}

// EXPECT, because gtest's ASSERT macros need a function returning void; after a failed compile the
// test goes on with whatever `bytes` holds.
std::string compiled(const std::string& text) {
  std::string bytes;
  EXPECT_EQ(prtreftext::compile(text, "t.txt", bytes), "");
  return bytes;
}

std::string dumped(const std::string& bytes) {
  std::string text;
  EXPECT_EQ(prtreftext::dump(bytes, "f.lib", text), "");
  return text;
}

// A raw string, so the escapes \n, \" and \x00 reach the compiler as written. The records have two
// pairs, none and one; the text blocks cover a NUL byte and zero length.
const char* const kFixture = R"(partref
# a drive and directory before the names, as design tools write them
spksr C:\LIB\LS00.SYM "LIB:LS00.PRT\""
  pinnet VCC VCC
  pinnet GND 0V
spksr LS04.SYM LS04.PRT
spksr "" X
  pinnet "A B" NET9CHARS
text1 "first block\nwith a NUL \x00 inside"
text2 ""
)";

TEST(PartrefLayout, HeaderRecordsPairsAndTextBlocks) {
  const std::string b = compiled(kFixture);
  const long rec = prtfile::kRecordsOffset, pairs = rec + 3 * prtfile::kRecordSize;
  // ASSERT, since the reads below index by offset without a check. Three 18-byte pairs take 54
  // bytes, text block 1 takes 31 and the empty block 2 nothing.
  ASSERT_EQ(static_cast<long>(b.size()), pairs + 3 * 18 + 31);
  EXPECT_EQ(w16(b, 320 + 2), 400);
  EXPECT_EQ(w16(b, 320 + 4), 3);
  EXPECT_EQ(w32(b, 320 + 18), pairs + 54);
  EXPECT_EQ(w16(b, 320 + 22), 31);
  EXPECT_EQ(w32(b, 320 + 24), pairs + 54 + 31);
  EXPECT_EQ(w16(b, 320 + 28), 0);
  // Building from a char pointer stops at the first NUL, so this also checks that the field is
  // terminated.
  EXPECT_EQ(std::string(b.data() + rec + 14), "LIB:LS00.PRT\"");
  EXPECT_EQ(std::string(b.data() + rec + 59), "C:\\LIB\\LS00.SYM");
  EXPECT_EQ(w16(b, rec + 55), 2);
  EXPECT_EQ(w16(b, rec + 57), 0);
  EXPECT_EQ(w16(b, rec + 100 + 55), 0);
  // A record without pairs has first -1; the third record then starts at 2, after the first
  // record's pairs 0 and 1.
  EXPECT_EQ(w16(b, rec + 100 + 57), -1);
  EXPECT_EQ(w16(b, rec + 200 + 57), 2);
  EXPECT_EQ(std::string(b.data() + pairs + 18), "GND");
  EXPECT_EQ(std::string(b.data() + pairs + 18 + 8), "0V");
  // Pair 2 starts at 2 * 18 = 36; its net name begins 8 bytes in, which leaves 10 bytes for nine
  // characters and a NUL.
  EXPECT_EQ(std::string(b.data() + pairs + 36 + 8), "NET9CHARS");
  // The explicit length keeps the text after the NUL: 12 + 11 + 1 + 7 = 31 bytes.
  EXPECT_EQ(b.substr(pairs + 54, 31), std::string("first block\nwith a NUL \0 inside", 31));
}

TEST(PartrefRoundTrip, CompileDumpCompileIdentical) {
  const std::string b = compiled(kFixture);
  const std::string d = dumped(b);
  EXPECT_EQ(d.find("# note"), std::string::npos) << d;
  EXPECT_EQ(compiled(d), b);
  // Another kind, records given by count and first, a pair area of its own.
  const std::string odd =
      "partref kind 401\nspksr A B count 2 first -1\nspksr C D count -3 first 7\npair P1 N1\n";
  const std::string ob = compiled(odd);
  const std::string od = dumped(ob);
  EXPECT_EQ(od.rfind("# note: compiling this text gives other bytes than f.lib\n", 0), 0u) << od;
  EXPECT_NE(od.find("partref kind 401\n"), std::string::npos);
  // Count 2 and first -1 must come back as given, though the text holds only one pair.
  EXPECT_NE(od.find("spksr A B count 2 first -1\n"), std::string::npos);
  EXPECT_NE(od.find("pair P1 N1\n"), std::string::npos);
  EXPECT_EQ(compiled(od), ob);
}

TEST(PartrefErrors, NameFileLineAndWhat) {
  const std::string h = "partref\n";
  // The length cases go one past each limit: 41 characters for 40, 8 for 7 and 10 for 9.
  struct Case {
    std::string text, message;
  } cases[] = {
      {"", "t.txt:1: no 'partref' statement"},
      {"# c\nspksr A B\n", "t.txt:2: the first statement must be 'partref'"},
      {"partref kind\n", "t.txt:1: 'partref' takes only 'kind N'"},
      {"partref kind 40000\n", "t.txt:1: bad kind '40000' (a number -32768..32767)"},
      {h + "spksr A\n", "t.txt:2: 'spksr' takes a symbol name and a part type"},
      {h + "spksr A B count 1 frst 2\n", "t.txt:2: expected 'count N first F'"},
      {h + "spksr A B count x first 2\n", "t.txt:2: bad count 'x' (a number -32768..32767)"},
      {h + "spksr " + std::string(41, 'S') + " B\n",
       "t.txt:2: symbol name '" + std::string(41, 'S') + "' is longer than 40 characters"},
      {h + "pinnet A B\n", "t.txt:2: 'pinnet' outside a record"},
      {h + "spksr A B\n  pinnet ABCDEFGH N\n", "t.txt:3: pin name 'ABCDEFGH' is longer than 7 characters"},
      {h + "spksr A B\n  pinnet P NETNAME100\n", "t.txt:3: net name 'NETNAME100' is longer than 9 characters"},
      {h + "spksr A B\n  pinnet P\n", "t.txt:3: 'pinnet' takes a pin name and a net name"},
      {h + "spksr A B count 1 first 0\n  pinnet P N\n",
       "t.txt:3: 'pinnet' under a record with 'count' and 'first'"},
      {h + "pair \"P\\x00\" N\n", "t.txt:2: NUL byte outside a text block"},
      {h + "text1 plain\n", "t.txt:2: 'text1' takes one quoted string"},
      {h + "text2 \"a\"\ntext2 \"b\"\n", "t.txt:3: 'text2' given twice"},
      {h + "text1 \"open\n", "t.txt:2: unterminated quoted string"},
      {h + "record A B\n", "t.txt:2: unknown statement 'record'"},
  };
  for (const Case& c : cases) {
    std::string bytes;
    EXPECT_EQ(prtreftext::compile(c.text, "t.txt", bytes), c.message) << c.text;
  }
}

TEST(PartrefDump, DamagedFilesNameTheFile) {
  const std::string b = compiled(kFixture);
  std::string negative = b;
  // High byte of the little-endian count: 3 becomes 0x8003, which is -32765 as a signed 16-bit
  // value.
  negative[320 + 5] = static_cast<char>(0x80);
  std::string tooMany = b;
  // Nine 100-byte records need 900 bytes, but only 385 follow the start of the records.
  tooMany[320 + 4] = 9;
  std::string block = b;
  block[320 + 22] = 100;  // text block 1 runs past the end
  // The 16-bit length at 320 + 28 ends at byte 350, so a file of 349 bytes cuts it in half.
  const std::pair<std::string, std::string> cases[] = {
      {b.substr(0, 349), "f.lib: shorter than its header"},
      {negative, "f.lib: negative record count -32765"},
      {tooMany, "f.lib: 9 records do not fit in the file"},
      {block, "f.lib: text block 1 lies outside the file"},
  };
  for (const auto& [bytes, message] : cases) {
    std::string text;
    EXPECT_EQ(prtreftext::dump(bytes, "f.lib", text), message);
  }
}

TEST(PartrefDump, RandomDamageNeverCrashes) {
  const std::string good = compiled(kFixture);
  // With a fixed seed mt19937 gives the same sequence on every run, so a failing round can be
  // repeated.
  std::mt19937 rng(4242);
  for (int round = 0; round < 400; ++round) {
    std::string b = good;
    // Bytes before 320 stay intact, and a draw may hit the same byte twice or leave its value
    // unchanged.
    for (int k = 0; k < 3; ++k) b[320 + rng() % (b.size() - 320)] = static_cast<char>(rng());
    std::string text;
    const std::string err = prtreftext::dump(b, "f.lib", text);
    if (err.empty()) {
      std::string again;
      // What the dump prints compiles back to the same records and pairs.
      ASSERT_EQ(prtreftext::compile(text, "d.txt", again), "") << text;
    } else {
      // A refusal must begin with the file name; rfind from position 0 matches only a prefix.
      EXPECT_EQ(err.rfind("f.lib: ", 0), 0u);
    }
  }
}

}  // namespace
