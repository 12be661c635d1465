// Suspect component and suspect net lists: groups by parent, headings,
// pin lines, the list limit and the blocks of schematic-against-board runs.
#include <algorithm>

#include "tests/compare/report_fixture.h"

namespace reporttest {
namespace {

using cpreport::cprpt;

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

class SuspectTest : public ReportTest {};

// Two schematics. Netlist1: gates G3 and G1 on sheet A are separated (in
// decreasing vertex order) by G2 of sheet B, so sheet A gets two groups;
// pin B of G1 is unconnected. Netlist2: one suspect gate and one suspect net.
TEST_F(SuspectTest, SchematicListsGroupByParentInDecreasingVertexOrder) {
  sides(10, 10, 6, 4, 3, 2);
  cpmsg::state().settings.ncmpdef[0] = 2;
  Builder::def("LS00", {"A", "B", "Y"});
  Builder::def("LS04", {"A", "Y"});
  Builder::def("LS00", {"I0", "I1", "O"});  // side 2 names its pins differently
  Builder b;
  int r1 = b.comp("ROOT", "ROOT", "", -1, model::kMatched);
  int sa = b.comp("SHEETA", "S1", "", r1, model::kMatched);
  int sb = b.comp("SHEETB", "S2", "", r1, model::kMatched);
  int g1 = b.comp("LS00", "G1", "U1", sa);
  int g2 = b.comp("LS04", "G2", "U2", sb);
  int g3 = b.comp("LS00", "G3", "U3", sa);
  int n1 = b.net("N1", sa);
  int n2 = b.net("N2", sa);
  int n3 = b.net("N3", sb);
  b.pin(g1, n1, "1");
  b.pin(g1, -1, "2");
  b.pin(g1, n2, "3");
  b.pin(g2, n2, "1");
  b.pin(g2, n3, "2");
  b.pin(g3, n3, "4");
  b.pin(g3, n1, "5");
  b.pin(g3, n1, "6");
  int r2 = b.comp("ROOT", "ROOT", "", -1, model::kMatched);
  int h1 = b.comp("LS00", "G1", "U1", r2);
  int h2 = b.comp("LS00", "G9", "U9", r2, model::kMatched);
  int m1 = b.net("N1", r2);
  int m2 = b.net("N2", r2, model::kMatched);
  b.pin(h1, m1, "1");
  b.pin(h1, m2, "2");
  b.pin(h1, m1, "3");
  b.pin(h2, m2, "1");
  b.finish(r2);
  (void)g2;
  (void)h2;
  (void)n2;
  cprpt(out_, "SCH1.NET", "SCH2.NET", "");
  std::string t = text();
  expect_golden(t, "report_suspect_schematic.ksr");
  // The unconnected pin, and both groups of sheet A with their own totals.
  EXPECT_NE(t.find("  B        = nothing   2        \n"), std::string::npos);
  EXPECT_EQ(count(t, "\n   From sheet/macro: SHEETA\n\n   Gate "), 2u);
  EXPECT_EQ(count(t, "          Total Number of Suspect Gates from sheet/macro :  1\n"), 4u);
  // Netlist2's logical pin names come from side 2's definitions.
  EXPECT_NE(t.find("   LS00        :G1        I0       = N1        1          U1      "),
            std::string::npos);
}

// Two boards: the pin lines carry the physical pin name of the definition
// and no pin-number column.
TEST_F(SuspectTest, BoardListsShowPhysicalPinNames) {
  sides(20, 20, 3, 2, 2, 1);
  cpmsg::state().settings.ncmpdef[0] = 1;
  Builder::def("RES", {"P", "N"});
  Builder::def("RES", {"P", "N"});
  Builder b;
  int r1 = b.comp("BOARD1", "BOARD1", "", -1, model::kMatched);
  int r = b.comp("RES", "R1", "R1", r1);
  int u = b.comp("RES", "R2", "R2", r1, model::kMatched);
  int n1 = b.net("VCC", r1);
  int n2 = b.net("OUT", r1, model::kMatched);
  b.pin(r, n1, "1");
  b.pin(r, n2, "2");
  b.pin(u, n1, "1");
  b.pin(u, n2, "2");
  int r2 = b.comp("BOARD2", "BOARD2", "", -1, model::kMatched);
  int s = b.comp("RES", "R7", "R7", r2);
  int m1 = b.net("VCC", r2);
  b.pin(s, m1, "1");
  b.pin(s, -1, "2");
  b.finish(r2);
  cprpt(out_, "B1.NET", "B2.NET", "");
  std::string t = text();
  expect_golden(t, "report_suspect_board.ksr");
  EXPECT_NE(t.find("   RES         :R1        1          P        = VCC       R1      \n"),
            std::string::npos);
  EXPECT_NE(t.find("\n   From board: BOARD2\n\n   Part                  Physical   Physical   Net\n"),
            std::string::npos);
}

// ncomp suspect components and nnet suspect nets per netlist, plus 60 spare
// components in Netlist1; every component has one pin.
class LimitTest : public ReportTest {
 protected:
  void build(int ncomp1, int ncomp2, int nnet1, int nnet2) {
    sides(10, 10, ncomp1 + 61, ncomp2 + 1, nnet1, nnet2);
    Builder b;
    int base2 = 0;
    for (int side = 0; side < 2; ++side) {
      int ncomp = side == 0 ? ncomp1 : ncomp2;
      int nnet = side == 0 ? nnet1 : nnet2;
      int root = b.comp("ROOT", "ROOT", "", -1, model::kMatched);
      if (side == 1) base2 = root;
      std::vector<int> comps;
      for (int i = 0; i < ncomp; ++i) {
        char name[16];  // room for any int, so the compiler sees no cut
        std::snprintf(name, sizeof name, "C%03d", i);
        comps.push_back(b.comp("RES", name, name, root));
      }
      int spares = side == 0 ? 60 : 0;
      for (int i = 0; i < spares; ++i) {
        char name[16];  // room for any int, so the compiler sees no cut
        std::snprintf(name, sizeof name, "S%03d", i);
        b.pin(b.comp("SPARE", name, name, root), -1, "1");
      }
      int first = -1;
      for (int i = 0; i < nnet; ++i) {
        char name[16];  // room for any int, so the compiler sees no cut
        std::snprintf(name, sizeof name, "N%03d", i);
        int n = b.net(name, root);
        if (first < 0) first = n;
      }
      for (int i = 0; i < ncomp; ++i) b.pin(comps[i], first + i % nnet, "1");
      // Nets left without a pin still need one to be suspect.
      for (int i = ncomp; i < nnet; ++i) {
        int c = b.comp("EXTRA", "X", "X", root, model::kMatched);
        b.pin(c, first + i, "1");
      }
    }
    b.finish(base2);
  }
};

TEST_F(LimitTest, TwoHundredSuspectsCutEachSuspectListAtFifty) {
  // 100 + 50 components and 60 + 60 nets; Netlist2 has exactly 50 components.
  build(100, 50, 60, 60);
  cprpt(out_, "A.NET", "B.NET", "");
  std::string t = text();
  EXPECT_EQ(count(t, " Too many Suspect Components and Nets, only the first\n"
                     " 50 Componets and Nets of each section will be listed.\n"
                     " All Spare Components and Floating Nets will be listed.\n\n"),
            1u);
  EXPECT_EQ(count(t, " Too Many Suspect Components ( max = 50 )\n"), 2u);
  EXPECT_EQ(count(t, " Too Many Suspect Nets ( max = 50 )\n"), 2u);
  EXPECT_EQ(count(t, "\n   RES         :C"), 100u);
  EXPECT_EQ(count(t, "\n   N0"), 100u);
  // The first 50 in decreasing vertex order: C099 down to C050.
  EXPECT_NE(t.find("   RES         :C099"), std::string::npos);
  EXPECT_NE(t.find("   RES         :C050"), std::string::npos);
  EXPECT_EQ(count(t, "\n   RES         :C049"), 1u);  // Netlist2's only
  EXPECT_EQ(count(t, "          Total Number of Suspect Gates from sheet/macro :  50\n\n\n"), 2u);
  EXPECT_EQ(count(t, "          Total Number of Suspect Nets from sheet/macro :  50\n\n\n"), 2u);
  // The spare list is never cut.
  EXPECT_EQ(count(t, "\n   SPARE       :S"), 60u);
  EXPECT_NE(t.find(" Number of Suspect Gates     100         Number of Suspect Gates     50    \n"),
            std::string::npos);
}

TEST_F(LimitTest, BelowTwoHundredNothingIsCut) {
  build(100, 50, 25, 24);  // 199 suspects
  cprpt(out_, "A.NET", "B.NET", "");
  std::string t = text();
  EXPECT_EQ(t.find("Too many"), std::string::npos);
  EXPECT_EQ(t.find("Too Many"), std::string::npos);
  EXPECT_EQ(count(t, "\n   RES         :C"), 150u);
  EXPECT_EQ(count(t, "\n   N0"), 49u);
}

// Schematic Netlist1 against board Netlist2: missing packaging data, LEQ
// disagreements, the assignment note, the "Part" headings of the board's
// lists and logical pin names from the part table (with and without a
// chain of gate groups).
TEST_F(SuspectTest, MixedRunBlocksAndPartTablePinNames) {
  cpmsg::RunSettings& s = cpmsg::state().settings;
  sides(10, 20, 3, 4, 1, 2);
  s.mixed = 1;
  s.ncmpinv_report[1] = 2;
  s.ncmpdef[0] = 1;
  model::Graph& g = model::graph();
  Builder::def("LS00.SYM", {"A", "B", "Y"});
  Builder::def("74LS00", {"1", "2", "3", "4", "5", "6"});
  Builder::def("74LS74", {"1", "2", "3", "4", "5", "6"});
  model::PartEntry p0;
  Builder::copy(p0.partname, "74LS00", sizeof p0.partname);
  p0.gates = 2;
  p0.pinspergate = 3;
  for (const char* n : {"A", "B", "Y"}) {
    model::PinName x{};
    Builder::copy(x.data(), n, x.size());
    p0.logical.push_back(x);
  }
  model::PartEntry p1;
  Builder::copy(p1.partname, "74LS74", sizeof p1.partname);
  auto group = [](std::vector<const char*> logical, std::vector<const char*> physical) {
    model::GateGroup gg;
    gg.gates = 1;
    gg.pinspergate = static_cast<int16_t>(logical.size());
    for (const char* n : logical) {
      model::PinName x{};
      Builder::copy(x.data(), n, x.size());
      gg.logical.push_back(x);
    }
    for (const char* n : physical) {
      model::PinName x{};
      Builder::copy(x.data(), n, x.size());
      gg.physical.push_back(x);
      gg.share.push_back(1);
    }
    return gg;
  };
  p1.groups.push_back(group({"D", "Q"}, {"2", "5"}));
  p1.groups.push_back(group({"CLK", "QN"}, {"3", "6"}));
  model::PartRef tables;
  tables.parts = {p0, p1};
  model::SymbolEntry sym;
  Builder::copy(sym.symname, "LS00.SYM", sizeof sym.symname);
  tables.symbols = {sym};
  model::use_partref(&tables);
  for (int k = 0; k < 6; ++k) g.brdnopkg.push(model::Pair{-1, static_cast<int16_t>(k % 2)});
  g.schnopkg.push(model::Pair{0, -1});
  g.leqbad.push(model::Pair{-1, 2});
  g.leqbad.push(model::Pair{0, 1});
  g.assignflag = 1;
  model::PinAssign a;
  a.status = 4;
  Builder::copy(a.net, "VCC", sizeof a.net);
  Builder::copy(a.refname, "U7", sizeof a.refname);
  Builder::copy(a.pin, "14", sizeof a.pin);
  g.assigns.push(a);
  model::PinAssign ok = a;
  ok.status = 2;
  Builder::copy(ok.net, "GND", sizeof ok.net);
  g.assigns.push(ok);
  model::PinNetName pn;
  Builder::copy(pn.name, "CLK", sizeof pn.name);
  pn.used = 1;
  g.pinnets.push(pn);

  Builder b;
  int r1 = b.comp("TOP", "TOP", "", -1, model::kMatched);
  int sg = b.comp("LS00.SYM", "G1", "U1", r1);
  int sn = b.net("A1", r1);
  b.pin(sg, sn, "1");
  b.pin(sg, -1, "2");
  b.pin(sg, sn, "3");
  int r2 = b.comp("BOARD", "BOARD", "", -1, model::kMatched);
  int u1 = b.comp("74LS00", "U1", "U1", r2);      // second gate: physical 4, 5, 6
  int u2 = b.comp("74LS74", "U2", "U2", r2);      // gate of the second group
  int bn = b.net("A1", r2);
  int bm = b.net("CK", r2);
  b.pin(u1, bn, "4", 0);
  b.pin(u1, bm, "5", 1);
  b.pin(u1, -1, "6", 2);
  b.pin(u2, bm, "3", 0);
  b.pin(u2, bn, "6", 1);
  b.finish(r2);
  cprpt(out_, "SCH.NET", "BRD.NET", "PARTS.LIB");
  std::string t = text();
  expect_golden(t, "report_suspect_mixed.ksr");
  // Without a chain the position picks the logical name; with a chain the
  // pin number is looked up among the groups' physical names.
  EXPECT_NE(t.find("   74LS00      :U1        A        = A1        4          U1      "),
            std::string::npos);
  EXPECT_NE(t.find("   74LS74      :U2        CLK      = CK        3          U2      "),
            std::string::npos);
  EXPECT_NE(t.find("                        QN       = A1        6        "), std::string::npos);
  EXPECT_NE(t.find("\n   Net       Logical    Part                     Physical   Reference\n"),
            std::string::npos);
  EXPECT_NE(t.find("\n   Net       Logical    Gate                     Physical   Reference\n"),
            std::string::npos);
}

TEST(ReportPinName, DefinitionTableModesTakeTheLastEntryOfTheSide) {
  model::reset();
  cpmsg::reset();
  cpmsg::state().settings.ncmpdef[0] = 2;
  Builder::def("X", {"A1", "A2"});
  Builder::def("X", {"B1", "B2", "B3"});
  Builder::def("X", {"C1"});
  char buf[16];
  struct Case {
    int mode, pin;
    const char* expect;
  } cases[] = {
      {0, 0, "B1"}, {0, 2, "B3"}, {0, 3, " "}, {1, 0, "C1"}, {1, 1, " "}, {0, 255, " "},
      {0, model::kDropped, " "}, {0, model::kDroppedBare, " "},
  };
  for (const Case& c : cases) {
    cpreport::cprptpin("X", c.pin, buf, sizeof buf, c.mode, -1);
    EXPECT_STREQ(buf, c.expect) << c.mode << " " << c.pin;
  }
  cpreport::cprptpin("NONE", 0, buf, sizeof buf, 0, -1);
  EXPECT_STREQ(buf, " ");
  model::reset();
}

}  // namespace
}  // namespace reporttest

// Mode 2 finds a gate-group pin by its pin-number id, also above 255.
TEST(ReportPinName, GateGroupsMatchTheWholePinNumberId) {
  model::reset();
  for (int i = 1; i <= 300; ++i) {
    int16_t id;
    ASSERT_EQ(model::ncpinid(("P" + std::to_string(i)).c_str(), id), 0);
  }
  model::PartEntry p;
  model::GateGroup gg;
  gg.gates = 1;
  gg.pinspergate = 2;
  gg.logical = {model::PinName{'D'}, model::PinName{'Q'}};
  gg.physical = {model::PinName{'P', '4', '5'}, model::PinName{'P', '3', '0', '0'}};
  gg.share = {1, 1};
  p.groups = {gg, gg};
  model::PartRef tables;
  tables.parts = {p};
  model::use_partref(&tables);
  char buf[16];
  cpreport::cprptpin("X", 0, buf, sizeof buf, 2, 0, 300);
  EXPECT_STREQ(buf, "Q");
  cpreport::cprptpin("X", 0, buf, sizeof buf, 2, 0, 45);
  EXPECT_STREQ(buf, "D");
  cpreport::cprptpin("X", 0, buf, sizeof buf, 2, 0, 0);  // no pin number
  EXPECT_STREQ(buf, " ");
  model::reset();
}
