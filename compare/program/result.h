// kesto's JSON result (-J FILE), written beside the report: the summary
// counts, whether the netlists are equivalent, the matched blocks and the
// complete suspect, spare and floating lists (docs/json-results.md).
//
// The run sequence asks for it only when a file was named: build_json builds
// the result from the graph during the report step (while the graph is
// alive), write_json writes it once the run has completed.
#pragma once

#include <string>
#include <vector>

namespace cpresult {

constexpr int kSchemaVersion = 1;
// Attribute in which imports keep a name too long for its 8-character field.
constexpr const char* kFullNameAttr = "FULLNAME";

struct State {
  std::string path;  // -J file as typed; empty: no JSON result
  std::string text;  // the result, once built
  bool built = false;
  // JSON texts of kesto -V and -D, added as "proof" and "differences"
  // when not empty.
  std::string proof, differences;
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

// Builds the result from the graph and the report's classification of its
// vertices; name1 and name2 as in the report. Loads both netlists once more
// (when they are of one kind) for their full-name attributes. A result that
// cannot be built is not: state().built stays false and write_json fails.
void build_json(const char* name1, const char* name2);

// Writes the built result to state().path. 0, or -1 when there is none or it
// cannot be written.
[[nodiscard]] int write_json();

}  // namespace cpresult
