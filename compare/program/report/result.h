// kesto's JSON result (-J FILE), written beside the report: the summary
// counts, whether the netlists are equivalent, the matched blocks and the
// complete suspect, spare and floating lists (docs/json-results.md).
//
// The run sequence asks for it only when a file was named: build_json builds
// the result from the graph during the report step (while the graph is
// alive), write_json writes it once the run has completed.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "compare/engine/proof.h"
#include "platform/platform.h"

namespace cpresult {

constexpr int kSchemaVersion = 2;
// Attribute in which imports keep a name too long for its 8-character field.
constexpr const char* kFullNameAttr = "FULLNAME";

// The answer of a completed run, as kesto -D and -V exit with it; the
// result's "equivalent" is true exactly for kEquivalent.
constexpr int kEquivalent = 0;
constexpr int kDiffer = 2;
constexpr int kUndecidedOnly = 3;

struct State {
  std::string path;  // -J file as typed; empty: no JSON result
  std::string text;  // the result, once built
  bool built = false;
  // Of kesto -V and -D, set before the result is built: the proof of the
  // run (null without -V), and the proof groups and the differences, added
  // as "proof" and "differences" when not null.
  const proof::Result* proof = nullptr;
  nlohmann::ordered_json proof_groups, differences;
  int exit_code = 0;  // the program's exit code once the result is written
};

State& state();
void reset();

// Full names of the instances and nets of one netlist, by record id.
struct FullNames {
  std::vector<std::string> inst, node;
};

// The FULLNAME attributes of a netlist, read through the netlist database
// once more; what cannot be read stays empty.
FullNames load_fullnames(const char* path);

// The full name of vertex v (a net when `net`) from the full names of the
// user's Netlist1 and Netlist2; "" when it has none or the run is mixed.
std::string full_name(const FullNames full[2], int v, bool net);

// The verdict on the compared graph: kEquivalent when nothing is suspect,
// the spare components are as many on each side definition by definition
// and the floating nets as many on each side, and `proof` (when given)
// proved every group; kUndecidedOnly when the only doubt is an undecided
// group; else kDiffer. Parts that took no part in the comparison (COMPARE=MECH
// and jumpers, only ever on the board side) do not count.
int verdict(const proof::Result* proof);

// Builds the result from the graph and the report's classification of its
// vertices; name1 and name2 as in the report. Loads both netlists once more
// (when they are of one kind) for their full-name attributes. A result that
// cannot be built is not: state().built stays false and write_json fails.
void build_json(const char* name1, const char* name2);

// Writes the built result into `out` and puts it in place. 0, or -1 when
// there is none or it cannot be written.
[[nodiscard]] int write_json(platform::Output& out);

}  // namespace cpresult
