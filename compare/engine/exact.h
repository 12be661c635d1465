// The exact stage: after the comparison's refinement and search, the
// vertices it left unmatched on both sides are compared again, with
// classes that cannot collide and without the colour-bump loop.
//
// The pairs the comparison matched and the blocks it accepted by balance
// stay as they are; they become fixed classes of the vertices next to
// them. The candidates are the vertices the report would list as suspect
// and those still ambiguous, except spare and tagged components and the
// vertices no block holds (floating, excluded, taken-out nets); and the
// members of a pair of the comparison, next to a candidate or to such a
// pair, that the exact rules refute (different first classes, or an edge
// to a matched vertex without its counterpart: a colour shared by chance),
// which stays as it was unless the stage pairs a member anew. A
// candidate's first class is what its first colour is made of (kind,
// definition or part type, the names the colour uses, the number of pins)
// and the fixed classes it reaches through each label; the classes are
// refined exactly, a class of one netlist only taking no further part.
// What refinement leaves ambiguous is paired by trial: one member of each
// netlist given a class of its own (the same reference designator or name
// first) and the partition refined; a trial is kept when it leaves no more
// vertices without a counterpart than before it. Members whose neighbours
// are all paired are interchangeable and paired in order.
//
// Every pair found is checked edge by edge before it is taken: equal
// degree, and every edge to a matched vertex has its counterpart (the same
// label, the partner, or a member of the same accepted block), counted
// with multiplicities. The pairs then join the partition as the
// comparison's own: blocks of two, settled, their members matched.
#pragma once

namespace exact {

// Work of the stage per candidate and arc between candidates (arcs and
// members looked at by the refinement and the trials).
constexpr long kExactWork = 64;

struct Result {
  int candidates[2] = {0, 0};  // per netlist side
  int pairs = 0;               // taken into the partition
  int refused = 0;             // found but refused by the edge check
  int refuted = 0;             // pairs of the comparison the exact rules refute
  long trials = 0;
  long work = 0, budget = 0;
  bool spent = false;  // the budget ended the trials
};

// Runs the stage over the partition of the model (mixed: the labels of a
// schematic against a board; usenames: the names the colours hold). The
// partition changes only where a pair is taken. 0, or -1 when the
// allocation seam refused memory (the partition as it was).
// perunit: the budget's units per candidate and arc (tests lower it).
[[nodiscard]] int exact_stage(Result& out, int mixed, int usenames, long perunit = kExactWork);

}  // namespace exact
