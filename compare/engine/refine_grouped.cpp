// Partition refinement that costs what changes.
//
// Vertex by vertex, a matched net recolours every active component on it in
// every pass: on a chain of flip-flops the clock and supply nets recolour
// thousands of components in each of thousands of passes, and each of them
// gets the colour of all the others. Here the members of a block are kept
// in groups: members of one side with the same matched neighbours (the same
// vertices, as often). A propagation gives every member of a group the same
// new colour and puts them all into the same block, so a group moves as a
// whole, and a net reaches its groups through an index instead of its pins.
//
// Member order is kept implicitly. Members that arrived in a block by one
// net's propagation arrived in the order of their pins on that net, each at
// the head; a group remembers that arrival (a stamp and the net), and the
// order is spelt out only when the refinement ends or a pass is observed:
// arrivals newest first, members of one arrival by their first pin on the
// net, the last pin first; members present when the groups were built keep
// the order they had.
//
// The grouped form takes over only after the vertex-by-vertex form has done
// work of about the size of the graph (so small and quick refinements never
// pay for building it), and only over a partition it can represent: every
// edge with its twin on the other vertex, nets only next to components,
// every block classified, every vertex in at most one block with the status
// and colour its block gives. Otherwise the refinement stays vertex by
// vertex.
#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "compare/engine/engine.h"
#include "compare/messages/messages.h"
#include "compare/model/colour.h"
#include "platform/platform.h"

namespace engine {

namespace {

using cpmsg::raise_key;
using model::Block;
using model::Edge;
using model::Graph;

// Status of a member of a block of the given status.
int16_t member_status(int16_t blkstatus) {
  return blkstatus == model::kBlkSettled ? static_cast<int16_t>(model::kMatched) : blkstatus;
}

// Members of one block and side with the same matched neighbours.
struct Group {
  int32_t block = -1;
  int32_t prev = -1, next = -1;  // the other groups of the block
  bool linked = false;           // in the block's list (not while empty)
  int16_t side = 0;
  int16_t from = -1;   // the net whose propagation brought the group; -1 none
  int64_t stamp = 0;   // its arrival in the block; 0 = there when the groups were built
  std::vector<int16_t> key;      // matched neighbours, ascending, repeated per pin
  std::vector<int16_t> members;  // in no order
  // Per net of the key: the members' first pins on it, ascending.
  std::vector<std::pair<int16_t, int32_t>> pinorders;  // (net, index into Grouped::orders)
};

// Pins of a group's members on one net, ascending; entries before cur
// belong to members that have left the group.
struct PinOrder {
  std::vector<std::pair<int32_t, int16_t>> entries;  // (pin position on the net, vertex)
  std::size_t cur = 0;
};

// The state of one grouped refinement: the groups, their index, the order
// of the blocks and the scratch of the propagation.
struct Grouped {
  Grouped(int secbase, int mixed) : g(model::graph()), secbase(secbase), mixed(mixed) {}

  Graph& g;
  int secbase;
  int mixed;
  std::vector<Group> groups;
  std::vector<PinOrder> orders;
  std::vector<int32_t> grp_of;   // vertex -> group, -1 outside the blocks
  std::vector<int32_t> slot;     // vertex -> index in its group's members
  std::vector<int32_t> initrank; // vertex -> position in its block when built
  std::vector<int16_t> inittag;  // vertex -> member tag when built
  std::vector<int32_t> back;     // edge of a component -> first pin of it on the net
  std::vector<std::vector<int32_t>> index;  // net -> groups with the net in their key
  std::vector<int32_t> blkgroups;  // block -> its first group
  std::vector<int64_t> rank;       // block -> place in the list, larger nearer the head
  int64_t toprank = 0;
  std::set<std::pair<int64_t, int32_t>> paired;  // paired blocks by rank
  int64_t stamp = 0;
  // Scratch of the propagation and classification.
  std::vector<int32_t> todo;
  std::vector<int32_t> memo_event, memo_to;  // per group: split target of a matched net
  int32_t event = 0;
  std::vector<int32_t> moved;      // per block: members leaving in this propagation
  std::vector<int32_t> plan_at;    // per colour: op that plans a new block there
  std::vector<int32_t> plan_blk;
  int32_t op = 0;
  std::vector<std::pair<int16_t, int16_t>> sigpairs;  // net_signature's (colour, label) pairs
};

int16_t colour(const Grouped& rf, int v) {
  int32_t x = rf.grp_of[v];
  return x >= 0 ? rf.g.blocks[rf.groups[x].block].color : rf.g.rows[v].newcolor;
}
int16_t status(const Grouped& rf, int v) {
  int32_t x = rf.grp_of[v];
  return x >= 0 ? member_status(rf.g.blocks[rf.groups[x].block].status) : rf.g.rows[v].status;
}
bool is_final(const Grouped& rf, int32_t b) { return rf.g.blocks[b].status > model::kBlkActive; }

// The routines of a grouped refinement.
void sized_for_blocks(Grouped& rf);
int32_t new_group(Grouped& rf, int32_t block, int16_t side, int16_t from, int64_t stamp,
                  std::vector<int16_t> key);
void link_group(Grouped& rf, int32_t x, int32_t b);
void unlink_group(Grouped& rf, int32_t x);
void index_group(Grouped& rf, int32_t x);
void leave_group(Grouped& rf, int u);
void join_group(Grouped& rf, int u, int32_t x);
void mark_dirty(Grouped& rf, int32_t b);
int32_t new_block(Grouped& rf, int16_t color, int16_t kind);
int32_t land(Grouped& rf, uint16_t color, int16_t kind);
int32_t move_one(Grouped& rf, int u, int32_t to, int64_t stamp, int16_t from, int32_t y);
void move_group(Grouped& rf, int32_t x, int32_t to, int64_t stamp, int16_t from);
bool build(Grouped& rf);
int32_t pin_on(Grouped& rf, int u, int m);
std::vector<int16_t> member_order(Grouped& rf, int32_t b);
void write_back(Grouped& rf);
PartitionView view(Grouped& rf);
void matched_net(Grouped& rf, int n);
int classify(Grouped& rf, int& active, int& paired, int& suspect);
uint16_t net_signature(Grouped& rf, int n);
uint16_t comp_signature(Grouped& rf, const Group& x);
int32_t first_pin(Grouped& rf, int32_t x, int m);
int recolour_nets(Grouped& rf, int v, int& changed);
int recolour_comps_one_by_one(Grouped& rf, int m);
int recolour_comps(Grouped& rf, int m, int& changed);
int propagate(Grouped& rf, int32_t block, int& changed);
int walk(Grouped& rf, int32_t first, int& active, int& paired, int& suspect, bool& reclassify);

// ---- groups and blocks ----------------------------------------------------------------

void sized_for_blocks(Grouped& rf) {
  std::size_t n = rf.g.blocks.size();
  if (rf.blkgroups.size() < n) {
    rf.blkgroups.resize(n, -1);
    rf.rank.resize(n, 0);
    rf.moved.resize(n, 0);
  }
}

int32_t new_group(Grouped& rf, int32_t block, int16_t side, int16_t from, int64_t stamp,
                  std::vector<int16_t> key) {
  int32_t x = static_cast<int32_t>(rf.groups.size());
  rf.groups.emplace_back();
  Group& gr = rf.groups.back();
  gr.side = side;
  gr.from = from;
  gr.stamp = stamp;
  gr.key = std::move(key);
  rf.memo_event.push_back(-1);
  rf.memo_to.push_back(-1);
  link_group(rf, x, block);
  index_group(rf, x);
  return x;
}

void link_group(Grouped& rf, int32_t x, int32_t b) {
  Group& gr = rf.groups[x];
  gr.block = b;
  gr.linked = true;
  gr.prev = -1;
  gr.next = rf.blkgroups[b];
  if (gr.next >= 0) rf.groups[gr.next].prev = x;
  rf.blkgroups[b] = x;
}

void unlink_group(Grouped& rf, int32_t x) {
  Group& gr = rf.groups[x];
  if (gr.prev >= 0)
    rf.groups[gr.prev].next = gr.next;
  else
    rf.blkgroups[gr.block] = gr.next;
  if (gr.next >= 0) rf.groups[gr.next].prev = gr.prev;
  gr.prev = gr.next = -1;
  gr.linked = false;
}

void index_group(Grouped& rf, int32_t x) {
  const std::vector<int16_t>& key = rf.groups[x].key;
  for (std::size_t i = 0; i < key.size(); ++i)
    if (i == 0 || key[i] != key[i - 1]) rf.index[key[i]].push_back(x);
}

void leave_group(Grouped& rf, int u) {
  int32_t x = rf.grp_of[u];
  Group& gr = rf.groups[x];
  int32_t s = rf.slot[u];
  int16_t last = gr.members.back();
  gr.members[s] = last;
  rf.slot[last] = s;
  gr.members.pop_back();
  rf.grp_of[u] = -1;
  if (gr.members.empty()) unlink_group(rf, x);
}

void join_group(Grouped& rf, int u, int32_t x) {
  // A group left empty earlier in the same step (a member with several
  // pins on a net moves on once per pin) is in its block's list again.
  if (!rf.groups[x].linked) link_group(rf, x, rf.groups[x].block);
  Group& gr = rf.groups[x];
  rf.slot[u] = static_cast<int32_t>(gr.members.size());
  gr.members.push_back(static_cast<int16_t>(u));
  rf.grp_of[u] = x;
}

void mark_dirty(Grouped& rf, int32_t b) {
  Block& k = rf.g.blocks[b];
  if (!k.dirty) {
    k.dirty = 1;
    rf.g.dirtyblk.push_back(b);
  }
}

// A block at the head of the list, as the bump loop creates it; -1 when
// no memory.
int32_t new_block(Grouped& rf, int16_t color, int16_t kind) {
  int32_t b = model::new_empty_block(color, kind);
  if (b < 0) return raise_key(msgkey::kAddMemberNoMemBlock);
  sized_for_blocks(rf);
  rf.blkgroups[b] = -1;
  rf.rank[b] = ++rf.toprank;
  mark_dirty(rf, b);
  return b;
}

// The colour-bump loop: the block a vertex of this kind and colour joins;
// -1 when no memory.
int32_t land(Grouped& rf, uint16_t color, int16_t kind) {
  for (;; ++color) {
    int32_t b = rf.g.bycolor[color];
    if (b < 0) return new_block(rf, static_cast<int16_t>(color), kind);
    const Block& k = rf.g.blocks[b];
    if (k.status == model::kBlkNew && k.kind == kind) return b;
  }
}

// Moves one vertex into block `to` (it has landed there), leaving its
// block: into group y of that block, or a new group when y is -1. Returns
// the group joined.
int32_t move_one(Grouped& rf, int u, int32_t to, int64_t stamp, int16_t from, int32_t y) {
  int32_t x = rf.grp_of[u];
  int32_t b = rf.groups[x].block;
  if (y < 0) {
    std::vector<int16_t> key = rf.groups[x].key;
    y = new_group(rf, to, rf.groups[x].side, from, stamp, std::move(key));
  }
  leave_group(rf, u);
  join_group(rf, u, y);
  ++rf.g.blocks[to].numvtx;
  mark_dirty(rf, to);
  if (--rf.g.blocks[b].numvtx == 0)
    model::drop_empty_block(b);
  else
    mark_dirty(rf, b);
  return y;
}

void move_group(Grouped& rf, int32_t x, int32_t to, int64_t stamp, int16_t from) {
  Group& gr = rf.groups[x];
  int32_t b = gr.block;
  int16_t n = static_cast<int16_t>(gr.members.size());
  unlink_group(rf, x);
  link_group(rf, x, to);
  gr.stamp = stamp;
  gr.from = from;
  rf.g.blocks[to].numvtx = static_cast<int16_t>(rf.g.blocks[to].numvtx + n);
  mark_dirty(rf, to);
  rf.g.blocks[b].numvtx = static_cast<int16_t>(rf.g.blocks[b].numvtx - n);
  if (rf.g.blocks[b].numvtx == 0)
    model::drop_empty_block(b);
  else
    mark_dirty(rf, b);
}

// ---- building ------------------------------------------------------------------------------

bool build(Grouped& rf) {
  const int nv = rf.g.vtxstored;
  if (rf.g.sharedcolor || rf.g.bycolor.size() != 65536 || !rf.g.dirtyblk.empty()) return false;
  if (static_cast<int>(rf.g.rows.size()) < nv) return false;
  // Edges: nets only next to non-nets, every edge with its twin.
  long tonets = 0, fromnets = 0;
  for (int v = 0; v < nv; ++v) {
    const model::VtxRow& r = rf.g.rows[v];
    if (r.kind < model::kComponent || r.kind > model::kExcluded || r.numedges < 0) return false;
    if (r.numedges == 0) continue;
    if (r.edges < 0 || static_cast<long>(r.edges) + r.numedges > rf.g.edgestored) return false;
    const Edge* e = model::edges_at(r.edges);
    for (int i = 0; i < r.numedges; ++i) {
      int t = e[i].vertex;
      if (t < 0) continue;
      if (t >= nv) return false;
      if ((r.kind == model::kNet) == (rf.g.rows[t].kind == model::kNet)) return false;
      (r.kind == model::kNet ? fromnets : tonets)++;
    }
  }
  if (tonets != fromnets) return false;
  rf.back.assign(rf.g.edgestored, -1);
  {
    std::vector<int32_t> count(nv, 0), seen(nv, -1);
    for (int m = 0; m < nv; ++m) {
      const model::VtxRow& r = rf.g.rows[m];
      if (r.kind != model::kNet || r.numedges == 0) continue;
      const Edge* e = model::edges_at(r.edges);
      for (int i = 0; i < r.numedges; ++i)
        if (e[i].vertex >= 0) ++count[e[i].vertex];
      for (int i = 0; i < r.numedges; ++i) {
        int u = e[i].vertex;
        if (u < 0 || seen[u] == m) continue;
        seen[u] = m;
        const model::VtxRow& ru = rf.g.rows[u];
        const Edge* ue = model::edges_at(ru.edges);
        int twins = 0;
        for (int k = 0; k < ru.numedges; ++k)
          if (ue[k].vertex == m) {
            rf.back[ru.edges + k] = i;
            ++twins;
          }
        if (twins != count[u]) return false;
      }
      for (int i = 0; i < r.numedges; ++i)
        if (e[i].vertex >= 0) count[e[i].vertex] = 0;
    }
  }
  // Blocks: classified, members of their kind, in one block each, with the
  // status and colour the block gives.
  rf.grp_of.assign(nv, -1);
  rf.slot.assign(nv, 0);
  rf.initrank.assign(nv, 0);
  rf.inittag.assign(nv, 0);
  std::vector<char> inblock(nv, 0);
  for (int32_t b = rf.g.blkhead; b >= 0; b = rf.g.blocks[b].next) {
    const Block& k = rf.g.blocks[b];
    if (k.status == model::kBlkNew || k.status > model::kBlkSettled || k.members < 0)
      return false;
    int n = 0;
    int16_t kind = -1;
    for (int32_t m = k.members; m >= 0; m = rf.g.members[m].next, ++n) {
      int v = rf.g.members[m].vertex;
      if (v < 0 || v >= nv || inblock[v]) return false;
      inblock[v] = 1;
      const model::VtxRow& r = rf.g.rows[v];
      if (kind < 0) kind = r.kind;
      if (r.kind == model::kExcluded || r.kind != kind) return false;
      if (r.status != member_status(k.status) || r.newcolor != k.color) return false;
      if (k.kind >= 0 && k.kind != kind) return false;
    }
    if (n != k.numvtx) return false;
  }
  // Only members of active blocks are recoloured.
  for (int v = 0; v < nv; ++v)
    if (!inblock[v] && rf.g.rows[v].status == model::kActive) return false;
  // The partition can be represented: build the groups. Their members are
  // written back as a whole at the end, which no journal keeps.
  model::journal_spend();
  rf.index.assign(nv, {});
  sized_for_blocks(rf);
  rf.memo_event.clear();
  rf.memo_to.clear();
  int64_t pos = rf.g.numblocks + 1;
  rf.toprank = pos;
  std::map<std::pair<int16_t, std::vector<int16_t>>, int32_t> bykey;
  for (int32_t b = rf.g.blkhead; b >= 0; b = rf.g.blocks[b].next) {
    Block& k = rf.g.blocks[b];
    model::set_block_kind(b, rf.g.rows[rf.g.members[k.members].vertex].kind);
    rf.rank[b] = --pos;
    rf.blkgroups[b] = -1;
    if (k.status == model::kBlkPaired) rf.paired.insert({rf.rank[b], b});
    bykey.clear();
    int n = 0;
    for (int32_t m = k.members; m >= 0; m = rf.g.members[m].next, ++n) {
      int v = rf.g.members[m].vertex;
      rf.initrank[v] = n;
      rf.inittag[v] = rf.g.members[m].tag;
      std::vector<int16_t> key;
      const model::VtxRow& r = rf.g.rows[v];
      if (r.kind == model::kComponent) {
        const Edge* e = model::edges_at(r.edges);
        for (int i = 0; i < r.numedges; ++i)
          if (e[i].vertex >= 0 && rf.g.rows[e[i].vertex].status == model::kMatched)
            key.push_back(e[i].vertex);
        std::sort(key.begin(), key.end());
      }
      int16_t side = v >= rf.secbase ? 1 : 0;
      auto it = bykey.find({side, key});
      int32_t x;
      if (it == bykey.end()) {
        x = new_group(rf, b, side, -1, 0, key);
        bykey.emplace(std::make_pair(side, std::move(key)), x);
      } else {
        x = it->second;
      }
      join_group(rf, v, x);
    }
  }
  rf.plan_at.assign(65536, -1);
  rf.plan_blk.assign(65536, -1);
  return true;
}

// ---- member order ------------------------------------------------------------------------

// First pin of component u on net m.
int32_t pin_on(Grouped& rf, int u, int m) {
  const model::VtxRow& r = rf.g.rows[u];
  const Edge* e = model::edges_at(r.edges);
  for (int k = 0; k < r.numedges; ++k)
    if (e[k].vertex == m) return rf.back[r.edges + k];
  return -1;
}

std::vector<int16_t> member_order(Grouped& rf, int32_t b) {
  std::vector<int32_t> xs;
  for (int32_t x = rf.blkgroups[b]; x >= 0; x = rf.groups[x].next) xs.push_back(x);
  std::sort(xs.begin(), xs.end(),
            [&](int32_t p, int32_t q) { return rf.groups[p].stamp > rf.groups[q].stamp; });
  std::vector<int16_t> order;
  std::vector<std::pair<int32_t, int16_t>> run;
  for (std::size_t i = 0; i < xs.size();) {
    std::size_t j = i;
    run.clear();
    const Group& first = rf.groups[xs[i]];
    for (; j < xs.size() && rf.groups[xs[j]].stamp == first.stamp; ++j)
      for (int16_t u : rf.groups[xs[j]].members) run.emplace_back(0, u);
    if (run.size() > 1) {
      // Present when built: in the order they had; arrived together: the
      // later pin on the net nearer the head.
      for (auto& e : run)
        e.first = first.stamp == 0 ? rf.initrank[e.second] : -pin_on(rf, e.second, first.from);
      std::sort(run.begin(), run.end());
    }
    for (const auto& e : run) order.push_back(e.second);
    i = j;
  }
  return order;
}

void write_back(Grouped& rf) {
  rf.g.members.clear();
  rf.g.freemem = -1;
  std::fill(rf.g.vtxmember.begin(), rf.g.vtxmember.end(), -1);
  for (int32_t b = rf.g.blkhead; b >= 0; b = rf.g.blocks[b].next) {
    Block& k = rf.g.blocks[b];
    std::vector<int16_t> order = member_order(rf, b);
    int32_t prev = -1;
    for (int16_t u : order) {
      model::Member r;
      r.vertex = u;
      r.tag = rf.groups[rf.grp_of[u]].stamp == 0 ? rf.inittag[u] : model::vertex_tag(u);
      r.block = b;
      r.prev = prev;
      int32_t m = static_cast<int32_t>(rf.g.members.size());
      rf.g.members.push_back(r);
      if (prev >= 0)
        rf.g.members[prev].next = m;
      else
        k.members = m;
      if (u < static_cast<int32_t>(rf.g.vtxmember.size())) rf.g.vtxmember[u] = m;
      prev = m;
      model::VtxRow& row = rf.g.rows[u];
      row.status = member_status(k.status);
      row.newcolor = k.color;
    }
    if (prev < 0) k.members = -1;
  }
  rf.g.curn = rf.g.curblk = -1;
  rf.g.curmblk = rf.g.curmn = rf.g.curmem = -1;
}

PartitionView view(Grouped& rf) {
  PartitionView p;
  const int nv = rf.g.vtxstored;
  p.status.resize(nv);
  p.color.resize(nv);
  for (int v = 0; v < nv; ++v) {
    p.status[v] = status(rf, v);
    p.color[v] = colour(rf, v);
  }
  for (int32_t b = rf.g.blkhead; b >= 0; b = rf.g.blocks[b].next) {
    const Block& k = rf.g.blocks[b];
    p.blocks.push_back({k.color, k.numvtx, k.status, member_order(rf, b)});
  }
  return p;
}

// ---- classification ------------------------------------------------------------------------

// A net has become matched: the components on it that may still be
// recoloured move to groups with the net in their key.
void matched_net(Grouped& rf, int n) {
  ++rf.event;
  const model::VtxRow& r = rf.g.rows[n];
  const Edge* e = model::edges_at(r.edges);
  for (int i = 0; i < r.numedges; ++i) {
    int u = e[i].vertex;
    if (u < 0) continue;
    int32_t x = rf.grp_of[u];
    if (x < 0 || is_final(rf, rf.groups[x].block)) continue;
    int32_t y;
    if (rf.memo_event[x] == rf.event) {
      y = rf.memo_to[x];
    } else {
      std::vector<int16_t> key = rf.groups[x].key;
      key.insert(std::upper_bound(key.begin(), key.end(), static_cast<int16_t>(n)),
                 static_cast<int16_t>(n));
      const Group& gx = rf.groups[x];
      y = new_group(rf, gx.block, gx.side, gx.from, gx.stamp, std::move(key));
      rf.memo_event[x] = rf.event;
      rf.memo_to[x] = y;
    }
    leave_group(rf, u);
    join_group(rf, u, y);
  }
}

int classify(Grouped& rf, int& active, int& paired, int& suspect) {
  rf.todo.clear();
  rf.todo.swap(rf.g.dirtyblk);
  for (int32_t b : rf.todo) {
    Block& k = rf.g.blocks[b];
    if (!k.dirty) continue;
    k.dirty = 0;
    if (!k.live || k.status > model::kBlkActive) continue;
    if (k.numvtx == 1) {
      model::set_block_status(b, model::kBlkSuspect);
      ++suspect;
    } else if (k.numvtx == 2) {
      int two[2], n = 0;
      for (int32_t x = rf.blkgroups[b]; x >= 0 && n < 2; x = rf.groups[x].next)
        for (int16_t u : rf.groups[x].members)
          if (n < 2) two[n++] = u;
      if (n < 2) return raise_key(msgkey::kClassifyFirstVertexPairRead);
      bool cross = (two[0] < rf.secbase) != (two[1] < rf.secbase);
      if (cross && rf.g.rows[two[0]].numedges == rf.g.rows[two[1]].numedges) {
        model::set_block_status(b, model::kBlkPaired);
        rf.paired.insert({rf.rank[b], b});
        ++paired;
        if (k.kind == model::kNet) {
          matched_net(rf, two[0]);
          matched_net(rf, two[1]);
        }
      } else {
        model::set_block_status(b, model::kBlkSuspect);
        ++suspect;
      }
    } else if (k.status == model::kBlkNew) {
      model::set_block_status(b, model::kBlkActive);
    }
  }
  active += rf.g.numactive;
  return 0;
}

// ---- propagation ---------------------------------------------------------------------------

// Neighbour signature of net n from its colour (as ncnbrrun, over the
// colours and statuses the groups give).
uint16_t net_signature(Grouped& rf, int n) {
  const model::VtxRow& r = rf.g.rows[n];
  std::vector<std::pair<int16_t, int16_t>>& pairs = rf.sigpairs;
  pairs.clear();
  const Edge* e = model::edges_at(r.edges);
  for (int i = 0; i < r.numedges; ++i) {
    int u = e[i].vertex;
    if (u < 0 || status(rf, u) == model::kSuspect) continue;  // (0, -1) adds nothing
    int16_t c = colour(rf, u);
    if (c == 0) continue;
    pairs.emplace_back(c, model::edge_label(e[i], rf.mixed));
  }
  std::sort(pairs.begin(), pairs.end());
  uint16_t h = static_cast<uint16_t>(colour(rf, n));
  for (const auto& p : pairs) {
    h = model::ncsigmix(h, static_cast<uint16_t>(p.first));
    h = model::ncsigmix(h, static_cast<uint16_t>(p.second));
  }
  return h;
}

// New colour of the members of a component group: their colour mixed with
// the colours of their matched nets, ascending.
uint16_t comp_signature(Grouped& rf, const Group& x) {
  int16_t c[64];
  std::vector<int16_t> many;
  int16_t* cs = c;
  if (x.key.size() > 64) {
    many.resize(x.key.size());
    cs = many.data();
  }
  std::size_t n = 0;
  for (int16_t w : x.key) {
    int16_t col = colour(rf, w);
    if (col != 0) cs[n++] = col;
  }
  std::sort(cs, cs + n);
  uint16_t h = static_cast<uint16_t>(rf.g.blocks[x.block].color);
  for (std::size_t i = 0; i < n; ++i) h = model::ncsigmix(h, static_cast<uint16_t>(cs[i]));
  return h;
}

// First pin on net m of a member of group x.
int32_t first_pin(Grouped& rf, int32_t x, int m) {
  Group* gx = &rf.groups[x];
  int32_t o = -1;
  for (const auto& p : gx->pinorders)
    if (p.first == m) o = p.second;
  if (o < 0) {
    o = static_cast<int32_t>(rf.orders.size());
    rf.orders.emplace_back();
    PinOrder& po = rf.orders.back();
    po.entries.reserve(gx->members.size());
    for (int16_t u : gx->members) po.entries.emplace_back(pin_on(rf, u, m), u);
    std::sort(po.entries.begin(), po.entries.end());
    gx->pinorders.emplace_back(static_cast<int16_t>(m), o);
  }
  PinOrder& po = rf.orders[o];
  while (rf.grp_of[po.entries[po.cur].second] != x) ++po.cur;
  return po.entries[po.cur].first;
}

// Recolours the net on pin i of component v when it is active.
int recolour_net(Grouped& rf, int v, int i, int& changed) {
  const int n = model::edges_at(rf.g.rows[v].edges)[i].vertex;
  if (n < 0 || status(rf, n) != model::kActive) return 0;
  changed = 1;
  uint16_t h = net_signature(rf, n);
  int32_t to = land(rf, h, model::kNet);
  if (to < 0) return raise_key(msgkey::kRecolourNetsNetNewBlockAdd);
  move_one(rf, n, to, ++rf.stamp, static_cast<int16_t>(v), -1);
  return 0;
}

int recolour_nets(Grouped& rf, int v, int& changed) {
  for (int i = 0; i < rf.g.rows[v].numedges; ++i)
    if (recolour_net(rf, v, i, changed) != 0) return -1;
  return 0;
}

// The components of net m one by one, in pin order, as the plain loop.
int recolour_comps_one_by_one(Grouped& rf, int m) {
  const model::VtxRow& r = rf.g.rows[m];
  const Edge* e = model::edges_at(r.edges);
  int64_t stamp = ++rf.stamp;
  // Members of one group that land in one block stay one group.
  ++rf.event;
  for (int i = 0; i < r.numedges; ++i) {
    int u = e[i].vertex;
    if (u < 0 || status(rf, u) != model::kActive) continue;
    int32_t x = rf.grp_of[u];
    uint16_t h = comp_signature(rf, rf.groups[x]);
    int32_t to = land(rf, h, model::kComponent);
    if (to < 0) return raise_key(msgkey::kRecolourCompsComponentJoinNew);
    int32_t y = -1;
    if (rf.memo_event[x] == rf.event && rf.groups[rf.memo_to[x]].block == to) y = rf.memo_to[x];
    y = move_one(rf, u, to, stamp, static_cast<int16_t>(m), y);
    rf.memo_event[x] = rf.event;
    rf.memo_to[x] = y;
  }
  return 0;
}

// Recolours the active components of net m, a group at a time. Groups are
// taken in the order of their first pin on the net, which is where the
// plain loop meets them first and decides their block. A block that the
// propagation empties frees its colour in the plain loop when its last
// member leaves; should that colour lie on a bump path of this propagation,
// the components are done one by one instead.
int recolour_comps(Grouped& rf, int m, int& changed) {
  std::vector<int32_t>& list = rf.index[m];
  struct Cand {
    int32_t x;
    int32_t pin;
    uint16_t sig;
    int32_t to;      // block joined, or -1: a new block at colour `at`
    uint16_t at;
  };
  std::vector<Cand> cands;
  for (std::size_t i = 0; i < list.size();) {
    const Group& gx = rf.groups[list[i]];
    if (gx.members.empty() || is_final(rf, gx.block)) {
      list[i] = list.back();
      list.pop_back();
      continue;
    }
    if (rf.g.blocks[gx.block].status == model::kBlkActive)
      cands.push_back({list[i], 0, 0, -1, 0});
    ++i;
  }
  if (cands.empty()) return 0;
  changed = 1;
  for (Cand& c : cands) {
    c.pin = first_pin(rf, c.x, m);
    c.sig = comp_signature(rf, rf.groups[c.x]);
  }
  std::sort(cands.begin(), cands.end(), [](const Cand& a, const Cand& b) { return a.pin < b.pin; });
  // Blocks left empty.
  std::vector<int32_t> sources;
  for (const Cand& c : cands) {
    int32_t b = rf.groups[c.x].block;
    if (rf.moved[b] == 0) sources.push_back(b);
    rf.moved[b] += static_cast<int32_t>(rf.groups[c.x].members.size());
  }
  auto emptied = [&](int32_t b) { return rf.moved[b] > 0 && rf.moved[b] == rf.g.blocks[b].numvtx; };
  // Where each group lands, with the blocks of the groups before it.
  ++rf.op;
  bool clash = false;
  for (Cand& c : cands) {
    for (uint16_t col = c.sig;; ++col) {
      if (rf.plan_at[col] == rf.op) {
        c.to = -2 - rf.plan_blk[col];  // lands with an earlier group of this propagation
        c.at = col;
        break;
      }
      int32_t b = rf.g.bycolor[col];
      if (b < 0) {
        rf.plan_at[col] = rf.op;
        rf.plan_blk[col] = static_cast<int32_t>(&c - cands.data());
        c.to = -1;
        c.at = col;
        break;
      }
      const Block& k = rf.g.blocks[b];
      if (k.status == model::kBlkNew && k.kind == model::kComponent) {
        c.to = b;
        break;
      }
      if (emptied(b)) {
        clash = true;
        break;
      }
    }
    if (clash) break;
  }
  for (int32_t b : sources) rf.moved[b] = 0;
  if (clash) return recolour_comps_one_by_one(rf, m);
  int64_t stamp = ++rf.stamp;
  std::vector<int32_t> made(cands.size(), -1);
  for (std::size_t i = 0; i < cands.size(); ++i) {
    Cand& c = cands[i];
    int32_t to = c.to;
    if (to == -1) {
      to = new_block(rf, static_cast<int16_t>(c.at), model::kComponent);
      if (to < 0) return raise_key(msgkey::kRecolourCompsComponentJoinNew);
    } else if (to <= -2) {
      to = made[-2 - to];
    }
    made[i] = to;
    move_group(rf, c.x, to, stamp, static_cast<int16_t>(m));
  }
  return 0;
}

int propagate(Grouped& rf, int32_t block, int& changed) {
  changed = 0;
  std::vector<int16_t> members = member_order(rf, block);
  if (members.size() == 2 && pins_in_turn(rf.g.rows[members[0]], rf.g.rows[members[1]])) {
    for (int i = 0; i < rf.g.rows[members[0]].numedges; ++i)
      for (int16_t v : members)
        if (recolour_net(rf, v, i, changed) != 0) return raise_key(msgkey::kPropagateActiveNetsComponentRecolour);
    return 0;
  }
  for (int16_t v : members) {
    const model::VtxRow& r = rf.g.rows[v];
    if (r.kind == model::kExcluded || r.numedges <= 0) continue;
    if (r.kind == model::kComponent) {
      if (recolour_nets(rf, v, changed) != 0) return raise_key(msgkey::kPropagateActiveNetsComponentRecolour);
    } else {
      if (recolour_comps(rf, v, changed) != 0) return raise_key(msgkey::kPropagateActiveComponentsNetRecolour);
    }
  }
  return 0;
}

int walk(Grouped& rf, int32_t first, int& active, int& paired, int& suspect, bool& reclassify) {
  int64_t r = LLONG_MAX;
  auto propagate_one = [&](int32_t b) -> int {
    r = rf.rank[b];
    int changed = 0;
    if (propagate(rf, b, changed) != 0) return raise_key(msgkey::kRefinePropagationPairedBlock);
    if (changed) {
      reclassify = true;
    } else {
      model::set_block_status(b, model::kBlkSettled);
      rf.paired.erase({rf.rank[b], b});
    }
    return 0;
  };
  if (first >= 0 && propagate_one(first) != 0) return -1;
  for (;;) {
    if (active <= 0) break;
    if (reclassify) {
      active = 0;
      if (classify(rf, active, paired, suspect) != 0) return raise_key(msgkey::kRefineBlocksClassify);
      reclassify = false;
    }
    auto it = rf.paired.lower_bound({r, INT_MIN});
    if (it == rf.paired.begin() || active <= 0) break;
    --it;
    if (propagate_one(it->second) != 0) return -1;
  }
  return 0;
}

// The compact tables of the propagation from here on, copied from the
// vertex table and the edge store; taken once a refinement has done work
// of a small part of the graph's size, so that one that settles at once
// does not pay for the copy.
void take_compact_tables(int mixed) {
  RefineScratch& rs = state().refine;
  const Graph& g = model::graph();
  rs.status.resize(static_cast<std::size_t>(g.vtxstored));
  rs.colors.resize(static_cast<std::size_t>(g.vtxstored));
  bool bytes = true;
  for (int v = 0; v < g.vtxstored; ++v) {
    rs.status[v] = static_cast<int8_t>(g.rows[v].status);
    bytes = bytes && rs.status[v] == g.rows[v].status;
    rs.colors[v] = g.rows[v].newcolor;
  }
  // The kept colours go by the rows' statuses: only while the bytes say the same.
  if (!bytes) rs.kept_live = false;
  rs.ends.resize(static_cast<std::size_t>(g.edgestored));
  rs.labels.resize(static_cast<std::size_t>(g.edgestored));
  const Edge* e = model::edges_at(0);
  for (int32_t i = 0; i < g.edgestored; ++i) {
    rs.ends[i] = e[i].vertex;
    rs.labels[i] = model::edge_label(e[i], mixed);
  }
  rs.status_live = true;
  ++rs.matched_epoch;  // statuses now read from the byte table
}

// Work of propagating a block vertex by vertex: the pins of its members.
// Their edge runs are asked for on the way, for the propagation that follows.
long propagation_work(int32_t b) {
  const Graph& g = model::graph();
  long w = 0;
  if (const RefineScratch::PairRec* p = paired_members(b)) {
    for (int i = 0; i < 2; ++i) {
      w += p->numedges[i];
      if (p->edges[i] >= 0 && p->edges[i] < g.edgestored) {
        const RefineScratch& rs = state().refine;
        __builtin_prefetch(rs.status_live ? static_cast<const void*>(rs.ends.data() + p->edges[i])
                                          : model::edges_at(p->edges[i]));
      }
    }
    return w;
  }
  for (int32_t m = g.blocks[b].members; m >= 0; m = g.members[m].next) {
    int v = g.members[m].vertex;
    if (v >= 0 && v < g.vtxstored) {
      const model::VtxRow& r = g.rows[v];
      w += r.numedges;
      if (r.edges >= 0 && r.edges < g.edgestored) __builtin_prefetch(model::edges_at(r.edges));
    }
  }
  return w;
}

}  // namespace

PartitionView partition_view() {
  const Graph& g = model::graph();
  PartitionView p;
  for (int v = 0; v < g.vtxstored; ++v) {
    p.status.push_back(g.rows[v].status);
    p.color.push_back(g.rows[v].newcolor);
  }
  for (int32_t b = g.blkhead; b >= 0; b = g.blocks[b].next) {
    const Block& k = g.blocks[b];
    PartitionView::Blk pb{k.color, k.numvtx, k.status, {}};
    for (int32_t m = k.members; m >= 0; m = g.members[m].next)
      pb.members.push_back(g.members[m].vertex);
    p.blocks.push_back(std::move(pb));
  }
  return p;
}

int refine_grouped(int secbase, int mixed, const RefineOptions& opt) {
  Graph& g = model::graph();
  // The compact tables of the propagation are this refinement's only.
  struct EndStatuses {
    ~EndStatuses() {
      RefineScratch& rs = state().refine;
      rs.status_live = rs.pairs_live = rs.kept_live = false;
    }
  } end_statuses;
  state().refine.status_live = false;
  ++state().refine.gen;
  state().refine.pairs_live = true;
  state().refine.kept_live = opt.keep_colours && platform::faults().alloc_budget < 0;
  // About what building the groups costs.
  const long budget = opt.budget >= 0 ? opt.budget : 4L * (g.vtxstored + g.edgestored);
  long work = 0;
  bool tried = false;
  std::unique_ptr<Grouped> grp;
  int active = 99, paired = 0, suspect = 0, prevtotal = 0;
  bool reclassify = true, go_on = true;
  int rc = 0;
  // The vertex-by-vertex propagation of paired block b (its walk has
  // reached it with active > 0); true when the grouped form took over there.
  auto visit = [&](int32_t b) -> bool {
    if (!tried && work >= budget) {
      tried = true;
      auto t = std::make_unique<Grouped>(secbase, mixed);
      if (build(*t)) {
        grp = std::move(t);
        rc = walk(*grp, b, active, paired, suspect, reclassify);
        return true;
      }
    }
    work += propagation_work(b);
    if (opt.compact && !state().refine.status_live &&
        work >= (g.vtxstored + g.edgestored) / 32)
      take_compact_tables(mixed);
    int changed = 0;
    if (ncpropag(b, mixed, changed) != 0) {
      rc = raise_key(msgkey::kRefinePropagationPairedBlock);
      return true;
    }
    if (changed)
      reclassify = true;
    else
      model::set_block_status(b, model::kBlkSettled);
    return false;
  };
  // The classification a walk makes before its next block when one is due;
  // false, with the key raised, when it fails.
  auto classify_due = [&] {
    if (!reclassify) return true;
    active = 0;
    if (ncclsblk(secbase, active, paired, suspect) != 0) {
      rc = raise_key(msgkey::kRefineBlocksClassify);
      return false;
    }
    reclassify = false;
    return true;
  };
  // The walk along the list itself, from block b on.
  auto walk_list = [&](int32_t b) {
    for (; b >= 0 && active > 0; b = g.blocks[b].next) {
      ++work;  // a walk visits every block of the list
      if (!classify_due()) return;
      if (g.blocks[b].status != model::kBlkPaired || active <= 0) continue;
      if (visit(b)) return;
    }
  };
  while (active > 0 && go_on && rc == 0) {
    if (!grp) {
      // A walk does something only at the paired blocks, which the paired
      // index gives in list order: after paired block p the walk reaches
      // the paired block of the highest rank below p's. Blocks created on
      // the way go to the head, above the walk.
      if (!model::blocks_ranked()) {
        walk_list(g.blkhead);  // no ranks to go by: the list itself
      } else {
        int32_t below = g.toprank;  // the walk is at the blocks of lower ranks
        while (g.blkhead >= 0 && active > 0) {
          if (!classify_due()) break;
          const int32_t r = active > 0 ? model::paired_rank_below(below) : -1;
          if (r < 0) break;
          const int32_t p = model::block_at_rank(r);
          work += below - r;  // the blocks the walk passes
          if (visit(p)) break;
          if (!g.blocks[p].live) {
            // Left by its members during its own propagation: the list walk
            // goes on from where the record points now.
            walk_list(g.blocks[p].next);
            break;
          }
          below = model::block_rank(p);
        }
      }
    } else {
      rc = walk(*grp, -1, active, paired, suspect, reclassify);
    }
    if (rc != 0) break;
    if (reclassify) {
      active = 0;
      rc = grp ? classify(*grp, active, paired, suspect)
               : ncclsblk(secbase, active, paired, suspect);
      if (rc != 0) {
        rc = raise_key(msgkey::kRefineBlocksClassify);
        break;
      }
      reclassify = false;
    }
    int total = active + paired + suspect;
    if (total == prevtotal)
      go_on = false;
    else
      prevtotal = total;
    if (opt.observer) opt.observer(grp ? view(*grp) : partition_view(), opt.context);
  }
  if (grp) {
    write_back(*grp);
    work += g.vtxstored + g.edgestored;  // about what the groups cost
  }
  state().refine.work += work;
  if (rc != 0) return -1;
  g.active = active >= 1 ? 1 : 0;
  g.suspect = suspect >= 1 ? 1 : 0;
  return 0;
}

int refine_plain(int secbase, int mixed, const RefineOptions& opt) {
  RefineOptions plain = opt;
  plain.budget = LONG_MAX;
  plain.compact = false;
  plain.keep_colours = false;
  return refine_grouped(secbase, mixed, plain);
}

int cprefprt(int secbase, int mixed, int flag) {
  (void)flag;
  return refine_grouped(secbase, mixed, RefineOptions{});
}

}  // namespace engine
