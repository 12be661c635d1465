// First comparison pass, classification, refinement and balanced blocks on
// small hand-built graphs.
#include "tests/compare/model_fixture.h"

using namespace cmptest;

namespace {

class RefineTest : public testing::Test {
 protected:
  void SetUp() override {
    fresh();
    model::ncrunrst();
    ASSERT_EQ(model::ncgrfalc(20, 20, 0, 0, 40, 40, 0, 0, 20, 20), 0);
  }
  void TearDown() override { fresh(); }
};

TEST_F(RefineTest, ClassificationOfSingletonsAndPairs) {
  // Side 1: 0, 1, 2, 3 and 4; side 2 from 5.
  int a = add_vertex(0, "A", {}, 10);
  int b = add_vertex(0, "B", {edge(-1, 0)}, 11);
  add_vertex(0, "S1", {}, 12);
  add_vertex(0, "S2", {}, 12);   // two of one side: suspect
  add_vertex(0, "ALONE", {}, 13);
  model::graph().secbase = static_cast<int16_t>(model::graph().numvtx);
  int a2 = add_vertex(0, "A", {}, 10);  // equal degree: a match
  int b2 = add_vertex(0, "B", {}, 11);  // other degree: suspect
  ASSERT_EQ(engine::cprefprt(model::graph().secbase, 0, 0), 0);
  EXPECT_EQ(status(a), model::kMatched);
  EXPECT_EQ(status(a2), model::kMatched);
  EXPECT_EQ(status(b), model::kSuspect);
  EXPECT_EQ(status(b2), model::kSuspect);
  for (int v : {2, 3, 4}) EXPECT_EQ(status(v), model::kSuspect) << v;
  // Without active blocks the pair is never propagated and stays paired.
  EXPECT_EQ(model::blk(model::block_of_colour(10)).status, model::kBlkPaired);
  EXPECT_EQ(model::blk(model::block_of_colour(12)).status, model::kBlkSuspect);
  EXPECT_EQ(model::graph().active, 0);
  EXPECT_EQ(model::graph().suspect, 1);
}

// One side: a two-pin part U, one-pin parts Ra and Rb on nets na and nb.
// na meets U at pin 0 and nb at pin 1; on the swapped side the other way
// round. The R parts and the nets start in one colour each; only U is unique.
void half(bool swapped) {
  int base = model::graph().numvtx;
  int u = base, ra = base + 1, rb = base + 2, na = base + 3, nb = base + 4;
  int pa = swapped ? 1 : 0, pb = 1 - pa;
  add_vertex(0, "U", {edge(pa == 0 ? na : nb, 0), edge(pa == 0 ? nb : na, 1)}, 100);
  add_vertex(0, "R", {edge(na, 0)}, 200);
  add_vertex(0, "R", {edge(nb, 0)}, 200);
  add_vertex(1, "N", {edge(u, pa), edge(ra, 0)}, 300);
  add_vertex(1, "N", {edge(u, pb), edge(rb, 0)}, 300);
}

TEST_F(RefineTest, PropagationSplitsAmbiguousBlocks) {
  half(false);
  model::graph().secbase = 5;
  half(true);
  // U (0, 5) pairs at once; its propagation recolours the four nets by
  // the pin of U they meet, so 3 pairs with 9 (pin 0) and 4 with 8 (pin 1);
  // those pairs recolour the R parts by their matched net: 1 with 7, 2 with 6.
  ASSERT_EQ(engine::cprefprt(5, 0, 0), 0);
  model::Graph& g = model::graph();
  EXPECT_EQ(g.active, 0);
  EXPECT_EQ(g.suspect, 0);
  for (int v = 0; v < 10; ++v) EXPECT_EQ(status(v), model::kMatched) << v;
  // Each side-1 vertex shares its colour with its counterpart only.
  auto partner = [](int v) {
    int16_t c = model::vertex_row(v).newcolor;
    int found = -1;
    for (int w = 5; w < 10; ++w)
      if (model::vertex_row(w).newcolor == c) found = w;
    return found;
  };
  auto net_on_pin = [](int u, int pin) {
    const model::Edge* e = model::edges_at(model::vertex_row(u).edges);
    return static_cast<int>(e[pin].vertex);
  };
  auto r_on = [](int base, int net) {
    for (int r = base + 1; r <= base + 2; ++r)
      if (model::edges_at(model::vertex_row(r).edges)[0].vertex == net) return r;
    return -1;
  };
  EXPECT_EQ(partner(0), 5);
  EXPECT_EQ(partner(3), 9);
  EXPECT_EQ(partner(1), 7);
  for (int pin : {0, 1}) {
    int n = net_on_pin(0, pin), n2 = net_on_pin(5, pin);
    EXPECT_EQ(partner(n), n2) << pin;
    EXPECT_EQ(partner(r_on(0, n)), r_on(5, n2)) << pin;
  }
}

TEST_F(RefineTest, BalancedBlockIsAccepted) {
  for (int i = 0; i < 2; ++i) add_vertex(0, "X", {}, 50);
  model::graph().secbase = 2;
  for (int i = 0; i < 2; ++i) add_vertex(0, "X", {}, 50);
  add_vertex(0, "Y", {}, 60);  // odd block of three with the next two
  add_vertex(0, "Y", {}, 60);
  add_vertex(0, "Y", {}, 60);
  ASSERT_EQ(engine::cprefprt(2, 0, 0), 0);
  EXPECT_EQ(model::graph().active, 1);  // no pairs: one pass only
  EXPECT_EQ(status(0), model::kActive);
  ASSERT_EQ(engine::ncbalacc(), 0);
  for (int v = 0; v < 4; ++v) EXPECT_EQ(status(v), model::kMatched) << v;
  EXPECT_EQ(model::blk(model::block_of_colour(50)).status, model::kBlkPaired);
  EXPECT_EQ(status(4), model::kActive);
  EXPECT_EQ(model::graph().active, 1);  // the block of three remains
}

TEST_F(RefineTest, FirstPassTakesOutSpareFloatingAndExcluded) {
  for (int side = 0; side < 2; ++side) {
    int base = model::graph().numvtx;
    if (side == 1) model::graph().secbase = static_cast<int16_t>(base);
    add_vertex(model::kExcluded, "ROOT", {}, 1);
    add_vertex(0, "SPARE", {edge(-1, 0), edge(-1, 1)}, 2);
    add_vertex(0, "C", {edge(base + 3, 0)}, 3);
    add_vertex(1, "N", {edge(base + 2, 0)}, 4);
    if (side == 1) add_vertex(1, "FLOAT", {}, 5);
  }
  ASSERT_EQ(engine::ncupdsta(0), 0);
  model::Graph& g = model::graph();
  EXPECT_EQ(g.spare[0], 1);
  EXPECT_EQ(g.spare[1], 1);
  EXPECT_EQ(g.floating[0], 0);
  EXPECT_EQ(g.floating[1], 1);
  EXPECT_EQ(status(0), model::kMatched);  // excluded stays matched
  EXPECT_EQ(status(1), model::kSuspect);
  EXPECT_EQ(status(8), model::kSuspect);
  EXPECT_EQ(model::block_of_colour(1), -1);
  EXPECT_EQ(model::block_of_colour(2), -1);
  EXPECT_EQ(model::block_of_colour(5), -1);
  EXPECT_EQ(model::blk(model::block_of_colour(3)).numvtx, 2);
}

TEST_F(RefineTest, FirstPassTakesOutAssignedNetsOnly) {
  // Nets named in the PIN=NET list are taken out only once used; nets of
  // unconfirmed pin assignments always.
  int c = add_vertex(0, "C", {edge(1, 0), edge(2, 1), edge(3, 2)}, 7);
  int used = add_vertex(1, "USED", {edge(c, 0)}, 8);
  int unused = add_vertex(1, "UNUSED", {edge(c, 1)}, 9);
  int assigned = add_vertex(1, "ASSIGNED", {edge(c, 2)}, 10);
  model::Graph& g = model::graph();
  g.secbase = static_cast<int16_t>(g.numvtx);
  model::PinNetName a, b;
  std::strcpy(a.name, "USED");
  a.used = 1;
  std::strcpy(b.name, "UNUSED");
  ASSERT_TRUE(g.pinnets.push(a));
  ASSERT_TRUE(g.pinnets.push(b));
  model::PinAssign pa;
  pa.status = 4;
  std::strcpy(pa.net, "ASSIGNED");
  ASSERT_TRUE(g.assigns.push(pa));
  ASSERT_EQ(engine::ncupdsta(0), 0);
  EXPECT_EQ(status(used), model::kSuspect);
  EXPECT_EQ(status(unused), model::kNew);
  EXPECT_EQ(status(assigned), model::kSuspect);
  EXPECT_EQ(model::block_of_colour(8), -1);
  EXPECT_EQ(model::block_of_colour(10), -1);
  EXPECT_EQ(g.floating[0], 0);
}

TEST_F(RefineTest, MarkedEdgesAreDroppedAndTheNetRecoloured) {
  int c = add_vertex(0, "C", {edge(2, 0), edge(2, 1)}, 7);
  int d = add_vertex(0, "D", {edge(3, 0)}, 8);
  model::Edge drop = edge(c, 1);
  drop.pos = model::kDropped;
  int n = add_vertex(1, "N", {drop, edge(c, 0)}, 20);
  model::Edge drop2 = edge(d, 0);
  drop2.pos = model::kDroppedBare;
  int m = add_vertex(1, "M", {drop2}, 21);
  model::graph().secbase = static_cast<int16_t>(model::graph().numvtx);
  ASSERT_EQ(engine::ncupdsta(0), 0);
  // N keeps its one real edge, sorted first, and the colour of a net with it.
  EXPECT_EQ(model::vertex_row(n).numedges, 1);
  const model::Edge* e = model::edges_at(model::vertex_row(n).edges);
  EXPECT_EQ(e[0].pos, 0);
  EXPECT_EQ(e[1].pos, model::kDropped);
  model::Vtx v;
  ASSERT_EQ(model::ncgetvtx(n, v, 1), 0);
  int16_t expect = 0;
  ASSERT_EQ(model::ncnetclr(v, 0, 0, 0, expect), 0);
  int16_t got = model::vertex_row(n).newcolor;
  EXPECT_EQ(got, expect);
  EXPECT_EQ(model::mem(model::blk(model::block_of_colour(got)).members).vertex, n);
  EXPECT_EQ(model::block_of_colour(20), -1);
  // M loses its only edge: matched, out of every block, neither floating nor suspect.
  EXPECT_EQ(model::vertex_row(m).numedges, 0);
  EXPECT_EQ(status(m), model::kMatched);
  EXPECT_EQ(model::block_of_colour(21), -1);
  EXPECT_EQ(model::graph().floating[0], 0);
}

}  // namespace
