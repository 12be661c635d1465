// The text netlist compiler and dumper: file layout, round trips, errors,
// limits and damaged files.
#include "tools/netlisttext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/platform.h"
#include "tests/support/support.h"

namespace {

using testsupport::read_file;

// The layout checks below spell the byte positions out rather than take
// them from the layout header, so that they also check the header.
int le16(const std::string& b, long at) { return platform::le::get_i16(b, static_cast<std::size_t>(at)); }
// Both readers return signed values, so -1 reads back as -1, the mark for no record in the id
// fields checked below.
long le32(const std::string& b, long at) { return platform::le::get_i32(b, static_cast<std::size_t>(at)); }
// Overwrites two bytes in place, low byte first, and leaves the file length alone. A damaged copy
// therefore still has its sections at the offsets of the good one.
void set16(std::string& b, long at, int v) {
  platform::le::put_i16(b, static_cast<std::size_t>(at), static_cast<int16_t>(v));
}

// Compiles text that must be accepted. EXPECT is used because gtest's ASSERT macros return without
// a value and so can't stand in a function that returns a string; a failed compile is recorded and
// the caller still gets whatever `bytes` holds.
std::string compiled(const std::string& text) {
  std::string bytes;
  std::string err = netlisttext::compile(text, "t.txt", bytes);
  EXPECT_EQ(err, "");
  return bytes;
}

// The message is the result here and the bytes are dropped; "" means that the text compiled, which
// the limit tests use for their cases just inside a limit.
std::string error_of(const std::string& text) {
  std::string bytes;
  return netlisttext::compile(text, "t.txt", bytes);
}

// Counterpart of compiled(): together they form the round trip text to bytes to text. The name
// "f.net" matters, since the dumper puts it in its notes and messages.
std::string dumped(const std::string& bytes) {
  std::string text;
  std::string err = netlisttext::dump(bytes, "f.net", text);
  EXPECT_EQ(err, "");
  return text;
}

// For files that must be refused. Every message expected from it begins with "f.net: ".
std::string dump_error(const std::string& bytes) {
  std::string text;
  return netlisttext::dump(bytes, "f.net", text);
}

// Every record kind, defaults and overrides, chains of one and two.
const char* const kFixture = R"(netlist version 3 format 20 ngnodes 7 reserved 70000 -2 3 -4
def ROOT cmptype -1
def NAND cmptype 1
  attr PKG "DIP14"
  pin A in 1
    attr SIDE 4 "L"
  pin Y oc 0
def SPARE cmptype 5 numchild 2 numcdinv 9
inst TOP ROOT
inst U1 NAND compchild 3
  attr REF "U1"
  attr PNUM "1 2"
  pins N1 -
inst U2 NAND parent U1
  pins N2 N1
inst X SPARE
net N1 gnode U1
  attr W "x"
net N2
)";

// Section offsets of kFixture in version 3.
constexpr long H = 320, CDEF = 354, PDEF = 396, NODE = 420, CINV = 444, PNOD = 516, PARM = 524,
               CBUF = 652, END = 685;

// Each section starts where the one before it ends: the 34-byte header at 320 ends at 354, three
// CDEF records of 14 bytes end at 396, two PDEF records of 12 end at 420, and so on to 685. A
// change to the fixture that adds a record or a character of a string moves every later offset and
// must be carried into the constants.
TEST(NetlistLayout, Version3RecordsAndOffsets) {
  const std::string b = compiled(kFixture);
  // ASSERT, not EXPECT: the reads below use fixed positions up to the end, and a shorter file
  // would make them run past the string.
  ASSERT_EQ(static_cast<long>(b.size()), END);
  EXPECT_EQ(b.substr(0, 320), std::string(320, '\0'));
  // header
  const int header[] = {3, 20, 3, 4, 2, 4, 2, 7, 8};  // version .. nparams
  // Nine words from byte 320: version, format, 3 definitions, 4 instances, 2 pin definitions, 4
  // instance pins, 2 nets, ngnodes as given in the text, and 8 parameters. The eight are the five
  // 'attr' lines plus one DEFNAME for each of the three definitions.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(le16(b, H + 2 * i), header[i]) << "header word " << i;
  EXPECT_EQ(le32(b, H + 18), 33);  // cbufsiz
  // 70000 doesn't fit a word, so it shows that the first reserved value is 32 bits wide in version
  // 3. The first two take four bytes each and the last two a word each, which ends the header at
  // 354.
  EXPECT_EQ(le32(b, H + 22), 70000);
  EXPECT_EQ(le32(b, H + 26), -2);
  EXPECT_EQ(le16(b, H + 30), 3);
  EXPECT_EQ(le16(b, H + 32), -4);
  // CDEF: cmptype extname numpins numchild cdefpins cdefpars numcdinv
  const int cdefs[3][7] = {{-1, 0, 0, 0, 0, -1, 1}, {1, 1, 2, 0, 0, 2, 2}, {5, 4, 0, 2, 2, -1, 9}};
  // A definition without pins still gets a pin start, the number of pins stored so far: 0 for ROOT
  // and 2 for SPARE. Its attribute chain is -1 when it has none, because DEFNAME is reached
  // through extname and not through that chain. numcdinv is the count of instances, 2 for NAND,
  // unless the text gives it, as the 9 of SPARE.
  for (int r = 0; r < 3; ++r)
    for (int f = 0; f < 7; ++f) EXPECT_EQ(le16(b, CDEF + 14 * r + 2 * f), cdefs[r][f]) << "CDEF " << r << "." << f;
  // PDEF
  EXPECT_EQ(b.substr(PDEF, 8), std::string("A\0\0\0\0\0\0\0", 8));
  // Electype and leqval are single bytes after the 8-byte name: 'in' is stored as 0 and, for pin
  // Y, 'oc' as 3. The word after them is the first parameter, here 3 for SIDE.
  EXPECT_EQ(b[PDEF + 8], 0);
  EXPECT_EQ(b[PDEF + 9], 1);
  EXPECT_EQ(le16(b, PDEF + 10), 3);
  EXPECT_EQ(b.substr(PDEF + 12, 1), "Y");
  EXPECT_EQ(b[PDEF + 12 + 8], 3);
  EXPECT_EQ(le16(b, PDEF + 12 + 10), -1);
  // NODE
  EXPECT_EQ(b.substr(NODE, 8), std::string("N1\0\0\0\0\0\0", 8));
  // gnode is the index of U1, and 7 is the parameter W. N2 has neither, so both of its words are
  // -1.
  EXPECT_EQ(le16(b, NODE + 8), 1);
  EXPECT_EQ(le16(b, NODE + 10), 7);
  EXPECT_EQ(le16(b, NODE + 12 + 8), -1);
  EXPECT_EQ(le16(b, NODE + 12 + 10), -1);
  // CINV: cdefid cinvpins cinvpars compchild parentid
  const int cinvs[4][5] = {{0, -1, -1, 0, -1}, {1, 0, 5, 3, 0}, {1, 2, -1, 0, 1}, {2, -1, -1, 0, 0}};
  const char* names[] = {"TOP", "U1", "U2", "X"};
  // Unlike a definition, an instance without pins has -1 as its pin start, as TOP and X show. U1
  // and X name no parent and get instance 0, while TOP, the first instance, has -1. U2 starts at
  // entry 2 because U1 took entries 0 and 1.
  for (int r = 0; r < 4; ++r) {
    // Pads the expected name with NULs to the fixed 8 bytes, so that leftovers behind a short name
    // would be noticed.
    EXPECT_EQ(b.substr(CINV + 18 * r, 8), (names[r] + std::string(8, '\0')).substr(0, 8));
    for (int f = 0; f < 5; ++f) EXPECT_EQ(le16(b, CINV + 18 * r + 8 + 2 * f), cinvs[r][f]) << "CINV " << r << "." << f;
  }
  // PNOD
  const int pnods[] = {0, -1, 1, 0};
  // The entries of U1 come first, net 0 and then -1 for the '-', followed by those of U2 in the
  // order of its pins line: net 1, net 0.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(le16(b, PNOD + 2 * i), pnods[i]);
  // PARM: name parmkind strid nextpar
  struct P {
    const char* name;
    int kind;
    long strid;
    int next;
  } parms[] = {{"DEFNAME", 0, 0, -1}, {"DEFNAME", 0, 5, -1}, {"PKG", 0, 10, -1}, {"SIDE", 4, 16, -1},
               {"DEFNAME", 0, 18, -1}, {"REF", 0, 24, 6},     {"PNUM", 0, 27, -1}, {"W", 0, 31, -1}};
  // Parameters are stored in the order of the text, with DEFNAME ahead of the attributes of its
  // definition. Only REF has a successor: parameter 5 points to 6, the PNUM of the same instance.
  // Each strid is the sum of the lengths before it, NULs included: ROOT takes 5 bytes, so NAND
  // starts at 5 and DIP14 at 10.
  for (int r = 0; r < 8; ++r) {
    const long at = PARM + 16 * r;
    EXPECT_EQ(b.substr(at, 8), (parms[r].name + std::string(8, '\0')).substr(0, 8)) << "PARM " << r;
    EXPECT_EQ(le16(b, at + 8), parms[r].kind) << "PARM " << r;
    EXPECT_EQ(le32(b, at + 10), parms[r].strid) << "PARM " << r;
    EXPECT_EQ(le16(b, at + 14), parms[r].next) << "PARM " << r;
  }
  // The literal is split before "1 2" because \0 followed directly by 1 would be read as the
  // single octal escape \01. The length 33 is passed since the constructor would otherwise stop at
  // the first NUL.
  EXPECT_EQ(b.substr(CBUF), std::string("ROOT\0NAND\0DIP14\0L\0SPARE\0U1\0" "1 2\0x\0", 33));
}

// The records of version 2 differ from version 3 in the header, 28 bytes instead of 34, and in the
// parameters, 14 bytes instead of 16, because the string offset is a word. The other sections keep
// their sizes and only move.
TEST(NetlistLayout, Version2HeaderAndParameters) {
  std::string text = kFixture;
  // Only the first line is swapped, so all counts and ids stay as in the version 3 test. The first
  // reserved value drops from 70000 to 1 because it must fit a word here.
  text.replace(0, text.find('\n'), "netlist version 2 format 10 ngnodes 7 reserved 1 -2 3 -4");
  const std::string b = compiled(text);
  // Header end plus 3 definitions, 2 pin definitions, 2 nets, 4 instances and 4 instance pins,
  // which gives 518.
  const long parm2 = 348 + 42 + 24 + 24 + 72 + 8;
  ASSERT_EQ(static_cast<long>(b.size()), parm2 + 8 * 14 + 33);
  EXPECT_EQ(le16(b, H), 2);
  EXPECT_EQ(le16(b, H + 2), 10);
  EXPECT_EQ(le16(b, H + 16), 8);
  EXPECT_EQ(le16(b, H + 18), 33);  // cbufsiz is a word
  const int reserved[] = {1, -2, 3, -4};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(le16(b, H + 20 + 2 * i), reserved[i]);
  EXPECT_EQ(le16(b, 348), -1);  // first CDEF right after the 28-byte header
  const long strids[] = {0, 5, 10, 16, 18, 24, 27, 31};
  for (int r = 0; r < 8; ++r) {
    // The offset word sits at byte 10 of the record and the link to the next parameter directly
    // behind it at 12, two bytes earlier than in version 3.
    EXPECT_EQ(le16(b, parm2 + 14 * r + 10), strids[r]) << "PAR2 " << r;
    EXPECT_EQ(le16(b, parm2 + 14 * r + 12), r == 5 ? 6 : -1) << "PAR2 " << r;
  }
  EXPECT_EQ(b.substr(parm2 + 8 * 14, 5), std::string("ROOT\0", 5));
  // the version-2 file dumps and compiles back to itself
  EXPECT_EQ(compiled(dumped(b)), b);
}

// The comparison is made on bytes and not on text, since the dump may word things differently from
// the hand-written sample. A note in the dump would mean that the dumper expects its text not to
// reproduce the file.
TEST(NetlistRoundTrip, SamplesCompileDumpCompileIdentical) {
  for (const char* name : {"schem", "board", "board2", "faults"}) {
    SCOPED_TRACE(name);
    const std::string text = read_file(testsupport::source_dir() + "/samples/" + name + ".txt");
    ASSERT_FALSE(text.empty());
    const std::string b1 = compiled(text);
    const std::string dump = dumped(b1);
    EXPECT_EQ(dump.find("# note"), std::string::npos);
    EXPECT_EQ(compiled(dump), b1);
    // the build's copy is the same file
    EXPECT_EQ(read_file(testsupport::sample_path(name)), b1);
  }
}

TEST(NetlistRoundTrip, DocumentedExampleCompiles) {
  const std::string doc = read_file(testsupport::source_dir() + "/docs/netlist-text.md");
  // Takes the first code fence after the heading. If the heading is missing, the inner find gives
  // npos, the outer search starting there finds nothing either, and the ASSERT stops the test.
  const std::size_t at = doc.find("```", doc.find("## Example"));
  ASSERT_NE(at, std::string::npos);
  // Skips the rest of the fence line, which may carry a language word, so that the example starts
  // with its first statement.
  const std::size_t from = doc.find('\n', at) + 1;
  const std::string example = doc.substr(from, doc.find("```", from) - from);
  const std::string b = compiled(example);
  EXPECT_EQ(le16(b, H + 6), 2);  // ncmpinv
  EXPECT_EQ(compiled(dumped(b)), b);
}

// Definitions 1 and 2 share the name D, and instances 1 and 2 the name U1, so a name alone can't
// identify them. Instance 1 names its parent as @3 two lines before that instance is declared, and
// uses net N before the net statement, so references have to be resolved after the whole text is
// read.
TEST(NetlistRoundTrip, AwkwardNamesValuesAndReferences) {
  // Shared names (referred to by @id), quoted names, escapes, raw negative
  // ids, empty strings, several pins lines, forward references.
  const std::string text =
      "netlist version 3 format 10\n"
      "def \"C:\\\\LIB\\\\A B\" cmptype 0\n"
      "  attr \"\" -3 \"tab\\there \\\"q\\\" \\\\ \\x7f\\xe9 #no comment\"\n"
      "  pin \"-1\" 200 255\n"
      "  pin @P io 7\n"
      "def D cmptype 1\n"
      "def D cmptype 2\n"
      "inst R @1 parent -7\n"
      "inst U1 @0 parent @3 compchild -1\n"
      "  pins N\n"
      "  pins -5\n"
      "inst U1 @2\n"
      "inst Z @2 parent @1\n"
      "net N gnode -3\n"
      "  attr E \"\"\n"
      "net \"\" gnode @2\n";
  const std::string b = compiled(text);
  const std::string d = dumped(b);
  EXPECT_EQ(compiled(d), b);
  EXPECT_EQ(d.find("# note"), std::string::npos);
  // Both references must come out as ids: by name, D and U1 would be ambiguous when compiled
  // again.
  EXPECT_NE(d.find("inst Z @2 parent @1"), std::string::npos) << d;
  // The two pins lines of the instance count as one list, which the dumper writes on one line; the
  // raw -5 is kept as it is and not turned into '-'.
  EXPECT_NE(d.find("pins N -5"), std::string::npos) << d;
  // The quotes have to survive, and electype 200 is written as a number.
  EXPECT_NE(d.find("pin \"-1\" 200 255"), std::string::npos) << d;
}

// A is given 2 and has two instances, so the word would add nothing and is left out. B is given 5
// and has none, so without the word a second compile would store 0.
TEST(NetlistRoundTrip, NumcdinvWrittenOnlyWhenItDiffersFromTheCount) {
  const std::string b = compiled(
      "netlist version 3 format 20\ndef A cmptype 1 numcdinv 2\ndef B cmptype 1 numcdinv 5\n"
      "inst R A\ninst S A\n");
  EXPECT_EQ(le16(b, CDEF + 12), 2);
  EXPECT_EQ(le16(b, CDEF + 14 + 12), 5);
  const std::string d = dumped(b);
  EXPECT_NE(d.find("def A cmptype 1\n"), std::string::npos) << d;
  EXPECT_NE(d.find("def B cmptype 1 numcdinv 5\n"), std::string::npos) << d;
}

TEST(NetlistErrors, NameFileLineAndWhat) {
  const std::string h = "netlist version 3 format 20\n";
  const std::string nand = "def NAND cmptype 1\n  pin A in 1\n  pin B in 1\n  pin Y out 0\n";
  struct Case {
    std::string text, message;
  } cases[] = {
      {"", "t.txt:1: no 'netlist' statement"},
      {"# only a comment\n\ndef X cmptype 1\n", "t.txt:3: the first statement must be 'netlist'"},
      {"netlist version 4 format 20\n", "t.txt:1: version 4 out of range 2..3"},
      {"netlist format 20\n", "t.txt:1: 'netlist' needs 'version'"},
      {"netlist version 3\n", "t.txt:1: 'netlist' needs 'format'"},
      {"netlist version 3 format 20 reserved 1 2\n", "t.txt:1: 'reserved' needs 4 values"},
      {"netlist version 2 format 20 reserved 1 40000 0 0\n",
       "t.txt:1: reserved value 40000 out of range -32768..32767"},
      {h + h, "t.txt:2: second 'netlist' statement"},
      {h + "frob 1\n", "t.txt:2: unknown statement 'frob'"},
      {h + "def X\n", "t.txt:2: 'def' needs 'cmptype'"},
      {h + "def X cmptype\n", "t.txt:2: 'cmptype' needs 1 value"},
      {h + "def X cmptype abc\n", "t.txt:2: bad number 'abc' for cmptype"},
      {h + "def X cmptype \"1\"\n", "t.txt:2: bad number '1' for cmptype"},
      {h + "def X cmptype 40000\n", "t.txt:2: cmptype 40000 out of range -32768..32767"},
      {h + "def X cmptype 1 color 3\n", "t.txt:2: unknown word 'color' in 'def'"},
      {h + "def X cmptype 1 cmptype 2\n", "t.txt:2: 'cmptype' given twice"},
      {h + "pin A in 0\n", "t.txt:2: 'pin' outside a definition"},
      {h + "def X cmptype 1\n  pin A sideways 0\n", "t.txt:3: bad number 'sideways' for electype"},
      {h + "def X cmptype 1\n  pin A in 300\n", "t.txt:3: leqval 300 out of range 0..255"},
      {h + "def X cmptype 1\n  pin A in\n", "t.txt:3: 'pin' needs a name, an electype and a leqval"},
      {h + "def X cmptype 1\n  pin ABCDEFGHI in 0\n", "t.txt:3: pin name 'ABCDEFGHI' is longer than 8 characters"},
      {h + "def X cmptype 1\n  pin \"A B\" in 0\n", "t.txt:3: pin name 'A B' contains a blank"},
      {h + "attr A \"v\"\n", "t.txt:2: 'attr' before any definition, instance or net"},
      {h + "net N\n  attr A v\n", "t.txt:3: attribute value must be quoted: 'v'"},
      {h + "net N\n  attr A 1 2 \"v\"\n", "t.txt:3: 'attr' needs a name, an optional kind and a quoted value"},
      {h + "net N\n  attr A \"open\n", "t.txt:3: unterminated quoted string"},
      {h + "net N\n  attr A \"a\\qb\"\n", "t.txt:3: unknown escape '\\q'"},
      {h + "net N\n  attr A \"\\x0\"\n", "t.txt:3: '\\x' needs two hex digits"},
      {h + "net N\n  attr A \"\\x00\"\n", "t.txt:3: '\\x00' is not allowed (strings end at a NUL)"},
      {h + "net N\n  attr A x\"y\"\n", "t.txt:3: unexpected '\"' inside a word"},
      {h + "net N\n  attr A \"v\"x\n", "t.txt:3: blank expected after a quoted string"},
      {h + "net N\n  attr LONGNAME9 \"v\"\n", "t.txt:3: attribute name 'LONGNAME9' is longer than 8 characters"},
      {h + "pins N\n", "t.txt:2: 'pins' outside an instance"},
      {h + "inst U1 NOPE\n", "t.txt:2: unknown definition 'NOPE'"},
      {h + nand + "inst U1 NAND\n  pins A B\nnet A\nnet B\n",
       "t.txt:6: instance 'U1' connects 2 pins, definition 'NAND' has 3"},
      {h + nand + "inst U1 NAND\n", "t.txt:6: instance 'U1' connects 0 pins, definition 'NAND' has 3"},
      {h + nand + "inst U1 NAND\n  pins A B\n  pins VCCX\nnet A\nnet B\n", "t.txt:8: unknown net 'VCCX'"},
      {h + nand + "inst U1 NAND\n  pins A A @5\nnet A\n", "t.txt:7: no net @5 (there are 1)"},
      {h + nand + "inst U1 NAND\n  pins A A A\nnet A\nnet A\n",
       "t.txt:7: ambiguous net 'A' (several have this name; refer to it as @id)"},
      {h + "def X cmptype 1\ninst U1 X parent U9\n", "t.txt:3: unknown instance 'U9'"},
      {h + "def X cmptype 1\ninst U1 X parent -40000\n", "t.txt:3: instance -40000 out of range"},
      {h + "def X cmptype 1\ninst U1 X\nnet N gnode U2\n", "t.txt:4: unknown instance 'U2'"},
      {h + "net N gnode\n", "t.txt:2: 'gnode' needs 1 value"},
  };
  // The whole message is compared, so any change of wording in the compiler has to be made here
  // too.
  for (const Case& c : cases) EXPECT_EQ(error_of(c.text), c.message) << c.text;
}

// Text of `n` lines made from `line` with the counter substituted for '#'.
std::string lines(long n, const std::string& before, const std::string& after) {
  // The counter keeps names distinct, as in N0, N1. `after` must bring the newline and may hold
  // further lines, so `n` counts repetitions: an instance with its pins line makes two lines each
  // time.
  std::string s;
  for (long i = 0; i < n; ++i) s += before + std::to_string(i) + after;
  return s;
}

// Ids and counts are signed words, so 32767 is the largest count. The expected line is the number
// of lines before the records plus 32768: one line for nets, two for pins and instances behind a
// definition.
TEST(NetlistLimits, CountsAbove32767AreRefused) {
  const std::string h = "netlist version 3 format 20\n";
  // at the limit
  EXPECT_EQ(error_of(h + lines(32767, "net N", "\n")), "");
  // 32766 attributes are already the limit, because the DEFNAME of D is a parameter as well and
  // makes the total 32767.
  EXPECT_EQ(error_of(h + "def D cmptype 1\n" + lines(32766, "  attr A \"", "\"\n")), "");
  // one above: the message names the line of the 32768th record
  EXPECT_EQ(error_of(h + lines(32768, "net N", "\n")), "t.txt:32769: more than 32767 nets");
  // Each definition also brings a DEFNAME parameter, so both counts pass the limit at the same
  // line; the message is about the definitions.
  EXPECT_EQ(error_of(h + lines(32768, "def D", " cmptype 1\n")), "t.txt:32769: more than 32767 definitions");
  EXPECT_EQ(error_of(h + "def D cmptype 1\n" + lines(32767, "  attr A \"", "\"\n")),
            "t.txt:32769: more than 32767 parameters");
  EXPECT_EQ(error_of(h + "def D cmptype 1\n" + lines(32768, "  pin P", " in 0\n")),
            "t.txt:32770: more than 32767 pin definitions");
  EXPECT_EQ(error_of(h + "def D cmptype 1\n" + lines(32768, "inst U", " D\n")),
            "t.txt:32770: more than 32767 instances");
  // 16384 instances of two pins each make 32768 instance pins
  EXPECT_EQ(error_of(h + "def D cmptype 1\n  pin A in 0\n  pin B in 0\nnet N\n" +
                     lines(16384, "inst U", " D\n  pins N N\n")),
            "t.txt:32772: more than 32767 instance pins");
}

TEST(NetlistLimits, Version2StringBufferAbove32767IsRefused) {
  // "D\0" plus the value and its NUL
  auto text = [](int version, std::size_t value) {
    return "netlist version " + std::to_string(version) + " format 20\ndef D cmptype 1\n  attr A \"" +
           std::string(value, 'v') + "\"\n";
  };
  // 2 bytes for the name, 32764 for the value and 1 for its NUL make 32767, the most that the
  // signed size word of version 2 can hold.
  EXPECT_EQ(error_of(text(2, 32764)), "");
  EXPECT_EQ(error_of(text(2, 32765)),
            "t.txt:1: string buffer of 32768 bytes is too large for version 2 (at most 32767)");
  // The same text passes in version 3, whose size field has 32 bits.
  const std::string b = compiled(text(3, 32765));
  EXPECT_EQ(le32(b, H + 18), 32768);
}

TEST(NetlistDump, TruncatedFilesGiveAnErrorNamingTheFile) {
  const std::string b = compiled(kFixture);
  // Cuts the file at every length from 0 to 684, so that each boundary between and inside sections
  // is tried. rfind with position 0 tests for a prefix.
  for (std::size_t n = 0; n < b.size(); ++n) {
    const std::string err = dump_error(b.substr(0, n));
    EXPECT_EQ(err.rfind("f.net: ", 0), 0u) << n << ": " << err;
  }
  // The version word takes bytes 320 and 321, so 321 bytes hold only half of it.
  EXPECT_EQ(dump_error(b.substr(0, 321)), "f.net: the file ends before its version word (321 bytes)");
  EXPECT_EQ(dump_error(b.substr(0, 353)),
            "f.net: the file ends inside the header (353 bytes, the header ends at byte 354)");
  // Five bytes into the instances: the section needs 4 * 18 = 72 bytes from 444, up to 516, and
  // the file stops at 449.
  EXPECT_EQ(dump_error(b.substr(0, CINV + 5)),
            "f.net: the CINV section (4 records of 18 bytes at byte 444) runs past the end of the file (449 bytes)");
  EXPECT_EQ(dump_error(b.substr(0, END - 1)),
            "f.net: the CBUF section (33 bytes at byte 652) runs past the end of the file (684 bytes)");
}

TEST(NetlistDump, DamagedIdsAndChainsAreRefused) {
  const std::string good = compiled(kFixture);
  // `at` is a section start plus record size times index plus field offset: CINV + 18 + 10 is the
  // pin start of instance 1, and setting it to 3 makes its two pins 3..4 while the last entry is
  // 3. Linking parameter 6 back to 5 closes the loop 5, 6, 5. The word at END - 2 replaces the
  // final "x" and its NUL by "xx", so the string at 31 reaches the end of the buffer.
  struct Case {
    long at;
    int value;
    std::string message;
  } cases[] = {
      {H, 4, "f.net: version 4 is not 3 or 2"},
      {H + 12, 32767, "f.net: the NODE section (32767 records of 12 bytes at byte 420) runs past the end of the file (685 bytes)"},
      {CINV + 18 + 8, 9, "f.net: instance 1: cdefid 9 outside the CDEF section (3 records)"},
      {CINV + 18 + 10, 3, "f.net: instance 1: pins 3..4 outside the PNOD section (4 entries)"},
      {CINV + 18 + 16, 4, "f.net: instance 1: parentid 4 outside the CINV section (4 records)"},
      {PNOD, 5, "f.net: PNOD entry 0: net id 5 outside the NODE section (2 records)"},
      {NODE + 8, 4, "f.net: net 0: gnode 4 outside the CINV section (4 records)"},
      {CDEF + 14 + 2, -1, "f.net: definition 1: extname -1 outside the PARM section (8 records)"},
      {CDEF + 14 + 4, 3, "f.net: definition 1: pins 0..2 outside the PDEF section (2 records)"},
      {PARM + 16 * 5 + 10, 1000, "f.net: parameter 5: strid 1000 outside the string buffer (33 bytes)"},
      {PARM + 16 * 6 + 14, 5, "f.net: instance 1: the parameter chain loops"},
      {PARM + 16 * 5 + 14, 99, "f.net: instance 1: parameter id 99 outside the PARM section (8 records)"},
      {END - 2, 0x7878, "f.net: parameter 7: the string at 31 has no terminating NUL"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that only one word is wrong and the message can't come from
    // an earlier damage.
    std::string b = good;
    set16(b, c.at, c.value);
    EXPECT_EQ(dump_error(b), c.message) << c.at;
  }
}

TEST(NetlistDump, OtherLayoutsDumpWithANote) {
  std::string b = compiled(kFixture);
  b[0] = 1;  // bytes before the header are not nlc's
  const std::string d = dumped(b);
  // The note must come first, and as a '#' comment it doesn't disturb the compile below. That
  // compile gives the file with its leading bytes zero again, which is the difference the note
  // announces.
  EXPECT_EQ(d.rfind("# note: compiling this text gives other bytes than f.net", 0), 0u) << d;
  EXPECT_EQ(compiled(d), compiled(kFixture));
  // blank-padded names read like NUL-padded ones
  std::string p = compiled(kFixture);
  // N1 fills bytes 0 and 1 of the name field, so the blanks replace just its six padding NULs.
  for (int i = 2; i < 8; ++i) p[NODE + i] = ' ';
  EXPECT_NE(dumped(p).find("\nnet N1 gnode U1\n"), std::string::npos);
}

TEST(NetlistDump, RandomDamageNeverCrashes) {
  const std::string good = compiled(kFixture);
  // The fixed seed makes the rounds the same on each run, so a failing round can be repeated.
  std::mt19937 rng(12345);
  for (int round = 0; round < 400; ++round) {
    std::string b = good;
    // The positions may coincide or fall into the 320 bytes before the header, so some damaged
    // files still dump; both outcomes are handled below.
    for (int k = 0; k < 3; ++k) b[rng() % b.size()] = static_cast<char>(rng());
    std::string text;
    const std::string err = netlisttext::dump(b, "f.net", text);
    // A file that dumps may still hold odd values, so its text is put through the compiler as
    // well, and the result is ignored.
    if (err.empty()) {
      std::string again;
      netlisttext::compile(text, "d.txt", again);  // any result, no crash
    } else {
      EXPECT_EQ(err.rfind("f.net: ", 0), 0u);
    }
  }
}

TEST(NetlistFiles, WriteFailuresAreReportedAndLeaveNoFile) {
  testsupport::ScratchDir dir;
  platform::reset_faults();
  // Less than the 685 bytes of the compiled fixture, so the write fails part of the way through
  // and the absence of the file shows that the partial output is removed.
  platform::faults().write_budget = 100;
  EXPECT_EQ(netlisttext::compile_to_file(kFixture, "t.txt", "out.net"), "out.net: the disk is full");
  EXPECT_FALSE(testsupport::exists("out.net"));
  // Clears the write budget, so that the next failure comes from the open alone.
  platform::reset_faults();
  // Set in capitals while the file is asked for in lower case: the fault applies all the same.
  platform::faults().open_fails = "OUT.NET";
  EXPECT_EQ(netlisttext::compile_to_file(kFixture, "t.txt", "out.net"), "out.net: cannot be created (the open seam)");
  platform::reset_faults();
  // With the faults cleared the same name can be written, and the file must equal the bytes
  // compiled in memory. The helper reports errors under the name "<text>", since its input comes
  // from a string.
  EXPECT_EQ(testsupport::compile_netlist(kFixture, "out.net"), "");
  EXPECT_EQ(read_file("out.net"), compiled(kFixture));
  EXPECT_EQ(testsupport::compile_netlist("netlist version 3 format 20\nfrob\n", "bad.net"),
            "<text>:2: unknown statement 'frob'");
}

}  // namespace
