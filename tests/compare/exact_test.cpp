// The exact stage on generated boards, run in process through the steps of
// a comparison: equivalent netlists leave nothing suspect, every pair of
// the final partition holds edge by edge, differences stay suspect, and a
// stage that pairs nothing leaves the partition as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bench/boards.h"
#include "compare/engine/engine.h"
#include "compare/engine/exact.h"
#include "compare/messages/messages.h"
#include "compare/model/model.h"
#include "compare/program/program.h"
#include "compare/program/steps.h"
#include "tests/support/support.h"

namespace {

// The part-reference data of a run, handed to the graph by its step.
model::PartRef partref;

using model::Graph;

// What a comparison of N1.NET and N2.NET left.
struct Outcome {
  int suspects[2] = {0, 0};  // components and nets the report lists as suspect, per side
  int pairs = 0;             // blocks of two matched
  std::vector<int> broken;   // side-1 vertices of pairs an edge contradicts
  exact::Result stage;
};

class ExactStage : public ::testing::Test {
 protected:
  void SetUp() override { start(); }
  void TearDown() override { cpmsg::reset(); }

  static void start() {
    cpmsg::reset();
    model::reset();
    engine::reset();
    cpmsg::state().settings.batch = 1;
    testsupport::write_file("KESTO.MSG", testsupport::read_file(testsupport::bin_dir() + "/KESTO.MSG"));
    cpmsg::state().msg = cpmsg::cpmsgopn("KESTO.MSG");
  }

  static void write(const std::string& text, const char* file) {
    ASSERT_EQ(testsupport::compile_netlist(text, file), "") << file;
  }

  // The steps of a run up to the report, the exact stage's result in out;
  // a schematic comes first. `before`, when given, receives the partition
  // as the search left it.
  static void run(Outcome& out, bool usenames = false, engine::PartitionView* before = nullptr,
                  long perunit = exact::kExactWork) {
    start();
    cpmsg::RunSettings& s = cpmsg::state().settings;
    ASSERT_EQ(cpprog::cpprobe("N1.NET", 0), 0);
    ASSERT_EQ(cpprog::cpprobe("N2.NET", 1), 0);
    s.usenames = static_cast<int16_t>(usenames);
    cpprog::settle_sides(s);
    cpsteps::runreset();
    partref = {};
    const model::PartRef* board = s.mixed ? &partref : nullptr;
    if (s.mixed) {
      ASSERT_EQ(cpsteps::prtref("N1.NET", "N2.NET", "", partref), 0);
    }
    ASSERT_EQ(cpsteps::grfalc(board), 0);
    ASSERT_EQ(cpsteps::defpass("N1.NET", "N2.NET"), 0);
    ASSERT_EQ(cpsteps::ldside(0, "N1.NET", board), 0);
    cpsteps::secbase();
    ASSERT_EQ(cpsteps::ldside(1, "N2.NET", board), 0);
    ASSERT_EQ(cpsteps::firstpass(), 0);
    ASSERT_EQ(cpsteps::refine(), 0);
    if (cpsteps::active() == 1) {
      ASSERT_EQ(cpsteps::balanced(), 0);
    }
    if (cpsteps::active() == 1) {
      ASSERT_EQ(cpsteps::bcktrk(), 0);
    }
    if (before) *before = engine::partition_view();
    ASSERT_EQ(exact::exact_stage(out.stage, s.mixed, s.usenames, perunit), 0);
    look(out);
  }

  // Suspects as the report files them, and every pair checked: equal
  // degree, and the same (label, block) over the edges to matched vertices.
  static void look(Outcome& out) {
    const Graph& g = model::graph();
    const int mixed = cpmsg::state().settings.mixed;
    std::vector<int32_t> block(g.numvtx, -1);
    for (int32_t b = g.blkhead; b >= 0; b = g.blocks[b].next)
      if (g.blocks[b].status == model::kBlkPaired || g.blocks[b].status == model::kBlkSettled)
        for (int32_t m = g.blocks[b].members; m >= 0; m = g.members[m].next) block[g.members[m].vertex] = b;
    auto arcs = [&](int v) {
      std::vector<std::pair<int, int>> a;
      const model::VtxRow& r = g.rows[v];
      for (int k = 0; k < r.numedges; ++k) {
        const model::Edge& e = g.edgestore[r.edges + k];
        if (e.vertex >= 0 && block[e.vertex] >= 0) a.emplace_back(model::edge_label(e, mixed), block[e.vertex]);
      }
      std::sort(a.begin(), a.end());
      return a;
    };
    for (int32_t b = g.blkhead; b >= 0; b = g.blocks[b].next) {
      const model::Block& k = g.blocks[b];
      if (k.numvtx != 2 || (k.status != model::kBlkPaired && k.status != model::kBlkSettled)) continue;
      const int x = g.members[k.members].vertex, y = g.members[g.members[k.members].next].vertex;
      ++out.pairs;
      if ((x < g.secbase) == (y < g.secbase) || g.rows[x].numedges != g.rows[y].numedges ||
          arcs(x) != arcs(y))
        out.broken.push_back(std::min(x, y));
    }
    for (int v = 0; v < g.numvtx; ++v) {
      const model::VtxRow& r = g.rows[v];
      if (r.status == model::kMatched || r.kind == model::kExcluded) continue;
      bool listed = r.kind == model::kNet && r.numedges > 0;
      if (r.kind == model::kComponent && model::vertex_tag(v) != 1)
        for (int k = 0; k < r.numedges; ++k) listed = listed || g.edgestore[r.edges + k].vertex > 0;
      if (listed) ++out.suspects[v >= g.secbase ? 1 : 0];
    }
  }

  // The names of the suspect components of a side.
  static std::vector<std::string> suspect_parts(int side) {
    const Graph& g = model::graph();
    std::vector<std::string> names;
    for (int v = side ? g.secbase : 0; v < (side ? g.numvtx : g.secbase); ++v) {
      if (g.rows[v].kind != model::kComponent || g.rows[v].status == model::kMatched) continue;
      model::Vtx rec;
      model::get_vertex_names(v, rec);
      names.emplace_back(rec.username);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  testsupport::ScratchDir dir_;
};

// The nets of a design as multisets of (definition, pin): two designs that
// differ here cannot be equivalent.
std::vector<std::vector<std::pair<int, int>>> net_kinds(const boards::Design& d) {
  std::vector<std::vector<std::pair<int, int>>> nets(d.nets.size());
  for (const boards::Inst& in : d.insts)
    for (std::size_t p = 0; p < in.net.size(); ++p)
      if (in.net[p] >= 0) nets[in.net[p]].emplace_back(in.def, static_cast<int>(p));
  for (auto& n : nets) std::sort(n.begin(), n.end());
  std::sort(nets.begin(), nets.end());
  return nets;
}

TEST_F(ExactStage, EquivalentNetlistsLeaveNothingSuspect) {
  // Like for like against the shuffled, renamed copy, in both orders, and a
  // schematic against its board. The NAND chains of 400 packages (seeds 7
  // and 11) left one or three gates suspect per side before the stage.
  struct Case {
    const char* name;
    int kind;  // 0 random, 1 indicator, 2 channels, 3 wide, 4 random schematic, 5 NAND chain
    int size;
    unsigned seed;
  };
  const Case cases[] = {
      {"random 2000/1", 0, 2000, 1}, {"random 2000/2", 0, 2000, 2},   {"random 2000/3", 0, 2000, 3},
      {"indicators 2000", 1, 2000, 4}, {"channels 2000", 2, 2000, 5}, {"wide 4000", 3, 4000, 6},
      {"schematic 2000", 4, 2000, 7}, {"chain 400/7", 5, 400, 7},     {"chain 400/11", 5, 400, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 g(c.seed);
    const boards::Design a = c.kind == 5   ? boards::nand_chain(c.size)
                             : c.kind == 1 ? boards::indicator_board(c.size, g)
                             : c.kind == 2 ? boards::channel_board(c.size, g)
                             : c.kind == 3 ? boards::wide_board(c.size, g)
                                           : boards::random_board(c.size, g);
    std::string one, two;
    if (c.kind >= 4) {
      long gates = 0;
      one = boards::schematic_text(a, g, gates);
      two = boards::board_text(a);
    } else {
      one = boards::text(a);
      two = boards::text(boards::shuffled(a, g));
    }
    for (int order = 0; order < (c.kind >= 4 ? 1 : 2); ++order) {
      write(order ? two : one, "N1.NET");
      write(order ? one : two, "N2.NET");
      Outcome out;
      run(out);
      EXPECT_EQ(out.suspects[0], 0) << "order " << order;
      EXPECT_EQ(out.suspects[1], 0) << "order " << order;
      EXPECT_TRUE(out.broken.empty()) << "order " << order;
      EXPECT_EQ(out.stage.refused, 0) << "order " << order;
    }
  }
}

TEST_F(ExactStage, MovedPinsStaySuspectAndEveryPairHolds) {
  // Random boards against their shuffled copies with 0 to 5 pins moved:
  // no pair an edge contradicts; an equivalent pair (no pin moved) is
  // matched completely, the others differ.
  for (int moved = 0; moved <= 5; ++moved)
    for (unsigned seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(testing::Message() << moved << " moved, seed " << seed);
      std::mt19937 g(100 * seed + moved);
      const boards::Design a = boards::random_board(2000, g);
      boards::Design b = boards::shuffled(a, g);
      if (moved > 0) boards::move_pins(b, g, moved);
      const bool maybe_equivalent = net_kinds(a) == net_kinds(b);
      write(boards::text(a), "N1.NET");
      write(boards::text(b), "N2.NET");
      Outcome out;
      run(out);
      EXPECT_TRUE(out.broken.empty());
      if (maybe_equivalent) {
        EXPECT_EQ(out.suspects[0] + out.suspects[1], 0);
      } else {
        EXPECT_GT(out.suspects[0], 0);
        EXPECT_GT(out.suspects[1], 0);
      }
    }
}

TEST_F(ExactStage, RemovedCapacitorsAreTheSuspectParts) {
  // Decoupling capacitors between VCC and GND, CD3 and CD7 only in netlist
  // 1: the others are paired by name, those two are left, and the supply
  // nets (two capacitors more on one side) stay suspect on both.
  boards::bktrk::Board b1, b2;
  boards::bktrk::make_pair(2000, 0, b1, b2);
  write(boards::bktrk::text(b1), "N1.NET");
  write(boards::bktrk::text(b2), "N2.NET");
  Outcome out;
  run(out);
  EXPECT_EQ(suspect_parts(0), (std::vector<std::string>{"CD3", "CD7"}));
  EXPECT_TRUE(suspect_parts(1).empty());
  EXPECT_EQ(out.suspects[0], 4);
  EXPECT_EQ(out.suspects[1], 2);
  EXPECT_GT(out.stage.pairs, 0);
  EXPECT_TRUE(out.broken.empty());
  // The pairs are the comparison's own: blocks of two, settled, with
  // matched members at the block's colour; every block's count is its
  // members', every vertex in at most one block, each block found by its colour.
  const Graph& g = model::graph();
  std::vector<int> seen(g.numvtx, 0);
  int settled = 0;
  for (int32_t b = g.blkhead; b >= 0; b = g.blocks[b].next) {
    const model::Block& k = g.blocks[b];
    int n = 0;
    for (int32_t m = k.members; m >= 0; m = g.members[m].next, ++n) {
      const int v = g.members[m].vertex;
      ++seen[v];
      if (k.status == model::kBlkSettled) {
        EXPECT_EQ(g.rows[v].status, model::kMatched);
        EXPECT_EQ(g.rows[v].newcolor, k.color);
      }
    }
    EXPECT_EQ(n, k.numvtx);
    EXPECT_EQ(model::block_of_colour(k.color), b);
    settled += k.status == model::kBlkSettled && k.numvtx == 2;
  }
  EXPECT_GE(settled, out.stage.pairs);
  for (int v = 0; v < g.numvtx; ++v) EXPECT_LE(seen[v], 1) << v;
}

TEST_F(ExactStage, NothingPairedLeavesThePartitionAsItWas) {
  // Three moved pins: the six nets involved differ on both sides and
  // nothing can be paired.
  std::mt19937 g(9);
  const boards::Design a = boards::random_board(2000, g);
  boards::Design b = boards::shuffled(a, g);
  boards::move_pins(b, g);
  write(boards::text(a), "N1.NET");
  write(boards::text(b), "N2.NET");
  Outcome out;
  engine::PartitionView before;
  run(out, false, &before);
  EXPECT_GT(out.stage.candidates[0], 0);
  EXPECT_GT(out.stage.candidates[1], 0);
  EXPECT_EQ(out.stage.pairs, 0);
  EXPECT_TRUE(engine::partition_view() == before);
}

TEST_F(ExactStage, BudgetEndsTheTrialsAndSaysSo) {
  // Rings of four resistors against rings of two: the trials of the stage
  // fail one after the other until the budget is spent; what is paired
  // still holds, and the boards differ.
  write(boards::text(boards::resistor_rings(12, 4)), "N1.NET");
  write(boards::text(boards::resistor_rings(26, 2)), "N2.NET");
  Outcome out;
  run(out, false, nullptr, 4);
  EXPECT_TRUE(out.stage.spent);
  EXPECT_GT(out.stage.work, out.stage.budget);
  EXPECT_TRUE(out.broken.empty());
  EXPECT_GT(out.suspects[0], 0);
  EXPECT_GT(out.suspects[1], 0);
  cpmsg::cperrcls();
  const std::string err = testsupport::read_file("KESTO.ERR");
  EXPECT_NE(err.find("600 1 W: Exact stage: its work budget is spent"), std::string::npos) << err;
  EXPECT_NE(err.find("       Work: "), std::string::npos) << err;
}

}  // namespace
