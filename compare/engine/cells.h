// Partition refinement of a small graph of its own, for the proof of the
// matches and the exact stage: the vertices of both netlist sides, labelled
// undirected arcs between them, and a partition into cells that is refined
// to the coarsest equitable partition below it (every member of a cell has
// as many arcs of each label into each visible cell as the others).
//
// Cells are ranges of one array (lab), so that a split only moves vertices
// inside its range and is undone by merging the range back (the trail).
//
// Two ways of refining:
// - strict: a cell that holds more members of one side than of the other
//   ends the refinement (no one-to-one mapping exists below the current
//   choices);
// - tolerant: such cells are kept, and their excess (the members of the
//   larger side no mapping can pair) is added up in `unmatched`; a cell of
//   one side only is left out of everything (no arcs are counted into it),
//   so that what cannot be paired does not part what can.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace cells {

struct Cells {
  bool strict = true;
  int32_t n = 0;
  std::vector<uint8_t> side;      // 0 netlist side 1, 1 netlist side 2
  std::vector<int32_t> adjstart;  // n + 1 entries
  std::vector<int32_t> adjv;
  std::vector<int16_t> adjl;

  std::vector<int32_t> lab;     // position -> vertex
  std::vector<int32_t> pos;     // vertex -> position
  std::vector<int32_t> cellof;  // vertex -> start of its cell
  std::vector<int32_t> csize;   // at a cell start: members
  std::vector<int32_t> cside0;  // at a cell start: members of side 0
  // Splits since the start, as (new cell start, parent cell start).
  std::vector<std::pair<int32_t, int32_t>> trail;
  long unmatched = 0;  // tolerant: sum over the cells of |side 0 - side 1|
  long work = 0;       // arcs and members looked at by the refinement

  std::vector<int32_t> queue;    // cells waiting to split others
  std::vector<uint8_t> inqueue;  // at a cell start
  // Scratch of one splitting pass.
  std::vector<int32_t> cnt;      // per vertex
  std::vector<int32_t> tcount;   // at a cell start: touched members
  std::vector<int32_t> touched;
  std::vector<int32_t> tcells;
  std::vector<std::pair<int16_t, int32_t>> edges;  // (label, neighbour) of the splitter
  std::vector<std::pair<int16_t, int32_t>> unsorted;
  std::vector<int32_t> labelcount;  // 65536 entries (by the label's 16 bits), 0 between passes
  std::vector<int16_t> labels;      // labels met by the splitter
  std::vector<std::pair<int32_t, int32_t>> frags;
};

// Empties the record for the next graph (its memory is kept): n vertices,
// no arcs, no cells.
void clear(Cells& w);

// Members of side 0 and side 1 of the cell at `cell`.
inline int32_t side0(const Cells& w, int32_t cell) { return w.cside0[cell]; }
inline int32_t side1(const Cells& w, int32_t cell) { return w.csize[cell] - w.cside0[cell]; }
// A cell of one side only (tolerant refinement leaves it out).
inline bool one_sided(const Cells& w, int32_t cell) {
  return w.cside0[cell] == 0 || w.cside0[cell] == w.csize[cell];
}
// A cell of one member of each side.
inline bool is_pair(const Cells& w, int32_t cell) {
  return w.csize[cell] == 2 && w.cside0[cell] == 1;
}

// The cells of lab as it stands: a new cell starts at every position p > 0
// where keys[p] differs from keys[p - 1]. Sizes the scratch for n vertices;
// the queue stays empty.
void make_cells(Cells& w, const std::vector<uint64_t>& keys);

void enqueue(Cells& w, int32_t cell);
void clear_queue(Cells& w);

// Undoes the splits after trail entry `mark`, newest first.
void undo_to(Cells& w, std::size_t mark);

// Undoes one trial when it leaves its scope, unless kept.
struct TrialGuard {
  Cells& w;
  std::size_t mark;
  bool kept = false;
  explicit TrialGuard(Cells& work) : w(work), mark(work.trail.size()) {}
  ~TrialGuard() {
    if (!kept) {
      clear_queue(w);
      undo_to(w, mark);
    }
  }
  TrialGuard(const TrialGuard&) = delete;
  TrialGuard& operator=(const TrialGuard&) = delete;
};

// Cuts the range [from, to) of cell `parent` off into a cell of its own.
// False when a side has more members there than the other.
bool cut(Cells& w, int32_t parent, int32_t from, int32_t to);

// Moves vertex v to position `to` of its cell (the vertex there takes v's place).
void place(Cells& w, int32_t v, int32_t to);

// Refines to the coarsest equitable partition below the current one.
// Strict: false (queue emptied) when some cell becomes unbalanced.
// Tolerant: always true.
bool refine(Cells& w);

// Gives x and y of one cell a cell of their own and refines.
bool individualise(Cells& w, int32_t x, int32_t y);

}  // namespace cells
