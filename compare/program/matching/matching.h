// Maximum-weight matching of a bipartite graph, for the pairing of nets in
// the differences of kesto (-D). Plain vectors in, the chosen edges out: no
// type of the matching library it wraps appears here, so that code of any
// language standard links it.
#pragma once

#include <cstdint>
#include <vector>

namespace matching {

// An edge between left vertex `a` (0 .. left - 1) and right vertex `b`
// (0 .. right - 1) of positive weight.
struct Edge {
  int32_t a = 0;
  int32_t b = 0;
  int64_t weight = 0;
};

// Chooses edges of the largest total weight, no two of them sharing a
// vertex; `chosen` receives their indexes into `edges`, ascending. Ties
// between matchings of equal weight are the caller's to break, through the
// weights. False (chosen empty) when there was no memory for the work or an
// edge names a vertex out of range. Weights up to 2^60 in total are exact.
[[nodiscard]] bool max_weight(int32_t left, int32_t right, const std::vector<Edge>& edges,
                              std::vector<int32_t>& chosen);

}  // namespace matching
