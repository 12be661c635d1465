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

#include "compare/engine/cells.h"
#include "compare/model/model.h"
#include "platform/platform.h"

namespace proof {

namespace {

using model::Graph;

// The graph of one group and the partition being refined.
struct Work : cells::Cells {
  std::vector<int16_t> vertex;  // local -> graph vertex
  std::vector<uint8_t> member;  // 1 group member, 0 anchor
  std::vector<uint64_t> order;
};

// Empties a work record for the next group; its memory is kept.
void clear(Work& w) {
  cells::clear(w);
  w.vertex.clear();
  w.member.clear();
}

using cells::cut;
using cells::enqueue;
using cells::individualise;
using cells::refine;
using cells::TrialGuard;
using cells::undo_to;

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
  for (int32_t p = 0; p < w.n; ++p) {
    w.lab[p] = static_cast<int32_t>(order[p] & 0xFFFFF);
    order[p] >>= 20;
  }
  cells::make_cells(w, order);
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
