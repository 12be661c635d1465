// Definitions pass, pin-number table and loading both sides into the graph.
#include "tests/compare/model_fixture.h"

#include "formats/netlist.h"
#include "platform/bytes.h"

using namespace cmptest;
using testsupport::ScratchDir;

namespace {

// Vertices of one side: 0 ROOT, 1 U1, 2 R1, 3 N1, 4 N2, 5 N3 (no pins).
const char* kBoard = R"(netlist version 3 format 20
def ROOT cmptype -1
def "LIB:NAND2" cmptype 1
  attr PECANPN "A B"
  pin A in 1
  pin B in 1
  pin Y out 0
def RES cmptype 1
  pin 1 io 0
  pin 2 io 0
inst ROOT ROOT
inst U1 "LIB:NAND2"
  attr PECREFD "IC1"
  attr PECPNUM "1 2 3"
  pins N1 N2 -
inst R1 RES
  attr PECPNUM "3 4"
  pins N1 N2
net N1
net N2 gnode U1
net N3
)";

// Header counts of kBoard.
constexpr int kInv = 3, kNodes = 3, kPins = 5, kDefs = 3;

class LoadTest : public testing::Test {
 protected:
  void SetUp() override {
    fresh();
    ASSERT_EQ(testsupport::compile_netlist(kBoard, "A.NET"), "");
    model::ncrunrst();
  }
  void TearDown() override { fresh(); }
  void alloc() {
    ASSERT_EQ(model::ncgrfalc(kInv, kInv, kNodes, kNodes, kPins, kPins, kDefs, kDefs, 20, 20),
              0);
  }
  ScratchDir dir;
};

TEST_F(LoadTest, DefinitionTableAndPinNames) {
  alloc();
  ASSERT_EQ(model::ncdefpas("A.NET", "A.NET", kDefs, 0), 0);
  model::Graph& g = model::graph();
  ASSERT_EQ(g.defs.size(), 6u);
  EXPECT_EQ(g.ndefs1, 3);
  EXPECT_STREQ(g.defs[1].name, "NAND2");
  EXPECT_STREQ(g.defs[1].fullname, "LIB:NAND2");
  EXPECT_EQ(g.defs[1].numpins, 3);
  EXPECT_EQ(g.defs[1].leq, (std::vector<int16_t>{1, 1, 0}));
  EXPECT_TRUE(g.defs[0].pinnames.empty());
  // Lookups find the first entry in the range asked for.
  EXPECT_EQ(model::find_definition("NAND2", 0, 3), 1);
  EXPECT_EQ(model::find_definition("NAND2", 3, 6), 4);
  EXPECT_EQ(model::find_definition("NAND2", 2, 4), -1);
  // Alternate names were interned first: A is 1, B is 2.
  char buf[9];
  EXPECT_EQ(model::ncpinnam(1, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "A");
  struct Case {
    const char* def;
    int p, search, start;
    const char* name;
  } cases[] = {
      {"NAND2", 0, 1, 0, "A"},   {"NAND2", 1, 1, 3, "B"},  {"NAND2", 2, 1, 0, ""},
      {"NAND2", 3, 1, 0, " "},   {"NAND2", 255, 0, 3, " "}, {"RES", 1, 1, 3, "2"},
      {"RES", 0, 0, 3, "1"},     {"NOPE", 0, 1, 0, ""},    {"RES", 0, 0, 2, ""},
      {"RES", 255, 0, 3, "256"}, {"RES", -1, 0, 3, " "},   {"NAND2", -1, 1, 0, " "},
  };
  for (const Case& c : cases) {
    model::definition_pin_name(c.def, c.p, buf, sizeof buf, c.search, c.start);
    EXPECT_STREQ(buf, c.name) << c.def << " " << c.p << " " << c.search << " " << c.start;
  }
  // The library is stopped and its work files are gone.
  EXPECT_FALSE(netlist::nlstarted());
  for (const std::string& f : testsupport::list_dir()) EXPECT_EQ(f.find(".WKF"), std::string::npos) << f;
}

TEST_F(LoadTest, BothSidesBecomeVerticesAndEdges) {
  alloc();
  ASSERT_EQ(model::ncdefpas("A.NET", "A.NET", kDefs, 0), 0);
  ASSERT_EQ(model::ncldside("A.NET", 20, kInv, 0), 0);
  model::Graph& g = model::graph();
  g.secbase = g.numvtx;
  ASSERT_EQ(model::ncldside("A.NET", 20, kInv, 0), 0);
  ASSERT_EQ(g.numvtx, 12);
  ASSERT_EQ(g.secbase, 6);
  for (int base : {0, 6}) {
    model::Vtx v;
    ASSERT_EQ(model::ncgetvtx(base, v, 1), 0);
    EXPECT_EQ(v.kind, model::kExcluded);  // the design root
    EXPECT_EQ(v.status, model::kMatched);
    ASSERT_EQ(model::ncgetvtx(base + 1, v, 1), 0);
    EXPECT_EQ(v.kind, model::kComponent);
    EXPECT_STREQ(v.defname, "NAND2");
    EXPECT_STREQ(v.username, "U1");
    EXPECT_STREQ(v.refname, "IC1");
    EXPECT_EQ(v.parent, base);
    ASSERT_EQ(v.numedges, 3);
    const model::Edge* e = model::edges_at(v.edges);
    EXPECT_EQ(e[0].vertex, base + 3);
    EXPECT_EQ(e[1].vertex, base + 4);
    EXPECT_EQ(e[2].vertex, -1);  // unconnected pin
    // PECPNUM 1 2 3 after the interned alternate names A, B: ids 3, 4, 5.
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(e[k].pos, k);
      EXPECT_EQ(e[k].pinid, 3 + k);
    }
    EXPECT_EQ(e[0].leq, 1);
    EXPECT_EQ(e[2].leq, 0);
    ASSERT_EQ(model::ncgetvtx(base + 4, v, 1), 0);  // N2
    EXPECT_EQ(v.kind, model::kNet);
    EXPECT_STREQ(v.username, "N2");
    EXPECT_STREQ(v.defname, "        ");
    EXPECT_EQ(v.parent, base + 1);  // gnode U1
    ASSERT_EQ(v.numedges, 2);
    e = model::edges_at(v.edges);
    EXPECT_EQ(e[0].vertex, base + 1);
    EXPECT_EQ(e[0].pos, 1);
    EXPECT_EQ(e[0].pinid, 4);
    EXPECT_EQ(e[1].vertex, base + 2);
    EXPECT_EQ(e[1].pos, 1);
    EXPECT_EQ(e[1].pinid, 6);  // R1 pin 2 is "4"
    ASSERT_EQ(model::ncgetvtx(base + 5, v, 1), 0);  // N3
    EXPECT_EQ(v.numedges, 0);
    EXPECT_EQ(v.edges, model::vertex_row(base + 4).edges + 2);
    EXPECT_EQ(v.parent, base);
  }
  // Equal vertices of the two sides have equal colours.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(model::vertex_row(i).newcolor, model::vertex_row(i + 6).newcolor) << i;
  // Every vertex is a member of the block of its colour.
  for (int i = 0; i < 12; ++i) {
    int32_t b = model::block_of_colour(model::vertex_row(i).newcolor);
    ASSERT_GE(b, 0);
    bool found = false;
    for (int32_t m = model::blk(b).members; m >= 0; m = model::mem(m).next)
      found = found || model::mem(m).vertex == i;
    EXPECT_TRUE(found) << i;
  }
}

// A net's edges name the owner, position and pin number that the database
// itself gives for each of its pins (nlpn2idc, nlgtrefp), also for pins at
// positions beyond 255 and for instances that share a PECPNUM value.
TEST_F(LoadTest, NetEdgesAgreeWithTheDatabase) {
  constexpr int kWide = 300, kNets = 7;
  // Texts are appended piece by piece (no literal + temporary string).
  auto num = [](int i) { return std::to_string(i); };
  std::string text = "netlist version 3 format 20\ndef ROOT cmptype -1\ndef WIDE cmptype 1\n";
  for (int p = 0; p < kWide; ++p) text.append("  pin P").append(num(p)).append(" io 0\n");
  text += "def RES cmptype 1\n  pin 1 io 0\n  pin 2 io 0\ninst ROOT ROOT\n";
  std::string pnum, wide_pins;
  for (int p = 0; p < kWide; ++p) {
    pnum.append(p ? " " : "").append(num(p % 40));
    wide_pins.append(p % 11 == 5 ? " -" : " N").append(p % 11 == 5 ? "" : num(p % kNets));
  }
  for (const char* u : {"U1", "U2"})
    text.append("inst ").append(u).append(" WIDE\n  attr PECPNUM \"").append(pnum).append("\"\n  pins").append(wide_pins).append("\n");
  for (int r = 0; r < 4; ++r)
    text.append("inst R").append(num(r)).append(" RES\n  attr PECPNUM \"").append(r % 2 ? "7 8" : "A B")
        .append("\"\n  pins N").append(num(r)).append(" N").append(num(r + 2)).append("\n");
  for (int n = 0; n < kNets; ++n) text.append("net N").append(num(n)).append("\n");
  ASSERT_EQ(testsupport::compile_netlist(text, "W.NET"), "");
  constexpr int kWideInv = 7, kWidePins = 2 * kWide + 8;
  ASSERT_EQ(model::ncgrfalc(kWideInv, kWideInv, kNets, kNets, kWidePins, kWidePins, 3, 3, 20, 20), 0);
  ASSERT_EQ(model::ncdefpas("W.NET", "W.NET", 3, 0), 0);
  ASSERT_EQ(model::ncldside("W.NET", 20, kWideInv, 0), 0);
  model::Graph& g = model::graph();
  ASSERT_EQ(g.numvtx, kWideInv + kNets);
  ASSERT_EQ(cpmsg::cpnlopen("W.NET"), 0);
  int checked = 0;
  for (int n = 0; n < kNets; ++n) {
    const model::VtxRow& net = model::vertex_row(kWideInv + n);
    const model::Edge* e = model::edges_at(net.edges);
    int p2nd = -1, start = 0, i = 0;
    while (netlist::nlnod2pn(n, p2nd, start) == 0) {
      ASSERT_LT(i, net.numedges) << n;
      int cinvid = -1, pos = -1;
      ASSERT_EQ(netlist::nlpn2idc(p2nd, cinvid, pos), 0);
      netlist::Cinv inst;
      ASSERT_EQ(netlist::nlgetciv(cinvid, inst), 0);
      char buf[64] = {};
      ASSERT_EQ(netlist::nlgtrefp(inst, pos, buf, sizeof buf), 0);
      char name[16];
      ASSERT_EQ(model::ncpinnam(e[i].pinid, name, sizeof name), 0);
      EXPECT_EQ(e[i].vertex, cinvid) << n << " " << p2nd;
      EXPECT_EQ(e[i].pos, pos) << n << " " << p2nd;
      EXPECT_STREQ(name, buf) << n << " " << p2nd;
      checked += pos >= 255;
      ++i;
    }
    EXPECT_EQ(i, net.numedges) << n;
  }
  EXPECT_GT(checked, 0);
  netlist::nlstop();
  netlist::nldelwkf();
}

// Offset of the CINV table in a compiled kBoard (version 3).
long cinv_offset() {
  return netlist::kHeaderOffset + netlist::kHeader3Size + long{netlist::kCdefSize} * kDefs +
         long{netlist::kPdefSize} * 5 + long{netlist::kNodeSize} * kNodes;
}

void patch16(const std::string& path, long offset, int16_t value) {
  std::string bytes = testsupport::read_file(path);
  platform::le::put_i16(bytes, static_cast<std::size_t>(offset), value);
  testsupport::write_file(path, bytes);
}

TEST_F(LoadTest, BadInputFailsCleanly) {
  struct Case {
    const char* what;
    long offset;
    int16_t value;
  } cases[] = {
      {"instance of a missing definition", cinv_offset() + netlist::kCinvSize + netlist::layout::cinv::cdefid, 40},
      {"pin on a net out of range", cinv_offset() + 3 * netlist::kCinvSize + netlist::kPnodSize, 77}  // PNOD entry 1,
  };
  for (const Case& c : cases) {
    fresh();
    model::ncrunrst();
    ASSERT_EQ(testsupport::compile_netlist(kBoard, "A.NET"), "");
    ASSERT_EQ(testsupport::compile_netlist(kBoard, "B.NET"), "");
    patch16("B.NET", c.offset, c.value);
    alloc();
    std::vector<int> keys;
    int r1, r2;
    {
      KeyCapture cap;
      r1 = model::ncdefpas("A.NET", "A.NET", kDefs, 0);
      r2 = r1 == 0 ? model::ncldside("B.NET", 20, kInv, 0) : -1;
      keys = cap.keys();
    }
    EXPECT_EQ(r1, 0) << c.what;
    EXPECT_EQ(r2, -1) << c.what;
    ASSERT_FALSE(keys.empty()) << c.what;
    EXPECT_TRUE(keys.back() == 401 || keys.back() == 402) << c.what << " " << keys.back();
    EXPECT_FALSE(netlist::nlstarted());
    for (const std::string& f : testsupport::list_dir())
      EXPECT_EQ(f.find(".WKF"), std::string::npos) << c.what << " " << f;
  }
}

// A later instance of a definition reads its pins' nodes at once; a node
// out of range there fails as the walk of its pins fails.
TEST_F(LoadTest, BadNodeOfALaterInstanceFailsAsTheWalkDoes) {
  const char* text = R"(netlist version 3 format 20
def ROOT cmptype -1
def RES cmptype 1
  pin 1 io 0
  pin 2 io 0
inst ROOT ROOT
inst R1 RES
  pins N1 N2
inst R2 RES
  pins N2 N1
net N1
net N2
)";
  ASSERT_EQ(testsupport::compile_netlist(text, "R.NET"), "");
  // PNOD entry 3 (R2's second pin): after CDEF, PDEF, NODE and CINV.
  const long pnod = netlist::kHeaderOffset + netlist::kHeader3Size + long{netlist::kCdefSize} * 2 +
                    long{netlist::kPdefSize} * 2 + long{netlist::kNodeSize} * 2 + long{netlist::kCinvSize} * 3;
  patch16("R.NET", pnod + 3 * netlist::kPnodSize, 9);
  ASSERT_EQ(model::ncgrfalc(3, 3, 2, 2, 4, 4, 2, 2, 20, 20), 0);
  ASSERT_EQ(model::ncdefpas("R.NET", "R.NET", 2, 0), 0);
  std::vector<int> keys;
  {
    KeyCapture cap;
    EXPECT_EQ(model::ncldside("R.NET", 20, 3, 0), -1);
    keys = cap.keys();
  }
  EXPECT_EQ(keys, (std::vector<int>{3505, 3306, 402}));
  EXPECT_NE(testsupport::read_file("NLERR.MSG").find("Bad NODE id: 9"), std::string::npos);
}

// Edges beyond the store's capacity are refused where they would be
// appended, for an instance's pins and for a net's, and none of them stays.
TEST_F(LoadTest, EdgesBeyondTheCapacityAreRefused) {
  struct Case {
    long pins;  // pin counts given to the allocation: capacity 2 x (pins + pins)
    std::vector<int> keys;
    int32_t stored;
  } cases[] = {
      {1, {51601, 3506, 3306, 402}, 3},  // R1's 2 pins after U1's 3
      {2, {51601, 4005, 3903, 403}, 7},  // N2's 2 pins after 5 and N1's 2
  };
  for (const Case& c : cases) {
    fresh();
    model::ncrunrst();
    ASSERT_EQ(testsupport::compile_netlist(kBoard, "A.NET"), "");
    ASSERT_EQ(model::ncgrfalc(kInv, kInv, kNodes, kNodes, c.pins, c.pins, kDefs, kDefs, 20, 20), 0);
    ASSERT_EQ(model::ncdefpas("A.NET", "A.NET", kDefs, 0), 0);
    std::vector<int> keys;
    {
      KeyCapture cap;
      EXPECT_EQ(model::ncldside("A.NET", 20, kInv, 0), -1);
      keys = cap.keys();
    }
    EXPECT_EQ(keys, c.keys) << c.pins;
    model::Graph& g = model::graph();
    EXPECT_EQ(g.edgestored, c.stored) << c.pins;
    EXPECT_EQ(g.edgestore.size(), static_cast<std::size_t>(c.stored)) << c.pins;
  }
}

// The whole graph as text: rows, links, edges, then blocks and members in
// list order.
std::string graph_text() {
  const model::Graph& g = model::graph();
  std::string t;
  auto put = [&t](long v) { t.append(std::to_string(v)).append(" "); };
  for (int v = 0; v < g.numvtx; ++v) {
    const model::VtxRow& r = g.rows[v];
    const model::VtxLink& l = g.links[v];
    for (long f : {long{r.kind}, long{r.status}, long{r.numedges}, long{r.newcolor}, long{r.edges},
                   long{l.parent}, long{l.tag}, long{l.names}})
      put(f);
    t.append(l.username).append("\n");
  }
  for (int32_t i = 0; i < g.edgestored; ++i)
    for (long f : {long{g.edgestore[i].vertex}, long{g.edgestore[i].pos}, long{g.edgestore[i].leq},
                   long{g.edgestore[i].pinid}})
      put(f);
  for (int32_t b = g.blkhead; b >= 0; b = g.blocks[b].next) {
    t.append("\nblock ");
    for (long f : {long{g.blocks[b].color}, long{g.blocks[b].numvtx}, long{g.blocks[b].status}}) put(f);
    for (int32_t m = g.blocks[b].members; m >= 0; m = g.members[m].next) put(g.members[m].vertex);
  }
  return t;
}

// Nets take their blocks one net late where no allocation budget is set:
// the graph, the keys of a failure and what stays of the graph after it are
// those of placing every net at once (as under a budget).
TEST_F(LoadTest, NetsPlacedOneNetLateBuildTheSameGraph) {
  constexpr int kParts = 24, kNets = 12, kInvs = kParts + 1, kAllPins = 2 * kParts;
  std::string text = "netlist version 3 format 20\ndef ROOT cmptype -1\n";
  text += "def RES cmptype 1\n  pin 1 io 0\n  pin 2 io 0\ndef CAP cmptype 1\n  pin 1 io 0\n  pin 2 io 0\n";
  text += "inst ROOT ROOT\n";
  for (int i = 0; i < kParts; ++i)
    text.append("inst P").append(std::to_string(i)).append(i % 3 ? " RES" : " CAP").append("\n  pins N")
        .append(std::to_string(i % kNets)).append(" N").append(std::to_string((5 * i + 3) % kNets)).append("\n");
  for (int n = 0; n < kNets; ++n) text.append("net N").append(std::to_string(n)).append("\n");
  struct Case {
    const char* what;
    long pins;  // pin counts given to the allocation: edge capacity 4 x pins
    int rc;
  } cases[] = {{"both sides", kAllPins, 0}, {"edges refused at a middle net", kAllPins / 3, -1}};
  for (const Case& c : cases) {
    std::string built[2];
    std::vector<int> keys[2];
    int rc[2];
    for (int budgeted = 0; budgeted < 2; ++budgeted) {
      fresh();
      model::ncrunrst();
      ASSERT_EQ(testsupport::compile_netlist(text, "P.NET"), "");
      if (budgeted) platform::faults().alloc_budget = 1L << 30;
      ASSERT_EQ(model::ncgrfalc(kInvs, kInvs, kNets, kNets, c.pins, c.pins, 3, 3, 20, 20), 0);
      ASSERT_EQ(model::ncdefpas("P.NET", "P.NET", 3, 0), 0);
      {
        KeyCapture cap;
        rc[budgeted] = model::ncldside("P.NET", 20, kInvs, 0);
        if (rc[budgeted] == 0) {
          model::graph().secbase = model::graph().numvtx;
          rc[budgeted] = model::ncldside("P.NET", 20, kInvs, 0);
        }
        keys[budgeted] = cap.keys();
      }
      built[budgeted] = graph_text();
    }
    EXPECT_EQ(rc[0], c.rc) << c.what;
    EXPECT_EQ(rc[1], c.rc) << c.what;
    EXPECT_EQ(keys[0], keys[1]) << c.what;
    EXPECT_EQ(built[0], built[1]) << c.what;
    if (c.rc == 0) {
      EXPECT_EQ(model::graph().numvtx, 2 * (kInvs + kNets)) << c.what;
    }
  }
}

}  // namespace
