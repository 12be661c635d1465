// Loading a schematic against a board: gate vertices of board parts,
// shared supply pins, the attributes of gates and parts, a part without a
// part-table entry, and the spare-gate test of such runs only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compare/program/program.h"
#include "compare/program/prtref/prtref.h"
#include "tests/compare/model_fixture.h"

namespace {

// The part-reference data of the run being loaded, handed to the graph.
model::PartRef tables;

// The run sequence of SCH.NET against BRD.NET up to the definitions pass
// (the default-data lines of the part-reference data kept off the screen).
void prepare() {
  cpmsg::RunSettings& s = cpmsg::state().settings;
  ASSERT_EQ(cpprog::cpprobe("SCH.NET", 0), 0);
  ASSERT_EQ(cpprog::cpprobe("BRD.NET", 1), 0);
  s.mixed = 1;
  {
    cmptest::KeyCapture quiet;
    ASSERT_EQ(prtref::cpprtref("SCH.NET", "BRD.NET", "", tables), 0);
  }
  model::use_partref(&tables);
  s.ncmpinv[1] = tables.gates;
  s.npininv[1] = tables.pins;
  ASSERT_EQ(model::ncgrfalc(s.ncmpinv[0], s.ncmpinv[1], s.nnodes[0], s.nnodes[1], s.npininv[0],
                            s.npininv[1], s.ncmpdef[0], s.ncmpdef[1], 10, 20),
            0);
  ASSERT_EQ(model::ncdefpas("SCH.NET", "BRD.NET", s.ncmpdef[0], 1), 0);
}

// Then both sides into the graph.
void load_sides() {
  cpmsg::RunSettings& s = cpmsg::state().settings;
  model::Graph& g = model::graph();
  g.sidesloaded = 0;
  ASSERT_EQ(model::ncldside("SCH.NET", 10, s.ncmpinv[0], s.mixed), 0);
  g.secbase = g.numvtx;
  g.sidesloaded = 1;
  ASSERT_EQ(model::ncldside("BRD.NET", 20, s.ncmpinv[1], s.mixed), 0);
}

const char* const kSchematic = R"(netlist version 3 format 10
def TOP cmptype -1
def NAND.SYM cmptype 1
  attr PECPKSR "4 3 1 2 9 3 4 9 5 6 9 7 8 9"
  pin A in 0
  pin Y out 0
  pin VCC 7 0
inst TOP TOP
inst G1 NAND.SYM
  attr PECREFD "U1"
  attr PRT "LIB:quad.prt"
  attr PWGD "1=IN1 2=VCC"
  attr PECPNUM "1 2 9"
  pins IN1 OUT1 VCC
net IN1
net OUT1
net VCC
)";

const char* const kBoard = R"(netlist version 3 format 20
def BOARD cmptype -1
def QUAD.PRT cmptype 1
  attr PECPKG "1 4 3 A Y VCC G1 0 1 8 G2 2 3 8 G3 4 5 8 G4 6 7 8"
  pin 1 in 0
  pin 2 out 0
  pin 3 in 0
  pin 4 out 0
  pin 5 in 0
  pin 6 out 0
  pin 7 in 0
  pin 8 out 0
  pin 9 7 0
def MECH.PRT cmptype 1
  attr PECPKG "1 1 1 1 M 0"
  pin 1 io 0
def JMP.PRT cmptype 1
  attr $JUMPER "TRUE"
  attr PECPKG "1 1 2 1 2 W 0 1"
  pin 1 6 0
  pin 2 6 0
inst BOARD BOARD
inst U1 QUAD.PRT
  pins IN1 OUT1 - - - - - - VCC
inst uc12 MECH.PRT
  attr COMPARE " mech "
  pins VCC
inst XUC1 MECH.PRT
  pins -
inst W1 JMP.PRT
  pins VCC OUT1
net IN1
net OUT1
net VCC
)";

class MixedLoad : public testing::Test {
 protected:
  void SetUp() override {
    cmptest::fresh();
    ASSERT_EQ(testsupport::compile_netlist(kSchematic, "sch.net"), "");
    ASSERT_EQ(testsupport::compile_netlist(kBoard, "brd.net"), "");
  }
  void TearDown() override { cmptest::fresh(); }

  // The run sequence up to the loaded graph; `between` runs before the
  // graph is loaded.
  void load(void (*between)() = nullptr) {
    prepare();
    if (between) between();
    load_sides();
  }
  model::Vtx vtx(int v) {
    model::Vtx r;
    EXPECT_EQ(model::ncgetvtx(v, r, 1), 0);
    return r;
  }
  // The net of side 2 named `name`.
  int board_net(const char* name) {
    for (int v = model::graph().secbase; v < model::graph().numvtx; ++v)
      if (vtx(v).kind == model::kNet && std::string(vtx(v).username) == name) return v;
    return -1;
  }
  testsupport::ScratchDir dir;
};

TEST_F(MixedLoad, QuadPartGivesFourGatesSharingTheSupplyNet) {
  load();
  const model::Graph& g = model::graph();
  const int b = g.secbase;
  EXPECT_EQ(b, 2 + 3);  // TOP, G1 and three nets
  // BOARD, four gates of U1, UC12, XUC1, W1.
  EXPECT_EQ(g.firstgate, (std::vector<int16_t>{0, 1, 5, 6, 7, 8}));
  for (int i = 1; i <= 4; ++i) {
    model::Vtx u = vtx(b + i);
    EXPECT_EQ(u.kind, model::kComponent);
    EXPECT_EQ(u.numedges, 3);
    EXPECT_STREQ(u.parttype, "QUAD.PRT");
    EXPECT_STREQ(u.refname, "U1");
  }
  // The schematic gate: part type from PRT (after its prefix, upper-cased),
  // the colour of a board gate of the same part.
  model::Vtx g1 = vtx(1);
  EXPECT_STREQ(g1.parttype, "QUAD.PRT");
  EXPECT_EQ(g1.newcolor, vtx(b + 1).newcolor);

  const int vcc = board_net("VCC");
  model::Vtx n = vtx(vcc);
  EXPECT_EQ(n.tag, 1);
  ASSERT_EQ(n.numedges, 4 + 1 + 1);
  std::vector<int> ends;
  for (int i = 0; i < n.numedges; ++i) ends.push_back(model::edges_at(n.edges)[i].vertex - b);
  EXPECT_EQ(ends, (std::vector<int>{1, 2, 3, 4, 5, 7}));
  // Each gate's supply edge (VCC comes second of A, VCC, Y) leads to the net.
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(model::edges_at(vtx(b + i).edges)[1].vertex, vcc);
}

TEST_F(MixedLoad, AttributesOfPartsAndGates) {
  load();
  const model::Graph& g = model::graph();
  const int b = g.secbase;
  EXPECT_EQ(vtx(b + 5).tag, 1);  // COMPARE " mech "
  EXPECT_STREQ(vtx(b + 5).username, "UC12");
  EXPECT_EQ(vtx(b + 6).tag, 0);
  EXPECT_EQ(vtx(b + 7).tag, 1);  // $JUMPER TRUE
  // Only a name that begins with UC is system-named.
  ASSERT_EQ(g.sysnamed.count, 1);
  EXPECT_EQ(g.sysnamed.nodes[g.sysnamed.head].value, b + 5);
  // PWGD: pin 1 is on IN1 as assigned, pin 2 is not on VCC.
  EXPECT_EQ(g.assignflag, 1);
  ASSERT_EQ(g.assigns.count, 2);
  std::vector<std::string> seen;
  for (int32_t i = g.assigns.head; i >= 0; i = g.assigns.nodes[i].next) {
    const model::PinAssign& a = g.assigns.nodes[i].value;
    seen.push_back(std::string(a.pin) + "=" + a.net + ":" + std::to_string(a.status));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"2=VCC:4", "1=IN1:2"}));
  seen.clear();
  for (int32_t i = g.pinchecks.head; i >= 0; i = g.pinchecks.nodes[i].next) {
    const model::PinAssign& a = g.pinchecks.nodes[i].value;
    seen.push_back(std::string(a.refname) + "/" + a.pin + "=" + a.net + ":" + std::to_string(a.status));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"U1/1=IN1:2", "U1/2=OUT1:3"}));
}

TEST_F(MixedLoad, PartWithoutPartTableEntryIsOneSuspectVertex) {
  load([] { std::snprintf(tables.parts[2].partname, 13, "GONE"); });
  const model::Graph& g = model::graph();
  const int b = g.secbase;
  EXPECT_EQ(g.firstgate, (std::vector<int16_t>{0, 1, 5, 6, 7, 8}));
  model::Vtx uc = vtx(b + 5);
  EXPECT_EQ(uc.status, model::kSuspect);
  EXPECT_EQ(uc.numedges, 1);
  EXPECT_STREQ(uc.refname, "UC12");
  EXPECT_STREQ(uc.parttype, "");
  // Its pin on the supply net is marked to be dropped.
  model::Vtx n = vtx(board_net("VCC"));
  bool marked = false;
  for (int i = 0; i < n.numedges; ++i) {
    const model::Edge& e = model::edges_at(n.edges)[i];
    if (e.vertex == b + 5) marked = e.pos == model::kDropped;
  }
  EXPECT_TRUE(marked);
}

TEST(MixedPwgd, EntriesAndParseFailures) {
  cmptest::fresh();
  struct Case {
    const char* value;
    int result;
    std::vector<std::string> assigns;  // newest first
  } cases[] = {
      {"a=n1 B=N2", 0, {"B=N2", "A=N1"}},
      {"(A = X)", -1, {"A="}},              // nothing may follow '=' but the net
      {"PINNAME8=N", -1, {}},               // pin names hold 7 characters
      {"P=NETNAME99", -1, {}},              // net names hold 8
      {"P N", -1, {}},                      // no '='
      {"P,=N1, P=N1", 0, {"P=N1"}},         // the same assignment twice
      {"P=N1 P=N2", -1, {"P=N1"}},          // another net for the same pin
  };
  for (const Case& c : cases) {
    cmptest::fresh();
    int r;
    {
      cmptest::KeyCapture cap;
      r = model::ncpwgd(c.value, "U1", "X.PRT");
    }
    EXPECT_EQ(r, c.result) << c.value;
    std::vector<std::string> got;
    const model::List<model::PinAssign>& l = model::graph().assigns;
    for (int32_t i = l.head; i >= 0; i = l.nodes[i].next)
      got.push_back(std::string(l.nodes[i].value.pin) + "=" + l.nodes[i].value.net);
    EXPECT_EQ(got, c.assigns) << c.value;
  }
  cmptest::fresh();
}

// The spare-gate test reads the part table in schematic-against-board
// runs only: the shared-pin flag of an earlier run stays set.
TEST(MixedSpareGate, OnlyInMixedRuns) {
  for (int mixed = 0; mixed < 2; ++mixed) {
    cmptest::fresh();
    cpmsg::state().settings.mixed = static_cast<int16_t>(mixed);
    model::state().sharedpins = 1;
    model::Graph& g = model::graph();
    ASSERT_EQ(model::ncgrfalc(1, 2, 1, 1, 2, 2, 0, 0, mixed ? 10 : 20, 20), 0);
    int16_t id;
    ASSERT_EQ(model::ncpinid("14", id), 0);
    model::PartEntry p;
    std::snprintf(p.partname, 13, "QUAD.PRT");
    p.gates = 2;
    p.pinspergate = 1;
    p.physical = {model::PinName{'1', '4'}, model::PinName{'1', '4'}};
    p.share = {2, 2};
    tables.parts = {p};
    model::use_partref(&tables);
    cmptest::add_vertex(model::kExcluded, "TOP", {}, 1);
    cmptest::add_vertex(model::kNet, "VCC", {cmptest::edge(3, 0, id)}, 2);
    g.secbase = g.numvtx;
    // A board gate whose only connected pin is the shared supply pin.
    model::Vtx v;
    v.kind = model::kComponent;
    v.numedges = 1;
    v.edges = g.nextedge;
    std::snprintf(v.defname, 13, "QUAD.PRT");
    ASSERT_EQ(model::put_in_block(v.newcolor, g.numvtx, 0, v.kind), 0);
    ASSERT_EQ(model::ncaddvtx(v), 0);
    model::Edge e = cmptest::edge(4, 0, id);
    ASSERT_EQ(model::ncaddedg(1, &e), 0);
    ++g.nextedge;
    ++g.numvtx;
    cmptest::add_vertex(model::kNet, "VCC", {cmptest::edge(3, 0, id)}, 5);
    ASSERT_EQ(engine::ncupdsta(mixed), 0);
    EXPECT_EQ(g.spare[1], mixed) << mixed;
  }
  cmptest::fresh();
}

}  // namespace

namespace {

// LEQ values: normalised per definition, board parts checked against the
// schematic gates packaged into them.
TEST(MixedLeq, NormalisedCheckedAndListed) {
  cmptest::fresh();
  testsupport::ScratchDir dir;
  const char* sch = R"(netlist version 3 format 10
def TOP cmptype -1
def NAND.SYM cmptype 1
  attr PECPKSR "2 3 1 2 3 4 5 6"
  pin A in 1
  pin B in 1
  pin Y out 0
def CROSS.SYM cmptype 1
  attr PECPKSR "2 3 1 2 3 4 5 6"
  pin A in 1
  pin B in 1
  pin Y out 0
def ODD.SYM cmptype 1
  attr PECPKSR "1 3 1 2 3"
  pin X in 3
  pin Y in 3
  pin Z in 5
inst TOP TOP
)";
  const char* brd = R"(netlist version 3 format 20
def BOARD cmptype -1
def NAND.PRT cmptype 1
  attr PECPKG "1 2 3 A B Y G1 0 1 2 G2 3 4 5"
  pin 1 in 1
  pin 2 in 1
  pin 3 out 0
  pin 4 in 2
  pin 5 in 2
  pin 6 out 0
def CROSS.PRT cmptype 1
  attr PECPKG "1 2 3 A B Y G1 0 1 2 G2 3 4 5"
  pin 1 in 1
  pin 2 in 0
  pin 3 out 0
  pin 4 in 1
  pin 5 in 0
  pin 6 out 0
def LONE.PRT cmptype 1
  pin 1 io 0
  pin 2 io 0
inst BOARD BOARD
)";
  ASSERT_EQ(testsupport::compile_netlist(sch, "sch.net"), "");
  ASSERT_EQ(testsupport::compile_netlist(brd, "brd.net"), "");
  prepare();
  const model::Graph& g = model::graph();
  auto leq = [&](const char* name) {
    int e = model::find_definition(name, 0, static_cast<int>(g.defs.size()));
    return e < 0 ? std::vector<int16_t>{} : g.defs[e].leq;
  };
  using V = std::vector<int16_t>;
  EXPECT_EQ(leq("ODD.SYM"), (V{3, 3, 0}));  // 5 has no partner
  // Each gate of NAND.PRT takes the schematic gate's values.
  EXPECT_EQ(leq("NAND.PRT"), (V{1, 1, 0, 1, 1, 0}));
  // CROSS.PRT makes pins of two gates alike: cancelled on both sides.
  EXPECT_EQ(leq("CROSS.PRT"), V(6, -9));
  EXPECT_EQ(leq("CROSS.SYM"), V(3, -9));
  // Newest first: LONE.PRT has no schematic gate, CROSS.PRT disagrees with CROSS.SYM.
  std::vector<std::pair<std::string, std::string>> pairs;
  for (int32_t i = g.leqbad.head; i >= 0; i = g.leqbad.nodes[i].next) {
    const model::Pair& p = g.leqbad.nodes[i].value;
    pairs.emplace_back(p.first >= 0 ? g.defs[p.first].name : "-", g.defs[p.second].name);
  }
  EXPECT_EQ(pairs, (std::vector<std::pair<std::string, std::string>>{{"-", "LONE.PRT"},
                                                                     {"CROSS.SYM", "CROSS.PRT"}}));
  cmptest::fresh();
}

}  // namespace

namespace {

// A part whose PECPKG value has two gate groups gives one vertex per gate,
// the second group of the value first.
TEST(MixedGroups, OneVertexPerGateOfEachGroup) {
  cmptest::fresh();
  testsupport::ScratchDir dir;
  const char* sch = R"(netlist version 3 format 10
def TOP cmptype -1
inst TOP TOP
)";
  const char* brd = R"(netlist version 3 format 20
def BOARD cmptype -1
def FF.PRT cmptype 1
  attr PECPKG "2 1 2 D Q F 0 1 1 2 QN CK G 2 3"
  pin 1 in 0
  pin 2 out 0
  pin 3 in 0
  pin 4 out 0
inst BOARD BOARD
inst U1 FF.PRT
  pins D1 Q1 CLK QB
net D1
net Q1
net CLK
net QB
)";
  ASSERT_EQ(testsupport::compile_netlist(sch, "sch.net"), "");
  ASSERT_EQ(testsupport::compile_netlist(brd, "brd.net"), "");
  prepare();
  EXPECT_EQ(cpmsg::state().settings.ncmpinv[1], 1 + 2);
  load_sides();
  model::Graph& g = model::graph();
  const int b = g.secbase;
  EXPECT_EQ(g.firstgate, (std::vector<int16_t>{0, 1, 3}));
  // The first gate: the QN CK group, sorted CK (pin 4) and QN (pin 3).
  const int netbase = b + 3;
  auto ends = [&](int v) {
    std::vector<int> out;
    const model::VtxRow& r = model::vertex_row(v);
    for (int i = 0; i < r.numedges; ++i) out.push_back(model::edges_at(r.edges)[i].vertex - netbase);
    return out;
  };
  EXPECT_EQ(ends(b + 1), (std::vector<int>{3, 2}));  // CK on QB (net 3), QN on CLK (net 2)
  EXPECT_EQ(ends(b + 2), (std::vector<int>{0, 1}));  // D on D1, Q on Q1
  // The CLK net (pin 3) reaches the first gate at the position of QN.
  const model::VtxRow& clk = model::vertex_row(netbase + 2);
  ASSERT_EQ(clk.numedges, 1);
  EXPECT_EQ(model::edges_at(clk.edges)[0].vertex, b + 1);
  EXPECT_EQ(model::pinpos(model::edges_at(clk.edges)[0]), 1);
  cmptest::fresh();
}

}  // namespace

namespace {

// The definition table and LEQ list of a run's definitions pass over A.NET
// and B.NET; with `full`, each netlist is loaded whole instead.
struct Definitions {
  std::vector<model::DefEntry> defs;
  std::vector<std::pair<int16_t, int16_t>> leqbad;
  int32_t ndefs1 = -1;
};

Definitions definitions_pass(bool mixed, bool full) {
  cmptest::fresh();
  Definitions out;
  cpmsg::RunSettings& s = cpmsg::state().settings;
  EXPECT_EQ(cpprog::cpprobe("A.NET", 0), 0);
  EXPECT_EQ(cpprog::cpprobe("B.NET", 1), 0);
  s.mixed = mixed ? 1 : 0;
  if (mixed) {
    cmptest::KeyCapture quiet;
    EXPECT_EQ(prtref::cpprtref("A.NET", "B.NET", "", tables), 0);
    model::use_partref(&tables);
    s.ncmpinv[1] = tables.gates;
    s.npininv[1] = tables.pins;
  }
  EXPECT_EQ(model::ncgrfalc(s.ncmpinv[0], s.ncmpinv[1], s.nnodes[0], s.nnodes[1], s.npininv[0],
                            s.npininv[1], s.ncmpdef[0], s.ncmpdef[1], s.format[0], s.format[1]),
            0);
  model::Graph& g = model::graph();
  if (!full) {
    EXPECT_EQ(model::ncdefpas("A.NET", "B.NET", s.ncmpdef[0], s.mixed), 0);
  } else {
    for (const char* path : {"A.NET", "B.NET"}) {
      EXPECT_EQ(cpmsg::cpnlopen(path), 0);
      EXPECT_EQ(model::ncdefone(s.ncmpdef[0], s.mixed), 0);
      netlist::nlstop();
      netlist::nldelwkf();
      if (g.ndefs1 < 0) g.ndefs1 = static_cast<int32_t>(g.defs.size());
    }
  }
  EXPECT_FALSE(testsupport::exists("NLERR.MSG"));
  out.defs = g.defs;
  out.ndefs1 = g.ndefs1;
  for (int32_t i = g.leqbad.head; i >= 0; i = g.leqbad.nodes[i].next)
    out.leqbad.emplace_back(g.leqbad.nodes[i].value.first, g.leqbad.nodes[i].value.second);
  cmptest::fresh();
  return out;
}

// The pass loads its netlists without the sections it never reads (nets,
// instances, pin nodes): over the samples and the fixtures, plain and
// mixed, it never asks for them and builds what whole loads give.
TEST(DefinitionsPass, WithoutNetsAndInstancesBuildsWhatWholeLoadsGive) {
  const auto sample = [](const char* name) { return testsupport::read_file(testsupport::sample_path(name)); };
  std::string sch, brd;
  {
    testsupport::ScratchDir dir;
    EXPECT_EQ(testsupport::compile_netlist(kSchematic, "S.NET"), "");
    EXPECT_EQ(testsupport::compile_netlist(kBoard, "B.NET"), "");
    sch = testsupport::read_file("S.NET");
    brd = testsupport::read_file("B.NET");
  }
  struct Run {
    std::string a, b;
    bool mixed;
  } runs[] = {
      {sample("board"), sample("board2"), false}, {sample("schem"), sample("schem"), false},
      {sample("faults"), sample("faults"), false}, {sample("mixsch"), sample("mixbrd"), true},
      {sch, brd, true},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(testing::Message() << "run " << (&run - runs));
    testsupport::ScratchDir dir;
    testsupport::write_file("A.NET", run.a);
    testsupport::write_file("B.NET", run.b);
    const Definitions partial = definitions_pass(run.mixed, false);
    const Definitions whole = definitions_pass(run.mixed, true);
    ASSERT_EQ(partial.defs.size(), whole.defs.size());
    EXPECT_GT(partial.defs.size(), 2u);
    EXPECT_EQ(partial.ndefs1, whole.ndefs1);
    EXPECT_EQ(partial.leqbad, whole.leqbad);
    for (std::size_t i = 0; i < partial.defs.size(); ++i) {
      const model::DefEntry &p = partial.defs[i], &w = whole.defs[i];
      EXPECT_STREQ(p.fullname, w.fullname) << i;
      EXPECT_STREQ(p.name, w.name) << i;
      EXPECT_EQ(p.numpins, w.numpins) << i;
      EXPECT_EQ(p.altnames, w.altnames) << i;
      EXPECT_EQ(p.pinnames, w.pinnames) << i;
      EXPECT_EQ(p.leq, w.leq) << i;
      EXPECT_EQ(p.firstpin, w.firstpin) << i;
    }
  }
}

}  // namespace
