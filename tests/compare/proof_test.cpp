// The proof of the blocks matched by balance on hand-built partitions.
//
// Each side is a directed graph drawn with resistors: a net per node, a
// resistor per arc (pin 1 on its tail, pin 2 on its head). Every node has
// two arcs in and two out, so colour refinement sees one colour of nets and
// one of resistors on both sides, and only the search can tell graphs apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "compare/engine/proof.h"
#include "tests/compare/model_fixture.h"

namespace {

using Arcs = std::vector<std::pair<int, int>>;

// Circulant digraph on n nodes with arcs i -> i + a and i -> i + b.
Arcs circulant(int n, int a, int b) {
  Arcs arcs;
  for (int i = 0; i < n; ++i) {
    arcs.emplace_back(i, (i + a) % n);
    arcs.emplace_back(i, (i + b) % n);
  }
  return arcs;
}

// Rings of the given sizes, one arc from each node to the next.
Arcs rings(const std::vector<int>& sizes) {
  Arcs arcs;
  int base = 0;
  for (int s : sizes) {
    for (int i = 0; i < s; ++i) arcs.emplace_back(base + i, base + (i + 1) % s);
    base += s;
  }
  return arcs;
}

int nodes(const Arcs& arcs) {
  int n = 0;
  for (auto [a, b] : arcs) n = std::max({n, a + 1, b + 1});
  return n;
}

// One side: its nets first, then its resistors, nets of colour 100 and
// resistors of colour 200; the resistors' pins at positions `pin` and pin + 1.
void add_side(const Arcs& arcs, int pin) {
  const int base = model::graph().numvtx, nn = nodes(arcs);
  std::vector<std::vector<model::Edge>> net(nn);
  for (int r = 0; r < static_cast<int>(arcs.size()); ++r) {
    net[arcs[r].first].push_back(cmptest::edge(base + nn + r, pin));
    net[arcs[r].second].push_back(cmptest::edge(base + nn + r, pin + 1));
  }
  for (int i = 0; i < nn; ++i) cmptest::add_vertex(model::kNet, "N", net[i], 100);
  for (auto [a, b] : arcs)
    cmptest::add_vertex(model::kComponent, "R", {cmptest::edge(base + a, pin), cmptest::edge(base + b, pin + 1)},
                        200);
}

// Both sides as two blocks accepted by balance.
void build(const Arcs& one, const Arcs& two, int pin = 0) {
  cmptest::fresh();
  model::Graph& g = model::graph();
  const int r1 = static_cast<int>(one.size()), r2 = static_cast<int>(two.size());
  ASSERT_EQ(model::ncgrfalc(r1, r2, nodes(one), nodes(two), 2 * r1, 2 * r2, 1, 1, 20, 20), 0);
  add_side(one, pin);
  g.secbase = g.numvtx;
  add_side(two, pin);
  for (int32_t b = g.blkhead; b >= 0; b = g.blocks[b].next) model::set_block_status(b, model::kBlkPaired);
  for (int v = 0; v < g.numvtx; ++v) g.rows[v].status = model::kMatched;
}

// True when the pairs map every edge of side 1 onto an edge of side 2.
bool preserves_edges(const proof::Group& grp) {
  const model::Graph& g = model::graph();
  std::map<int, int> image;
  for (auto [a, b] : grp.pairs) image[a] = b;
  std::set<std::tuple<int, int, int, int>> two;
  for (int v = g.secbase; v < g.numvtx; ++v)
    for (int k = 0; k < g.rows[v].numedges; ++k) {
      const model::Edge& e = g.edgestore[g.rows[v].edges + k];
      two.emplace(v, e.vertex, e.pos, e.pinid);
    }
  for (int v = 0; v < g.secbase; ++v)
    for (int k = 0; k < g.rows[v].numedges; ++k) {
      const model::Edge& e = g.edgestore[g.rows[v].edges + k];
      if (!two.count({image[v], image[e.vertex], e.pos, e.pinid})) return false;
    }
  return true;
}

TEST(Proof, VerdictsOfTheSearch) {
  // The second side renumbered: its arcs listed in another order.
  auto shuffled = [](Arcs arcs) {
    std::reverse(arcs.begin(), arcs.end());
    std::rotate(arcs.begin(), arcs.begin() + 3, arcs.end());
    return arcs;
  };
  struct Case {
    const char* name;
    Arcs one, two;
    proof::Verdict verdict;
    bool invariant;
    long min_trials;
    int pin = 0;  // position of the resistors' first pin
  };
  const Case cases[] = {
      // 2-cycles (i <-> i + 3) against none: no invariant tells, the search does.
      {"circulants", circulant(6, 1, 2), circulant(6, 1, 3), proof::kDisproven, false, 1},
      {"same circulant", circulant(6, 1, 2), shuffled(circulant(6, 1, 2)), proof::kProven, false, 1},
      // The first candidate lies in the ring of the other size: it fails,
      // the next holds, and the second ring takes a trial of its own.
      {"rings 4 and 8", rings({4, 8}), rings({8, 4}), proof::kProven, false, 3},
      {"ring against two", rings({12}), rings({6, 6}), proof::kDisproven, true, 0},
      // Pins of a large part: positions above 255 are labels like any other.
      {"circulants, wide pins", circulant(6, 1, 2), circulant(6, 1, 3), proof::kDisproven, false, 1, 300},
      {"same circulant, wide pins", circulant(6, 1, 2), shuffled(circulant(6, 1, 2)), proof::kProven,
       false, 1, 32000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    build(c.one, c.two, c.pin);
    proof::Result r;
    ASSERT_EQ(proof::prove_balanced_blocks(r, -1, 0), 0);
    ASSERT_EQ(r.groups.size(), 1u);
    const proof::Group& grp = r.groups[0];
    EXPECT_EQ(grp.verdict, c.verdict);
    EXPECT_EQ(grp.invariant, c.invariant);
    EXPECT_GE(grp.trials, c.min_trials);
    EXPECT_LE(grp.trials, grp.budget);
    EXPECT_EQ(grp.budget, proof::kTrialsPerMember * static_cast<long>(grp.members[0].size()));
    if (c.verdict == proof::kProven) {
      EXPECT_EQ(grp.pairs.size(), grp.members[0].size());
      EXPECT_TRUE(preserves_edges(grp));
    }
  }
}

TEST(Proof, RandomGraphsAgainstRelabelledCopiesAreProven) {
  // Arcs i -> p(i) and i -> q(i) for random permutations p and q; the copy
  // has its nodes renamed and its arcs in another order. A false disproof
  // would be a refinement that separates what a mapping can join, or a
  // trial not undone in full.
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 g(seed);
    const int n = 5 + static_cast<int>(seed % 7);
    std::vector<int> p(n), q(n), rename(n);
    std::iota(p.begin(), p.end(), 0);
    q = rename = p;
    std::shuffle(p.begin(), p.end(), g);
    std::shuffle(q.begin(), q.end(), g);
    std::shuffle(rename.begin(), rename.end(), g);
    Arcs one, two;
    for (int i = 0; i < n; ++i) one.emplace_back(i, p[i]), one.emplace_back(i, q[i]);
    for (auto [a, b] : one) two.emplace_back(rename[a], rename[b]);
    std::shuffle(two.begin(), two.end(), g);
    build(one, two);
    proof::Result r;
    ASSERT_EQ(proof::prove_balanced_blocks(r, -1, 0), 0);
    for (const proof::Group& grp : r.groups) {
      EXPECT_EQ(grp.verdict, proof::kProven);
      EXPECT_TRUE(preserves_edges(grp));
    }
  }
}

TEST(Proof, LeavesThePartitionAsItWas) {
  build(rings({4, 8}), rings({8, 4}));
  const model::Graph& g = model::graph();
  auto snapshot = [&]() {
    std::vector<int> s;
    for (int32_t b = g.blkhead; b >= 0; b = g.blocks[b].next) {
      s.push_back(g.blocks[b].color);
      s.push_back(g.blocks[b].status);
      for (int32_t m = g.blocks[b].members; m >= 0; m = g.members[m].next) s.push_back(g.members[m].vertex);
    }
    for (int v = 0; v < g.numvtx; ++v) s.push_back(g.rows[v].status), s.push_back(g.rows[v].newcolor);
    return s;
  };
  const auto before = snapshot();
  proof::Result r;
  ASSERT_EQ(proof::prove_balanced_blocks(r, -1, 0), 0);
  EXPECT_EQ(r.proven, 1);
  EXPECT_EQ(snapshot(), before);
}

TEST(Proof, BudgetOfTrials) {
  build(rings({4, 8}), rings({8, 4}));
  proof::Result r;
  ASSERT_EQ(proof::prove_balanced_blocks(r, 1, 0), 0);
  EXPECT_EQ(r.undecided, 1);
  EXPECT_EQ(r.groups[0].trials, 1);
  long v = 7;
  EXPECT_TRUE(proof::parse_budget("0", v));
  EXPECT_EQ(v, 0);
  for (const char* bad : {"", "-1", "1x", " 5", "99999999999999"}) {
    EXPECT_FALSE(proof::parse_budget(bad, v)) << bad;
    EXPECT_EQ(v, 0);
  }
}

}  // namespace
