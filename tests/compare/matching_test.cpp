// The weighted matching of nets: against an exhaustive search on small
// random bipartite graphs (several edges between the same vertices left
// out), and what it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "compare/program/matching/matching.h"

namespace {

// The largest total weight of a matching, by trying every one.
int64_t best(int left, int right, const std::vector<matching::Edge>& edges, std::size_t from,
             std::vector<char>& usedl, std::vector<char>& usedr) {
  if (from == edges.size()) return 0;
  int64_t without = best(left, right, edges, from + 1, usedl, usedr);
  const matching::Edge& e = edges[from];
  if (usedl[e.a] || usedr[e.b]) return without;
  usedl[e.a] = usedr[e.b] = 1;
  int64_t with = e.weight + best(left, right, edges, from + 1, usedl, usedr);
  usedl[e.a] = usedr[e.b] = 0;
  return std::max(with, without);
}

TEST(Matching, LargestWeightOnRandomGraphs) {
  std::mt19937 g(7);
  for (int round = 0; round < 300; ++round) {
    const int left = 1 + static_cast<int>(g() % 6), right = 1 + static_cast<int>(g() % 6);
    std::vector<matching::Edge> edges;
    std::set<std::pair<int, int>> seen;
    const int n = static_cast<int>(g() % 12);
    for (int k = 0; k < n; ++k) {
      int a = static_cast<int>(g() % left), b = static_cast<int>(g() % right);
      if (!seen.insert({a, b}).second) continue;
      // Weights as the differences make them: large and close together.
      edges.push_back({a, b, (1 + static_cast<int64_t>(g() % 3)) * 1000003 + static_cast<int64_t>(g() % 7)});
    }
    std::vector<int32_t> chosen;
    ASSERT_TRUE(matching::max_weight(left, right, edges, chosen));
    std::vector<char> ul(left, 0), ur(right, 0);
    int64_t total = 0;
    for (int32_t c : chosen) {
      ASSERT_FALSE(ul[edges[c].a] || ur[edges[c].b]) << "a vertex matched twice, round " << round;
      ul[edges[c].a] = ur[edges[c].b] = 1;
      total += edges[c].weight;
    }
    std::vector<char> l(left, 0), r(right, 0);
    EXPECT_EQ(total, best(left, right, edges, 0, l, r)) << "round " << round;
    EXPECT_TRUE(std::is_sorted(chosen.begin(), chosen.end()));
  }
}

TEST(Matching, RefusesVerticesOutOfRange) {
  std::vector<int32_t> chosen{1};
  EXPECT_FALSE(matching::max_weight(2, 2, {{0, 2, 5}}, chosen));
  EXPECT_TRUE(chosen.empty());
  EXPECT_FALSE(matching::max_weight(-1, 2, {}, chosen));
  EXPECT_TRUE(matching::max_weight(0, 0, {}, chosen));
  EXPECT_TRUE(chosen.empty());
}

}  // namespace
