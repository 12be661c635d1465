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

constexpr int kSchemaVersion = 3;
// Attribute in which imports keep a name too long for its 8-character field.
constexpr const char* kFullNameAttr = "FULLNAME";

// The answer of a completed run, as kesto -D and -V exit with it; the
// result's "equivalent" is true exactly for kEquivalent.
constexpr int kEquivalent = 0;
constexpr int kDiffer = 2;
constexpr int kUndecidedOnly = 3;

// What the JSON result and the differences read of one netlist besides
// the graph, by instance id and by node id: the full names (FULLNAME, where
// imports keep a name too long for its 8-character field) and, when asked
// for, the attributes the differences compare ("" when it has none).
struct FullNames {
  std::vector<std::string> inst, node;                  // FULLNAME
  std::vector<std::string> refd, value, footprint, rvalue, compare;
  bool has_value = false, has_footprint = false, has_rvalue = false;  // some instance carries it
};

struct State {
  std::string path;  // -J file as typed; empty: no JSON result
  // The file the result goes into as it is built (started by the program
  // before the run); null: the result is kept in `text`.
  platform::Output* out = nullptr;
  std::string text;  // the result, once built, when there is no `out`
  bool built = false;
  // Set before the result is built: the proof of the run (null without
  // -V), the proof groups, the differences and the packaging, added as
  // "proof", "differences" and "packaging" when not null, and the verdict.
  const proof::Result* proof = nullptr;
  nlohmann::ordered_json proof_groups;
  std::string differences, packaging;  // their JSON text, as at depth 1; empty: none
  int verdict = kEquivalent;  // "equivalent" is true exactly for kEquivalent
  int exit_code = 0;          // the program's exit code once the result is written
  FullNames full[2];          // of Netlist1 and Netlist2, once read
};

State& state();
void reset();

// Reads them through the netlist database once more: the full names,
// VALUE, FOOTPRNT, RVALUE and COMPARE, and with `refd` PECREFD (whose first
// 8 characters the graph already holds). A netlist whose file names none of
// them is not loaded; what cannot be read stays empty.
FullNames load_fullnames(const char* path, bool refd);

// The instance (CINV id) of component vertex v, also of a board gate in a
// schematic-against-board run; the node id of net vertex v; -1 none.
int instance_of(int v);
int node_of(int v);

// The full name of vertex v (a net when `net`) from the full names of the
// user's Netlist1 and Netlist2; "" when it has none.
std::string full_name(const FullNames full[2], int v, bool net);

// Builds the result from the graph and the report's classification of its
// vertices and the full names the differences read (state().full); name1
// and name2 as in the report. A result that cannot be built is not:
// state().built stays false and write_json fails.
void build_json(const char* name1, const char* name2);

// Puts the built result in place: written into `out` as it was built when
// state().out is `out`, else written now. 0, or -1 when there is none or it
// cannot be written.
[[nodiscard]] int write_json(platform::Output& out);

}  // namespace cpresult
