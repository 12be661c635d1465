// Definitions pass, pin-number table and loading both sides into the graph.
#include "tests/compare/model_fixture.h"

#include "netlist/layout.h"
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
  ASSERT_EQ(model::ncldside("A.NET", 20, kInv), 0);
  model::Graph& g = model::graph();
  g.secbase = g.numvtx;
  ASSERT_EQ(model::ncldside("A.NET", 20, kInv), 0);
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
    EXPECT_EQ(e[0].pintype, 0x0003);
    EXPECT_EQ(e[1].pintype, 0x0104);
    EXPECT_EQ(e[2].pintype, 0x0205);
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
    EXPECT_EQ(e[0].pintype, 0x0104);
    EXPECT_EQ(e[1].vertex, base + 2);
    EXPECT_EQ(e[1].pintype, 0x0106);  // R1 pin 2 is "4"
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
      r2 = r1 == 0 ? model::ncldside("B.NET", 20, kInv) : -1;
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

}  // namespace
