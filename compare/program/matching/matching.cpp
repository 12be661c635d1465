// The matching over LEMON's weighted matching of general graphs (a
// bipartite graph is one): exact for integer weights, O(n m log n) for n
// vertices and m edges. Its headers need C++17 (they use allocator members
// that C++20 removed), so this file alone is built as C++17.
#include "compare/program/matching/matching.h"

#include <lemon/matching.h>
#include <lemon/smart_graph.h>

#include <algorithm>
#include <new>

namespace matching {

namespace {

using Graph = lemon::SmartGraph;
using Weights = Graph::EdgeMap<int64_t>;

bool solve(int32_t left, int32_t right, const std::vector<Edge>& edges, std::vector<int32_t>& chosen) {
  // One edge, or edges sharing no vertex, need no search.
  std::vector<int32_t> degree(static_cast<std::size_t>(left) + right, 0);
  bool simple = true;
  for (const Edge& e : edges) {
    if (e.a < 0 || e.a >= left || e.b < 0 || e.b >= right) return false;
    simple = ++degree[e.a] == 1 && ++degree[left + e.b] == 1 && simple;
  }
  if (simple) {
    for (std::size_t i = 0; i < edges.size(); ++i)
      if (edges[i].weight > 0) chosen.push_back(static_cast<int32_t>(i));
    return true;
  }
  Graph g;
  g.reserveNode(left + right);
  g.reserveEdge(static_cast<int>(edges.size()));
  for (int32_t i = 0; i < left + right; ++i) g.addNode();
  std::vector<Graph::Edge> made;
  made.reserve(edges.size());
  for (const Edge& e : edges) made.push_back(g.addEdge(g.nodeFromId(e.a), g.nodeFromId(left + e.b)));
  Weights w(g);
  for (std::size_t i = 0; i < edges.size(); ++i) w[made[i]] = edges[i].weight;
  lemon::MaxWeightedMatching<Graph, Weights> m(g, w);
  m.run();
  for (std::size_t i = 0; i < edges.size(); ++i)
    if (m.matching(made[i])) chosen.push_back(static_cast<int32_t>(i));
  return true;
}

}  // namespace

bool max_weight(int32_t left, int32_t right, const std::vector<Edge>& edges, std::vector<int32_t>& chosen) {
  chosen.clear();
  if (left < 0 || right < 0) return false;
  try {
    if (solve(left, right, edges, chosen)) return true;
  } catch (const std::bad_alloc&) {
  }
  chosen.clear();
  return false;
}

}  // namespace matching
