// Proof of the matched blocks by individualise-and-refine.
//
// Each group becomes a small graph of its own: its members (both sides)
// and, as anchors, the matched pairs its members touch. Edges to anything
// else (suspect, spare or floating vertices, unconnected pins) are left
// out on both sides alike. An edge carries the label the colour refinement
// uses (pin position, or pin number in schematic-against-board runs).
//
// The partition of that graph starts from the comparison's blocks (one cell
// per block, one per anchor pair) and is refined to the coarsest equitable
// partition of the union of both sides: a cell that then holds more members
// of one side than of the other shows that no mapping exists below the
// current choices. Cells are ranges of one array (lab), so that a split
// only moves vertices inside its range and is undone by merging the range
// back (the trail).
#include "compare/engine/proof.h"

#include <algorithm>
#include <numeric>

#include "compare/model/model.h"
#include "platform/platform.h"

namespace proof {

namespace {

using model::Graph;

// The graph of one group and the partition being refined.
struct Work {
  int32_t n = 0;
  std::vector<int16_t> vertex;  // local -> graph vertex
  std::vector<uint8_t> side;    // 0 netlist side 1, 1 netlist side 2
  std::vector<uint8_t> member;  // 1 group member, 0 anchor
  std::vector<int32_t> adjstart;  // n + 1 entries
  std::vector<int32_t> adjv;
  std::vector<int16_t> adjl;

  std::vector<int32_t> lab;     // position -> local vertex
  std::vector<int32_t> pos;     // local vertex -> position
  std::vector<int32_t> cellof;  // local vertex -> start of its cell
  std::vector<int32_t> csize;   // at a cell start: members
  std::vector<int32_t> cside0;  // at a cell start: members of side 0
  // Splits since the start, as (new cell start, parent cell start).
  std::vector<std::pair<int32_t, int32_t>> trail;

  std::vector<int32_t> queue;    // cells waiting to split others
  std::vector<uint8_t> inqueue;  // at a cell start
  // Scratch of one splitting pass.
  std::vector<int32_t> cnt;      // per local vertex
  std::vector<int32_t> tcount;   // at a cell start: touched members
  std::vector<int32_t> touched;
  std::vector<int32_t> tcells;
  std::vector<std::pair<int16_t, int32_t>> edges;  // (label, neighbour) of the splitter
  std::vector<std::pair<int16_t, int32_t>> unsorted;
  std::vector<int32_t> labelcount;  // by label - labelbase, 0 between passes
  int32_t labelbase = 0;            // the least label of the group's arcs
  std::vector<int16_t> labels;      // labels met by the splitter
  std::vector<std::pair<int32_t, int32_t>> frags;
  std::vector<uint64_t> order;
};

// Empties a work record for the next group; its memory is kept.
void clear(Work& w) {
  w.n = 0;
  for (auto* v : {&w.adjstart, &w.adjv, &w.lab, &w.pos, &w.cellof, &w.csize, &w.cside0, &w.queue,
                  &w.cnt, &w.tcount, &w.touched, &w.tcells})
    v->clear();
  w.vertex.clear();
  w.side.clear();
  w.member.clear();
  w.adjl.clear();
  w.trail.clear();
  w.inqueue.clear();
  w.edges.clear();
  w.unsorted.clear();
  w.labels.clear();
}

void enqueue(Work& w, int32_t cell) {
  if (w.inqueue[cell]) return;
  w.inqueue[cell] = 1;
  w.queue.push_back(cell);
}

void clear_queue(Work& w) {
  for (int32_t c : w.queue) w.inqueue[c] = 0;
  w.queue.clear();
}

// Undoes the splits after trail entry `mark`, newest first.
void undo_to(Work& w, std::size_t mark) {
  while (w.trail.size() > mark) {
    auto [cell, parent] = w.trail.back();
    w.trail.pop_back();
    for (int32_t p = cell; p < cell + w.csize[cell]; ++p) w.cellof[w.lab[p]] = parent;
    w.csize[parent] += w.csize[cell];
    w.cside0[parent] += w.cside0[cell];
  }
}

// Undoes one trial when it leaves its scope, unless kept.
struct TrialGuard {
  Work& w;
  std::size_t mark;
  bool kept = false;
  explicit TrialGuard(Work& work) : w(work), mark(work.trail.size()) {}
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
bool cut(Work& w, int32_t parent, int32_t from, int32_t to) {
  int32_t s0 = 0;
  for (int32_t p = from; p < to; ++p) {
    w.cellof[w.lab[p]] = from;
    s0 += w.side[w.lab[p]] == 0;
  }
  w.csize[from] = to - from;
  w.cside0[from] = s0;
  w.csize[parent] -= to - from;
  w.cside0[parent] -= s0;
  w.trail.emplace_back(from, parent);
  return 2 * s0 == to - from;
}

// Splits a cell whose touched members were gathered at its end by their
// counts. False on an unbalanced fragment.
bool split_cell(Work& w, int32_t cell) {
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
  for (std::size_t i = 0; i < frags.size(); ++i)
    if (queued || i != largest) enqueue(w, frags[i].first);
  return balanced;
}

// Refines to the coarsest equitable partition below the current one.
// False (queue emptied) when some cell becomes unbalanced.
bool refine(Work& w) {
  while (!w.queue.empty()) {
    int32_t cellw = w.queue.back();
    w.queue.pop_back();
    w.inqueue[cellw] = 0;
    // The splitter's arcs grouped by label (a counting sort: labels are few).
    w.unsorted.clear();
    for (int32_t p = cellw; p < cellw + w.csize[cellw]; ++p) {
      int32_t u = w.lab[p];
      for (int32_t e = w.adjstart[u]; e < w.adjstart[u + 1]; ++e) {
        if (w.labelcount[w.adjl[e] - w.labelbase]++ == 0) w.labels.push_back(w.adjl[e]);
        w.unsorted.emplace_back(w.adjl[e], w.adjv[e]);
      }
    }
    std::sort(w.labels.begin(), w.labels.end());
    int32_t at = 0;
    for (int16_t l : w.labels) {
      int32_t c = w.labelcount[l - w.labelbase];
      w.labelcount[l - w.labelbase] = at;
      at += c;
    }
    w.edges.resize(w.unsorted.size());
    for (const auto& a : w.unsorted) w.edges[w.labelcount[a.first - w.labelbase]++] = a;
    for (int16_t l : w.labels) w.labelcount[l - w.labelbase] = 0;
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
        int32_t to = c + w.csize[c] - w.tcount[c];
        int32_t other = w.lab[to];
        std::swap(w.lab[w.pos[v]], w.lab[to]);
        w.pos[other] = w.pos[v];
        w.pos[v] = to;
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

// Gives x and y of one cell a cell of their own and refines.
bool individualise(Work& w, int32_t x, int32_t y) {
  const int32_t cell = w.cellof[x];
  const int32_t end = cell + w.csize[cell];
  for (auto [v, to] : {std::pair{x, end - 2}, std::pair{y, end - 1}}) {
    int32_t other = w.lab[to];
    std::swap(w.lab[w.pos[v]], w.lab[to]);
    w.pos[other] = w.pos[v];
    w.pos[v] = to;
  }
  cut(w, cell, end - 2, end);
  enqueue(w, end - 2);
  return refine(w);
}

// A cell whose members reach only cells of one pair each: its members on a
// side have the same neighbours, so any pairing of the two sides is as good
// as any other.
bool interchangeable(const Work& w, int32_t cell) {
  for (int32_t p = cell; p < cell + w.csize[cell]; ++p) {
    int32_t u = w.lab[p];
    for (int32_t e = w.adjstart[u]; e < w.adjstart[u + 1]; ++e)
      if (w.csize[w.cellof[w.adjv[e]]] != 2) return false;
  }
  return true;
}

// Pairs the members of an interchangeable cell in the order they lie.
void pair_off(Work& w, int32_t cell) {
  const int32_t size = w.csize[cell];
  std::vector<int32_t> by[2];
  for (int32_t p = cell; p < cell + size; ++p) by[w.side[w.lab[p]]].push_back(w.lab[p]);
  int32_t at = cell;
  for (std::size_t i = 0; i < by[0].size(); ++i) {
    w.lab[at] = by[0][i];
    w.lab[at + 1] = by[1][i];
    at += 2;
  }
  for (int32_t p = cell; p < cell + size; ++p) w.pos[w.lab[p]] = p;
  for (int32_t p = cell + size - 2; p > cell; p -= 2) cut(w, cell, p, p + 2);
}

// Every edge of a member under the mapping of a discrete partition.
bool check_mapping(const Work& w) {
  std::vector<int32_t> image(w.n, -1);
  for (int32_t p = 0; p < w.n; p += 2) {
    int32_t a = w.lab[p], b = w.lab[p + 1];
    if (w.side[a] == w.side[b]) return false;
    image[a] = b;
    image[b] = a;
  }
  std::vector<std::pair<int32_t, int16_t>> mine, theirs;
  for (int32_t u = 0; u < w.n; ++u) {
    if (w.side[u] != 0 || !w.member[u]) continue;
    int32_t v = image[u];
    mine.clear();
    theirs.clear();
    for (int32_t e = w.adjstart[u]; e < w.adjstart[u + 1]; ++e)
      mine.emplace_back(image[w.adjv[e]], w.adjl[e]);
    for (int32_t e = w.adjstart[v]; e < w.adjstart[v + 1]; ++e)
      theirs.emplace_back(w.adjv[e], w.adjl[e]);
    std::sort(mine.begin(), mine.end());
    std::sort(theirs.begin(), theirs.end());
    if (mine != theirs) return false;
  }
  return true;
}

// Sizes of the connected pieces the members of each side span, compared
// as sorted lists.
bool pieces_agree(const Work& w) {
  std::vector<int32_t> sizes[2];
  std::vector<uint8_t> seen(w.n, 0);
  std::vector<int32_t> stack;
  for (int32_t s = 0; s < w.n; ++s) {
    if (!w.member[s] || seen[s]) continue;
    int32_t count = 0;
    seen[s] = 1;
    stack.push_back(s);
    while (!stack.empty()) {
      int32_t u = stack.back();
      stack.pop_back();
      ++count;
      for (int32_t e = w.adjstart[u]; e < w.adjstart[u + 1]; ++e) {
        int32_t v = w.adjv[e];
        if (w.member[v] && !seen[v]) {
          seen[v] = 1;
          stack.push_back(v);
        }
      }
    }
    sizes[w.side[s]].push_back(count);
  }
  std::sort(sizes[0].begin(), sizes[0].end());
  std::sort(sizes[1].begin(), sizes[1].end());
  return sizes[0] == sizes[1];
}

// One choice point of the search: x of cell `cell` tried against each
// candidate of the other side in turn.
// The first candidate is taken from the cell as it lies; the others are
// listed only when it fails (most choices hold at the first candidate, and
// listing a large cell at every level would cost its size each time).
struct Frame {
  std::size_t mark = 0;  // trail before the trials
  int32_t cell = 0;
  int32_t x = 0;
  int32_t first = 0;     // the first candidate
  bool listed = false;   // candidates holds the others
  std::vector<int32_t> candidates;
  std::size_t next = 0;
};

// Pairs the interchangeable cells from position `from` on and finds the
// first cell left to choose in; -1 when the partition is discrete.
int32_t next_choice(Work& w, int32_t from) {
  for (int32_t p = from; p < w.n; p += w.csize[p]) {
    if (w.csize[p] == 2) continue;
    if (interchangeable(w, p)) {
      pair_off(w, p);
      continue;
    }
    return p;
  }
  return -1;
}

Verdict search(Work& w, long budget, long& trials) {
  for (int32_t c = 0; c < w.n; c += w.csize[c]) enqueue(w, c);
  if (!refine(w)) return kDisproven;
  std::vector<Frame> stack;
  int32_t choice = next_choice(w, 0);
  for (;;) {
    if (choice < 0) {
      if (check_mapping(w)) return kProven;
    } else {
      Frame f;
      f.mark = w.trail.size();
      f.cell = choice;
      f.x = f.first = -1;
      for (int32_t p = choice; p < choice + w.csize[choice] && (f.x < 0 || f.first < 0); ++p)
        (w.side[w.lab[p]] == 0 ? f.x : f.first) = w.lab[p];
      stack.push_back(std::move(f));
    }
    // The next trial: the deepest frame with candidates left.
    choice = -2;
    while (!stack.empty() && choice == -2) {
      Frame& f = stack.back();
      undo_to(w, f.mark);
      int32_t y = f.first;
      if (f.next > 0 && !f.listed) {
        for (int32_t p = f.cell; p < f.cell + w.csize[f.cell]; ++p)
          if (w.side[w.lab[p]] == 1 && w.lab[p] != f.first) f.candidates.push_back(w.lab[p]);
        f.listed = true;
      }
      if (f.next > 0) {
        if (f.next > f.candidates.size()) {
          stack.pop_back();
          continue;
        }
        y = f.candidates[f.next - 1];
      }
      ++f.next;
      if (trials >= budget) return kUndecided;
      ++trials;
      TrialGuard guard(w);
      if (!individualise(w, f.x, y)) continue;
      guard.kept = true;
      choice = next_choice(w, f.cell);
    }
    if (choice == -2) return kDisproven;
  }
}

// Local graph of one group: members and the matched pairs they touch.
// local maps graph vertices to local ids (-1 none) and is left all -1.
void build(Work& w, const std::vector<int16_t>& members, const std::vector<int32_t>& blockof,
           const std::vector<int16_t>& partner, const std::vector<int32_t>& cellkey,
           std::vector<int32_t>& local, int mixed) {
  const Graph& g = model::graph();
  clear(w);
  auto add = [&](int16_t v, uint8_t member) {
    local[v] = w.n++;
    w.vertex.push_back(v);
    w.side.push_back(v >= g.secbase ? 1 : 0);
    w.member.push_back(member);
    w.adjstart.push_back(0);
  };
  for (int16_t v : members) add(v, 1);
  // The arcs of a member, in edge order: (local id of the other end, label);
  // anchors are added as they are first met.
  auto arcs = [&](int32_t u, auto&& use) {
    const model::VtxRow& r = g.rows[members[u]];
    for (int k = 0; k < r.numedges; ++k) {
      const model::Edge& e = g.edgestore[r.edges + k];
      const int16_t v = e.vertex;
      if (v < 0 || v >= static_cast<int32_t>(blockof.size())) continue;
      const bool inside = blockof[v] >= 0 && cellkey[blockof[v]] >= 0;
      if (!inside && partner[v] < 0) continue;  // not matched: left out on both sides
      if (local[v] < 0) {
        if (inside) continue;
        add(v, 0);
        add(partner[v], 0);
      }
      use(local[v], model::edge_label(e, mixed ? 1 : 0), !inside);
    }
  };
  const int32_t nmembers = static_cast<int32_t>(members.size());
  // Degrees first (adjstart[i] counts the arcs of i), then the arcs.
  for (int32_t u = 0; u < nmembers; ++u)
    arcs(u, [&](int32_t t, int16_t, bool anchor) {
      ++w.adjstart[u];
      if (anchor) ++w.adjstart[t];
    });
  w.adjstart.push_back(0);
  int32_t sum = 0;
  for (int32_t i = 0; i <= w.n; ++i) {
    int32_t d = w.adjstart[i];
    w.adjstart[i] = sum;
    sum += d;
  }
  w.adjv.resize(sum);
  w.adjl.resize(sum);
  w.cnt.assign(w.n, 0);  // fill position of each vertex
  auto put = [&](int32_t from, int32_t to, int16_t label) {
    int32_t at = w.adjstart[from] + w.cnt[from]++;
    w.adjv[at] = to;
    w.adjl[at] = label;
  };
  for (int32_t u = 0; u < nmembers; ++u)
    arcs(u, [&](int32_t t, int16_t label, bool anchor) {
      put(u, t, label);
      if (anchor) put(t, u, label);
    });
  // Labels are pin positions (or pin-number ids): as many as the widest part has.
  int32_t lo = 0, hi = 0;
  if (sum > 0) {
    const auto [mn, mx] = std::minmax_element(w.adjl.begin(), w.adjl.end());
    lo = *mn;
    hi = *mx;
  }
  w.labelbase = lo;
  w.labelcount.assign(static_cast<std::size_t>(hi - lo + 1), 0);
  // Cells: one per block of the comparison, one per anchor pair, in the
  // order of their keys.
  std::vector<uint64_t>& order = w.order;
  order.resize(w.n);
  for (int32_t i = 0; i < w.n; ++i) {
    int16_t v = w.vertex[i];
    uint64_t key = w.member[i] ? static_cast<uint64_t>(cellkey[blockof[v]])
                               : (uint64_t{1} << 32) + static_cast<uint64_t>(std::min(v, partner[v]));
    order[i] = key << 20 | static_cast<uint64_t>(i);
  }
  std::sort(order.begin(), order.end());
  w.lab.resize(w.n);
  w.pos.resize(w.n);
  w.cellof.resize(w.n);
  w.csize.assign(w.n, 0);
  w.cside0.assign(w.n, 0);
  w.inqueue.assign(w.n, 0);
  w.cnt.assign(w.n, 0);
  w.tcount.assign(w.n, 0);
  int32_t start = 0;
  for (int32_t p = 0; p < w.n; ++p) {
    if (p > 0 && order[p] >> 20 != order[p - 1] >> 20) start = p;
    int32_t v = static_cast<int32_t>(order[p] & 0xFFFFF);
    w.lab[p] = v;
    w.pos[v] = p;
    w.cellof[v] = start;
    ++w.csize[start];
    w.cside0[start] += w.side[v] == 0;
  }
  // Within a cell the two sides alternate, so that a member of each lies
  // near its start (the search takes its choice and first candidate there).
  std::vector<int32_t>& by0 = w.touched;
  std::vector<int32_t>& by1 = w.tcells;
  for (int32_t c = 0; c < w.n; c += w.csize[c]) {
    by0.clear();
    by1.clear();
    for (int32_t p = c; p < c + w.csize[c]; ++p) (w.side[w.lab[p]] == 0 ? by0 : by1).push_back(w.lab[p]);
    int32_t p = c;
    for (std::size_t i = 0; i < std::max(by0.size(), by1.size()); ++i) {
      if (i < by0.size()) w.lab[p++] = by0[i];
      if (i < by1.size()) w.lab[p++] = by1[i];
    }
    for (p = c; p < c + w.csize[c]; ++p) w.pos[w.lab[p]] = p;
  }
  by0.clear();
  by1.clear();
  for (int16_t v : w.vertex) local[v] = -1;
}

}  // namespace

bool parse_budget(const std::string& text, long& value) {
  if (text.empty() || text.size() > 12) return false;
  long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  value = v;
  return true;
}

int prove_balanced_blocks(Result& out, long budget, int mixed) {
  out = Result{};
  const Graph& g = model::graph();
  const int32_t nv = std::min<int32_t>(g.numvtx, g.vtxstored);
  if (!platform::may_allocate()) return -1;
  // Block of every vertex, the partner of every matched pair, and the
  // accepted blocks of more than one member per side.
  std::vector<int32_t> blockof(nv, -1);
  std::vector<int16_t> partner(nv, -1);
  std::vector<int32_t> accepted;  // block indexes
  std::vector<int32_t> cellkey(g.blocks.size(), -1);  // accepted block -> its index in `accepted`
  for (int32_t b = g.blkhead; b >= 0; b = g.blocks[b].next) {
    const model::Block& k = g.blocks[b];
    if (k.status != model::kBlkPaired && k.status != model::kBlkSettled) continue;
    int16_t first = -1, second = -1;
    for (int32_t m = k.members; m >= 0; m = g.members[m].next) {
      int16_t v = g.members[m].vertex;
      if (v < 0 || v >= nv) continue;
      blockof[v] = b;
      (first < 0 ? first : second) = v;
    }
    if (k.numvtx == 2 && first >= 0 && second >= 0) {
      partner[first] = second;
      partner[second] = first;
    } else if (k.numvtx > 2) {
      cellkey[b] = static_cast<int32_t>(accepted.size());
      accepted.push_back(b);
    }
  }
  // Groups: accepted blocks joined by an edge between their members.
  std::vector<int32_t> parent(accepted.size());
  std::iota(parent.begin(), parent.end(), 0);
  auto root = [&](int32_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  for (int32_t i = 0; i < static_cast<int32_t>(accepted.size()); ++i) {
    const model::Block& k = g.blocks[accepted[i]];
    for (int32_t m = k.members; m >= 0; m = g.members[m].next) {
      int16_t u = g.members[m].vertex;
      if (u < 0 || u >= nv) continue;
      const model::VtxRow& r = g.rows[u];
      for (int e = 0; e < r.numedges; ++e) {
        int16_t v = g.edgestore[r.edges + e].vertex;
        if (v < 0 || v >= nv || blockof[v] < 0 || cellkey[blockof[v]] < 0) continue;
        int32_t a = root(i), c = root(cellkey[blockof[v]]);
        if (a != c) parent[std::max(a, c)] = std::min(a, c);
      }
    }
  }
  // Members of each group in ascending order, groups by their lowest vertex.
  std::vector<std::vector<int16_t>> groups(accepted.size());
  for (int32_t v = 0; v < nv; ++v)
    if (blockof[v] >= 0 && cellkey[blockof[v]] >= 0)
      groups[root(cellkey[blockof[v]])].push_back(static_cast<int16_t>(v));
  std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
    return !a.empty() && (b.empty() || a[0] < b[0]);
  });
  Work w;
  std::vector<int32_t> local(nv, -1);
  for (auto& members : groups) {
    if (members.empty()) continue;
    Group grp;
    for (int16_t v : members) grp.members[v >= g.secbase ? 1 : 0].push_back(v);
    grp.budget = budget >= 0 ? budget : kTrialsPerMember * static_cast<long>(grp.members[0].size());
    build(w, members, blockof, partner, cellkey, local, mixed);
    if (!pieces_agree(w)) {
      grp.verdict = kDisproven;
      grp.invariant = true;
    } else {
      grp.verdict = search(w, grp.budget, grp.trials);
    }
    if (grp.verdict == kProven) {
      for (int32_t p = 0; p < w.n; p += 2) {
        int32_t a = w.lab[p], b = w.lab[p + 1];
        if (!w.member[a]) continue;
        if (w.side[a] == 1) std::swap(a, b);
        grp.pairs.emplace_back(w.vertex[a], w.vertex[b]);
      }
      std::sort(grp.pairs.begin(), grp.pairs.end());
    }
    (grp.verdict == kProven ? out.proven : grp.verdict == kDisproven ? out.disproven : out.undecided)++;
    out.groups.push_back(std::move(grp));
  }
  return 0;
}

}  // namespace proof
