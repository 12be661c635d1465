// Part-reference data: packaging values, the sort, share marking, the two
// tables built from netlists and a part-reference file, and bad input.
#include "compare/program/prtref/prtref.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/compare/model_fixture.h"
#include "tools/prtreftext.h"

namespace {

using cmptest::KeyCapture;
using model::PinName;

std::vector<std::string> names(const std::vector<PinName>& v) {
  std::vector<std::string> out;
  for (const PinName& p : v) out.emplace_back(p.data());
  return out;
}

// Each slot takes at most 8 characters plus the terminator, so a longer name given here would be
// cut without a sign. The tests that need overlong names pass them inside packaging values
// instead.
std::vector<PinName> pins(const std::vector<std::string>& v) {
  std::vector<PinName> out(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) std::snprintf(out[i].data(), 9, "%s", v[i].c_str());
  return out;
}

using Names = std::vector<std::string>;

// Runs the value parsers on literal strings, with no netlist behind them. The model state is
// global, so it is reset on both sides of each test; sharedpins left at 1 by one test would
// otherwise break the check for 0 in another.
class Values : public testing::Test {
 protected:
  void SetUp() override { cmptest::fresh(); }
  void TearDown() override { cmptest::fresh(); }
};

TEST_F(Values, SymbolSortKeepsEveryGatesPhysicalPinsAligned) {
  model::SymbolEntry e;
  // The value reads as gates, pins per gate, then physical pins gate by gate: 2 gates of 3 pins,
  // the first with 1 2 3 and the second with 4 5 6.
  ASSERT_EQ(prtref::cppksr("2 3 1 2 3 4 5 6", 3, e), 0);
  e.logical = pins({"C", "A", "B"});
  prtref::cplogsrt(e);
  EXPECT_EQ(e.gates, 2);
  EXPECT_EQ(e.pinspergate, 3);
  EXPECT_EQ(names(e.logical), (Names{"A", "B", "C"}));
  // Sorting C A B into A B C takes old slots 1, 2, 0, and the same move is applied inside each
  // gate: 1 2 3 becomes 2 3 1 and 4 5 6 becomes 5 6 4.
  EXPECT_EQ(names(e.physical), (Names{"2", "3", "1", "5", "6", "4"}));
  // Names past pins per gate stay where they are; a short value leaves
  // the slots it does not reach empty.
  model::SymbolEntry f;
  // Two pins per gate but only one pin given: 7 belongs to Z in slot 0 and slot 1 stays empty.
  // Sorting Z Y into Y Z then moves 7 to slot 1, while X lies past the gate and is not moved.
  ASSERT_EQ(prtref::cppksr("1 2 7", 3, f), 0);
  f.logical = pins({"Z", "Y", "X"});
  prtref::cplogsrt(f);
  EXPECT_EQ(names(f.logical), (Names{"Y", "Z", "X"}));
  EXPECT_EQ(names(f.physical), (Names{"", "7"}));
}

TEST_F(Values, PkgShareCountsPinNumbersAndSort) {
  model::PartEntry e;
  int gates = 0, npins = 0;
  // The value reads as one group, 2 gates, 3 pins per gate, the logical names, then for each gate
  // its name and zero-based indexes into the part's pins. The argument 5 is the part's pin count,
  // so the valid indexes are 0 to 4.
  ASSERT_EQ(prtref::cprdpkg("1 2 3 A Y VCC G1 0 1 4 G2 2 3 4", e, 5, gates, npins), 0);
  EXPECT_EQ(model::state().sharedpins, 1);
  EXPECT_EQ(gates, 2);
  EXPECT_EQ(npins, 6);
  EXPECT_EQ(e.gates, 2);
  EXPECT_EQ(e.pinspergate, 3);
  // Each slot holds the number of slots that use its pin index. Index 4, the VCC pin, stands in
  // both gates and gets 2 there; the others get 1.
  EXPECT_EQ(e.share, (std::vector<int16_t>{1, 1, 2, 1, 1, 2}));
  // Turns the zero-based indexes into pin numbers by adding one, so 0 1 4 becomes 1 2 5. It has to
  // run before the sort here only in the sense that both expectations follow this order.
  prtref::cppinnum(e);
  EXPECT_EQ(names(e.physical), (Names{"1", "2", "5", "3", "4", "5"}));
  // A Y VCC sorts to A VCC Y, which swaps slots 1 and 2 of each gate. The share counts must move
  // with the physical pins, or the 2 would end up on Y.
  prtref::cplogsrt(e);
  EXPECT_EQ(names(e.logical), (Names{"A", "VCC", "Y"}));
  EXPECT_EQ(names(e.physical), (Names{"1", "5", "2", "3", "5", "4"}));
  EXPECT_EQ(e.share, (std::vector<int16_t>{1, 2, 1, 1, 2, 1}));

  // PECANPN names the five pins in index order instead.
  model::PartEntry r;
  ASSERT_EQ(prtref::cprdpkg("1 2 3 A Y VCC G1 0 1 4 G2 2 3 4", r, 5, gates, npins), 0);
  // Field i names the pin of index i, so gate G1 with indexes 0 1 4 gets 1A 1Y VCC and gate G2
  // with 2 3 4 gets 2A 2Y VCC.
  prtref::cpanpn("1A 1Y 2A 2Y VCC", r);
  EXPECT_EQ(names(r.physical), (Names{"1A", "1Y", "VCC", "2A", "2Y", "VCC"}));
  // A pin without a PECANPN field keeps its index text.
  model::PartEntry s;
  ASSERT_EQ(prtref::cprdpkg("1 1 2 A B G 3 0", s, 4, gates, npins), 0);
  prtref::cpanpn("P0 P1", s);
  EXPECT_EQ(names(s.physical), (Names{"3", "P0"}));
  // The pin count is the slots of all gates plus the pins of the part that no gate uses: 2 slots,
  // and indexes 1 and 2 of the four left over. The call sets the count rather than adding to the 6
  // of the call before.
  EXPECT_EQ(npins, 2 + 2);  // two pins of the part unused
}

TEST_F(Values, TwoGateGroupsChainInReverseOrder) {
  // With more than one group the pins live in e.groups and the entry's own pin vectors stay empty.
  // The last group of the value comes first in the chain, so code that walks groups sees CLK QN
  // before D Q.
  model::PartEntry e;
  int gates = 0, npins = 0;
  ASSERT_EQ(prtref::cprdpkg("2 1 2 D Q G1 0 1 2 2 CLK QN G2 2 0 G3 3 0", e, 4, gates, npins), 0);
  EXPECT_TRUE(e.physical.empty());
  EXPECT_TRUE(e.logical.empty());
  ASSERT_EQ(e.groups.size(), 2u);
  EXPECT_EQ(names(e.groups[0].logical), (Names{"CLK", "QN"}));
  EXPECT_EQ(e.groups[0].gates, 2);
  EXPECT_EQ(names(e.groups[1].logical), (Names{"D", "Q"}));
  EXPECT_EQ(e.gates, 3);
  // For a chained entry this field holds the slots of all groups together, 2 for D Q plus 4 for
  // CLK QN, and not the width of one gate. Multiplying it by e.gates would give a wrong size.
  EXPECT_EQ(e.pinspergate, 1 * 2 + 2 * 2);
  EXPECT_EQ(gates, 3);
  EXPECT_EQ(npins, 6);
  // Pin index 0 is used by three gates of both groups.
  EXPECT_EQ(e.groups[1].share, (std::vector<int16_t>{3, 1}));
  // Slots of G2 and G3 carry indexes 2 0 3 0. Sharing is counted over the whole part, so index 0
  // gets 3 here although only two of its uses lie in this group.
  EXPECT_EQ(e.groups[0].share, (std::vector<int16_t>{1, 3, 1, 3}));
  prtref::cppinnum(e);
  EXPECT_EQ(names(e.groups[0].physical), (Names{"3", "1", "4", "1"}));
  // The gate of a board pin counts gates across the chain.
  model::GatePos p = model::ncgatpos(e, "4");
  EXPECT_EQ(p.gate, 2);
  EXPECT_EQ(p.pos, 0);
  EXPECT_STREQ(p.logical, "CLK");
  p = model::ncgatpos(e, "2");
  EXPECT_EQ(p.gate, 3);
  EXPECT_EQ(p.pos, 1);
  EXPECT_STREQ(p.logical, "Q");
  EXPECT_EQ(model::ncgatpos(e, "9").gate, -1);
}

// A rejected value must leave no trace in the entry, because the table build then gives the
// component default packaging data. Both parsers are held to this with values that break off or go
// wrong at different depths.
TEST_F(Values, UnusableValuesLeaveTheEntryAlone) {
  const char* const pkg[] = {
      "",                                        // nothing
      "x",                                       // no number
      "1 2",                                     // ends before the group's pins per gate
      "1 2 3 A Y VCC G1 0 1 4 G2 2 3",           // ends inside the last gate
      "1 2 3 A Y VCC G1 0 1 5 G2 2 3 4",         // index 5 of a five-pin part
      "1 1 1 A G -1",                            // negative index
      "1 1 1 A G 1x",                            // not a number
      "1 1 1 A G 000000001",                     // longer than a pin name
      "1 1 1 LOGICALNM G 0",                     // logical name of 9 characters
      "1 0 1 A",                                 // no gates
      "1 40000 1 A",                             // beyond 16 bits
      "1 200 200 A",                             // 40000 slots
      "2  1 1 A G 0",                            // an empty field where a number belongs
  };
  for (const char* v : pkg) {
    model::PartEntry e;
    int gates = -1, npins = -1;
    EXPECT_EQ(prtref::cprdpkg(v, e, 5, gates, npins), prtref::kBadValue) << v;
    EXPECT_TRUE(e.physical.empty() && e.groups.empty() && e.gates == 0) << v;
  }
  // The flag for shared pins must not be raised by a value that is refused later in its text.
  EXPECT_EQ(model::state().sharedpins, 0);
  // The symbol has 3 pins, so 4 or 200 pins per gate is refused, as are a missing or malformed
  // number, zero gates and a pin name of 9 characters.
  const char* const pksr[] = {"", "2", "x 3", "1 4 a b c d", "0 2", "2 3x 1 2", "1 2 PINNAME10 b",
                              "200 200"};
  for (const char* v : pksr) {
    model::SymbolEntry e;
    EXPECT_EQ(prtref::cppksr(v, 3, e), prtref::kBadValue) << v;
    EXPECT_TRUE(e.physical.empty() && e.gates == 0) << v;
  }
}

TEST_F(Values, DefaultNamesAndLookups) {
  const std::pair<const char*, const char*> cases[] = {
      {"LS00.SYM", "LS00.PRT"}, {"A.B.SYM", "A.B.PRT"}, {".SYM", ".SYM.PRT"},
      {"NODOT", "NODOT.PRT"},   {"ABCDEFGHIJ.SYM", "ABCDEFGHIJ.P"}};
  for (const auto& [name, want] : cases) {
    char out[13];
    prtref::cpdefnam(name, ".PRT", out);
    EXPECT_STREQ(out, want) << name;
  }
  model::PartRef tables;
  tables.symbols.resize(2);
  std::snprintf(tables.symbols[1].symname, 13, "LS00.SYM");
  tables.symbols[1].pinspergate = 3;
  tables.symbols[1].logical = pins({"A", "B", "C", "D"});
  model::use_partref(&tables);
  EXPECT_EQ(model::ncsymfnd("LS00.SYM"), 1);
  EXPECT_EQ(model::cplogpos("B", "LS00.SYM"), 1);
  EXPECT_EQ(model::cplogpos("D", "LS00.SYM"), 2);  // beyond the gate: pins per gate - 1
  EXPECT_EQ(model::cplogpos("A", "OTHER"), -1);
}

// ---- tables from netlists -------------------------------------------------------

const char* const kSchematic = R"(netlist version 3 format 10
def ROOT cmptype -1
def LS00.SYM cmptype 1
  attr PECPKSR "2 3 1 2 3 4 5 6"
  pin C in 0
  pin A in 0
  pin B out 0
def C:\LIB\LS04.SYM cmptype 1
  pin A in 0
  pin Y out 0
inst ROOT ROOT
inst U1 LS00.SYM
  pins N1 N2 N3
inst U2 @2
  pins N1 N2
net N1
net N2
net N3
)";

// LS00.PRT and LS04.PRT both use pin index 4 in two gates, and only LS04.PRT names its pins.
// CONN14 has no packaging value and two instances, which separates what is counted per definition
// from what is counted per instance.
const char* const kBoard = R"(netlist version 3 format 20
def ROOT cmptype -1
def LS00.PRT cmptype 1
  attr PECPKG "1 2 3 A Y VCC G1 0 1 4 G2 2 3 4"
  pin 1 io 0
  pin 2 io 0
  pin 3 io 0
  pin 4 io 0
  pin 5 io 0
def CONN14 cmptype 1
  pin 1 io 0
  pin 2 io 0
  pin 3 io 0
  pin 4 io 0
  pin 5 io 0
  pin 6 io 0
  pin 7 io 0
  pin 8 io 0
  pin 9 io 0
  pin 10 io 0
  pin 11 io 0
  pin 12 io 0
  pin 13 io 0
  pin 14 io 0
def LS04.PRT cmptype 1
  attr PECPKG "1 2 3 A Y VCC G1 0 1 4 G2 2 3 4"
  attr PECANPN "1A 1Y 2A 2Y VCC"
  pin 1 io 0
  pin 2 io 0
  pin 3 io 0
  pin 4 io 0
  pin 5 io 0
inst ROOT ROOT
inst U1 LS00.PRT
  pins N1 N2 N3 N1 N2
inst J1 CONN14
  pins N1 N1 N1 N1 N1 N1 N1 N1 N1 N1 N1 N1 N1 N1
inst J2 CONN14
  pins N2 N2 N2 N2 N2 N2 N2 N2 N2 N2 N2 N2 N2 N2
inst U2 LS04.PRT
  pins N1 N2 N3 N1 N2
net N1
net N2
net N3
)";

// The directory of LS04.SYM differs from the one in the schematic, so the match has to go by the
// bare name. LS00.SYM has two records to show which one wins, and the pair VCC VCC occurs twice to
// show that a net gets one node.
const char* const kRefs = R"(partref
spksr C:\X\LS04.SYM LIB:LS04.PRT
  pinnet VCC VCC
  pinnet Y OUT1
spksr LS00.SYM DIR\LS00.PRT
  pinnet VCC VCC
spksr LS00.SYM OTHER.PRT
)";

class Tables : public testing::Test {
 protected:
  void SetUp() override {
    cmptest::fresh();
    ASSERT_EQ(testsupport::compile_netlist(kSchematic, "sch.net"), "");
    ASSERT_EQ(testsupport::compile_netlist(kBoard, "brd.net"), "");
  }
  void TearDown() override { cmptest::fresh(); }
  // cpprtref over the two netlists; the keys raised and standard output.
  int load(const char* refs, std::vector<int>& keys) {
    data = {};
    KeyCapture cap;
    int r = prtref::cpprtref("SCH.NET", "BRD.NET", refs, data);
    cpmsg::cperrcls();
    keys = cap.keys();
    return r;
  }
  testsupport::ScratchDir dir;
  model::PartRef data;  // what cpprtref built
};

TEST_F(Tables, BuiltFromAttributesAndRecords) {
  ASSERT_EQ(testsupport::compile_partref(kRefs, "parts.lib"), "");
  std::vector<int> keys;
  testing::internal::CaptureStdout();
  int r = prtref::cpprtref("SCH.NET", "BRD.NET", "PARTS.LIB", data);
  const std::string out = testing::internal::GetCapturedStdout();
  cpmsg::cperrcls();
  ASSERT_EQ(r, 0) << out;
  const model::Graph& g = model::graph();

  ASSERT_EQ(data.symbols.size(), 3u);
  EXPECT_STREQ(data.symbols[0].symname, "ROOT");
  EXPECT_EQ(data.symbols[0].gates, 0);
  const model::SymbolEntry& ls00 = data.symbols[1];
  EXPECT_STREQ(ls00.parttype, "LS00.PRT");  // the first matching record wins
  EXPECT_STREQ(ls00.fullpart, "DIR\\LS00.PRT");
  EXPECT_EQ(names(ls00.logical), (Names{"A", "B", "C"}));
  EXPECT_EQ(names(ls00.physical), (Names{"2", "3", "1", "5", "6", "4"}));
  const model::SymbolEntry& ls04 = data.symbols[2];
  EXPECT_STREQ(ls04.symname, "LS04.SYM");
  EXPECT_STREQ(ls04.parttype, "LS04.PRT");
  EXPECT_EQ(ls04.pinnets, 2);
  ASSERT_EQ(ls04.pairs.size(), 2u);
  EXPECT_STREQ(ls04.pairs[1].pin, "Y");
  EXPECT_STREQ(ls04.pairs[1].net, "OUT1");
  EXPECT_EQ(ls04.gates, 1);  // default packaging data
  EXPECT_EQ(names(ls04.physical), (Names{"1", "2"}));

  ASSERT_EQ(data.parts.size(), 4u);
  const model::PartEntry& p00 = data.parts[1];
  EXPECT_STREQ(p00.symname, "LS00.SYM");
  EXPECT_EQ(names(p00.logical), (Names{"A", "VCC", "Y"}));
  EXPECT_EQ(names(p00.physical), (Names{"1", "5", "2", "3", "5", "4"}));
  EXPECT_EQ(p00.share, (std::vector<int16_t>{1, 2, 1, 1, 2, 1}));
  const model::PartEntry& conn = data.parts[2];
  EXPECT_STREQ(conn.symname, "CONN14.SYM");
  EXPECT_STREQ(conn.fullpart, "CONN14");
  EXPECT_EQ(conn.gates, 1);
  EXPECT_EQ(conn.pinspergate, 14);
  EXPECT_EQ(conn.physical.size(), 14u);
  EXPECT_STREQ(conn.physical[13].data(), "14");
  EXPECT_STREQ(conn.logical[13].data(), "14");
  EXPECT_EQ(conn.share, std::vector<int16_t>(14, 1));
  const model::PartEntry& p04 = data.parts[3];
  EXPECT_STREQ(p04.symname, "LS04.SYM");
  EXPECT_EQ(names(p04.physical), (Names{"1A", "VCC", "1Y", "2A", "VCC", "2Y"}));
  EXPECT_EQ(p04.pairs.size(), 2u);

  // Board counts: the root, 2 + 2 gates, and the two connectors of one gate each.
  EXPECT_EQ(data.gates, 1 + 2 + 2 + 2);
  EXPECT_EQ(data.pins, 6 + 28 + 6);
  EXPECT_EQ(g.firstgate, std::vector<int16_t>(6, 0));
  EXPECT_EQ(model::state().sharedpins, 1);
  EXPECT_EQ(g.pinnetflag, 1);
  // One node per net, newest first.
  ASSERT_EQ(g.pinnets.count, 2);
  EXPECT_STREQ(g.pinnets.nodes[g.pinnets.head].value.name, "OUT1");

  ASSERT_EQ(g.schnopkg.count, 1);
  EXPECT_EQ(g.schnopkg.nodes[g.schnopkg.head].value.first, 2);
  ASSERT_EQ(g.brdnopkg.count, 1);
  EXPECT_EQ(g.brdnopkg.nodes[g.brdnopkg.head].value.second, 2);
  const std::string sch = "Error: Could not find PKSR Data for component C:\\LIB\\LS04.SYM.\n"
                          "       Assuming default packaging data.\n";
  const std::string brd = "Error: Could not find SPKG Data for component CONN14.\n"
                          "       Assuming default packaging data.\n";
  EXPECT_EQ(testsupport::read_file("KESTO.ERR"), sch + brd);
  EXPECT_EQ(out, sch);  // the board's lines go to the error file only
  EXPECT_FALSE(testsupport::exists("CDEF.WKF"));
}

TEST_F(Tables, WithoutAFileEveryNameIsDerived) {
  std::vector<int> keys;
  ASSERT_EQ(load("", keys), 0);
  const model::Graph& g = model::graph();
  EXPECT_STREQ(data.symbols[1].parttype, "LS00.PRT");
  EXPECT_STREQ(data.symbols[1].fullpart, "LS00.PRT");
  EXPECT_STREQ(data.parts[1].symname, "LS00.SYM");
  EXPECT_EQ(g.pinnetflag, 0);
  EXPECT_TRUE(g.pinnets.empty());
}

TEST_F(Tables, DamagedFilesStopBeforeAnyTable) {
  std::string good;
  ASSERT_EQ(prtreftext::compile(kRefs, "t", good), "");
  std::string kind401;
  ASSERT_EQ(prtreftext::compile("partref kind 401\n", "t", kind401), "");
  std::string textblock;
  ASSERT_EQ(prtreftext::compile("partref\ntext1 \"abc\"\n", "t", textblock), "");
  textblock[320 + 22] = 10;
  struct Case {
    const char* what;
    std::string bytes;
    int key;
  } cases[] = {
      {"kind 401", kind401, 50202},
      {"short header", good.substr(0, 340), 50202},
      {"short record", good.substr(0, 350 + 250), 50204},
      {"short text block", textblock, 50204},
  };
  for (const Case& c : cases) {
    cmptest::fresh();
    testsupport::write_file("bad.lib", c.bytes);
    std::vector<int> keys;
    EXPECT_EQ(load("BAD.LIB", keys), -1) << c.what;
    EXPECT_EQ(keys, std::vector<int>{c.key}) << c.what;
    EXPECT_TRUE(data.symbols.empty() && data.parts.empty()) << c.what;
  }
  cmptest::fresh();
  std::vector<int> keys;
  EXPECT_EQ(load("NONE.LIB", keys), -1);
  EXPECT_EQ(keys, std::vector<int>{50201});
}

TEST_F(Tables, PinNetPairsThatCannotBeRead) {
  // A symbol's record without a first pair fails the symbol table; a
  // part's record without one leaves the part without pairs.
  const std::string sym = "partref\nspksr LS00.SYM LS00.PRT count 1 first -1\n";
  ASSERT_EQ(testsupport::compile_partref(sym, "sym.lib"), "");
  std::vector<int> keys;
  EXPECT_EQ(load("SYM.LIB", keys), -1);
  EXPECT_EQ(keys, (std::vector<int>{56009, 50205}));

  cmptest::fresh();
  const std::string part = "partref\nspksr OTHER.SYM LS00.PRT count 1 first -1\n";
  ASSERT_EQ(testsupport::compile_partref(part, "part.lib"), "");
  EXPECT_EQ(load("PART.LIB", keys), 0);
  EXPECT_EQ(data.parts[1].pinnets, 1);
  EXPECT_TRUE(data.parts[1].pairs.empty());

  cmptest::fresh();
  const std::string beyond = "partref\nspksr LS00.SYM LS00.PRT count 2 first 5\npair A N\n";
  ASSERT_EQ(testsupport::compile_partref(beyond, "beyond.lib"), "");
  EXPECT_EQ(load("BEYOND.LIB", keys), -1);
  EXPECT_EQ(keys, (std::vector<int>{50502, 56009, 50205}));
}

TEST_F(Tables, BadPackagingValuesGetDefaultDataAndALine) {
  std::string sch = kSchematic, brd = kBoard;
  sch.replace(sch.find("2 3 1 2 3 4 5 6"), 15, "1 9 1 2");  // more pins per gate than pins
  brd.replace(brd.find("G1 0 1 4 G2"), 11, "G1 0 1 7 G2");  // index 7 of a five-pin part
  ASSERT_EQ(testsupport::compile_netlist(sch, "sch.net"), "");
  ASSERT_EQ(testsupport::compile_netlist(brd, "brd.net"), "");
  std::vector<int> keys;
  ASSERT_EQ(load("", keys), 0);
  const model::Graph& g = model::graph();
  EXPECT_EQ(data.symbols[1].gates, 1);
  EXPECT_EQ(names(data.symbols[1].physical), (Names{"2", "3", "1"}));  // sorted with A, B, C
  EXPECT_EQ(data.parts[1].gates, 1);
  EXPECT_EQ(names(data.parts[1].physical), (Names{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(g.schnopkg.count, 2);
  EXPECT_EQ(g.brdnopkg.count, 2);
  const std::string err = testsupport::read_file("KESTO.ERR");
  EXPECT_NE(err.find("Error: Bad PKSR Data for component LS00.SYM.\n"
                     "       Assuming default packaging data.\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("Error: Bad SPKG Data for component LS00.PRT.\n"), std::string::npos) << err;
  EXPECT_EQ(model::state().sharedpins, 1);  // LS04.PRT still shares its supply pin
}

TEST_F(Tables, GateTotalBeyondTheVertexLimitIsRefused) {
  std::string brd = kBoard;
  brd.replace(brd.find("def LS04.PRT cmptype 1"), 22, "def LS04.PRT cmptype 1 numcdinv 20000");
  ASSERT_EQ(testsupport::compile_netlist(brd, "brd.net"), "");
  std::vector<int> keys;
  EXPECT_EQ(load("", keys), -1);
  EXPECT_EQ(keys, std::vector<int>{50206});
  // The total is 1 for the root, 2 for LS00.PRT, 2 for the connectors and 2 * 20000 for LS04.PRT.
  // It exceeds what the 16-bit gates result can hold, so the sum has to be kept wider until it is
  // checked.
  EXPECT_NE(testsupport::read_file("KESTO.ERR").find("Number of Gates: 40005"), std::string::npos);
}

TEST_F(Tables, AllocationFailuresStopTheBuild) {
  // Every allocation seam of the build in turn: a clean failure, no work
  // files left, the first-gate table whenever the part table was reached.
  for (int budget = 0; budget < 60; ++budget) {
    cmptest::fresh();
    platform::faults().alloc_budget = budget;
    std::vector<int> keys;
    int r = load("", keys);
    // Faults are switched off before the checks and the next reset, which must not run under the
    // spent budget.
    platform::reset_faults();
    EXPECT_FALSE(testsupport::exists("CDEF.WKF")) << budget;
    if (r == 0) break;
    EXPECT_FALSE(keys.empty()) << budget;
  }
}

}  // namespace
