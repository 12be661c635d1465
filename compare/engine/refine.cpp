// First comparison pass, partition refinement and balanced-block acceptance.
#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "compare/engine/engine.h"
#include "compare/messages/messages.h"
#include "compare/model/colour.h"
#include "platform/platform.h"

namespace engine {

using model::Edge;
using model::Graph;
using model::Vtx;

namespace {

using cpmsg::raise_key;

int side_of(int v) { return v >= model::graph().secbase ? 1 : 0; }

// Edges of a vertex record into work; false when the run is outside the store.
bool load_edges(const Vtx& v, std::vector<Edge>& work) {
  work.resize(v.numedges > 0 ? v.numedges : 0);
  if (v.numedges <= 0) return true;
  return model::ncgetedg(v.edges, v.numedges, work.data()) == 0;
}

// Shared-pin cleanup of a net whose tag is 1 (routine 579): marks the
// net's edges to components that have no connected pin left.
int shared_cleanup(const Vtx& net) {
  std::vector<Edge> edges;
  if (!load_edges(net, edges)) return raise_key(msgkey::kSharedCleanupEdgesNetRead);
  bool marked = false;
  std::vector<Edge> cedges;
  for (Edge& e : edges) {
    Vtx c;
    if (model::ncgetvtx(e.vertex, c, 0) != 0) return raise_key(msgkey::kSharedCleanupComponentNetRead);
    if (!load_edges(c, cedges)) return raise_key(msgkey::kSharedCleanupComponentNetRead);
    bool connected = false;
    for (const Edge& ce : cedges)
      if (ce.vertex >= 1) {
        connected = true;
        break;
      }
    if (!connected) {
      e.pos = model::kDropped;  // keeps its pin-number label
      marked = true;
    }
  }
  if (marked && model::ncputedg(net.edges, net.numedges, edges.data()) != 0)
    return raise_key(msgkey::kSharedCleanupEdgesNetRewrite);
  return 0;
}

// Share count of a physical pin name in a part entry and its gate groups; 0 none.
int share_count(const model::PartEntry& p, const char* pin) {
  for (std::size_t i = 0; i < p.physical.size(); ++i)
    if (std::strcmp(p.physical[i].data(), pin) == 0)
      return i < p.share.size() ? p.share[i] : 1;
  for (const model::GateGroup& gg : p.groups)
    for (std::size_t i = 0; i < gg.physical.size(); ++i)
      if (std::strcmp(gg.physical[i].data(), pin) == 0)
        return i < gg.share.size() ? gg.share[i] : 1;
  return 0;
}

// Spare-gate test of a board gate (routine 108): spare while every connected
// pin is a shared pin. Rewrites the edges unconnected when spare.
int spare_gate(int v, const Vtx& rec, std::vector<Edge>& edges, bool& spare) {
  const model::PartEntry* part = nullptr;
  for (const model::PartEntry& p : model::partref().parts)
    if (std::strcmp(p.partname, rec.defname) == 0) {
      part = &p;
      break;
    }
  spare = true;
  for (const Edge& e : edges) {
    if (e.vertex <= 0) continue;
    if (!part) {
      spare = false;
      break;
    }
    char pin[9];
    // An unknown id reads as an empty name.
    (void)model::ncpinnam(e.pinid, pin, sizeof pin);
    if (share_count(*part, pin) <= 1) {
      spare = false;
      break;
    }
  }
  (void)v;
  if (spare && part) {
    for (Edge& e : edges) e.vertex = -1;
    if (model::ncputedg(rec.edges, rec.numedges, edges.data()) != 0) return raise_key(msgkey::kSpareGateEdgesSpareGateRewrite);
  }
  return 0;
}

}  // namespace

// ---- dropping marked edges (routine 105) ------------------------------------------

int ncdropme(int v, Vtx& rec, int mixed) {
  if (rec.numedges <= 0 || rec.status == model::kSuspect) return 0;
  Graph& g = model::graph();
  if (rec.edges < 0 || static_cast<long>(rec.edges) + rec.numedges > g.edgestored)
    return raise_key(msgkey::kDropEdgesEdgesNetDroppedRead);
  // Most nets have no marked edge: look in place before copying.
  int marked = 0;
  const Edge* run = model::edges_at(rec.edges);
  for (int i = 0; i < rec.numedges; ++i)
    if (model::dropped(run[i])) ++marked;
  if (marked == 0) return 0;
  model::get_vertex_names(v, rec);  // the net's name goes into its new colour
  if (!platform::may_allocate()) return raise_key(msgkey::kDropEdgesNoMemEdgesNetDropped);
  std::vector<Edge> edges;
  if (!load_edges(rec, edges)) return raise_key(msgkey::kDropEdgesEdgesNetDroppedRead);
  std::stable_sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) {
    return model::pinpos(a) > model::pinpos(b);
  });
  if (model::ncputedg(rec.edges, rec.numedges, edges.data()) != 0) return raise_key(msgkey::kDropEdgesEdgesNetDroppedRewrite);
  rec.numedges = static_cast<int16_t>(rec.numedges - marked);
  if (model::ncblkdel(rec.newcolor, static_cast<int16_t>(v)) != 0) return raise_key(msgkey::kDropEdgesNetDroppedPinsRemove);
  if (rec.numedges == 0) {
    rec.status = model::kMatched;
    model::ncputvtx(v, rec);
    return 0;
  }
  int16_t c;
  if (model::ncnetclr(rec, 0, cpmsg::settings().usenames, mixed, c) != 0)
    return raise_key(msgkey::kDropEdgesColourNetDroppedCompute);
  if (model::put_in_block(c, static_cast<int16_t>(v), rec.tag, rec.kind) != 0) return raise_key(msgkey::kDropEdgesNetDroppedPinsAdd);
  rec.newcolor = c;
  model::ncputvtx(v, rec);
  return 0;
}

// ---- first comparison pass (routine 57) ---------------------------------------------

int ncupdsta(int mixed) {
  Graph& g = model::graph();
  // Names of the nets taken out by pin-to-net rules.
  std::unordered_set<std::string> takeout;
  for (int32_t i = g.pinnets.head; i >= 0; i = g.pinnets.nodes[i].next)
    if (g.pinnets.nodes[i].value.used == 1) takeout.insert(g.pinnets.nodes[i].value.name);
  for (int32_t i = g.assigns.head; i >= 0; i = g.assigns.nodes[i].next)
    if (g.assigns.nodes[i].value.status != 2) takeout.insert(g.assigns.nodes[i].value.net);
  int num0pins = 0, num0nets = 0;
  std::vector<Edge> edges;
  // Names are read only where a rule looks at them.
  const bool names = !takeout.empty() || (model::state().sharedpins == 1 && mixed == 1);
  for (int i = 0; i < g.numvtx; ++i) {
    Vtx v;
    if (model::ncgetvtx(i, v, 0) != 0) return raise_key(msgkey::kFirstPassVertexRead);
    v.tag = model::vertex_tag(i);
    if (names) model::get_vertex_names(i, v);
    const int16_t vi = static_cast<int16_t>(i);
    if (v.kind == model::kNet) {
      if (v.numedges == 0) {
        ++g.floating[side_of(i)];
        ++num0nets;
        if (model::ncblkdel(v.newcolor, vi) != 0) return raise_key(msgkey::kFirstPassVertexBlockRemove);
        v.status = model::kSuspect;
        model::ncputvtx(i, v);
        continue;
      }
      if (v.status == model::kSuspect) continue;
      if (v.tag == 1 && shared_cleanup(v) != 0) return raise_key(msgkey::kFirstPassVertexBlockRemove);
      if (!takeout.empty() && takeout.count(v.username)) {
        if (model::ncblkdel(v.newcolor, vi) != 0) return raise_key(msgkey::kFirstPassVertexBlockRemove);
        v.status = model::kSuspect;
        model::ncputvtx(i, v);
      }
      if (ncdropme(i, v, mixed) != 0) return raise_key(msgkey::kFirstPassDroppedEdgesNetRemove);
    } else if (v.kind == model::kComponent) {
      bool spare = true;
      if (v.numedges > 0) {
        if (v.edges < 0 || static_cast<long>(v.edges) + v.numedges > g.edgestored)
          return raise_key(msgkey::kFirstPassEdgesComponentRead);
        if (model::state().sharedpins == 1 && i >= g.secbase && mixed == 1) {
          if (!platform::may_allocate()) return raise_key(msgkey::kFirstPassNoMemEdgesComponent);
          if (!load_edges(v, edges)) return raise_key(msgkey::kFirstPassEdgesComponentRead);
          if (spare_gate(i, v, edges, spare) != 0) return raise_key(msgkey::kFirstPassSpareTestFailed);
        } else {
          const Edge* run = model::edges_at(v.edges);
          for (int k = 0; k < v.numedges; ++k)
            if (run[k].vertex > 0) {
              spare = false;
              break;
            }
        }
      }
      if (spare) {
        ++g.spare[side_of(i)];
        ++num0pins;
        if (model::ncblkdel(v.newcolor, vi) != 0) return raise_key(msgkey::kFirstPassVertexBlockRemove);
        v.status = model::kSuspect;
        model::ncputvtx(i, v);
      }
    } else {
      if (model::ncblkdel(v.newcolor, vi) != 0) return raise_key(msgkey::kFirstPassVertexBlockRemove);
    }
  }
  if (std::FILE* dbg3 = cpmsg::ncdbg(3))
    std::fprintf(dbg3, "    leaving ncupdsta  num0pins : %d     num0nets : %d \n", num0nets,
                 num0pins);
  return 0;
}

// ---- classification (routines 552, 553) ----------------------------------------------

namespace {

// The member statuses of a block, also into the compact table when given.
// A status that enters or leaves matched changes the epoch of the kept
// colours (the table's byte holds what the row holds while they are kept).
template <bool kBytes>
inline int set_member_statuses(int32_t block, int16_t status, int8_t* st, uint32_t& epoch) {
  Graph& g = model::graph();
  const bool keep = model::journal_keeping();
  for (int32_t m = model::blk(block).members; m >= 0; m = g.members[m].next) {
    int v = g.members[m].vertex;
    if (v < 0 || v >= g.vtxstored) return raise_key(msgkey::kMemberStatusMemberVertexSetRead);
    if (keep) model::keep_row_rec(v);
    model::VtxRow& r = g.rows[v];
    const int16_t to = r.kind == model::kExcluded ? static_cast<int16_t>(model::kMatched) : status;
    if ((r.status == model::kMatched) != (to == model::kMatched)) ++epoch;
    r.status = to;
    if (kBytes) st[v] = static_cast<int8_t>(r.status);
  }
  return 0;
}

}  // namespace

int ncsetmst(int32_t block, int16_t status) {
  RefineScratch& rs = state().refine;
  return rs.status_live ? set_member_statuses<true>(block, status, rs.status.data(), rs.matched_epoch)
                        : set_member_statuses<false>(block, status, nullptr, rs.matched_epoch);
}

int ncclsblk(int secbase, int& active, int& paired, int& suspect) {
  Graph& g = model::graph();
  // Only blocks created or changed since their last classification can
  // change class; an unchanged active block stays active.
  // The two lists trade buffers, so neither is allocated again.
  std::vector<int32_t>& todo = state().refine.todo;
  todo.clear();
  todo.swap(g.dirtyblk);
  const bool keep = model::journal_keeping();
  for (int32_t b : todo) {
    model::Block& k = g.blocks[b];
    if (!k.dirty) continue;
    if (keep) model::keep_block_rec(b);
    k.dirty = 0;
    if (!k.live || k.status > model::kBlkActive) continue;
    if (k.numvtx == 1) {
      model::set_block_status(b, model::kBlkSuspect);
      if (ncsetmst(b, model::kSuspect) != 0) return raise_key(msgkey::kClassifyStatusSuspectBlockSet);
      ++suspect;
    } else if (k.numvtx == 2) {
      int32_t m1 = k.members;
      int32_t m2 = m1 >= 0 ? g.members[m1].next : -1;
      if (m1 < 0 || g.members[m1].vertex < 0 || g.members[m1].vertex >= g.vtxstored)
        return raise_key(msgkey::kClassifyFirstVertexPairRead);
      if (m2 < 0 || g.members[m2].vertex < 0 || g.members[m2].vertex >= g.vtxstored)
        return raise_key(msgkey::kClassifySecondVertexPairRead);
      int a = g.members[m1].vertex, c = g.members[m2].vertex;
      bool cross = (a < secbase) != (c < secbase);
      if (cross && g.rows[a].numedges == g.rows[c].numedges) {
        model::set_block_status(b, model::kBlkPaired);
        RefineScratch& rs = state().refine;
        if (rs.pairs_live) {
          if (rs.pairs.size() <= static_cast<std::size_t>(b)) rs.pairs.resize(g.blocks.size());
          const model::VtxRow& ra = g.rows[a];
          const model::VtxRow& rc = g.rows[c];
          rs.pairs[b] = RefineScratch::PairRec{{ra.edges, rc.edges},
                                               {static_cast<int16_t>(a), static_cast<int16_t>(c)},
                                               {ra.numedges, rc.numedges},
                                               {ra.kind, rc.kind},
                                               rs.gen};
        }
        if (ncsetmst(b, model::kMatched) != 0) return raise_key(msgkey::kClassifyStatusPairedBlockSet);
        ++paired;
      } else {
        model::set_block_status(b, model::kBlkSuspect);
        if (ncsetmst(b, model::kSuspect) != 0) return raise_key(msgkey::kClassifyStatusSuspectBlockSet);
        ++suspect;
      }
    } else if (k.status == model::kBlkNew) {
      // The members of a block that stays active are active already.
      model::set_block_status(b, model::kBlkActive);
      if (ncsetmst(b, model::kActive) != 0) return raise_key(msgkey::kClassifyStatusActiveBlockSet);
    }
  }
  active += g.numactive;
  return 0;
}

// ---- propagation (routines 554, 555, 558) ----------------------------------------------

namespace {

// Vertex colours and statuses and the edges as a propagation reads them:
// from the compact tables of a large refinement (written together with the
// vertex table), or from the vertex table and the edge store alone.
struct CompactTables {
  int8_t* st;
  int16_t* colors;
  const int16_t* ends;
  const int16_t* labels;
  int operator[](int v) const { return st[v]; }
  int16_t colour(int v) const { return colors[v]; }
  void set_new(int v, int16_t color) const {
    st[v] = model::kNew;
    colors[v] = color;
  }
  int end(int32_t e) const { return ends[e]; }
  const void* run(int32_t e) const { return ends + e; }
  int signature(int32_t first, int n, uint16_t& h, int mixed) const;
  // The same without raising a key or asking for memory: false when the
  // signature would fail or need a larger array. (The labels were taken
  // for the run's kind of comparison.)
  bool quiet_signature(int32_t first, int n, uint16_t& h) const;
  // The pairs of a run within the store into the array (sized n), mixed;
  // false when a neighbour is being recoloured.
  bool mix_run(int32_t first, int n, uint16_t& h) const;
};

// The status byte of a neighbour being recoloured together with others
// (never a vertex status): a signature that meets it depends on the
// order of the recolourings.
constexpr int8_t kBeingRecoloured = 0x40;
struct StoreTables {
  int operator[](int v) const { return model::graph().rows[v].status; }
  int16_t colour(int v) const { return model::graph().rows[v].newcolor; }
  void set_new(int, int16_t) const {}
  int end(int32_t e) const { return model::edges_at(e)->vertex; }
  const void* run(int32_t e) const { return model::edges_at(e); }
  int signature(int32_t first, int n, uint16_t& h, int mixed) const {
    return model::ncnbrrun(first, n, h, mixed);
  }
};

// The neighbour signature of a net's edge run over the compact tables, as
// ncnbrrun computes it over the vertex table and the edge store.
int CompactTables::signature(int32_t first, int n, uint16_t& h, int mixed) const {
  if (n <= 0) return 0;
  const Graph& g = model::graph();
  if (first < 0 || static_cast<long>(first) + n > g.edgestored) return raise_key(msgkey::kNetSignatureEdgesNetRead);
  std::vector<model::NbrPair>& pairs = model::state().colour.pairs;
  if (static_cast<std::size_t>(n) > pairs.capacity() && !platform::may_allocate())
    return raise_key(msgkey::kNetSignatureNoMemPairArray);
  pairs.resize(static_cast<std::size_t>(n));
  // A status byte that reads as being recoloured is the vertex table's own
  // (only ever so in a damaged partition): read it from there.
  if (!quiet_signature(first, n, h)) return model::ncnbrrun(first, n, h, mixed);
  return 0;
}

bool CompactTables::quiet_signature(int32_t first, int n, uint16_t& h) const {
  if (n <= 0) return true;
  const Graph& g = model::graph();
  if (first < 0 || static_cast<long>(first) + n > g.edgestored) return false;
  std::vector<model::NbrPair>& pairs = model::state().colour.pairs;
  if (static_cast<std::size_t>(n) > pairs.capacity()) return false;
  pairs.resize(static_cast<std::size_t>(n));
  return mix_run(first, n, h);
}

bool CompactTables::mix_run(int32_t first, int n, uint16_t& h) const {
  const Graph& g = model::graph();
  std::vector<model::NbrPair>& pairs = model::state().colour.pairs;
  // Pairs of colour 0 (suspect neighbours and unconnected pins among
  // them) add nothing to the signature and are left out.
  int m = 0;
  for (int i = 0; i < n; ++i) {
    const int u = ends[first + i];
    if (u < 0 || u >= g.vtxstored) continue;
    if (st[u] == kBeingRecoloured) return false;
    if (st[u] == model::kSuspect || colors[u] == 0) continue;
    pairs[m++] = model::NbrPair{colors[u], labels[first + i]};
  }
  model::mix_nbr_pairs(pairs.data(), m, h);
  return true;
}

// The rows, then the edge runs, of the active neighbours on an edge run
// are asked for before the first is recoloured: their cache misses overlap
// instead of coming one after the other. Only a hint; nothing is read.
template <class Tables>
void prefetch_active(int32_t first, int n, const Tables& st) {
  const Graph& g = model::graph();
  for (int i = 0; i < n; ++i) {
    int u = st.end(first + i);
    if (u >= 0 && u < g.vtxstored && st[u] == model::kActive) __builtin_prefetch(&g.rows[u]);
  }
  for (int i = 0; i < n; ++i) {
    int u = st.end(first + i);
    if (u >= 0 && u < g.vtxstored && st[u] == model::kActive) {
      const model::VtxRow& r = g.rows[u];
      if (r.edges >= 0 && r.edges < g.edgestored) __builtin_prefetch(st.run(r.edges));
    }
  }
}

// Vertex u recoloured to colour c: new in its status, moved to the block of
// c, its colour written. move_to_colour's result (0, -1 no memory, else a
// failed move); on a failure the colour stays the old one.
template <class Tables>
int recolour_vertex(model::VtxRow& r, int16_t u, int16_t c, const Tables& st) {
  const int16_t old = r.newcolor;
  model::keep_row(u);
  if (r.status == model::kMatched) ++state().refine.matched_epoch;
  r.status = model::kNew;
  const int rc = model::move_to_colour(c, u, model::vertex_tag(u), r.kind, old);
  if (rc != 0) return rc;
  r.newcolor = c;
  st.set_new(u, c);
  return 0;
}

// Recolours the active nets of a component (routine 555). Only table
// fields and the tag are needed, so the rows are read in place.
template <class Tables>
int recolour_nets(int32_t first, int n, int mixed, const Tables& st, int& changed) {
  Graph& g = model::graph();
  prefetch_active(first, n, st);
  for (int i = 0; i < n; ++i) {
    const int16_t u = static_cast<int16_t>(st.end(first + i));
    if (u < 0) continue;
    if (u >= g.vtxstored) return raise_key(msgkey::kRecolourNetsNetRead);
    if (st[u] != model::kActive) continue;
    model::VtxRow& net = g.rows[u];
    changed = 1;
    uint16_t h = static_cast<uint16_t>(net.newcolor);
    if (st.signature(net.edges, net.numedges, h, mixed) != 0) return raise_key(msgkey::kRecolourNetsNeighbourSignatureNet);
    const int rc = recolour_vertex(net, u, static_cast<int16_t>(h), st);
    if (rc == -1) return raise_key(msgkey::kRecolourNetsNetNewBlockAdd);
    if (rc != 0) return raise_key(msgkey::kRecolourNetsNetOldBlockRemove);
  }
  return 0;
}

// ---- colours of a large component's matched nets ------------------------------------

// Components above this many pins keep the colours of their matched nets
// (RefineScratch::KeptColours).
constexpr int kKeptColoursMin = 64;

// h after m mixing steps of colour 0: the sum of hpow[m] over h's bits.
uint16_t steps_of_zero(RefineScratch& rs, int m, uint16_t h) {
  std::vector<std::array<uint16_t, 16>>& pw = rs.hpow;
  if (pw.empty()) {
    pw.emplace_back();
    for (int i = 0; i < 16; ++i) pw[0][i] = static_cast<uint16_t>(1u << i);
  }
  while (static_cast<int>(pw.size()) <= m) {
    std::array<uint16_t, 16> next = pw.back();
    for (uint16_t& x : next) x = model::ncsigmix(x, 0);
    pw.push_back(next);
  }
  const std::array<uint16_t, 16>& col = pw[m];
  uint16_t r = 0;
  for (int i = 0; i < 16; ++i) r ^= static_cast<uint16_t>(col[i] & -((h >> i) & 1u));
  return r;
}

// The colours of component w's matched nets as its pins give them, in pin
// order (0: none), into rs.gathered; nets_only tells whether every vertex
// on the run is a net. 0, or the failure of comp_signature (4, 5).
template <bool kMayAsk, class Tables>
int gather_colours(const model::VtxRow& comp, const Tables& st, bool& nets_only) {
  const Graph& g = model::graph();
  std::vector<int16_t>& a = state().refine.gathered;
  a.resize(static_cast<std::size_t>(comp.numedges));
  nets_only = true;
  for (int j = 0; j < comp.numedges; ++j) {
    const int u = st.end(comp.edges + j);
    a[j] = 0;
    if (u < 0) continue;
    if (u >= g.vtxstored) return 4;
    nets_only = nets_only && g.rows[u].kind == model::kNet;
    if (st[u] != model::kMatched) {
      if constexpr (!kMayAsk)
        if (st[u] == kBeingRecoloured) return 5;
      continue;
    }
    a[j] = st.colour(u);
  }
  return 0;
}

// Whether the neighbours being recoloured together hold a net (asked once
// per batch).
bool batch_of_nets() {
  RefineScratch& rs = state().refine;
  if (rs.batch_looked) return rs.batch_of_nets;
  rs.batch_looked = true;
  rs.batch_of_nets = false;
  const Graph& g = model::graph();
  for (int16_t u : rs.batch) rs.batch_of_nets = rs.batch_of_nets || g.rows[u].kind == model::kNet;
  return rs.batch_of_nets;
}

// The kept colours of component w (from an earlier refinement: their gen
// tells), with room for those of every edge run.
RefineScratch::KeptColours& kept_for(int w) {
  RefineScratch& rs = state().refine;
  const Graph& g = model::graph();
  if (rs.keptslot.size() < static_cast<std::size_t>(g.vtxstored))
    rs.keptslot.resize(static_cast<std::size_t>(g.vtxstored), 0);
  if (rs.keptedges < static_cast<std::size_t>(g.edgestored)) {
    rs.keptedges = static_cast<std::size_t>(g.edgestored);
    rs.pincolour = std::make_unique_for_overwrite<int16_t[]>(rs.keptedges);
    rs.ascending = std::make_unique_for_overwrite<int16_t[]>(rs.keptedges);
    for (RefineScratch::KeptColours& k : rs.kept) k.gen = 0;
  }
  int32_t& slot = rs.keptslot[w];
  if (slot == 0) {
    rs.kept.emplace_back();
    slot = static_cast<int32_t>(rs.kept.size());
  }
  return rs.kept[slot - 1];
}

// comp_signature of component w from its kept colours, brought up to date:
// only the colours that changed since they were kept are sorted in. 0, or
// the failure of comp_signature.
// (Out of line: the recolouring loops stay small for the many small components.)
template <bool kMayAsk, class Tables>
[[gnu::noinline]] int kept_signature(int w, const model::VtxRow& comp, const Tables& st, uint16_t& h) {
  RefineScratch::KeptColours& k = kept_for(w);
  RefineScratch& rs = state().refine;
  const bool same_run = k.gen == rs.gen && k.edges == comp.edges && k.numedges == comp.numedges;
  // Current: no vertex entered or left matched since, and no neighbour can
  // be one being recoloured together (they are all nets, and the batch
  // holds none).
  if (same_run && k.epoch == rs.matched_epoch && k.nets_only && (kMayAsk || !batch_of_nets())) {
    h = static_cast<uint16_t>(steps_of_zero(rs, k.count, static_cast<uint16_t>(comp.newcolor)) ^ k.mix);
    return 0;
  }
  bool nets_only = true;
  if (const int rc = gather_colours<kMayAsk>(comp, st, nets_only); rc != 0) return rc;
  const int16_t* a = rs.gathered.data();
  int16_t* p = rs.pincolour.get() + comp.edges;
  int16_t* asc = rs.ascending.get() + comp.edges;
  const int n = comp.numedges;
  // The colours gone and come since they were kept; more than a few, and
  // they are all sorted again.
  std::vector<int16_t>& gone = rs.gone;
  std::vector<int16_t>& come = rs.come;
  gone.clear();
  come.clear();
  bool fresh = !same_run;
  for (int j = 0; j < n && !fresh; ++j) {
    if (a[j] == p[j]) continue;
    if (p[j] != 0) gone.push_back(p[j]);
    if (a[j] != 0) come.push_back(a[j]);
    fresh = static_cast<int>(gone.size() + come.size()) > n / 4;
  }
  int count = 0;
  if (fresh) {
    for (int j = 0; j < n; ++j)
      if (a[j] != 0) asc[count++] = a[j];
    std::sort(asc, asc + count);
  } else {
    std::sort(gone.begin(), gone.end());
    std::sort(come.begin(), come.end());
    // The kept colours without those gone, merged with those come.
    std::vector<int16_t>& out = rs.merged;
    out.clear();
    std::size_t gi = 0, ci = 0;
    for (int i = 0; i < k.count; ++i) {
      const int16_t x = asc[i];
      if (gi < gone.size() && gone[gi] == x) {
        ++gi;
        continue;
      }
      while (ci < come.size() && come[ci] < x) out.push_back(come[ci++]);
      out.push_back(x);
    }
    while (ci < come.size()) out.push_back(come[ci++]);
    count = static_cast<int>(out.size());
    std::copy(out.begin(), out.end(), asc);
  }
  std::copy(a, a + n, p);
  uint16_t mix = 0;
  for (int i = 0; i < count; ++i) mix = model::ncsigmix(mix, static_cast<uint16_t>(asc[i]));
  k = RefineScratch::KeptColours{rs.gen, rs.matched_epoch, comp.edges, comp.numedges,
                                 static_cast<int16_t>(count), mix, nets_only};
  h = static_cast<uint16_t>(steps_of_zero(rs, count, static_cast<uint16_t>(comp.newcolor)) ^ mix);
  return 0;
}

// The new colour of a component: its colour mixed with the colours of its
// matched nets, ascending. 0, or the message of the failure: 3 an edge run
// outside the store, 2 no memory for the array, 4 an edge to a vertex
// outside the graph. Recolouring together (not kMayAsk), it asks for no
// memory (2: the array is too small) and fails with 5 at a net being
// recoloured.
template <bool kMayAsk, class Tables>
int comp_signature(int w, const model::VtxRow& comp, const Tables& st, uint16_t& h) {
  const Graph& g = model::graph();
  RefineScratch& rs = state().refine;
  std::vector<int16_t>& colors = rs.nbrcolors;
  if (comp.numedges > 0 &&
      (comp.edges < 0 || static_cast<long>(comp.edges) + comp.numedges > g.edgestored))
    return 3;
  if (static_cast<std::size_t>(comp.numedges) > colors.capacity() &&
      (!kMayAsk || !platform::may_allocate()))
    return 2;
  // Only the matched nets give a colour: colour 0 adds nothing to the
  // signature, so the others alone are sorted, which mixes the same
  // sequence. (The array grows as by one entry per pin, so that it asks
  // for memory when it always did.)
  while (colors.size() < static_cast<std::size_t>(comp.numedges)) colors.push_back(0);
  if (rs.kept_live && comp.numedges > kKeptColoursMin && w >= 0 && w < g.vtxstored)
    return kept_signature<kMayAsk>(w, comp, st, h);
  std::size_t m = 0;
  for (int j = 0; j < comp.numedges; ++j) {
    int u = st.end(comp.edges + j);
    if (u < 0) continue;
    if (u >= g.vtxstored) return 4;
    if (st[u] != model::kMatched) {
      if constexpr (!kMayAsk)
        if (st[u] == kBeingRecoloured) return 5;
      continue;
    }
    const int16_t col = st.colour(u);
    if (col != 0) colors[m++] = col;
  }
  // Most components have a few pins: insertion sort, else a full sort.
  if (m <= 16) {
    for (std::size_t i = 1; i < m; ++i) {
      int16_t x = colors[i];
      std::size_t j = i;
      for (; j > 0 && x < colors[j - 1]; --j) colors[j] = colors[j - 1];
      colors[j] = x;
    }
  } else {
    std::sort(colors.begin(), colors.begin() + static_cast<std::ptrdiff_t>(m));
  }
  h = static_cast<uint16_t>(comp.newcolor);
  for (std::size_t i = 0; i < m; ++i) h = model::ncsigmix(h, static_cast<uint16_t>(colors[i]));
  return 0;
}

// The key a failure of comp_signature (2 to 5) raises while recolouring components.
cpmsg::Key signature_fault(int rc) {
  switch (rc) {
    case 2: return msgkey::kRecolourCompsNoMemPairArray;
    case 3: return msgkey::kRecolourCompsEdgesComponentRead;
    case 4: return msgkey::kRecolourCompsNetComponentRead;
    default: return msgkey::kRecolourCompsWorkArraysFree;
  }
}

// Recolours the active components of a net (routine 558).
template <class Tables>
int recolour_comps(int32_t first, int n, const Tables& st, int& changed) {
  Graph& g = model::graph();
  prefetch_active(first, n, st);
  for (int i = 0; i < n; ++i) {
    const int16_t w = static_cast<int16_t>(st.end(first + i));
    if (w < 0) continue;
    if (w >= g.vtxstored) return raise_key(msgkey::kRecolourCompsComponentRead);
    if (st[w] != model::kActive) continue;
    model::VtxRow& comp = g.rows[w];
    changed = 1;
    uint16_t h = 0;
    if (const int rc = comp_signature<true>(w, comp, st, h); rc != 0) return raise_key(signature_fault(rc));
    const int rc = recolour_vertex(comp, w, static_cast<int16_t>(h), st);
    if (rc == -1) return raise_key(msgkey::kRecolourCompsComponentJoinNew);
    if (rc != 0) return raise_key(msgkey::kRecolourCompsComponentLeaveOld);
  }
  return 0;
}

// The active neighbours on a member's edge run recoloured together, over
// the compact tables: a recolouring changes only the colour and status of
// the vertex recoloured, so while no neighbour's signature reads another
// of them (they are marked meanwhile) the signatures are all computed
// first, their cache misses overlapping, and the moves follow in the
// order of the run, as one by one. false, with nothing changed, when a
// signature reads a marked vertex, would fail or would ask for memory:
// the run is then done one by one.
bool recolour_together(int32_t first, int n, bool nets, const CompactTables& st, int& changed,
                       int& rc) {
  Graph& g = model::graph();
  RefineScratch& rs = state().refine;
  std::vector<int16_t>& batch = rs.batch;
  std::vector<uint16_t>& sigs = rs.sigs;
  prefetch_active(first, n, st);
  batch.clear();
  rs.batch_looked = false;
  bool ok = true;
  for (int i = 0; i < n; ++i) {
    const int u = st.end(first + i);
    if (u < 0) continue;
    if (u >= g.vtxstored) {
      ok = false;
      break;
    }
    if (st[u] != model::kActive) continue;
    st.st[u] = kBeingRecoloured;  // and met again further on: recoloured already
    batch.push_back(static_cast<int16_t>(u));
  }
  sigs.resize(batch.size());
  for (std::size_t k = 0; ok && k < batch.size(); ++k) {
    const model::VtxRow& r = g.rows[batch[k]];
    uint16_t h = static_cast<uint16_t>(r.newcolor);
    if (nets)
      ok = st.quiet_signature(r.edges, r.numedges, h);
    else
      ok = comp_signature<false>(batch[k], r, st, h) == 0;
    sigs[k] = h;
  }
  if (!ok) {
    for (int16_t u : batch) st.st[u] = model::kActive;
    return false;
  }
  // The moves' first reads asked for ahead.
  for (std::size_t k = 0; k < batch.size(); ++k)
    model::prefetch_move(static_cast<int16_t>(sigs[k]), batch[k], g.rows[batch[k]].newcolor);
  for (std::size_t k = 0; k < batch.size(); ++k)
    model::prefetch_move_records(batch[k], g.rows[batch[k]].newcolor);
  for (std::size_t k = 0; k < batch.size(); ++k) {
    const int16_t u = batch[k];
    changed = 1;
    const int m = recolour_vertex(g.rows[u], u, static_cast<int16_t>(sigs[k]), st);
    if (m != 0) {
      rc = nets ? raise_key(m == -1 ? msgkey::kRecolourNetsNetNewBlockAdd : msgkey::kRecolourNetsNetOldBlockRemove)
                 : raise_key(m == -1 ? msgkey::kRecolourCompsComponentJoinNew : msgkey::kRecolourCompsComponentLeaveOld);
      return true;
    }
  }
  return true;
}

// Propagating from a paired block (routine 554) over the given tables.
template <class Tables>
int propagate(int32_t block, int mixed, const Tables& st, int& changed) {
  Graph& g = model::graph();
  changed = 0;
  // The members are taken before any recolouring touches the partition.
  int16_t verts[2];
  int nv = 0;
  std::vector<int16_t>& more = state().refine.more;
  more.clear();
  const RefineScratch::PairRec* pair = paired_members(block);
  if (pair) {
    verts[0] = pair->vertex[0];
    verts[1] = pair->vertex[1];
    nv = 2;
  } else {
    for (int32_t m = model::blk(block).members; m >= 0; m = g.members[m].next) {
      if (nv < 2)
        verts[nv++] = g.members[m].vertex;
      else
        more.push_back(g.members[m].vertex);
    }
  }
  // (A member outside the graph is met, and refused, by the loop below.)
  if (nv == 2 && more.empty() && verts[0] >= 0 && verts[0] < g.vtxstored && verts[1] >= 0 &&
      verts[1] < g.vtxstored) {
    model::VtxRow rec[2];
    for (int i = 0; i < 2; ++i) {
      if (pair) {
        rec[i].kind = pair->kind[i];
        rec[i].numedges = pair->numedges[i];
        rec[i].edges = pair->edges[i];
      } else {
        rec[i] = g.rows[verts[i]];
      }
    }
    if (pins_in_turn(rec[0], rec[1])) {
      for (const model::VtxRow& r : rec)
        if (r.edges < 0 || static_cast<long>(r.edges) + r.numedges > g.edgestored)
          return raise_key(msgkey::kPropagateEdgesMemberVertexRead);
      for (int k = 0; k < rec[0].numedges; ++k)
        for (const model::VtxRow& r : rec)
          if (recolour_nets(r.edges + k, 1, mixed, st, changed) != 0) return raise_key(msgkey::kPropagateActiveNetsComponentRecolour);
      return 0;
    }
  }
  for (int i = 0; i < nv + static_cast<int>(more.size()); ++i) {
    int16_t v = i < nv ? verts[i] : more[i - nv];
    if (v < 0 || v >= g.vtxstored) return raise_key(msgkey::kPropagateMemberVertexPairedRead);
    model::VtxRow rec;
    if (pair) {
      rec.kind = pair->kind[i];
      rec.numedges = pair->numedges[i];
      rec.edges = pair->edges[i];
    } else {
      rec = g.rows[v];
    }
    if (rec.kind == model::kExcluded || rec.numedges <= 0) continue;
    if (rec.edges < 0 || static_cast<long>(rec.edges) + rec.numedges > g.edgestored)
      return raise_key(msgkey::kPropagateEdgesMemberVertexRead);
    // Recolouring never rewrites edges: the run is read in place.
    if constexpr (std::is_same_v<Tables, CompactTables>) {
      int rc = 0;
      const bool nets = rec.kind == model::kComponent;
      if (recolour_together(rec.edges, rec.numedges, nets, st, changed, rc)) {
        if (rc != 0)
          return raise_key(nets ? msgkey::kPropagateActiveNetsComponentRecolour
                                : msgkey::kPropagateActiveComponentsNetRecolour);
        continue;
      }
    }
    if (rec.kind == model::kComponent) {
      if (recolour_nets(rec.edges, rec.numedges, mixed, st, changed) != 0) return raise_key(msgkey::kPropagateActiveNetsComponentRecolour);
    } else {
      if (recolour_comps(rec.edges, rec.numedges, st, changed) != 0) return raise_key(msgkey::kPropagateActiveComponentsNetRecolour);
    }
  }
  return 0;
}

}  // namespace

int ncpropag(int32_t block, int mixed, int& changed) {
  RefineScratch& rs = state().refine;
  if (rs.status_live)
    return propagate(block, mixed,
                     CompactTables{rs.status.data(), rs.colors.data(), rs.ends.data(),
                                   rs.labels.data()},
                     changed);
  return propagate(block, mixed, StoreTables{}, changed);
}

// ---- balanced-block acceptance (routine 11) --------------------------------------------

int ncbalacc() {
  Graph& g = model::graph();
  bool accepted = false;
  for (int32_t b = g.blkhead; b >= 0; b = g.blocks[b].next) {
    model::Block& k = g.blocks[b];
    if (k.status > model::kBlkActive || k.numvtx % 2 != 0) continue;
    int below = 0, above = 0;
    for (int32_t m = k.members; m >= 0; m = g.members[m].next)
      (g.members[m].vertex < g.secbase ? below : above)++;
    if (below != above) continue;
    for (int32_t m = k.members; m >= 0; m = g.members[m].next) {
      int v = g.members[m].vertex;
      if (v < 0 || v >= g.vtxstored) return raise_key(msgkey::kBalancedMemberVertexRead);
      model::keep_row(v);
      g.rows[v].status = model::kMatched;
    }
    model::set_block_status(b, model::kBlkPaired);
    accepted = true;
  }
  if (accepted) {
    g.active = 0;
    for (int32_t b = g.blkhead; b >= 0; b = g.blocks[b].next)
      if (g.blocks[b].status <= model::kBlkActive) {
        g.active = 1;
        break;
      }
  }
  return 0;
}

}  // namespace engine
