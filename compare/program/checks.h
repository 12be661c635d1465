// kesto's answers for scripts: the proof of the matched blocks (-V), the
// differences pin by pin (-D FILE) and the exit code that says whether the
// netlists are equivalent.
//
// Without -D, -V and -J nothing here runs and every run is as before.
#pragma once

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "compare/engine/proof.h"
#include "compare/program/explain.h"
#include "compare/program/report/result.h"

namespace cpcheck {

// Exit codes of a completed run with -D or -V: the run's verdict.
using cpresult::kDiffer;
using cpresult::kEquivalent;
using cpresult::kUndecidedOnly;

struct State {
  bool prove = false;            // -V
  long budget = -1;              // KESTO_PROOF_BUDGET, -1 = the default
  std::FILE* diff = nullptr;     // -D: the differences file, open during the run
  proof::Result result;          // of the last proof
  bool proved = false;           // result holds this run's proof
  int verdict = kEquivalent;     // of the last completed run
  bool failed = false;           // the differences file could not be written
  std::string netlists[2];       // the user's Netlist1 and Netlist2 of the last run
};

State& state();
// Back to the start values; closes nothing (tests).
void reset();

// True when -D or -V was given.
bool active();

// Before the report: proves the matched blocks when -V was given. 0 or -1.
[[nodiscard]] int prove();

// The report's section after the summary (only with -V); names1 and 2
// are the user's Netlist1 and Netlist2.
void write_section(std::FILE* out);

// After the report, while the graph is still there (with -D, -V or -J):
// explains the differences, settles the verdict and writes the differences
// file when -D was given; netlist1 and netlist2 as the report names them.
// 0, or -1 when the differences could not be told or written.
[[nodiscard]] int after_report(const char* netlist1, const char* netlist2);

// The verdict of an explanation and the proof of the run (null: none):
// kEquivalent when no pin moved, every component has its counterpart (board
// gates of no schematic gate and parts left out of the comparison aside),
// no attribute changed and nothing is disproven; kUndecidedOnly when the
// only doubt is an undecided group of the proof; else kDiffer.
int verdict(const cpexplain::Explanation& x, const proof::Result* proof);

// Writes an explanation: the differences file into `out` (when not null),
// and the JSON text of "differences" into `json` and of "packaging" into
// `packaging` (when not null), as the dump of their trees would give them
// as members of the result (at depth 1).
void write_differences(std::FILE* out, const cpexplain::Explanation& x, const cpresult::FullNames data[2],
                       std::string* json = nullptr, std::string* packaging = nullptr);

// The proof of the last run as a JSON array, one object per group, its
// members by their full names.
nlohmann::ordered_json proof_json(const cpresult::FullNames data[2]);

// A vertex as the proof section of the report names it: a component by its
// reference designator (its instance name when it has none), a net by its
// name.
std::string vertex_name(int v);

}  // namespace cpcheck
