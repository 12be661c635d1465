// Spare components, floating nets, COMPARE=MECH and system-named lists, and
// the release of the report lists.
#include "tests/compare/report_fixture.h"

namespace reporttest {
namespace {

using cpreport::cprpt;

class ListsTest : public ReportTest {};

// Two schematics. Netlist1: a spare gate with 9 pins, one whose reference
// is empty and one whose first pin has no pin number (neither lists its
// pins); two groups of floating nets. Netlist2: one floating net on its
// root sheet.
TEST_F(ListsTest, SchematicSpareGatesListPinNumbersFourToALine) {
  sides(10, 10, 5, 1, 3, 1);
  Builder b;
  int r1 = b.comp("ROOT", "ROOT", "", -1, model::kMatched);
  int sa = b.comp("SHEETA", "S1", "", r1, model::kMatched);
  int big = b.comp("CONN9", "J1", "J1", sa);
  for (int i = 1; i <= 9; ++i) b.pin(big, -1, std::to_string(i));
  int noref = b.comp("LS04", "G2", "", sa);
  b.pin(noref, -1, "1");
  int nonum = b.comp("LS04", "G3", "U3", r1);
  b.pin(nonum, -1, "");
  b.pin(nonum, -1, "2");
  b.net("F1", sa);
  b.net("F2", r1);
  b.net("F3", r1);
  int r2 = b.comp("ROOT2", "ROOT2", "", -1, model::kMatched);
  b.net("F9", r2);
  b.finish(r2);
  model::graph().spare[0] = 3;
  model::graph().floating[0] = 3;
  model::graph().floating[1] = 1;
  cprpt(out_, "S1.NET", "S2.NET", "");
  std::string t = text();
  expect_golden(t, "report_spare_schematic.ksr");
  EXPECT_NE(t.find("   CONN9       :J1             J1       ( 1        2        3        4       \n" +
                   std::string(41, ' ') + " 5        6        7        8       \n" +
                   std::string(41, ' ') + " 9        )\n"),
            std::string::npos);
  EXPECT_NE(t.find("   LS04        :G2                     \n"), std::string::npos);
  EXPECT_NE(t.find("   LS04        :G3             U3      \n"), std::string::npos);
  EXPECT_NE(t.find(" Nets from Netlist2:  S2.NET\n\n\n   From sheet/macro: ROOT2\n"), std::string::npos);
}

// Two boards: spare parts have no reference column and no pin list; a
// floating net of a board uses "From board" headings.
TEST_F(ListsTest, BoardSparePartsHaveNoReferenceOrPins) {
  sides(20, 20, 2, 2, 0, 1);
  Builder b;
  int r1 = b.comp("B1", "B1", "", -1, model::kMatched);
  int p = b.comp("CAP", "C1", "C1", r1);
  b.pin(p, -1, "1");
  b.pin(p, -1, "2");
  int r2 = b.comp("B2", "B2", "", -1, model::kMatched);
  int q = b.comp("CAP", "C2", "C2", r2);
  b.pin(q, -1, "1");
  b.net("NC", r2);
  b.finish(r2);
  cprpt(out_, "B1.NET", "B2.NET", "");
  std::string t = text();
  expect_golden(t, "report_spare_board.ksr");
  EXPECT_NE(t.find("   CAP         :C1      \n"), std::string::npos);
  EXPECT_NE(t.find("     Total Number of Floating Nets from board :  1\n"), std::string::npos);
}

// In a schematic-against-board run the board's spare gates list their pins
// by decreasing pin index, index 255 as any other; a dropped edge's pin
// (no index) comes last.
TEST_F(ListsTest, MixedBoardSpareGatesListPinsByDecreasingIndex) {
  cpmsg::RunSettings& s = cpmsg::state().settings;
  sides(10, 20, 1, 3, 0, 0);
  s.mixed = 1;
  Builder b;
  int r1 = b.comp("SCH", "SCH", "", -1, model::kMatched);
  int r2 = b.comp("BRD", "BRD", "", -1, model::kMatched);
  int u = b.comp("74LS00", "U1", "U1", r2);
  b.pin(u, -1, "Y", model::kDropped);
  b.pin(u, -1, "2", 1);
  b.pin(u, -1, "1", 0);
  b.pin(u, -1, "X", 255);
  b.finish(r2);
  (void)r1;
  cprpt(out_, "SCH.NET", "BRD.NET", "");
  std::string t = text();
  EXPECT_NE(t.find("Gates from Netlist2:  BRD.NET\n\n   From board: BRD\n\n"
                   "   Part Type:Name              Reference Designator\n"
                   "   --------------              --------------------\n"
                   "   74LS00      :U1             U1       ( X        2        1        Y        )\n"),
            std::string::npos);
}

// The COMPARE=MECH and system-named lists, on hand-built lists: a
// schematic Netlist1 against a board Netlist2, and the same with the
// sides exchanged (board Netlist1).
class MechTest : public ReportTest {
 protected:
  // Board vertices from `base`: root, parts M1 (tagged, 5 pins), M2 (tagged,
  // other parent), M3 (tagged, no reference), UC1 and UC2 (system-named).
  int board(Builder& b) {
    int root = b.comp("BOARD", "BOARD", "", -1, model::kMatched);
    int sub = b.comp("PANEL", "P1", "", root, model::kMatched);
    int m1 = b.comp("MOUNT", "M1", "M1", root, model::kSuspect, 1);
    for (int i = 1; i <= 5; ++i) b.pin(m1, -1, std::to_string(i));
    int m2 = b.comp("MOUNT", "M2", "M2", sub, model::kSuspect, 1);
    b.pin(m2, -1, "1");
    int m3 = b.comp("JUMPER", "M3", "", sub, model::kSuspect, 1);
    b.pin(m3, -1, "1");
    int uc1 = b.comp("RES", "UC1", "UC1", root, model::kMatched);
    int uc2 = b.comp("RES", "UC2", "UC2", sub, model::kMatched);
    model::graph().sysnamed.push(static_cast<int16_t>(uc1));
    model::graph().sysnamed.push(static_cast<int16_t>(uc2));
    (void)m2;
    (void)m3;
    return root;
  }
  int schematic(Builder& b) {
    int root = b.comp("TOP", "TOP", "", -1, model::kMatched);
    int sheet = b.comp("SHEET", "S1", "", root, model::kMatched);
    b.comp("LS00", "G1", "U1", sheet, model::kSuspect, 1);
    b.comp("LS00", "G2", "U2", root, model::kSuspect, 1);
    return root;
  }
};

TEST_F(MechTest, SchematicNetlist1BoardNetlist2) {
  cpmsg::RunSettings& s = cpmsg::state().settings;
  sides(10, 20, 4, 6, 0, 0);
  s.mixed = 1;
  Builder b;
  schematic(b);
  int base2 = board(b);
  b.finish(base2);
  cprpt(out_, "SCH.NET", "BRD.NET", "");
  std::string t = text();
  expect_golden(t, "report_mech.ksr");
  EXPECT_NE(t.find("Gates from Schematic Netlist:   SCH.NET\n"), std::string::npos);
  EXPECT_NE(t.find("Gates from PCB Netlist:  BRD.NET\n"), std::string::npos);
  EXPECT_NE(t.find("   MOUNT       :M1         M1       ( 1        2        3        4       \n" +
                   std::string(37, ' ') + " 5        )\n"),
            std::string::npos);
  EXPECT_NE(t.find("   JUMPER      :M3         M3      \n"), std::string::npos);
  // The tagged parts are neither suspect nor spare.
  EXPECT_EQ(t.find("List of Suspect"), std::string::npos);
  EXPECT_EQ(t.find("List of Spare"), std::string::npos);
}

TEST_F(MechTest, BoardNetlist1TakesTheBoardPlace) {
  cpmsg::RunSettings& s = cpmsg::state().settings;
  sides(10, 20, 4, 6, 0, 0);
  s.mixed = 1;
  s.swapped = 1;  // Netlist1 is the board, side 2
  Builder b;
  schematic(b);
  int base2 = board(b);
  b.finish(base2);
  cprpt(out_, "BRD.NET", "SCH.NET", "");
  std::string t = text();
  EXPECT_NE(t.find("Gates from Schematic Netlist:   SCH.NET\n"), std::string::npos);
  EXPECT_NE(t.find("Gates from PCB Netlist:  BRD.NET\n"), std::string::npos);
  // Schematic place first, then the board place, then the system-named parts.
  EXPECT_LT(t.find("Gates from Schematic"), t.find("Gates from PCB"));
  EXPECT_LT(t.find("Gates from PCB"), t.find("List of System Named Parts"));
}

TEST_F(ListsTest, ReleaseEmptiesEveryReportList) {
  model::Graph& g = model::graph();
  cpreport::Lists& l = cpreport::state().lists;
  for (int i = 0; i < 2; ++i) {
    l.suscmp[i].push(1);
    l.susnet[i].push(2);
    l.spare[i].push(3);
    l.floating[i].push(4);
    l.tagged[i].push(5);
  }
  g.schnopkg.push({0, -1});
  g.brdnopkg.push({-1, 0});
  g.leqbad.push({0, 1});
  g.sysnamed.push(7);
  EXPECT_EQ(cpreport::cprptfre(), 0);
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(l.suscmp[i].empty() && l.susnet[i].empty() && l.spare[i].empty() &&
                l.floating[i].empty() && l.tagged[i].empty());
  }
  EXPECT_TRUE(g.schnopkg.empty() && g.brdnopkg.empty() && g.leqbad.empty() && g.sysnamed.empty());
}

// The third debug setting dumps every unmatched vertex with its edges and
// the blocks that are not settled pairs or singletons.
TEST_F(ListsTest, ThirdDebugSettingDumpsVerticesAndBlocks) {
  testsupport::write_file("NCDEBUG.IN", "0 0 1\n");
  cpmsg::ncdbgopn();
  ASSERT_NE(cpmsg::ncdbg(3), nullptr);
  sides(20, 20, 2, 1, 1, 0);
  Builder b;
  int r1 = b.comp("B", "B", "", -1, model::kMatched);
  int c = b.comp("RES", "R1", "R1", r1);
  int n = b.net("N1", r1);
  b.pin(c, n, "1", 1);
  b.finish(3);
  // Blocks, newest first: (9: settled pair, left out), (7: settled, three
  // members), (5: ambiguous).
  model::Graph& g = model::graph();
  auto block = [&g](int16_t color, int16_t status, std::vector<int16_t> members) {
    model::Block k;
    k.color = color;
    k.status = status;
    k.numvtx = static_cast<int16_t>(members.size());
    k.live = 1;
    for (int16_t v : members) {
      model::Member m;
      m.vertex = v;
      m.next = k.members;
      g.members.push_back(m);
      k.members = static_cast<int32_t>(g.members.size() - 1);
    }
    k.next = g.blkhead;
    g.blocks.push_back(k);
    g.blkhead = static_cast<int32_t>(g.blocks.size() - 1);
  };
  block(5, model::kBlkActive, {0, 1, 2});
  block(7, model::kBlkSettled, {2, 1, 0});
  block(9, model::kBlkSettled, {1, 0});
  cpreport::cprpt(out_, "A.NET", "B.NET", "");
  cpmsg::ncdbgcls();
  EXPECT_EQ(testsupport::read_file("NCDEBUG3.OUT"),
            "\n  vertex number   = 1\n"
            "     vertex kind     = 0     vertex status   = 3\n"
            "     vertex numedges = 1     vertex edges    = 0\n"
            "     vertex new color  = 0\n"
            "    edge number   = 0    edge vertex   = 2    edge pintype  = 257\n"
            "\n  vertex number   = 2\n"
            "     vertex kind     = 1     vertex status   = 3\n"
            "     vertex numedges = 1     vertex edges    = 1\n"
            "     vertex new color  = 0\n"
            "    edge number   = 0    edge vertex   = 1    edge pintype  = 257\n"
            "\n\n    ****     blocks  *****  \n\n"
            "\n     block color    = 7      block numvtx   = 3      block status   = 4\n"
            "        member vertex    = 0\n"
            "        member vertex    = 1\n"
            "        member vertex    = 2\n"
            "\n     block color    = 5      block numvtx   = 3      block status   = 1\n"
            "        member vertex    = 2\n"
            "        member vertex    = 1\n"
            "        member vertex    = 0\n");
}

}  // namespace
}  // namespace reporttest
