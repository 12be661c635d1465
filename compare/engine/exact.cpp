// The exact stage (see exact.h): the candidates as a graph of their own,
// their first classes, exact refinement and trials on the cells of
// cells.h, then the edge check and the pairs into the partition.
#include "compare/engine/exact.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "compare/engine/cells.h"
#include "compare/messages/messages.h"
#include "compare/model/model.h"
#include "platform/platform.h"

namespace exact {

namespace {

using model::Edge;
using model::Graph;

// A small stage has the budget of this many candidates and arcs more.
constexpr long kExactSizeMin = 64;

struct Stage : cells::Cells {
  std::vector<int16_t> vertex;   // local -> graph vertex
  std::vector<int32_t> name;     // local -> name id, -1 none
  std::vector<std::vector<int32_t>> byname;  // name id -> its vertices
  std::vector<int32_t> pending;  // cell starts to look at
  long budget = 0;
  long trials = 0;
  bool spent = false;
};

// The bytes a colour takes of a name of n bytes (at most 13): cut at n,
// NUL-filled, a name beginning with `prefix` taken as empty.
void name_buffer(const char* name, int n, const char* prefix, unsigned char (&buf)[14]) {
  std::memset(buf, 0, sizeof buf);
  if (name[0] == prefix[0] && name[0] != '\0' && name[1] == prefix[1]) return;
  int len = 0;
  while (len < n && name[len] != '\0') ++len;
  std::memcpy(buf, name, static_cast<std::size_t>(len));
}
void name_bytes(const char* name, int n, const char* prefix, std::vector<int32_t>& key) {
  unsigned char buf[14];
  name_buffer(name, n, prefix, buf);
  for (int i = 0; i < n; ++i) key.push_back(buf[i]);
}

// A name without the blanks around it.
std::string trimmed(const char* s, std::size_t n) {
  std::string t(s, strnlen(s, n));
  const std::size_t b = t.find_first_not_of(' ');
  if (b == std::string::npos) return std::string();
  return t.substr(b, t.find_last_not_of(' ') - b + 1);
}

// Members of a cell that is neither a pair nor of one side.
bool undecided(const Stage& w, int32_t cell) {
  return w.csize[cell] > 2 && !cells::one_sided(w, cell);
}

// Every arc of every member reaches a pair or a cell of one side: the
// members of a side have the same neighbours wherever a neighbour can still
// be paired, so any pairing of the two sides is as good as any other.
bool interchangeable(Stage& w, int32_t cell) {
  for (int32_t p = cell; p < cell + w.csize[cell]; ++p) {
    const int32_t u = w.lab[p];
    w.work += 1 + w.adjstart[u + 1] - w.adjstart[u];
    for (int32_t e = w.adjstart[u]; e < w.adjstart[u + 1]; ++e) {
      const int32_t c = w.cellof[w.adjv[e]];
      if (!cells::is_pair(w, c) && !cells::one_sided(w, c)) return false;
    }
  }
  return true;
}

// Pairs the members of an interchangeable cell: those of the same name
// first, then in the order they lie; the members of the larger side left
// over keep a cell of their own.
void pair_off(Stage& w, int32_t cell) {
  const int32_t size = w.csize[cell];
  std::vector<int32_t> by[2];
  for (int32_t p = cell; p < cell + size; ++p) by[w.side[w.lab[p]]].push_back(w.lab[p]);
  w.work += size;
  std::vector<std::pair<int32_t, int32_t>> pairs;
  std::vector<uint8_t> used[2] = {std::vector<uint8_t>(by[0].size(), 0),
                                  std::vector<uint8_t>(by[1].size(), 0)};
  std::unordered_map<int32_t, std::vector<std::size_t>> named;  // side-1 members by name
  for (std::size_t i = by[1].size(); i-- > 0;)
    if (w.name[by[1][i]] >= 0) named[w.name[by[1][i]]].push_back(i);
  for (std::size_t i = 0; i < by[0].size(); ++i) {
    auto it = w.name[by[0][i]] >= 0 ? named.find(w.name[by[0][i]]) : named.end();
    if (it == named.end() || it->second.empty()) continue;
    const std::size_t j = it->second.back();
    it->second.pop_back();
    pairs.emplace_back(by[0][i], by[1][j]);
    used[0][i] = used[1][j] = 1;
  }
  std::size_t j = 0;
  for (std::size_t i = 0; i < by[0].size(); ++i) {
    if (used[0][i]) continue;
    while (j < by[1].size() && used[1][j]) ++j;
    if (j == by[1].size()) break;
    pairs.emplace_back(by[0][i], by[1][j]);
    used[0][i] = used[1][j] = 1;
  }
  // The cell: the members left over first, then the pairs.
  int32_t at = cell;
  for (int s = 0; s < 2; ++s)
    for (std::size_t i = 0; i < by[s].size(); ++i)
      if (!used[s][i]) w.lab[at++] = by[s][i];
  const int32_t rest = at - cell;
  for (const auto& [a, b] : pairs) {
    w.lab[at++] = a;
    w.lab[at++] = b;
  }
  for (int32_t p = cell; p < cell + size; ++p) w.pos[w.lab[p]] = p;
  for (int32_t p = cell + size - 2; p >= cell + rest && p > cell; p -= 2) cells::cut(w, cell, p, p + 2);
}

// Members of the larger side looked at for one with a namesake on the
// other side, at one choice point.
constexpr int32_t kNameLook = 64;

// A member of the other side of x's cell with x's name, -1 none.
int32_t namesake(const Stage& w, int32_t x) {
  if (w.name[x] < 0) return -1;
  for (int32_t u : w.byname[w.name[x]])
    if (u != x && w.side[u] != w.side[x] && w.cellof[u] == w.cellof[x]) return u;
  return -1;
}

// The member of a cell to pair next: of the larger side (side 0 when even),
// one of the first that has a namesake on the other side, else the first.
int32_t choose(Stage& w, int32_t cell) {
  const int from = cells::side0(w, cell) >= cells::side1(w, cell) ? 0 : 1;
  int32_t first = -1, looked = 0;
  for (int32_t p = cell; p < cell + w.csize[cell] && looked < kNameLook; ++p) {
    const int32_t u = w.lab[p];
    ++w.work;
    if (w.side[u] != from) continue;
    if (first < 0) first = u;
    ++looked;
    w.work += w.name[u] >= 0 ? static_cast<long>(w.byname[w.name[u]].size()) : 0;
    if (namesake(w, u) >= 0) return u;
  }
  return first;
}

// The first member of the other side that x is tried with: its namesake,
// else the first in the cell.
int32_t first_candidate(Stage& w, int32_t x) {
  const int32_t y = namesake(w, x);
  if (y >= 0) return y;
  const int32_t cell = w.cellof[x];
  for (int32_t p = cell; p < cell + w.csize[cell]; ++p) {
    ++w.work;
    if (w.side[w.lab[p]] != w.side[x]) return w.lab[p];
  }
  return -1;
}

// The others, in the order they lie (listed only when the first fails).
std::vector<int32_t> other_candidates(Stage& w, int32_t x, int32_t first) {
  const int32_t cell = w.cellof[x];
  std::vector<int32_t> ys;
  w.work += w.csize[cell];
  for (int32_t p = cell; p < cell + w.csize[cell]; ++p) {
    const int32_t u = w.lab[p];
    if (w.side[u] != w.side[x] && u != first) ys.push_back(u);
  }
  return ys;
}

// x has no counterpart: a cell of its own, and what the rest of its cell
// tells without it.
void drop(Stage& w, int32_t x) {
  const int32_t cell = w.cellof[x];
  const int32_t end = cell + w.csize[cell];
  cells::place(w, x, end - 1);
  cells::cut(w, cell, end - 1, end);
  cells::enqueue(w, cell);
  cells::refine(w);
}

// One choice point: x of cell `cell` tried with each candidate in turn; a
// trial that leaves as many vertices without a counterpart as before is
// kept. False when the budget ended the trials first.
bool resolve(Stage& w, int32_t cell) {
  const int32_t x = choose(w, cell);
  const int32_t first = first_candidate(w, x);
  auto trial = [&](int32_t y) {
    ++w.trials;
    const long before = w.unmatched;
    cells::TrialGuard guard(w);
    cells::individualise(w, x, y);
    guard.kept = w.unmatched == before;
    return guard.kept;
  };
  if (first >= 0 && trial(first)) return true;
  for (int32_t y : other_candidates(w, x, first)) {
    if (w.work > w.budget) return false;
    if (trial(y)) return true;
  }
  drop(w, x);
  return true;
}

// The trials over every cell refinement leaves ambiguous, until none is
// left or the budget is spent.
void search(Stage& w) {
  for (int32_t p = w.n; p-- > 0;)
    if (w.cellof[w.lab[p]] == p) w.pending.push_back(p);
  while (!w.pending.empty()) {
    const int32_t cell = w.pending.back();
    w.pending.pop_back();
    ++w.work;
    if (w.cellof[w.lab[cell]] != cell || !undecided(w, cell)) continue;
    if (w.work > w.budget) {
      w.spent = true;
      return;
    }
    const std::size_t mark = w.trail.size();
    if (interchangeable(w, cell)) {
      pair_off(w, cell);
      continue;
    }
    if (!resolve(w, cell)) {
      w.spent = true;
      return;
    }
    // The cells the choice made, and the cell itself, are looked at again.
    w.pending.push_back(cell);
    for (std::size_t i = mark; i < w.trail.size(); ++i) {
      w.pending.push_back(w.trail[i].first);
      w.pending.push_back(w.trail[i].second);
    }
  }
}

// The candidates, the fixed class of every vertex the comparison matched
// in a block (its block), and the graph of the candidates.
struct Input {
  std::vector<int32_t> fixed;  // vertex -> block of a matched vertex, -1 (kLookUp: not yet looked up)
  std::vector<int32_t> local;  // vertex -> candidate, -1
  // Pairs of the comparison the exact rules refute: (vertex, vertex, block).
  std::vector<std::tuple<int16_t, int16_t, int32_t>> refuted;
};

// Class of a vertex not yet looked up.
constexpr int32_t kLookUp = -2;

// The block of a vertex the comparison matched (in a pair or a block
// accepted by balance), -1 none.
int32_t matched_block(int v) {
  const Graph& g = model::graph();
  if (v < 0 || v >= static_cast<int32_t>(g.vtxmember.size()) || g.vtxmember[v] < 0) return -1;
  const int32_t b = g.members[g.vtxmember[v]].block;
  if (b < 0) return -1;
  const int16_t st = g.blocks[b].status;
  return st == model::kBlkPaired || st == model::kBlkSettled ? b : -1;
}

// The class of v in cls, looked up on first use.
inline int32_t class_of(std::vector<int32_t>& cls, int v) {
  int32_t& c = cls[v];
  if (c == kLookUp) c = matched_block(v);
  return c;
}

// Sorted (label, class) of the edges of v to vertices of a class.
void fixed_arcs(std::vector<int32_t>& cls, int v, int mixed, std::vector<std::pair<int32_t, int32_t>>& out) {
  const Graph& g = model::graph();
  out.clear();
  const model::VtxRow& r = g.rows[v];
  for (int k = 0; k < r.numedges; ++k) {
    const Edge& e = g.edgestore[r.edges + k];
    if (e.vertex < 0 || e.vertex >= static_cast<int32_t>(cls.size())) continue;
    const int32_t c = class_of(cls, e.vertex);
    if (c >= 0) out.emplace_back(model::edge_label(e, mixed), c);
  }
  std::sort(out.begin(), out.end());
}

// What the first colour of v is made of: its kind, the names the colour
// takes and its number of pins; `name` receives the name a counterpart is
// looked for by (reference designator, else instance or net name).
void first_key(int v, int mixed, int usenames, std::vector<int32_t>& key, std::string& name) {
  model::Vtx rec;
  (void)model::ncgetvtx(v, rec, 0);
  model::get_vertex_names(v, rec);
  key.clear();
  key.push_back(rec.kind);
  name.clear();
  if (rec.kind == model::kComponent) {
    name_bytes(mixed == 1 ? rec.parttype : rec.defname, 13, "UC", key);
    if (usenames == 1) name_bytes(rec.username, 8, "UC", key);
    if (mixed == 1) name_bytes(rec.refname, 8, "UC", key);
    name = trimmed(rec.refname, sizeof rec.refname);
  } else if (usenames == 1) {
    name_bytes(rec.username, 8, "UN", key);
  }
  if (name.empty()) name = trimmed(rec.username, sizeof rec.username);
  key.push_back(rec.numedges);
}

// The same name as a colour takes it (n bytes, a name beginning with
// `prefix` taken as empty).
bool same_name(const char* x, const char* y, int n, const char* prefix) {
  unsigned char a[14], b[14];
  name_buffer(x, n, prefix, a);
  name_buffer(y, n, prefix, b);
  return std::memcmp(a, b, sizeof a) == 0;
}

// Two vertices of the same first class (first_key without building it).
bool same_first(int a, int b, int mixed, int usenames) {
  const Graph& g = model::graph();
  if (g.rows[a].kind != g.rows[b].kind || g.rows[a].numedges != g.rows[b].numedges) return false;
  model::Vtx x, y;
  model::get_vertex_names(a, x);
  model::get_vertex_names(b, y);
  if (g.rows[a].kind == model::kComponent) {
    return same_name(mixed == 1 ? x.parttype : x.defname, mixed == 1 ? y.parttype : y.defname, 13, "UC") &&
           (usenames != 1 || same_name(x.username, y.username, 8, "UC")) &&
           (mixed != 1 || same_name(x.refname, y.refname, 8, "UC"));
  }
  return usenames != 1 || same_name(x.username, y.username, 8, "UN");
}

// A vertex the report would list as suspect, held by a block that is not
// matched.
bool candidate(int v) {
  const Graph& g = model::graph();
  const model::VtxRow& r = g.rows[v];
  if (r.status == model::kMatched) return false;
  if (r.kind == model::kNet) return r.numedges > 0;
  if (r.kind != model::kComponent || model::vertex_tag(v) == 1) return false;
  for (int e = 0; e < r.numedges; ++e)
    if (g.edgestore[r.edges + e].vertex > 0) return true;
  return false;  // spare
}

// Builds the stage's graph and cells; false when there is nothing to do.
bool build(Stage& w, Input& in, int mixed, int usenames, long perunit, Result& out) {
  const Graph& g = model::graph();
  const int32_t nv = std::min<int32_t>(g.numvtx, g.vtxstored);
  // The candidates, in vertex order.
  std::vector<int16_t> cands;
  for (int32_t v = 0; v < nv; ++v)
    if (v < static_cast<int32_t>(g.vtxmember.size()) && g.vtxmember[v] >= 0 && candidate(v)) {
      cands.push_back(static_cast<int16_t>(v));
      ++out.candidates[v >= g.secbase ? 1 : 0];
    }
  if (out.candidates[0] == 0 || out.candidates[1] == 0) return false;
  in.fixed.assign(nv, kLookUp);
  in.local.assign(nv, -1);
  in.refuted.clear();
  // The comparison's pairs the exact rules refute (a colour shared by
  // chance), among the pairs next to a candidate or to a refuted pair:
  // members of different first classes, or an edge to a matched vertex
  // without its counterpart. Their members are candidates too. (A pair
  // whose neighbours all are matched pairs that hold stays, as the stage
  // could not pair anything anew there.)
  auto pair_block = [&](int v) -> int32_t {  // the pair of the comparison that holds v, -1
    const int32_t b = matched_block(v);
    if (b < 0 || g.blocks[b].numvtx != 2) return -1;
    const int32_t m = g.blocks[b].members;
    const int x = g.members[m].vertex, y = g.members[g.members[m].next].vertex;
    return (x >= g.secbase) != (y >= g.secbase) ? b : -1;
  };
  std::vector<uint8_t> state(g.blocks.size(), 0);  // per pair: 1 to look at, 2 holds, 3 refuted
  std::vector<int32_t> look;
  auto near = [&](int v) {
    const model::VtxRow& r = g.rows[v];
    for (int k = 0; k < r.numedges; ++k) {
      const int32_t b = pair_block(g.edgestore[r.edges + k].vertex);
      if (b < 0 || state[b] != 0) continue;
      state[b] = 1;
      look.push_back(b);
    }
  };
  for (int16_t v : cands) near(v);
  std::vector<std::pair<int32_t, int32_t>> arcs1, arcs2;
  while (!look.empty()) {
    const int32_t blk = look.back();
    look.pop_back();
    const int32_t m = g.blocks[blk].members;
    int16_t a = g.members[m].vertex, b = g.members[g.members[m].next].vertex;
    if (a > b) std::swap(a, b);
    if (g.rows[a].kind == model::kComponent && (model::vertex_tag(a) == 1 || model::vertex_tag(b) == 1)) {
      state[blk] = 2;  // left out of the report's suspects: as the comparison has it
      continue;
    }
    if (!same_first(a, b, mixed, usenames)) state[blk] = 3;
    if (state[blk] == 1) {
      fixed_arcs(in.fixed, a, mixed, arcs1);
      fixed_arcs(in.fixed, b, mixed, arcs2);
      state[blk] = arcs1 == arcs2 ? 2 : 3;
    }
    if (state[blk] == 3) {
      in.refuted.emplace_back(a, b, blk);
      near(a);
      near(b);
    }
  }
  std::sort(in.refuted.begin(), in.refuted.end());
  for (const auto& [a, b, blk] : in.refuted) {
    in.fixed[a] = in.fixed[b] = -1;
    cands.push_back(a);
    cands.push_back(b);
  }
  std::sort(cands.begin(), cands.end());
  cells::clear(w);
  w.strict = false;
  w.n = static_cast<int32_t>(cands.size());
  w.vertex = cands;
  for (int32_t i = 0; i < w.n; ++i) {
    in.local[cands[i]] = i;
    w.side.push_back(cands[i] >= g.secbase ? 1 : 0);
  }
  // First classes: what the first colour is made of, then the fixed
  // classes reached through each label.
  std::vector<std::vector<int32_t>> keys(w.n);
  std::unordered_map<std::string, int32_t> names;
  std::string name;
  w.name.assign(w.n, -1);
  for (int32_t i = 0; i < w.n; ++i) {
    std::vector<int32_t>& key = keys[i];
    first_key(cands[i], mixed, usenames, key, name);
    if (!name.empty())
      w.name[i] = names.emplace(name, static_cast<int32_t>(names.size())).first->second;
    fixed_arcs(in.fixed, cands[i], mixed, arcs1);
    key.push_back(static_cast<int32_t>(arcs1.size()));
    for (const auto& [l, c] : arcs1) {
      key.push_back(l);
      key.push_back(c);
    }
  }
  w.byname.assign(names.size(), {});
  for (int32_t i = 0; i < w.n; ++i)
    if (w.name[i] >= 0) w.byname[w.name[i]].push_back(i);
  // Arcs between candidates that both ends list (a net's dropped edges
  // are not among its own).
  std::vector<std::tuple<int32_t, int32_t, int16_t>> fromcomp, fromnet;
  for (int32_t i = 0; i < w.n; ++i) {
    const model::VtxRow& r = g.rows[cands[i]];
    for (int k = 0; k < r.numedges; ++k) {
      const Edge& e = g.edgestore[r.edges + k];
      if (e.vertex < 0 || e.vertex >= nv || in.local[e.vertex] < 0) continue;
      const int32_t j = in.local[e.vertex];
      const bool comp = r.kind == model::kComponent;
      if (comp == (g.rows[e.vertex].kind == model::kComponent)) continue;
      (comp ? fromcomp : fromnet).emplace_back(comp ? i : j, comp ? j : i, model::edge_label(e, mixed));
    }
  }
  std::sort(fromcomp.begin(), fromcomp.end());
  std::sort(fromnet.begin(), fromnet.end());
  std::vector<std::tuple<int32_t, int32_t, int16_t>> both;
  std::set_intersection(fromcomp.begin(), fromcomp.end(), fromnet.begin(), fromnet.end(),
                        std::back_inserter(both));
  w.adjstart.assign(w.n + 1, 0);
  for (const auto& [c, n, l] : both) {
    ++w.adjstart[c];
    ++w.adjstart[n];
  }
  int32_t sum = 0;
  for (int32_t i = 0; i <= w.n; ++i) {
    const int32_t d = w.adjstart[i];
    w.adjstart[i] = sum;
    sum += d;
  }
  w.adjv.resize(sum);
  w.adjl.resize(sum);
  std::vector<int32_t> fill(w.n, 0);
  for (const auto& [c, n, l] : both) {
    w.adjv[w.adjstart[c] + fill[c]] = n;
    w.adjl[w.adjstart[c] + fill[c]++] = l;
    w.adjv[w.adjstart[n] + fill[n]] = c;
    w.adjl[w.adjstart[n] + fill[n]++] = l;
  }
  // Cells: the candidates by their first class.
  std::vector<int32_t> order(w.n);
  for (int32_t i = 0; i < w.n; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    return keys[a] != keys[b] ? keys[a] < keys[b] : a < b;
  });
  w.lab = order;
  std::vector<uint64_t> codes(w.n, 0);
  for (int32_t p = 1; p < w.n; ++p)
    codes[p] = codes[p - 1] + (keys[order[p]] != keys[order[p - 1]] ? 1 : 0);
  cells::make_cells(w, codes);
  w.budget = perunit * (static_cast<long>(w.n) + sum + kExactSizeMin);
  return true;
}

// The pairs the cells give that the edges allow, (side-1 vertex, side-2
// vertex) ascending; `refused` counts the others. A refuted pair of the
// comparison whose members the stage leaves alone stays as it was (and
// is not among the pairs to take); one the stage finds again is not taken
// again either.
std::vector<std::pair<int16_t, int16_t>> checked_pairs(const Stage& w, const Input& in, int mixed,
                                                       int& refused) {
  const Graph& g = model::graph();
  std::vector<std::pair<int16_t, int16_t>> pairs;
  for (int32_t p = 0; p < w.n; p += w.csize[p]) {
    if (!cells::is_pair(w, p)) continue;
    int16_t a = w.vertex[w.lab[p]], b = w.vertex[w.lab[p + 1]];
    if (a > b) std::swap(a, b);
    pairs.emplace_back(a, b);
  }
  std::sort(pairs.begin(), pairs.end());
  const int32_t first = static_cast<int32_t>(g.blocks.size());
  std::vector<int32_t> cls;
  std::vector<uint8_t> paired(in.fixed.size(), 0);
  std::vector<std::pair<int32_t, int32_t>> one, two;
  refused = 0;
  // Refusing a pair leaves fewer edges to check: the others are checked
  // again until every pair left holds.
  for (bool again = true; again;) {
    again = false;
    std::fill(paired.begin(), paired.end(), 0);
    for (const auto& [a, b] : pairs) paired[a] = paired[b] = 1;
    cls = in.fixed;
    for (const auto& [a, b, blk] : in.refuted)
      if (!paired[a] && !paired[b]) cls[a] = cls[b] = blk;
    for (std::size_t i = 0; i < pairs.size(); ++i)
      cls[pairs[i].first] = cls[pairs[i].second] = first + static_cast<int32_t>(i);
    std::vector<std::pair<int16_t, int16_t>> kept;
    for (const auto& [a, b] : pairs) {
      fixed_arcs(cls, a, mixed, one);
      fixed_arcs(cls, b, mixed, two);
      if (g.rows[a].numedges == g.rows[b].numedges && one == two) {
        kept.emplace_back(a, b);
      } else {
        ++refused;
        again = true;
      }
    }
    pairs.swap(kept);
  }
  std::vector<int16_t> before(in.fixed.size(), -1);  // the comparison's partner of a refuted pair
  for (const auto& [a, b, blk] : in.refuted) before[a] = b;
  std::vector<std::pair<int16_t, int16_t>> taken;
  for (const auto& pr : pairs)
    if (before[pr.first] != pr.second) taken.push_back(pr);
  return taken;
}

}  // namespace

int exact_stage(Result& out, int mixed, int usenames, long perunit) {
  out = Result{};
  if (!platform::may_allocate()) return -1;
  Stage w;
  Input in;
  if (!build(w, in, mixed, usenames, perunit, out)) return 0;
  out.refuted = static_cast<int>(in.refuted.size());
  for (int32_t p = 0; p < w.n; p += w.csize[p]) cells::enqueue(w, p);
  cells::refine(w);
  search(w);
  out.trials = w.trials;
  out.work = w.work;
  out.budget = w.budget;
  out.spent = w.spent;
  if (w.spent) cpmsg::budget_spent_note(msgkey::kExactWorkBudgetSpent, w.work, w.budget);
  const std::vector<std::pair<int16_t, int16_t>> pairs = checked_pairs(w, in, mixed, out.refused);
  for (const auto& [a, b] : pairs) {
    if (model::settle_pair(a, b) != 0) return -1;
    ++out.pairs;
  }
  return 0;
}

}  // namespace exact
