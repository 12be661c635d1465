// Partition refinement of a small graph: cells as ranges of one array,
// splits undone through a trail.
#include "compare/engine/cells.h"

#include <algorithm>
#include <cstdlib>

namespace cells {

namespace {

// The labels are 16-bit: labelcount is indexed by their 16 bits.
constexpr std::size_t kLabels = 65536;

inline std::size_t label_index(int16_t l) { return static_cast<uint16_t>(l); }

inline long excess(const Cells& w, int32_t cell) {
  return std::labs(static_cast<long>(w.csize[cell]) - 2L * w.cside0[cell]);
}

// Splits a cell whose touched members were gathered at its end by their
// counts. False (strict) on an unbalanced fragment.
bool split_cell(Cells& w, int32_t cell) {
  const int32_t size = w.csize[cell], t = w.tcount[cell];
  w.tcount[cell] = 0;
  const int32_t end = cell + size, first = end - t;
  // Mostly every touched member has the same count: then no sort is needed.
  bool same = true;
  for (int32_t p = first + 1; p < end && same; ++p) same = w.cnt[w.lab[p]] == w.cnt[w.lab[first]];
  if (same && first == cell) return true;
  if (!same) {
    auto bycount = [&](int32_t a, int32_t b) { return w.cnt[a] < w.cnt[b]; };
    std::sort(w.lab.begin() + first, w.lab.begin() + end, bycount);
    for (int32_t p = first; p < end; ++p) w.pos[w.lab[p]] = p;
    w.work += t;
  }
  // Fragments: the untouched members (count 0), then one per count.
  std::vector<std::pair<int32_t, int32_t>>& frags = w.frags;
  frags.clear();
  if (first > cell) frags.emplace_back(cell, first);
  for (int32_t p = first; p < end;) {
    int32_t q = p + 1;
    while (q < end && w.cnt[w.lab[q]] == w.cnt[w.lab[p]]) ++q;
    frags.emplace_back(p, q);
    p = q;
  }
  if (frags.size() == 1) return true;
  const bool queued = w.inqueue[cell] != 0;
  std::size_t largest = 0;
  for (std::size_t i = 1; i < frags.size(); ++i)
    if (frags[i].second - frags[i].first > frags[largest].second - frags[largest].first)
      largest = i;
  bool balanced = true;
  // Newest fragments first, so that the parent keeps the first range.
  for (std::size_t i = frags.size(); i-- > 1;) balanced = cut(w, cell, frags[i].first, frags[i].second) && balanced;
  balanced = balanced && 2 * w.cside0[cell] == w.csize[cell];
  // A cell already waiting splits by all its fragments; otherwise the
  // largest fragment tells nothing the others and the old cell did not.
  // A fragment of one side is left out (tolerant), and then the largest
  // one tells what the others do not.
  bool lost = false;
  if (!w.strict)
    for (const auto& f : frags) lost = lost || one_sided(w, f.first);
  for (std::size_t i = 0; i < frags.size(); ++i) {
    if (!w.strict && one_sided(w, frags[i].first)) continue;
    if (queued || lost || i != largest) enqueue(w, frags[i].first);
  }
  return balanced || !w.strict;
}

}  // namespace

void clear(Cells& w) {
  w.n = 0;
  for (auto* v : {&w.adjstart, &w.adjv, &w.lab, &w.pos, &w.cellof, &w.csize, &w.cside0, &w.queue,
                  &w.cnt, &w.tcount, &w.touched, &w.tcells})
    v->clear();
  w.side.clear();
  w.adjl.clear();
  w.trail.clear();
  w.inqueue.clear();
  w.edges.clear();
  w.unsorted.clear();
  if (w.labelcount.size() != kLabels) w.labelcount.assign(kLabels, 0);
  w.labels.clear();
  w.unmatched = 0;
  w.work = 0;
}

void make_cells(Cells& w, const std::vector<uint64_t>& keys) {
  w.pos.resize(w.n);
  w.cellof.resize(w.n);
  w.csize.assign(w.n, 0);
  w.cside0.assign(w.n, 0);
  w.inqueue.assign(w.n, 0);
  w.cnt.assign(w.n, 0);
  w.tcount.assign(w.n, 0);
  w.unmatched = 0;
  int32_t start = 0;
  for (int32_t p = 0; p < w.n; ++p) {
    if (p > 0 && keys[p] != keys[p - 1]) {
      w.unmatched += excess(w, start);
      start = p;
    }
    const int32_t v = w.lab[p];
    w.pos[v] = p;
    w.cellof[v] = start;
    ++w.csize[start];
    w.cside0[start] += w.side[v] == 0;
  }
  if (w.n > 0) w.unmatched += excess(w, start);
}

void enqueue(Cells& w, int32_t cell) {
  if (w.inqueue[cell]) return;
  w.inqueue[cell] = 1;
  w.queue.push_back(cell);
}

void clear_queue(Cells& w) {
  for (int32_t c : w.queue) w.inqueue[c] = 0;
  w.queue.clear();
}

void undo_to(Cells& w, std::size_t mark) {
  while (w.trail.size() > mark) {
    auto [cell, parent] = w.trail.back();
    w.trail.pop_back();
    w.unmatched -= excess(w, cell) + excess(w, parent);
    for (int32_t p = cell; p < cell + w.csize[cell]; ++p) w.cellof[w.lab[p]] = parent;
    w.csize[parent] += w.csize[cell];
    w.cside0[parent] += w.cside0[cell];
    w.unmatched += excess(w, parent);
  }
}

bool cut(Cells& w, int32_t parent, int32_t from, int32_t to) {
  int32_t s0 = 0;
  for (int32_t p = from; p < to; ++p) {
    w.cellof[w.lab[p]] = from;
    s0 += w.side[w.lab[p]] == 0;
  }
  w.unmatched -= excess(w, parent);
  w.csize[from] = to - from;
  w.cside0[from] = s0;
  w.csize[parent] -= to - from;
  w.cside0[parent] -= s0;
  w.unmatched += excess(w, parent) + excess(w, from);
  w.trail.emplace_back(from, parent);
  return 2 * s0 == to - from;
}

void place(Cells& w, int32_t v, int32_t to) {
  const int32_t other = w.lab[to];
  std::swap(w.lab[w.pos[v]], w.lab[to]);
  w.pos[other] = w.pos[v];
  w.pos[v] = to;
}

bool refine(Cells& w) {
  while (!w.queue.empty()) {
    int32_t cellw = w.queue.back();
    w.queue.pop_back();
    w.inqueue[cellw] = 0;
    if (!w.strict && one_sided(w, cellw)) continue;
    // The splitter's arcs grouped by label (a counting sort: labels are few).
    w.unsorted.clear();
    for (int32_t p = cellw; p < cellw + w.csize[cellw]; ++p) {
      int32_t u = w.lab[p];
      for (int32_t e = w.adjstart[u]; e < w.adjstart[u + 1]; ++e) {
        if (!w.strict && one_sided(w, w.cellof[w.adjv[e]])) continue;
        if (w.labelcount[label_index(w.adjl[e])]++ == 0) w.labels.push_back(w.adjl[e]);
        w.unsorted.emplace_back(w.adjl[e], w.adjv[e]);
      }
      w.work += 1 + w.adjstart[u + 1] - w.adjstart[u];
    }
    std::sort(w.labels.begin(), w.labels.end());
    int32_t at = 0;
    for (int16_t l : w.labels) {
      int32_t c = w.labelcount[label_index(l)];
      w.labelcount[label_index(l)] = at;
      at += c;
    }
    w.edges.resize(w.unsorted.size());
    for (const auto& a : w.unsorted) w.edges[w.labelcount[label_index(a.first)]++] = a;
    for (int16_t l : w.labels) w.labelcount[label_index(l)] = 0;
    w.labels.clear();
    for (std::size_t i = 0; i < w.edges.size();) {
      std::size_t j = i;
      while (j < w.edges.size() && w.edges[j].first == w.edges[i].first) ++j;
      // Neighbours through this label: counted and gathered at the end of their cells.
      for (std::size_t k = i; k < j; ++k) {
        int32_t v = w.edges[k].second;
        if (w.cnt[v]++ > 0) continue;
        w.touched.push_back(v);
        int32_t c = w.cellof[v];
        if (w.tcount[c]++ == 0) w.tcells.push_back(c);
        place(w, v, c + w.csize[c] - w.tcount[c]);
      }
      bool ok = true;
      for (int32_t c : w.tcells) ok = split_cell(w, c) && ok;
      for (int32_t v : w.touched) w.cnt[v] = 0;
      w.touched.clear();
      w.tcells.clear();
      if (!ok) {
        clear_queue(w);
        return false;
      }
      i = j;
    }
  }
  return true;
}

bool individualise(Cells& w, int32_t x, int32_t y) {
  const int32_t cell = w.cellof[x];
  const int32_t end = cell + w.csize[cell];
  place(w, x, end - 2);
  place(w, y, end - 1);
  cut(w, cell, end - 2, end);
  // The rest of the cell tells what the old cell and the pair tell (or,
  // of one side, nothing).
  enqueue(w, end - 2);
  return refine(w);
}

}  // namespace cells
