// Proof of the matches: the blocks that the comparison accepted as matched
// with more than one member per side are grouped where they share edges,
// and each group is given an explicit one-to-one mapping of its members
// that extends the pairs the comparison fixed and preserves every edge, or
// is shown to have none.
//
// The proof reads the graph and the final partition of compare/model and
// works on its own copy: the partition, the statuses and the order the
// report reads stay untouched.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace proof {

enum Verdict : int16_t { kProven = 0, kDisproven = 1, kUndecided = 2 };

// One group of matched blocks.
struct Group {
  Verdict verdict = kUndecided;
  std::vector<int16_t> members[2];  // vertices of netlist side 1 and side 2, ascending
  // The mapping of a proven group: (side-1 vertex, side-2 vertex), ascending.
  std::vector<std::pair<int16_t, int16_t>> pairs;
  long trials = 0;          // individualisations tried
  long budget = 0;          // trials allowed
  bool invariant = false;   // disproven by the sizes of its connected pieces
};

struct Result {
  std::vector<Group> groups;  // ordered by their lowest vertex
  int proven = 0, disproven = 0, undecided = 0;
};

// Trials per group member when no budget is given.
constexpr long kTrialsPerMember = 64;

// Proves every group of the current partition. budget >= 0: trials per
// group (0: only what needs no trial); otherwise kTrialsPerMember times the
// group's members per side.
// mixed selects the edge label the refinement uses (pin number instead of
// pin position). 0, or -1 when the allocation seam refused memory.
[[nodiscard]] int prove_balanced_blocks(Result& out, long budget, int mixed);

// Budget from the text of KESTO_PROOF_BUDGET: a decimal number of trials,
// 0 or more. False for anything else (value left unchanged).
[[nodiscard]] bool parse_budget(const std::string& text, long& value);

}  // namespace proof
