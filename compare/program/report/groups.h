// The suspect groups of kesto's JSON result: what a drawing of the
// differences needs, the suspect nets and parts of each netlist that hang
// together, with the parts on those nets and their pins.
#pragma once

#include <nlohmann/json.hpp>

#include "compare/program/report/report.h"
#include "compare/program/report/result.h"

namespace cpresult {

// Groups listed, and parts and nets kept per group (both netlists together).
constexpr int kMaxGroups = 50;
constexpr int kMaxGroupParts = 60;
constexpr int kMaxGroupNets = 60;

// The suspect groups of the current graph: {"count": N, "groups": [...]},
// the first kMaxGroups of them in the order of the report's suspect lists.
// A group is the suspect nets and parts connected through shared pins (a
// part on a suspect net belongs to its group), joined across the netlists
// through matched pairs of parts and parts or suspect nets of one name.
nlohmann::ordered_json suspect_groups(const cpreport::Lists& lists, const FullNames full[2]);

}  // namespace cpresult
