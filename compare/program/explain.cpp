// The explanation of the differences (explain.h), in five steps: pairs of
// components; pairs of nets the comparison fixed or a choice of alike
// members implies; references where a pairing is a choice; the matching of
// the remaining nets; then the pins, pin groups and attributes of each
// pair.
#include "compare/program/explain.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <numeric>
#include <tuple>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "compare/messages/messages.h"
#include "compare/model/model.h"
#include "compare/program/matching/matching.h"
#include "compare/program/report/report.h"

namespace cpexplain {

namespace {

using model::Edge;
using model::Graph;

// A name field without its NUL padding and surrounding blanks.
std::string_view view(const char* s, std::size_t n) {
  std::size_t len = strnlen(s, n), b = 0;
  while (len > 0 && s[len - 1] == ' ') --len;
  while (b < len && s[b] == ' ') ++b;
  return std::string_view(s + b, len - b);
}
std::string trimmed(const char* s, std::size_t n) { return std::string(view(s, n)); }

// Name fields of a vertex, read in place.
std::string_view user_of(int v) {
  const model::VtxLink& l = model::graph().links[v];
  return view(l.username, sizeof l.username);
}
const model::VtxNames* names_at(int v) {
  const model::Graph& g = model::graph();
  const int16_t k = g.links[v].names;
  return k >= 0 ? &g.names[k] : nullptr;
}
std::string_view ref_of(int v) {
  const model::VtxNames* x = names_at(v);
  return x ? view(x->refname, sizeof x->refname) : std::string_view();
}
std::string_view def_of(int v) {
  const model::VtxNames* x = names_at(v);
  return x ? view(x->defname, sizeof x->defname) : std::string_view();
}
std::string_view type_of(int v) {
  const model::VtxNames* x = names_at(v);
  return x ? view(x->parttype, sizeof x->parttype) : std::string_view();
}

int side_of(int v) { return v >= model::graph().secbase ? 1 : 0; }
// The user's netlist of a graph side.
int netlist_of_side(int side) { return cpmsg::settings().swapped ? 1 - side : side; }

std::string_view attr(const std::vector<std::string>& a, int id) {
  return id >= 0 && id < static_cast<int>(a.size()) ? std::string_view(a[id]) : std::string_view();
}

// The part-table entry of a board gate, and where its gate lies in it.
struct GateAt {
  const model::PartEntry* entry = nullptr;
  int index = -1;  // part-table entry index
  int gate = -1;   // within the part, across its groups
  const model::PinName* physical = nullptr;  // the gate's slots
  const model::PinName* logical = nullptr;   // its positions' logical names
  const model::PinName* label = nullptr;
  int ppg = 0;
};

GateAt gate_at(int v) {
  GateAt a;
  const Graph& g = model::graph();
  const int inst = cpresult::instance_of(v);
  if (!cpmsg::settings().mixed || side_of(v) != 1 || inst < 0 || inst + 1 >= static_cast<int>(g.firstgate.size()))
    return a;
  model::Vtx rec;
  model::get_vertex_names(v, rec);
  a.index = model::ncprtfnd(rec.defname);
  if (a.index < 0) return a;
  a.entry = &model::partref().parts[a.index];
  a.gate = v - g.secbase - g.firstgate[inst];
  int gate = a.gate;
  auto take = [&](const std::vector<model::PinName>& physical, const std::vector<model::PinName>& logical,
                  const std::vector<model::PinName>& labels, int gates, int ppg) {
    if (gate < 0 || gate >= gates) {
      gate -= gates;
      return false;
    }
    a.ppg = ppg;
    if (physical.size() >= static_cast<std::size_t>(gate + 1) * ppg) a.physical = physical.data() + gate * ppg;
    if (logical.size() >= static_cast<std::size_t>(ppg)) a.logical = logical.data();
    if (gate < static_cast<int>(labels.size())) a.label = &labels[gate];
    return true;
  };
  if (a.entry->groups.empty()) {
    take(a.entry->physical, a.entry->logical, a.entry->labels, a.entry->gates, a.entry->pinspergate);
  } else {
    for (const model::GateGroup& grp : a.entry->groups)
      if (take(grp.physical, grp.logical, grp.labels, grp.gates, grp.pinspergate)) break;
  }
  return a;
}

}  // namespace

// The reference designator of a component: FULLNAME, else PECREFD (as read
// again, else the graph's), else the instance name; a board part of a
// schematic-against-board run by FULLNAME or its instance name.
namespace {

// The same of component v of `side`, instance `inst`, with d the names of
// its netlist.
std::string_view reference_in(int v, int side, int inst, const cpresult::FullNames& d, bool mixed) {
  if (inst >= 0 && inst < static_cast<int>(d.inst.size()) && !d.inst[inst].empty()) return d.inst[inst];
  if (!mixed || side == 0) {
    if (inst >= 0 && inst < static_cast<int>(d.refd.size()) && !d.refd[inst].empty()) return d.refd[inst];
    std::string_view r = ref_of(v);
    if (!r.empty()) return r;
  }
  return user_of(v);
}

}  // namespace

std::string_view reference_view(int v, const cpresult::FullNames data[2]) {
  const int side = side_of(v);
  return reference_in(v, side, cpresult::instance_of(v), data[netlist_of_side(side)], cpmsg::settings().mixed);
}

namespace {

// ---- the work of one explanation ----------------------------------------------------

struct PinPair {
  int32_t comp = -1;      // component of side 0
  int32_t slot[2] = {-1, -1};
  int32_t node[2] = {-1, -1};  // net vertex, virtual net (>= nv) or -1
  int16_t leq = 0;
};

struct Work {
  const Graph& g = model::graph();
  const cpmsg::RunSettings& s = cpmsg::settings();
  const Inputs& in;
  Explanation& out;
  int nv = 0;
  int secbase = 0;
  bool mixed = false;
  std::vector<int16_t>& cp;
  std::vector<int32_t>& np;
  std::vector<int32_t> blockof;  // block of each vertex, -1 none
  std::vector<int8_t> balanced;  // 1: member of a block of several alike members a side
  std::vector<int8_t> unchecked; // 1: paired by the comparison's choice alone
  std::vector<int32_t> rho;      // the counterpart by reference designator, -1 none
  bool trusted = true;           // most pairs of the comparison keep their references
  std::vector<std::string_view>& refs;  // reference designator of each component (into the names)
  // Pins of each net: netpin[netpin_at[n] .. netpin_at[n + 1]) as (component, slot).
  std::vector<int32_t> netpin_at;
  std::vector<std::pair<int32_t, int32_t>> netpin;
  // The net of each edge of a component (by its index in the edge store),
  // -1 unconnected; read by nearly every step.
  std::vector<int32_t> pinnet;

  Work(const Inputs& i, Explanation& o) : in(i), out(o), cp(o.cp), np(o.np), refs(o.refs) {
    nv = std::min<int>(g.numvtx, g.vtxstored);
    secbase = g.secbase;
    mixed = s.mixed != 0;
    others = compared(kValue) || compared(kFootprint) || compared(kRvalue);
  }

  bool comp(int v) const { return v >= 0 && v < nv && g.rows[v].kind == model::kComponent; }
  bool net(int v) const { return v >= 0 && v < nv && g.rows[v].kind == model::kNet; }
  const Edge& edge(int v, int slot) const { return g.edgestore[g.rows[v].edges + slot]; }
  int slots(int v) const { return g.rows[v].numedges; }
  bool pin(int v, int slot) const { return slot >= 0 && slot < slots(v) && model::pinpos(edge(v, slot)) >= 0; }
  // The net of a pin, -1 unconnected (from pinnet, made once).
  int net_of(int v, int slot) const {
    const model::VtxRow& r = g.rows[v];
    return slot >= 0 && slot < r.numedges ? pinnet[r.edges + slot] : -1;
  }
  int pins_on(int n) const { return netpin_at[n + 1] - netpin_at[n]; }
  const cpresult::FullNames& data(int v) const { return in.data[netlist_of_side(side_of(v))]; }

  // Pairs two components (a pair to check, unless marked a choice after).
  void pair_comp(int a, int b) {
    cp[a] = static_cast<int16_t>(b);
    cp[b] = static_cast<int16_t>(a);
    if (!unchecked.empty()) unchecked[a] = unchecked[b] = 0;
  }
  void pair_net(int a, int b) {
    np[a] = b;
    np[b] = a;
  }

  // The members of x and y still without counterpart, paired in order.
  template <class Pair>
  void pair_in_order(const std::vector<int>& x, const std::vector<int>& y, Pair&& pair) {
    std::size_t k = 0;
    for (int a : x) {
      if (cp[a] >= 0) continue;
      while (k < y.size() && cp[y[k]] >= 0) ++k;
      if (k == y.size()) break;
      pair(a, y[k++]);
    }
  }

  // ---- pins of a pair ----------------------------------------------------------------

  // The logical pin name of each slot of a component: a schematic gate's
  // definition pin names, a board gate's through its part-table entry.
  std::vector<std::string> logical_names(int v) const {
    model::Vtx rec;
    model::get_vertex_names(v, rec);
    std::vector<std::string> names(static_cast<std::size_t>(slots(v)));
    const GateAt at = side_of(v) == 1 ? gate_at(v) : GateAt();
    char buf[16];
    for (int k = 0; k < slots(v); ++k) {
      const Edge& e = edge(v, k);
      const int p = model::pinpos(e);
      if (p < 0) continue;
      if (side_of(v) == 1 && at.logical && p < at.ppg) {
        names[k] = trimmed(at.logical[p].data(), 9);
        continue;
      }
      std::memset(buf, 0, sizeof buf);
      if (side_of(v) == 1)
        cpreport::cprptpin(rec.defname, p, buf, sizeof buf, 2, at.index, e.pinid);
      else
        cpreport::cprptpin(rec.defname, p, buf, sizeof buf, 0, -1);
      names[k] = trimmed(buf, sizeof buf);
    }
    return names;
  }

  // The counterpart on b (side 1) of each slot of a (side 0): the pin with
  // the same pin number, else the one at the same position; for a
  // schematic gate the board pin of the same logical name.
  void pin_pairs(int a, int b, std::vector<int32_t>& map) const {
    const int na = slots(a), nb = slots(b);
    map.assign(static_cast<std::size_t>(na), -1);
    if (!mixed && na == nb) {
      // Most pairs have their pins in one order: slot for slot.
      const Edge* ea = &g.edgestore[g.rows[a].edges];
      const Edge* eb = &g.edgestore[g.rows[b].edges];
      bool same = true;
      for (int i = 0; i < na && same; ++i) same = ea[i].pos == eb[i].pos && ea[i].pinid == eb[i].pinid;
      if (same) {
        for (int i = 0; i < na; ++i) map[i] = ea[i].pos >= 0 ? i : -1;
        return;
      }
    }
    // A schematic gate's pins by their names: made once a pair, as several
    // steps ask for the same.
    if (mixed && a >= 0 && a < nv && b >= 0 && b < nv) {
      if (made_with.empty()) made_with.assign(static_cast<std::size_t>(nv), -1), made_at.resize(made_with.size());
      if (made_with[a] == b) {
        std::copy_n(made.begin() + made_at[a], na, map.begin());
        return;
      }
      pin_pairs_made(a, b, map);
      made_with[a] = b;
      made_at[a] = static_cast<int32_t>(made.size());
      made.insert(made.end(), map.begin(), map.end());
      return;
    }
    pin_pairs_made(a, b, map);
  }
  mutable std::vector<int32_t> made_with, made_at, made;  // pin maps made: of a with made_with[a]
  void pin_pairs_made(int a, int b, std::vector<int32_t>& map) const {
    const int na = slots(a), nb = slots(b);
    std::vector<char> used(static_cast<std::size_t>(nb), 0);
    auto take = [&](int i, int j) {
      if (j < 0 || j >= nb || used[j] || !pin(b, j)) return false;
      map[i] = j;
      used[j] = 1;
      return true;
    };
    // Slot of b at a position, and of a pin-number id (indexes built when needed).
    std::vector<int32_t> bypos;
    std::vector<std::pair<int16_t, int32_t>> byid;
    auto slot_at = [&](int pos) {
      if (pos < nb && model::pinpos(edge(b, pos)) == pos) return pos;
      if (bypos.empty()) {
        int most = 0;
        for (int j = 0; j < nb; ++j) most = std::max(most, model::pinpos(edge(b, j)));
        bypos.assign(static_cast<std::size_t>(most) + 1, -1);
        for (int j = nb; j-- > 0;)
          if (pin(b, j)) bypos[model::pinpos(edge(b, j))] = j;
      }
      return pos >= 0 && pos < static_cast<int>(bypos.size()) ? bypos[pos] : -1;
    };
    auto slot_of_id = [&](int i, int id) {
      if (i < nb && edge(b, i).pinid == id && pin(b, i)) return i;
      if (byid.empty()) {
        for (int j = 0; j < nb; ++j)
          if (pin(b, j) && edge(b, j).pinid != 0) byid.emplace_back(edge(b, j).pinid, j);
        std::sort(byid.begin(), byid.end());
      }
      auto it = std::lower_bound(byid.begin(), byid.end(), std::make_pair(static_cast<int16_t>(id), int32_t{-1}));
      return it != byid.end() && it->first == id ? it->second : -1;
    };
    if (mixed) {
      const std::vector<std::string> la = logical_names(a), lb = logical_names(b);
      // b's pins by name, the first slot of a name found first.
      std::vector<std::pair<std::string_view, int>> byname;
      byname.reserve(static_cast<std::size_t>(nb));
      for (int j = 0; j < nb; ++j)
        if (pin(b, j) && !lb[j].empty()) byname.emplace_back(lb[j], j);
      std::sort(byname.begin(), byname.end());
      for (int i = 0; i < na; ++i) {
        if (!pin(a, i) || la[i].empty()) continue;
        auto it = std::lower_bound(byname.begin(), byname.end(), std::make_pair(std::string_view(la[i]), -1));
        if (it != byname.end() && it->first == la[i]) take(i, it->second);
      }
      for (int i = 0; i < na; ++i)
        if (pin(a, i) && map[i] < 0 && edge(a, i).pinid != 0) take(i, slot_of_id(i, edge(a, i).pinid));
      return;
    }
    for (int i = 0; i < na; ++i) {
      if (!pin(a, i)) continue;
      const Edge& e = edge(a, i);
      const int pos = model::pinpos(e);
      if (e.pinid != 0) {
        if (take(i, slot_of_id(i, e.pinid))) continue;
        int j = slot_at(pos);
        if (j >= 0 && edge(b, j).pinid == 0) take(i, j);
      } else {
        take(i, slot_at(pos));
      }
    }
  }

  // ---- set-up -----------------------------------------------------------------------

  void index_pins() {
    netpin_at.assign(static_cast<std::size_t>(nv) + 1, 0);
    pinnet.assign(g.edgestore.size(), -1);
    for (int v = 0; v < nv; ++v) {
      const model::VtxRow& r = g.rows[v];
      if (r.kind != model::kComponent) continue;
      const Edge* e = g.edgestore.data() + r.edges;
      int32_t* to = pinnet.data() + r.edges;
      for (int k = 0; k < r.numedges; ++k) {
        const int n = e[k].vertex;
        if (e[k].pos >= 0 && n >= 0 && n < nv && g.rows[n].kind == model::kNet) {
          to[k] = n;
          ++netpin_at[n + 1];
        }
      }
    }
    for (int n = 0; n < nv; ++n) netpin_at[n + 1] += netpin_at[n];
    netpin.resize(static_cast<std::size_t>(netpin_at[nv]));
    std::vector<int32_t> fill(netpin_at.begin(), netpin_at.end() - 1);
    for (int v = 0; v < nv; ++v) {
      const model::VtxRow& r = g.rows[v];
      if (r.kind != model::kComponent) continue;
      const int32_t* at = pinnet.data() + r.edges;
      for (int k = 0; k < r.numedges; ++k)
        if (at[k] >= 0) netpin[fill[at[k]]++] = {v, k};
    }
  }

  void read_references() {
    refs.assign(static_cast<std::size_t>(nv), std::string_view());
    const cpresult::FullNames* d[2] = {&in.data[netlist_of_side(0)], &in.data[netlist_of_side(1)]};
    for (int v = 0; v < nv; ++v)
      if (comp(v)) {
        const int side = v >= secbase ? 1 : 0;
        refs[v] = reference_in(v, side, cpresult::instance_of(v), *d[side], mixed);
      }
  }

  // Pairs of the partition: a block of one member a side (whatever stage
  // made it) pairs them; blocks of several members a side leave a choice.
  void read_partition(const proof::Result* proof) {
    cp.assign(static_cast<std::size_t>(nv), -1);
    np.assign(static_cast<std::size_t>(nv), -1);
    blockof.assign(static_cast<std::size_t>(nv), -1);
    balanced.assign(static_cast<std::size_t>(nv), 0);
    unchecked.assign(static_cast<std::size_t>(nv), 0);
    for (int32_t b = g.blkhead; b >= 0; b = g.blocks[b].next) {
      const model::Block& k = g.blocks[b];
      int count[2] = {0, 0}, one[2] = {-1, -1};
      for (int32_t m = k.members; m >= 0; m = g.members[m].next) {
        int v = g.members[m].vertex;
        if (v < 0 || v >= nv) continue;
        blockof[v] = b;
        const int side = v >= secbase ? 1 : 0;
        ++count[side];
        one[side] = v;
      }
      const bool paired = k.status == model::kBlkPaired || k.status == model::kBlkSettled;
      if (!paired || count[0] != count[1] || count[0] == 0) continue;
      if (count[0] == 1) {
        const int a = one[0], c = one[1];
        if (comp(a) && comp(c)) pair_comp(a, c);
        if (net(a) && net(c)) pair_net(a, c);
        continue;
      }
      for (int32_t m = k.members; m >= 0; m = g.members[m].next) {
        int v = g.members[m].vertex;
        if (v >= 0 && v < nv && g.rows[v].status == model::kMatched) balanced[v] = 1;
      }
    }
    // A proof's mapping of alike members is a choice of the comparison's too.
    if (proof)
      for (const proof::Group& grp : proof->groups) {
        if (grp.verdict != proof::kProven) continue;
        for (auto [a, b] : grp.pairs) {
          if (a < 0 || b < 0 || a >= nv || b >= nv || side_of(a) == side_of(b)) continue;
          if (comp(a) && comp(b) && cp[a] < 0 && cp[b] < 0) pair_comp(a, b);
          if (net(a) && net(b) && np[a] < 0 && np[b] < 0) pair_net(a, b);
        }
      }
  }

  // A pair of nets of the comparison that another net explains better is a
  // chance meeting of their colours (two nets of other names, say): it is
  // let go, and the matching pairs them. A pair keeps when no other net
  // holds more counterparts of its pins than its partner does.
  void release_chance_pairs() {
    std::vector<int32_t> support(static_cast<std::size_t>(nv), 0), map;
    std::unordered_map<uint64_t, int32_t> other;  // (net, net) of pins whose nets are not partners
    auto meet = [&](int n, int m) {
      if (n < 0 || m < 0) return;
      if (np[n] == m) ++support[n];
      else if (np[n] >= 0 || np[m] >= 0) ++other[static_cast<uint64_t>(n) << 32 | static_cast<uint32_t>(m)];
    };
    for (int a = 0; a < secbase && a < nv; ++a) {
      if (!comp(a) || cp[a] < 0) continue;
      const int b = cp[a];
      if (slots(a) == slots(b)) {
        const Edge* ea = &g.edgestore[g.rows[a].edges];
        const Edge* eb = &g.edgestore[g.rows[b].edges];
        bool same = true;
        for (int i = 0; i < slots(a) && same; ++i) same = ea[i].pos == eb[i].pos && ea[i].pinid == eb[i].pinid;
        if (same) {
          for (int i = 0; i < slots(a); ++i)
            if (ea[i].pos >= 0) meet(net_of(a, i), net_of(b, i));
          continue;
        }
      }
      pin_pairs(a, b, map);
      for (int i = 0; i < slots(a); ++i)
        if (map[i] >= 0) meet(net_of(a, i), net_of(b, map[i]));
    }
    if (other.empty()) return;
    std::unordered_map<int, int32_t> best;  // per net: the most counterparts another net holds
    for (auto [key, w] : other) {
      const int n = static_cast<int>(key >> 32), m = static_cast<int>(key & 0xFFFFFFFFu);
      for (int x : {n, m}) {
        int32_t& b = best[x];
        b = std::max(b, w);
      }
    }
    for (auto [x, w] : best) {
      const int y = np[x];
      if (y < 0) continue;
      const int n = side_of(x) == 0 ? x : y;
      if (w > support[n]) {
        np[x] = -1;
        np[y] = -1;
      }
    }
  }

  // ---- pairing by reference designator ---------------------------------------------

  // Keys of the tiers of a reference pairing, best first: the same
  // definition and instance name, the same definition, any (a schematic
  // gate and a board gate: the same pins, the same part type, any).
  std::string tier_key(int v, int tier) const {
    if (tier == 2) return std::string();
    model::Vtx rec;
    model::get_vertex_names(v, rec);
    if (!mixed) {
      std::string k = trimmed(rec.defname, sizeof rec.defname);
      if (tier == 0) k += '\n' + trimmed(rec.username, sizeof rec.username);
      return k;
    }
    if (tier == 1) return trimmed(rec.parttype, sizeof rec.parttype);
    std::vector<int16_t> ids;
    for (int k = 0; k < slots(v); ++k)
      if (pin(v, k) && edge(v, k).pinid != 0) ids.push_back(edge(v, k).pinid);
    std::sort(ids.begin(), ids.end());
    std::string key;
    for (int16_t id : ids) key += std::to_string(id) + ' ';
    return key;
  }

  // Pairs members of `a` (side 0) and `b` (side 1) with the same reference
  // designator, tier by tier, each in the lists' order; `pair` receives
  // each pair.
  void pair_by_reference(const std::vector<int>& a, const std::vector<int>& b,
                         const std::function<void(int, int)>& pair) const {
    // The references of b in an open-addressed table: their group ids.
    std::size_t cap = 16;
    while (cap < 2 * b.size()) cap <<= 1;
    std::vector<int32_t> table(cap, -1);  // index into b of the group's first member
    std::vector<int32_t> gid(b.size(), -1);
    int32_t groups = 0;
    auto hash = [](std::string_view t) {
      uint64_t h = 1469598103934665603ull;
      for (unsigned char c : t) h = (h ^ c) * 1099511628211ull;
      return h;
    };
    auto find = [&](std::string_view t) -> int32_t& {
      std::size_t at = hash(t) & (cap - 1);
      while (table[at] >= 0 && refs[b[table[at]]] != t) at = (at + 1) & (cap - 1);
      return table[at];
    };
    for (std::size_t j = 0; j < b.size(); ++j) {
      if (refs[b[j]].empty()) continue;
      int32_t& slot = find(refs[b[j]]);
      if (slot < 0) {
        slot = static_cast<int32_t>(j);
        gid[j] = groups++;
      } else {
        gid[j] = gid[slot];
      }
    }
    // Groups of one member a side pair at once; the others' members are
    // sorted by (group, side, rank in its list).
    struct Member {
      int32_t group, side, rank, v;
    };
    std::vector<int32_t> count[2] = {std::vector<int32_t>(static_cast<std::size_t>(groups), 0),
                                     std::vector<int32_t>(static_cast<std::size_t>(groups), 0)};
    std::vector<int32_t> gof0(a.size(), -1);
    const std::vector<int32_t>& gof1 = gid;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (refs[a[i]].empty()) continue;
      const int32_t slot = find(refs[a[i]]);
      if (slot >= 0) gof0[i] = gid[slot], ++count[0][gid[slot]];
    }
    for (std::size_t j = 0; j < b.size(); ++j)
      if (gid[j] >= 0) ++count[1][gid[j]];
    std::vector<int32_t> single(static_cast<std::size_t>(groups), -1);
    std::vector<Member> members;
    for (std::size_t i = 0; i < a.size(); ++i) {
      const int32_t gi = gof0[i];
      if (gi < 0 || count[1][gi] == 0) continue;
      if (count[0][gi] == 1 && count[1][gi] == 1) single[gi] = a[i];
      else members.push_back({gi, 0, static_cast<int32_t>(i), a[i]});
    }
    for (std::size_t j = 0; j < b.size(); ++j) {
      const int32_t gi = gof1[j];
      if (gi < 0 || count[0][gi] == 0) continue;
      if (count[0][gi] == 1 && count[1][gi] == 1) pair(single[gi], b[j]);
      else members.push_back({gi, 1, static_cast<int32_t>(j), b[j]});
    }
    if (members.empty()) return;
    std::sort(members.begin(), members.end(), [](const Member& p, const Member& q) {
      return std::tie(p.group, p.side, p.rank) < std::tie(q.group, q.side, q.rank);
    });
    std::vector<int> x, y;
    for (std::size_t i = 0; i < members.size();) {
      std::size_t j = i;
      x.clear();
      y.clear();
      for (; j < members.size() && members[j].group == members[i].group; ++j)
        (members[j].side == 0 ? x : y).push_back(members[j].v);
      i = j;
      if (x.empty() || y.empty()) continue;
      if (x.size() == 1 && y.size() == 1) {
        pair(x[0], y[0]);
        continue;
      }
      std::vector<char> donex(x.size(), 0), doney(y.size(), 0);
      for (int tier = 0; tier < 3; ++tier) {
        std::unordered_map<std::string, std::vector<std::size_t>> keyed;
        for (std::size_t k = y.size(); k-- > 0;)
          if (!doney[k]) keyed[tier_key(y[k], tier)].push_back(k);
        for (std::size_t k = 0; k < x.size(); ++k) {
          if (donex[k]) continue;
          auto it = keyed.find(tier_key(x[k], tier));
          if (it == keyed.end() || it->second.empty()) continue;
          std::size_t l = it->second.back();
          it->second.pop_back();
          donex[k] = doney[l] = 1;
          pair(x[k], y[l]);
        }
      }
    }
  }

  void reference_pairs() {
    rho.assign(static_cast<std::size_t>(nv), -1);
    std::vector<int> a, b;
    for (int v = 0; v < nv; ++v)
      if (comp(v)) (side_of(v) == 0 ? a : b).push_back(v);
    pair_by_reference(a, b, [&](int x, int y) {
      rho[x] = y;
      rho[y] = x;
    });
    // References kept from one netlist to the other tell parts apart; a
    // netlist renumbered keeps few, and those by chance. Told by the nets:
    // the parts on a net of netlist 1 whose references all have a part in
    // netlist 2 are, by those references, on one net there too, most of
    // the time when the references were kept.
    long nets = 0, one = 0;
    std::vector<int32_t> map;
    for (int n = 0; n < secbase && n < nv; ++n) {
      if (!net(n) || pins_on(n) < 2 || pins_on(n) > kManyPins) continue;  // a supply tells nothing
      int on = -2;
      bool all = true;
      for (int32_t p = netpin_at[n]; p < netpin_at[n + 1] && all; ++p) {
        auto [c, slot] = netpin[p];
        const int d = rho[c];
        if (d < 0) {
          all = false;
          break;
        }
        // Parts of other pins at the same places only: enough to tell.
        if (slot >= slots(d) || edge(d, slot).pos != edge(c, slot).pos || edge(d, slot).pinid != edge(c, slot).pinid) {
          all = false;
          break;
        }
        const int m = net_of(d, slot);
        if (on == -2) on = m;
        else if (m != on) on = -3;
      }
      if (!all) continue;
      ++nets;
      one += on >= 0;
    }
    // Most parts must have a reference of the other netlist, to begin with.
    long with = 0;
    for (int v : a) with += rho[v] >= 0;
    if (2 * with < static_cast<long>(a.size())) {
      trusted = false;
      return;
    }
    if (nets > 0) {
      trusted = 2 * one >= nets;
      return;
    }
    // No such net: the pairs so far (the comparison's, a proof's) tell.
    long pairs = 0, kept = 0;
    for (int v : a)
      if (cp[v] >= 0) ++pairs, kept += rho[v] == cp[v];
    trusted = pairs == 0 || 2 * kept >= pairs;
  }

  // ---- alike members: a pairing that keeps the connections ---------------------------

  // Pairs the members of blocks of several alike members a side that
  // their connections single out. From each pair of nets, the unpaired
  // alike members on them by their block, their pin and the nets of their
  // other pins that are paired: one of a kind a side pairs them, and alike
  // members whose every pin is on a paired net are paired by reference,
  // then in order (any pairing of those keeps every connection); from each
  // pair of components, their unpaired nets of one block. What is left is
  // a choice the comparison made by balance: paired by reference, then in
  // order, and not checked pin by pin (unchecked).
  void pair_alike() {
    bool any = false;
    for (int v = 0; v < nv && !any; ++v) any = balanced[v] && cp[v] < 0 && comp(v);
    if (!any) return;
    std::vector<int> queue;  // side-0 vertices newly paired
    // To begin with, the paired nets that alike members of side 0 are on.
    {
      std::vector<char> near(static_cast<std::size_t>(nv), 0);
      for (int v = 0; v < secbase && v < nv; ++v)
        if (comp(v) && balanced[v] && cp[v] < 0)
          for (int k = 0; k < slots(v); ++k) {
            int n = net_of(v, k);
            if (n >= 0 && np[n] >= 0 && !near[n]) near[n] = 1, queue.push_back(n);
          }
      std::sort(queue.begin(), queue.end(), std::greater<int>());
    }
    std::vector<int32_t> map;
    auto paired = [&](int a, int b) {
      pair_comp(a, b);
      queue.push_back(a);
    };
    auto label = [&](int v, int slot) {
      return static_cast<int32_t>(model::edge_label(edge(v, slot), mixed ? 1 : 0));
    };
    // The paired nets of a member's pins (a side-0 member's by their
    // partners), hashed; complete when every pin is on a paired net or
    // unconnected.
    std::vector<uint64_t> terms;
    auto key_of = [&](int v, bool& complete) {
      const bool mine = side_of(v) == 0;
      terms.clear();
      complete = true;
      for (int i = 0; i < slots(v); ++i) {
        int n = net_of(v, i);
        if (n < 0) continue;
        if (np[n] < 0) {
          complete = false;
          continue;
        }
        terms.push_back(static_cast<uint64_t>(static_cast<uint32_t>(label(v, i))) << 32 |
                        static_cast<uint32_t>(mine ? np[n] : n));
      }
      // A sum of mixed terms: the same whatever the order of the pins.
      uint64_t h = 0;
      for (uint64_t t : terms) {
        t += 0x9E3779B97F4A7C15ull;
        t = (t ^ (t >> 30)) * 0xBF58476D1CE4E5B9ull;
        t = (t ^ (t >> 27)) * 0x94D049BB133111EBull;
        h += t ^ (t >> 31);
      }
      return h;
    };

    // A member of the alike ones on a net, grouped by its block and pin
    // there, then by its key.
    struct Member {
      uint64_t group;
      int32_t v;
      bool complete;
      bool operator<(const Member& o) const { return group != o.group ? group < o.group : v < o.v; }
    };
    std::vector<Member> on[2];
    std::vector<int> x, y;
    std::vector<char> iny(static_cast<std::size_t>(nv), 0);
    // Whether every pin of a member is on a paired net or unconnected.
    auto complete_of = [&](int v) {
      for (int i = 0; i < slots(v); ++i) {
        int n = net_of(v, i);
        if (n >= 0 && np[n] < 0) return false;
      }
      return true;
    };
    auto from_nets = [&](int n, int m) {
      // By block and pin first; a key is made only where it decides: for
      // one member a side (which it must fit) and for members on paired
      // nets alone.
      // On a net of many pins (a supply) only alike members on paired nets
      // alone are looked at: the others are singled out on their other nets.
      const bool big = pins_on(n) > kManyPins || pins_on(m) > kManyPins;
      for (int side = 0; side < 2; ++side) {
        on[side].clear();
        const int w = side == 0 ? n : m;
        for (int32_t p = netpin_at[w]; p < netpin_at[w + 1]; ++p) {
          auto [v, slot] = netpin[p];
          if (!balanced[v] || cp[v] >= 0 || (big && !complete_of(v))) continue;
          Member mb;
          mb.v = v;
          mb.complete = false;
          mb.group = static_cast<uint64_t>(static_cast<uint32_t>(blockof[v])) << 32 |
                     static_cast<uint32_t>(label(v, slot));
          on[side].push_back(mb);
        }
        std::sort(on[side].begin(), on[side].end());
      }
      std::size_t i = 0, j = 0;
      std::vector<Member> sub[2];
      while (i < on[0].size() && j < on[1].size()) {
        const uint64_t at = on[0][i].group;
        if (at != on[1][j].group) {
          at < on[1][j].group ? ++i : ++j;
          continue;
        }
        std::size_t i2 = i, j2 = j;
        while (i2 < on[0].size() && on[0][i2].group == at) ++i2;
        while (j2 < on[1].size() && on[1][j2].group == at) ++j2;
        const bool single = i2 - i == 1 && j2 - j == 1;
        for (int side = 0; side < 2; ++side) {
          sub[side].clear();
          for (std::size_t k = side == 0 ? i : j; k < (side == 0 ? i2 : j2); ++k) {
            Member mb = on[side][k];
            if (!single && !complete_of(mb.v)) continue;
            mb.group = key_of(mb.v, mb.complete);
            if (sub[side].empty() || sub[side].back().v != mb.v) sub[side].push_back(mb);
          }
          std::sort(sub[side].begin(), sub[side].end());
        }
        i = i2;
        j = j2;
        // Within the block and pin, by key.
        std::size_t p = 0, q = 0;
        while (p < sub[0].size() && q < sub[1].size()) {
          const uint64_t key = sub[0][p].group;
          if (key != sub[1][q].group) {
            key < sub[1][q].group ? ++p : ++q;
            continue;
          }
          x.clear();
          y.clear();
          bool complete = true;
          for (; p < sub[0].size() && sub[0][p].group == key; ++p) {
            x.push_back(sub[0][p].v);
            complete = complete && sub[0][p].complete;
          }
          for (; q < sub[1].size() && sub[1][q].group == key; ++q) y.push_back(sub[1][q].v);
          if (x.size() == 1 && y.size() == 1) {
            if (cp[x[0]] < 0 && cp[y[0]] < 0) paired(x[0], y[0]);
            continue;
          }
          if (!complete) continue;
          // Members of y marked: a block of many alike parts makes x and y long.
          for (int b : y) iny[b] = 1;
          for (int a : x)
            if (cp[a] < 0 && rho[a] >= 0 && cp[rho[a]] < 0 && iny[rho[a]]) paired(a, rho[a]);
          for (int b : y) iny[b] = 0;
          pair_in_order(x, y, paired);
        }
      }
    };
    auto from_components = [&](int a, int b) {
      pin_pairs(a, b, map);
      for (int i = 0; i < slots(a); ++i) {
        int n = net_of(a, i), m = map[i] >= 0 ? net_of(b, map[i]) : -1;
        if (n < 0 || m < 0 || np[n] >= 0 || np[m] >= 0) continue;
        if (!balanced[n] || !balanced[m] || blockof[n] != blockof[m]) continue;
        pair_net(n, m);
        queue.push_back(n);
      }
    };
    while (!queue.empty()) {
      int v = queue.back();
      queue.pop_back();
      if (net(v) && np[v] >= 0) from_nets(v, np[v]);
      else if (comp(v) && cp[v] >= 0) from_components(v, cp[v]);
    }
    // The rest: by reference (pairs to check like any other), then in order
    // (the comparison's choice, told after the nets are paired).
    for (int a = 0; a < secbase && a < nv && trusted; ++a)
      if (comp(a) && balanced[a] && cp[a] < 0 && rho[a] >= 0 && cp[rho[a]] < 0 && blockof[rho[a]] == blockof[a])
        pair_comp(a, rho[a]);
    // The unpaired alike members of side 1 by block, each block's in order:
    // rest[at[block] .. at[block + 1]), taken from the front (next).
    std::vector<int32_t> cand;
    for (int v = secbase; v < nv; ++v)
      if (comp(v) && balanced[v] && cp[v] < 0 && blockof[v] >= 0) cand.push_back(v);
    std::vector<int32_t> at(g.blocks.size() + 1, 0);
    for (int32_t v : cand) ++at[blockof[v] + 1];
    for (std::size_t k = 1; k < at.size(); ++k) at[k] += at[k - 1];
    std::vector<int32_t> next(at.begin(), at.end() - 1), rest(cand.size());
    for (int32_t v : cand) rest[next[blockof[v]]++] = v;
    next.assign(at.begin(), at.end() - 1);
    for (int a = 0; a < secbase && a < nv; ++a) {
      if (!comp(a) || !balanced[a] || cp[a] >= 0) continue;
      const int32_t block = blockof[a];
      if (block < 0) continue;
      int32_t& k = next[block];
      while (k < at[block + 1] && cp[rest[k]] >= 0) ++k;
      if (k == at[block + 1]) continue;
      const int b = rest[k++];
      pair_comp(a, b);
      unchecked[a] = unchecked[b] = 1;
    }
  }

  // ---- references where the pairing is a choice --------------------------------------

  // What a pair costs in lines, against the nets paired so far: its changed
  // attributes and its pins on nets that are not paired with each other
  // (pins on nets not yet paired cost nothing).
  int pair_cost(int a, int b, std::vector<int32_t>& map) const {
    int cost = 0;
    std::string_view va[kAttributes], vb[kAttributes];
    attributes(a, va);
    attributes(b, vb);
    for (int k = 0; k < kAttributes; ++k) cost += compared(k) && va[k] != vb[k];
    if (unchecked[a] && cp[a] == b) return cost;  // a choice of the comparison's, pins unchecked
    pin_pairs(a, b, map);
    std::vector<char> used(static_cast<std::size_t>(slots(b)), 0);
    // A net's partner: as the other parts on it tell it while a few parts
    // are weighed (rest_partner), else the pairs so far.
    auto partner = [&](int n) {
      auto it = rest_partner.find(n);
      return it != rest_partner.end() ? it->second : np[n];
    };
    auto pins = [&](int n, int m) {
      if (n >= 0 && m >= 0) return partner(n) >= 0 ? partner(n) != m : partner(m) >= 0;
      int w = n >= 0 ? n : m;
      return w >= 0 && pins_on(w) > 1 && partner(w) >= 0;
    };
    for (int i = 0; i < slots(a); ++i) {
      if (!pin(a, i)) continue;
      if (map[i] >= 0) used[map[i]] = 1;
      cost += pins(net_of(a, i), map[i] >= 0 ? net_of(b, map[i]) : -1);
    }
    for (int j = 0; j < slots(b); ++j)
      if (pin(b, j) && !used[j]) cost += pins(-1, net_of(b, j));
    return cost;
  }

  // Whether attribute k is compared: the reference and part type always,
  // the others when both netlists carry them.
  bool compared(int k) const {
    const cpresult::FullNames* d = in.data;
    switch (k) {
      case kValue: return d[0].has_value && d[1].has_value;
      case kFootprint: return d[0].has_footprint && d[1].has_footprint;
      case kRvalue: return d[0].has_rvalue && d[1].has_rvalue;
      default: return true;
    }
  }

  // The compared attributes of a component; the part type is its
  // definition's short name (a schematic gate's part type against a board
  // part's definition).
  // Attributes not compared are left empty.
  void attributes(int v, std::string_view (&out)[kAttributes]) const {
    out[kReference] = refs[v];
    out[kPartType] = mixed ? type_of(v) : def_of(v);
    if (!others) {
      out[kValue] = out[kFootprint] = out[kRvalue] = std::string_view();
      return;
    }
    const cpresult::FullNames& d = data(v);
    const int inst = cpresult::instance_of(v);
    out[kValue] = attr(d.value, inst);
    out[kFootprint] = attr(d.footprint, inst);
    out[kRvalue] = attr(d.rvalue, inst);
  }
  // Whether any of value, footprint and rvalue is compared (set once).
  bool others = false;

  // Whether exchanging the side-1 members of a closed cycle as ρ ∘ π⁻¹
  // says keeps every connection of side 1; nets receives the nets it
  // exchanges with them (old, new).
  bool exchange_keeps(const std::vector<int>& side1, std::vector<std::pair<int, int>>& nets) const {
    std::unordered_map<int, int> psi, back;
    std::unordered_map<int, int> counted;  // pins of the cycle on each net
    std::vector<int32_t> map;
    for (int y : side1) {
      int z = rho[cp[y]];  // y's pins go where z's are
      if (z < 0 || slots(y) != slots(z)) return false;
      model::Vtx ry, rz;
      model::get_vertex_names(y, ry);
      model::get_vertex_names(z, rz);
      if (std::strcmp(ry.defname, rz.defname) != 0) return false;
      for (int k = 0; k < slots(y); ++k) {
        if (pin(y, k) != pin(z, k)) return false;
        if (!pin(y, k)) continue;
        if (edge(y, k).pinid != edge(z, k).pinid || model::pinpos(edge(y, k)) != model::pinpos(edge(z, k)))
          return false;
        int m = net_of(y, k), m2 = net_of(z, k);
        if ((m < 0) != (m2 < 0)) return false;
        if (m < 0) continue;
        auto [it, fresh] = psi.try_emplace(m, m2);
        if (!fresh && it->second != m2) return false;
        auto [jt, bfresh] = back.try_emplace(m2, m);
        if (!bfresh && jt->second != m) return false;
        ++counted[m];
      }
    }
    for (auto [m, m2] : psi) {
      if (m == m2) continue;
      // A net that goes elsewhere holds pins of the cycle alone.
      if (counted[m] != pins_on(m) || pins_on(m) != pins_on(m2)) return false;
      if (!psi.count(m2)) return false;
      nets.emplace_back(m, m2);
    }
    return true;
  }

  static constexpr std::size_t kFewParts = 3;
  // While a few parts are weighed: the partners of the nets they touch, as
  // the other parts on those nets tell them (-1 none).
  std::unordered_map<int, int> rest_partner;

  // The partner of each net a few parts touch as the counterparts of the
  // other pins on it say: the net holding most of them (the pair so far on
  // a tie; a net of many pins keeps its pair, which a few parts do not make).
  void partners_by_the_rest(const std::vector<int>& parts) {
    rest_partner.clear();
    std::vector<int32_t> map;
    std::unordered_map<int, int> tally;
    for (int v : parts)
      for (int k = 0; k < slots(v); ++k) {
        const int n = net_of(v, k);
        if (n < 0 || rest_partner.count(n) || pins_on(n) > kManyPins) continue;
        tally.clear();
        for (int32_t p = netpin_at[n]; p < netpin_at[n + 1]; ++p) {
          auto [c, slot] = netpin[p];
          if (cp[c] < 0 || std::find(parts.begin(), parts.end(), c) != parts.end()) continue;
          const int d = cp[c];
          int j = slot < slots(d) && edge(d, slot).pos == edge(c, slot).pos && edge(d, slot).pinid == edge(c, slot).pinid
                      ? slot
                      : -1;
          if (j < 0) {
            side_of(c) == 0 ? pin_pairs(c, d, map) : pin_pairs(d, c, map);
            if (side_of(c) == 0) j = map[slot];
            else
              for (int i = 0; i < static_cast<int>(map.size()) && j < 0; ++i)
                if (map[i] == slot) j = i;
          }
          const int m = j >= 0 ? net_of(d, j) : -1;
          if (m >= 0) ++tally[m];
        }
        int best = -1, most = 0;
        for (auto [m, count] : tally)
          if (count > most || (count == most && (m == np[n] || (best != np[n] && m < best)))) best = m, most = count;
        rest_partner[n] = best;
      }
  }
  static constexpr int kManyPins = 64;

  // Where the comparison paired components otherwise than their reference
  // designators do: the pairing by reference where it keeps every
  // connection (alike parts exchanged) or costs no more lines.
  void prefer_references() {
    // References given anew tell nothing the comparison's pairs do not.
    if (!trusted) return;
    std::vector<char> done(static_cast<std::size_t>(nv), 0);
    std::vector<int> stack;
    std::vector<int32_t> map;
    // The parts where the two pairings differ, one connected piece each.
    struct Piece {
      std::vector<int> part[2];
      bool closed = true;  // every member has both counterparts
    };
    std::vector<Piece> pieces;
    for (int start = 0; start < nv; ++start) {
      if (!comp(start) || done[start] || rho[start] < 0 || cp[start] == rho[start]) continue;
      if (cp[start] < 0 && cp[rho[start]] < 0) continue;  // both unpaired: left to the pairing of the rest
      Piece pc;
      stack.assign(1, start);
      done[start] = 1;
      while (!stack.empty()) {
        int v = stack.back();
        stack.pop_back();
        pc.part[side_of(v)].push_back(v);
        pc.closed = pc.closed && cp[v] >= 0 && rho[v] >= 0;
        for (int w : {static_cast<int>(cp[v]), rho[v]})
          if (w >= 0 && !done[w]) {
            done[w] = 1;
            stack.push_back(w);
          }
      }
      pieces.push_back(std::move(pc));
    }
    auto follow = [&](const std::vector<std::pair<int, int>>& nets) {
      // The nets of side 1 follow the exchange.
      std::vector<std::pair<int, int>> repair;
      for (auto [m, m2] : nets)
        if (np[m] >= 0) repair.emplace_back(np[m], m2);
      for (auto [m, m2] : nets) np[m] = -1;
      for (auto [n, m2] : repair) pair_net(n, m2);
    };
    auto take = [&](const Piece& pc, bool release) {
      for (int side = 0; side < 2; ++side)
        for (int v : pc.part[side]) {
          cp[v] = -1;
          // The pairs of the nets the parts are on followed the old pairing:
          // the matching pairs them again (a supply keeps its pair).
          for (int k = 0; release && k < slots(v); ++k) {
            const int n = net_of(v, k);
            if (n >= 0 && np[n] >= 0 && pins_on(n) <= kManyPins) np[np[n]] = -1, np[n] = -1;
          }
        }
      for (int v : pc.part[0])
        if (rho[v] >= 0) pair_comp(v, rho[v]);
    };
    // Alike parts exchanged: the closed pieces together first (a ring
    // turned round exchanges them all at once), then each alone.
    std::vector<int> all;
    for (const Piece& pc : pieces)
      if (pc.closed) all.insert(all.end(), pc.part[1].begin(), pc.part[1].end());
    std::vector<std::pair<int, int>> nets;
    const bool together = !all.empty() && exchange_keeps(all, nets);
    if (together) follow(nets);
    for (const Piece& pc : pieces) {
      bool switch_ = false, exchanged = false;
      if (pc.closed) {
        nets.clear();
        switch_ = exchanged = together || exchange_keeps(pc.part[1], nets);
        if (switch_ && !together) follow(nets);
      }
      if (!switch_ && trusted && pc.part[0].size() <= kFewParts && pc.part[1].size() <= kFewParts) {
        // A few parts whose references went elsewhere (a part moved among
        // alike ones): the pairing that costs fewer lines, the
        // comparison's on a tie. A long run of them (a renumbering) is what
        // the comparison's pairs tell best.
        std::vector<int> parts(pc.part[0]);
        parts.insert(parts.end(), pc.part[1].begin(), pc.part[1].end());
        partners_by_the_rest(parts);
        int now = 0, then = 0;
        for (int v : pc.part[1]) {
          now += cp[v] < 0;
          then += rho[v] < 0;
        }
        for (int v : pc.part[0]) now += cp[v] >= 0 ? pair_cost(v, cp[v], map) : 1;
        for (std::size_t k = 0; k < pc.part[0].size() && then < now; ++k) {
          const int v = pc.part[0][k];
          then += rho[v] >= 0 ? pair_cost(v, rho[v], map) : 1;
        }
        switch_ = then < now;
        rest_partner.clear();
      }
      if (switch_) take(pc, !exchanged);
    }
  }

  // The components still without counterpart: by reference designator,
  // then the rest of a block in order where that costs no more lines than
  // two components without counterpart.
  void pair_the_rest() {
    std::vector<int> a, b;
    for (int v = 0; v < nv; ++v)
      if (comp(v) && cp[v] < 0) (side_of(v) == 0 ? a : b).push_back(v);
    if (a.empty() || b.empty()) return;
    std::vector<int32_t> costs;
    pair_by_reference(a, b, [&](int x, int y) {
      if (trusted || pair_cost(x, y, costs) <= 2) pair_comp(x, y);
    });
    // Components connected to nothing (out of every block): by definition, in order.
    auto spare = [&](int v) {
      if (blockof[v] >= 0) return false;
      for (int k = 0; k < slots(v); ++k)
        if (net_of(v, k) >= 0) return false;
      return true;
    };
    std::unordered_map<std::string, std::vector<int>> spares;
    for (std::size_t k = b.size(); k-- > 0;)
      if (cp[b[k]] < 0 && spare(b[k])) spares[tier_key(b[k], 1)].push_back(b[k]);
    for (int v : a) {
      if (cp[v] >= 0 || !spare(v)) continue;
      auto it = spares.find(tier_key(v, 1));
      if (it == spares.end() || it->second.empty()) continue;
      pair_comp(v, it->second.back());
      it->second.pop_back();
    }
    std::vector<int32_t> map;
    std::unordered_map<int32_t, std::vector<int>> byblock;
    for (int v : b)
      if (cp[v] < 0 && blockof[v] >= 0) byblock[blockof[v]].push_back(v);
    for (int v : a) {
      if (cp[v] >= 0 || blockof[v] < 0) continue;
      auto it = byblock.find(blockof[v]);
      if (it == byblock.end()) continue;
      std::vector<int>& y = it->second;
      while (!y.empty() && cp[y.front()] >= 0) y.erase(y.begin());
      if (y.empty()) continue;
      if (pair_cost(v, y.front(), map) > 2) continue;
      pair_comp(v, y.front());
      y.erase(y.begin());
    }
  }

  // ---- the nets the comparison left unpaired -----------------------------------------

  std::vector<PinPair> pairs;  // every pin pair of every component pair
  std::vector<int32_t> partner;  // of nets and virtual nets
  std::vector<char> by_matching; // nets the matching paired
  int virtuals = 0;

  // The pin pairs of a pair (a, cp[a]) with its pin map; with `told_by_nets`
  // only the pins with a paired net on either side.
  void add_pin_pairs(int a, const std::vector<int32_t>& map, bool told_by_nets) {
    const int b = cp[a];
    auto fixed = [&](int n) { return n >= 0 && partner_of(n) >= 0; };
    std::vector<char> used(static_cast<std::size_t>(slots(b)), 0);
    for (int i = 0; i < slots(a); ++i) {
      if (!pin(a, i)) continue;
      PinPair p;
      p.comp = a;
      p.slot[0] = i;
      p.slot[1] = map[i];
      if (map[i] >= 0) used[map[i]] = 1;
      p.node[0] = net_of(a, i);
      p.node[1] = map[i] >= 0 ? net_of(b, map[i]) : -1;
      if (told_by_nets && !fixed(p.node[0]) && !fixed(p.node[1])) continue;
      const int16_t la = edge(a, i).leq, lb = map[i] >= 0 ? edge(b, map[i]).leq : 0;
      p.leq = la > 0 && la == lb ? la : 0;
      pairs.push_back(p);
    }
    for (int j = 0; j < slots(b); ++j)
      if (pin(b, j) && !used[j] && (!told_by_nets || fixed(net_of(b, j)))) {
        PinPair p;
        p.comp = a;
        p.slot[1] = j;
        p.node[1] = net_of(b, j);
        pairs.push_back(p);
      }
  }
  // The partner of a net: the comparison's and what the matching found.
  int partner_of(int n) const {
    if (n < 0) return -1;
    if (!partner.empty()) return partner[n];
    return np[n];
  }

  void collect_pin_pairs() {
    pairs.clear();
    std::vector<int32_t> map;
    out.pinmap_at.assign(static_cast<std::size_t>(nv), -1);
    out.pinmap.clear();
    for (int a = 0; a < secbase && a < nv; ++a) {
      if (!comp(a) || cp[a] < 0) continue;
      const int b = cp[a];
      if (!mixed) {
        // A pair whose pins all lie on paired nets, slot for slot (the same
        // positions and numbers), has nothing to explain.
        bool plain = slots(a) == slots(b);
        const Edge* ea = &g.edgestore[g.rows[a].edges];
        const Edge* eb = &g.edgestore[g.rows[b].edges];
        for (int i = 0; i < slots(a) && plain; ++i) {
          if (ea[i].pos != eb[i].pos || ea[i].pinid != eb[i].pinid) {
            plain = false;
            break;
          }
          if (ea[i].pos < 0) continue;
          const int n = net_of(a, i), m = net_of(b, i);
          plain = n < 0 ? m < 0 : np[n] == m && m >= 0;
        }
        if (plain) continue;
      }
      if (unchecked[a] && !mixed) continue;  // after the matching of nets (settle_choices)
      pin_pairs(a, b, map);
      if (mixed) {
        out.pinmap_at[a] = static_cast<int32_t>(out.pinmap.size());
        out.pinmap.insert(out.pinmap.end(), map.begin(), map.end());
      }
      if (unchecked[a]) continue;
      add_pin_pairs(a, map, false);
    }
  }

  int new_virtual() {
    partner.push_back(-1);
    return nv + virtuals++;
  }

  // The nets the comparison left unpaired, with a net of its own for each
  // unconnected pin that meets a connected one: the pairing that puts most
  // counterparts on paired nets, one connected piece at a time.
  bool match_nets() {
    partner.assign(np.begin(), np.end());
    by_matching.assign(static_cast<std::size_t>(nv), 0);
    virtuals = 0;
    std::unordered_map<uint64_t, int64_t> weight;
    auto add = [&](int n, int m, int64_t w) {
      weight[static_cast<uint64_t>(n) << 32 | static_cast<uint32_t>(m)] += w;
    };
    auto open = [&](int w) { return w >= 0 && partner[w] < 0; };
    // Pins of a group of alike pins may be exchanged: each net of the group
    // on one side meets each of the other as often as both have pins.
    std::size_t i = 0;
    while (i < pairs.size()) {
      std::size_t j = i;
      while (j < pairs.size() && pairs[j].comp == pairs[i].comp) ++j;
      std::unordered_map<int, std::vector<std::size_t>> groups;
      for (std::size_t k = i; k < j; ++k) {
        PinPair& p = pairs[k];
        if (p.leq > 0) {
          groups[p.leq].push_back(k);
          continue;
        }
        if (p.node[0] < 0 && p.node[1] < 0) continue;
        if ((p.node[0] >= 0 && !open(p.node[0])) || (p.node[1] >= 0 && !open(p.node[1]))) continue;
        for (int side = 0; side < 2; ++side)
          if (p.node[side] < 0) p.node[side] = new_virtual();
        add(p.node[0], p.node[1], 1);
      }
      for (auto& [leq, ks] : groups) {
        std::unordered_map<int, int> count[2];
        for (std::size_t k : ks) {
          PinPair& p = pairs[k];
          if (p.node[0] < 0 && p.node[1] < 0) continue;
          for (int side = 0; side < 2; ++side)
            if (p.node[side] < 0) p.node[side] = new_virtual();
          for (int side = 0; side < 2; ++side)
            if (open(p.node[side])) ++count[side][p.node[side]];
        }
        for (auto [n, cn] : count[0])
          for (auto [m, cm] : count[1]) add(n, m, std::min(cn, cm));
      }
      i = j;
    }
    if (weight.empty()) return true;
    // Connected pieces of the overlap.
    const int total = nv + virtuals;
    std::vector<int32_t> up(static_cast<std::size_t>(total));
    std::iota(up.begin(), up.end(), 0);
    auto find = [&](int x) {
      while (up[x] != x) x = up[x] = up[up[x]];
      return x;
    };
    struct Arc {
      int32_t root, a, b;
      int64_t w;
    };
    std::vector<Arc> arcs;
    arcs.reserve(weight.size());
    for (auto [key, w] : weight) {
      int a = static_cast<int>(key >> 32), b = static_cast<int>(key & 0xFFFFFFFFu);
      arcs.push_back({0, a, b, w});
      int ra = find(a), rb = find(b);
      if (ra != rb) up[ra] = rb;
    }
    for (Arc& e : arcs) e.root = find(e.a);
    std::sort(arcs.begin(), arcs.end(), [](const Arc& x, const Arc& y) {
      return x.root != y.root ? x.root < y.root : x.a != y.a ? x.a < y.a : x.b < y.b;
    });
    std::vector<int32_t> left, right, chosen;
    std::vector<matching::Edge> medges;
    for (std::size_t p = 0; p < arcs.size();) {
      std::size_t q = p;
      while (q < arcs.size() && arcs[q].root == arcs[p].root) ++q;
      if (q - p == 1) {
        partner[arcs[p].a] = arcs[p].b;
        partner[arcs[p].b] = arcs[p].a;
        p = q;
        continue;
      }
      left.clear();
      right.clear();
      for (std::size_t k = p; k < q; ++k) {
        left.push_back(arcs[k].a);
        right.push_back(arcs[k].b);
      }
      for (auto* v : {&left, &right}) {
        std::sort(v->begin(), v->end());
        v->erase(std::unique(v->begin(), v->end()), v->end());
      }
      // Ties: a pair of nets of one name, then the lowest ids in order. The
      // scales keep any sum of the lesser terms below one pin.
      const int64_t n1 = static_cast<int64_t>(left.size()), n2 = static_cast<int64_t>(right.size());
      int64_t most = std::max(n1, n2), fewest = std::min(n1, n2), heaviest = 0;
      for (std::size_t k = p; k < q; ++k) heaviest = std::max(heaviest, arcs[k].w);
      int64_t b2 = fewest * most + 1, b1 = (fewest + 1) * b2;
      // Within the matching's exact range (its duals take 4 times a weight).
      const bool ranked = heaviest <= (int64_t{1} << 59) / b1;
      if (!ranked) b2 = 1, b1 = fewest + 1;
      medges.clear();
      for (std::size_t k = p; k < q; ++k) {
        const Arc& e = arcs[k];
        int64_t ra = std::lower_bound(left.begin(), left.end(), e.a) - left.begin();
        int64_t rb = std::lower_bound(right.begin(), right.end(), e.b) - right.begin();
        bool same = e.a < nv && e.b < nv && net_name(e.a, in.data) == net_name(e.b, in.data);
        int64_t w = e.w * b1 + (same ? b2 : 0) + (ranked ? most - std::abs(ra - rb) : 0);
        medges.push_back({static_cast<int32_t>(ra), static_cast<int32_t>(rb), w});
      }
      if (!matching::max_weight(static_cast<int32_t>(n1), static_cast<int32_t>(n2), medges, chosen)) return false;
      for (int32_t c : chosen) {
        int a = left[medges[c].a], b = right[medges[c].b];
        partner[a] = b;
        partner[b] = a;
      }
      p = q;
    }
    for (int v = 0; v < nv; ++v)
      if (net(v) && partner[v] >= 0 && partner[v] < nv) {
        by_matching[v] = np[v] < 0;
        np[v] = partner[v];
      }
    return true;
  }

  // The alike members the comparison's balance left to a choice, once the
  // nets are paired: those the nets of their pins single out, by those
  // nets (by reference, then in order, among alike ones); the rest by
  // reference, then in order. What paired nets say of each pair is told.
  void settle_choices() {
    // Only blocks with a member on a net the matching paired: the nets
    // paired before told the alike members apart already.
    std::vector<char> told_apart(g.blocks.size(), 0);
    for (int v = 0; v < nv; ++v)
      if (comp(v) && unchecked[v] && !told_apart[blockof[v]])
        for (int k = 0; k < slots(v); ++k) {
          const int n = net_of(v, k);
          if (n >= 0 && by_matching[n]) {
            told_apart[blockof[v]] = 1;
            break;
          }
        }
    std::unordered_map<int32_t, std::vector<int>> byblock[2];
    bool any = false;
    for (int v = 0; v < nv; ++v)
      if (comp(v) && unchecked[v] && told_apart[blockof[v]]) {
        byblock[side_of(v)][blockof[v]].push_back(v);
        cp[v] = -1;
        any = true;
      }
    if (!any) return;
    std::vector<int32_t> map;
    std::vector<uint64_t> terms;
    // The paired nets of all pins of a member, hashed; 0 when a pin's net is unpaired.
    auto key_of = [&](int v) {
      const bool mine = side_of(v) == 0;
      uint64_t h = 1;
      for (int i = 0; i < slots(v); ++i) {
        if (!pin(v, i)) continue;
        const int n = net_of(v, i);
        const int m = n < 0 ? -1 : partner_of(n);
        if (n >= 0 && m < 0) return uint64_t{0};
        uint64_t t = static_cast<uint64_t>(static_cast<uint32_t>(model::edge_label(edge(v, i), mixed ? 1 : 0))) << 32 |
                     static_cast<uint32_t>(n < 0 ? -1 : mine ? m : n);
        t += 0x9E3779B97F4A7C15ull;
        t = (t ^ (t >> 30)) * 0xBF58476D1CE4E5B9ull;
        t = (t ^ (t >> 27)) * 0x94D049BB133111EBull;
        h += t ^ (t >> 31);
      }
      return h;
    };
    std::vector<int> told;
    auto pair = [&](int a, int b) {
      pair_comp(a, b);
      told.push_back(a);
    };
    for (auto& [block, x] : byblock[0]) {
      std::vector<int>& y = byblock[1][block];
      std::sort(x.begin(), x.end());
      std::sort(y.begin(), y.end());
      std::unordered_map<uint64_t, std::vector<int>> keyed;
      for (std::size_t j = y.size(); j-- > 0;) {
        const uint64_t k = key_of(y[j]);
        if (k != 0) keyed[k].push_back(y[j]);
      }
      std::vector<uint64_t> keys(x.size());
      for (std::size_t i = 0; i < x.size(); ++i) keys[i] = key_of(x[i]);
      // Among members of one key, by reference first, then in order.
      for (std::size_t i = 0; i < x.size(); ++i) {
        const int a = x[i];
        auto it = keys[i] == 0 || rho[a] < 0 ? keyed.end() : keyed.find(keys[i]);
        if (it == keyed.end()) continue;
        std::vector<int>& ys = it->second;
        auto r = std::find(ys.begin(), ys.end(), rho[a]);
        if (r == ys.end()) continue;
        pair(a, rho[a]);
        ys.erase(r);
      }
      for (std::size_t i = 0; i < x.size(); ++i) {
        const int a = x[i];
        auto it = cp[a] >= 0 || keys[i] == 0 ? keyed.end() : keyed.find(keys[i]);
        if (it == keyed.end()) continue;
        std::vector<int>& ys = it->second;
        while (!ys.empty() && cp[ys.back()] >= 0) ys.pop_back();
        if (ys.empty()) continue;
        pair(a, ys.back());
        ys.pop_back();
      }
      for (int a : x)
        if (trusted && cp[a] < 0 && rho[a] >= 0 && cp[rho[a]] < 0 && blockof[rho[a]] == block) pair(a, rho[a]);
      pair_in_order(x, y, pair);
    }
    std::sort(told.begin(), told.end());
    for (int a : told) {
      pin_pairs(a, cp[a], map);
      if (mixed) {
        out.pinmap_at[a] = static_cast<int32_t>(out.pinmap.size());
        out.pinmap.insert(out.pinmap.end(), map.begin(), map.end());
      }
      add_pin_pairs(a, map, true);
    }
  }

  // ---- pins, groups of alike pins and attributes --------------------------------------

  bool explained(int n, int m) const {
    if (n < 0 && m < 0) return true;
    if (n < 0 || m < 0) {
      // An unconnected pin against a pin alone on its net.
      int w = n >= 0 ? n : m;
      return w < nv && pins_on(w) == 1 && partner[w] < 0;
    }
    return partner[n] == m;
  }

  void resolve_pins() {
    std::size_t i = 0;
    while (i < pairs.size()) {
      std::size_t j = i;
      while (j < pairs.size() && pairs[j].comp == pairs[i].comp) ++j;
      const int a = pairs[i].comp, b = cp[a];
      int32_t* map = out.pinmap_at[a] >= 0 ? out.pinmap.data() + out.pinmap_at[a] : nullptr;
      // Alike pins: each takes the counterpart its net's partner holds.
      std::unordered_map<int, std::vector<std::size_t>> groups;
      for (std::size_t k = i; k < j; ++k)
        if (pairs[k].leq > 0) groups[pairs[k].leq].push_back(k);
      std::vector<int> leqs;
      for (auto& [leq, ks] : groups) leqs.push_back(leq);
      std::sort(leqs.begin(), leqs.end());
      for (int leq : leqs) {
        std::vector<std::size_t>& ks = groups[leq];
        const std::size_t n = ks.size();
        std::vector<int> to(n, -1);
        std::vector<char> taken(n, 0);
        for (std::size_t x = 0; x < n; ++x)
          if (explained(pairs[ks[x]].node[0], pairs[ks[x]].node[1])) to[x] = static_cast<int>(x), taken[x] = 1;
        for (std::size_t x = 0; x < n; ++x) {
          if (to[x] >= 0) continue;
          for (std::size_t y = 0; y < n && to[x] < 0; ++y)
            if (!taken[y] && explained(pairs[ks[x]].node[0], pairs[ks[y]].node[1]))
              to[x] = static_cast<int>(y), taken[y] = 1;
        }
        for (std::size_t x = 0; x < n; ++x)
          if (to[x] < 0 && !taken[x]) to[x] = static_cast<int>(x), taken[x] = 1;
        for (std::size_t x = 0, y = 0; x < n; ++x) {
          if (to[x] >= 0) continue;
          while (taken[y]) ++y;
          to[x] = static_cast<int>(y);
          taken[y] = 1;
        }
        Exchange ex;
        ex.comp[0] = a;
        ex.comp[1] = b;
        ex.leq = leq;
        std::vector<int32_t> slot1(n), node1(n);
        for (std::size_t x = 0; x < n; ++x) slot1[x] = pairs[ks[x]].slot[1], node1[x] = pairs[ks[x]].node[1];
        for (std::size_t x = 0; x < n; ++x) {
          PinPair& p = pairs[ks[x]];
          p.slot[1] = slot1[to[x]];
          p.node[1] = node1[to[x]];
          if (map) map[p.slot[0]] = p.slot[1];
          if (static_cast<std::size_t>(to[x]) != x) {
            ex.slot[0].push_back(p.slot[0]);
            ex.slot[1].push_back(p.slot[1]);
          }
        }
        if (!ex.slot[0].empty()) out.exchanges.push_back(std::move(ex));
      }
      for (std::size_t k = i; k < j; ++k) {
        const PinPair& p = pairs[k];
        int n = p.node[0], m = p.node[1];
        if (explained(n, m)) continue;
        Moved mv;
        mv.comp[0] = a;
        mv.comp[1] = b;
        mv.slot[0] = p.slot[0];
        mv.slot[1] = p.slot[1];
        mv.net[0] = n >= 0 && n < nv ? n : -1;
        mv.net[1] = m >= 0 && m < nv ? m : -1;
        out.moved.push_back(mv);
      }
      i = j;
    }
  }

  void compare_attributes() {
    std::string_view va[kAttributes], vb[kAttributes];
    bool compare[kAttributes];
    for (int k = 0; k < kAttributes; ++k) compare[k] = compared(k);
    for (int a = 0; a < secbase && a < nv; ++a) {
      if (!comp(a) || cp[a] < 0) continue;
      const int b = cp[a];
      auto add = [&](int k, std::string_view x, std::string_view y) {
        Changed& c = out.changed.emplace_back();
        c.comp[0] = a;
        c.comp[1] = b;
        c.what = k;
        c.value[0] = x;
        c.value[1] = y;
      };
      if (!others) {
        // The reference and the part type alone, read in place.
        if (refs[a] != refs[b]) add(kReference, refs[a], refs[b]);
        // Fields alike as stored are alike as read.
        const model::VtxNames *xa = names_at(a), *xb = names_at(b);
        if (xa && xb &&
            (mixed ? std::memcmp(xa->parttype, xb->parttype, sizeof xa->parttype)
                   : std::memcmp(xa->defname, xb->defname, sizeof xa->defname)) == 0)
          continue;
        const std::string_view ta = mixed ? type_of(a) : def_of(a), tb = mixed ? type_of(b) : def_of(b);
        if (ta != tb) add(kPartType, ta, tb);
        continue;
      }
      attributes(a, va);
      attributes(b, vb);
      for (int k = 0; k < kAttributes; ++k)
        if (compare[k] && va[k] != vb[k]) add(k, va[k], vb[k]);
    }
  }

  void without_counterpart() {
    for (int v = 0; v < nv; ++v) {
      if (!comp(v) || cp[v] >= 0) continue;
      if (model::vertex_tag(v) == 1) {
        out.notcompared.push_back(v);
        continue;
      }
      bool spare = true;
      for (int k = 0; k < slots(v) && spare; ++k) spare = edge(v, k).vertex <= 0;
      if (mixed && side_of(v) == 1 && spare) {
        out.unused.push_back(v);
        continue;
      }
      out.alone.push_back(v);
    }
  }
};

}  // namespace

std::string reference(int v, const cpresult::FullNames data[2]) {
  const Graph& g = model::graph();
  if (v < 0 || v >= g.numvtx) return "";
  return std::string(reference_view(v, data));
}

Section section_of(int v, const cpresult::FullNames data[2]) {
  Section s;
  GateAt at = gate_at(v);
  if (!at.entry) return s;
  s.found = true;
  s.part = reference(v, data);
  if (at.entry->gates > 1 && at.label) s.label = trimmed(at.label->data(), 9);
  if (at.entry->gates > 1 && s.label.empty()) s.label = std::to_string(at.gate + 1);
  const model::VtxRow& r = model::graph().rows[v];
  for (int k = 0; k < r.numedges; ++k) {
    const Edge& e = model::graph().edgestore[r.edges + k];
    const int p = model::pinpos(e);
    s.pins.push_back(at.physical && p >= 0 && p < at.ppg ? trimmed(at.physical[p].data(), 9) : cpreport::pinnum(e));
  }
  return s;
}

std::string component_name(int v, const cpresult::FullNames data[2]) {
  if (!cpmsg::settings().mixed) return reference(v, data);
  if (side_of(v) == 1) {
    Section s = section_of(v, data);
    if (s.found) return s.label.empty() ? s.part : s.part + " section " + s.label;
    return reference(v, data);
  }
  const std::string full = cpresult::full_name(data, v, false);
  if (!full.empty()) return full;
  model::Vtx rec;
  model::get_vertex_names(v, rec);
  return trimmed(rec.username, sizeof rec.username);
}

std::string net_name(int v, const cpresult::FullNames data[2]) {
  std::string f = cpresult::full_name(data, v, true);
  if (!f.empty()) return f;
  model::Vtx rec;
  model::get_vertex_names(v, rec);
  return trimmed(rec.username, sizeof rec.username);
}

int explain(const Inputs& in, Explanation& out) {
  out = Explanation();
  try {
    Work w(in, out);
    w.index_pins();
    w.read_references();
    w.read_partition(in.proof);
    w.release_chance_pairs();
    w.reference_pairs();
    w.pair_alike();
    w.prefer_references();
    w.pair_the_rest();
    w.collect_pin_pairs();
    if (!w.match_nets()) return -1;
    w.settle_choices();
    w.resolve_pins();
    w.compare_attributes();
    w.without_counterpart();
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return 0;
}

}  // namespace cpexplain
