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
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "compare/engine/engine.h"
#include "compare/messages/messages.h"

namespace engine {

namespace {

using cpmsg::cpfail;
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
  int16_t side = 0;
  int16_t from = -1;   // the net whose propagation brought the group; -1 none
  int64_t stamp = 0;   // its arrival in the block; 0 = there when the groups were built
  std::vector<int16_t> key;      // matched neighbours, ascending, repeated per pin
  std::vector<int16_t> members;  // in no order
  // Per net of the key: the members' first pins on it, ascending.
  std::vector<std::pair<int16_t, int32_t>> pinorders;  // (net, index into Grouped::orders_)
};

// Pins of a group's members on one net, ascending; entries before cur
// belong to members that have left the group.
struct PinOrder {
  std::vector<std::pair<int32_t, int16_t>> entries;  // (pin position on the net, vertex)
  std::size_t cur = 0;
};

class Grouped {
 public:
  Grouped(int secbase, int mixed) : g_(model::graph()), secbase_(secbase), mixed_(mixed) {}

  // Builds the groups from the model; false (the model untouched) when the
  // partition cannot be represented.
  bool build();
  // One walk of the block list: from `first` (a paired block to propagate
  // first, already classified for), or from the head when -1.
  int walk(int32_t first, int& active, int& paired, int& suspect, bool& reclassify);
  int classify(int& active, int& paired, int& suspect);
  // Writes colours, statuses and member lists back into the model.
  void write_back();
  PartitionView view();

 private:
  int16_t colour(int v) const {
    int32_t x = grp_of_[v];
    return x >= 0 ? g_.blocks[groups_[x].block].color : g_.rows[v].newcolor;
  }
  int16_t status(int v) const {
    int32_t x = grp_of_[v];
    return x >= 0 ? member_status(g_.blocks[groups_[x].block].status) : g_.rows[v].status;
  }
  bool is_final(int32_t b) const { return g_.blocks[b].status > model::kBlkActive; }

  int propagate(int32_t block, int& changed);
  void recolour_nets(int v, int& changed);
  void recolour_comps(int m, int& changed);
  void recolour_comps_one_by_one(int m);
  uint16_t net_signature(int n);
  uint16_t comp_signature(const Group& x);
  int32_t first_pin(int32_t x, int m);
  int32_t pin_on(int u, int m) const;
  std::vector<int16_t> member_order(int32_t b);
  void matched_net(int n);

  int32_t land(uint16_t color, int16_t kind);
  int32_t new_block(int16_t color, int16_t kind);
  void drop_block(int32_t b);
  void mark_dirty(int32_t b);
  void sized_for_blocks();
  int32_t new_group(int32_t block, int16_t side, int16_t from, int64_t stamp,
                    std::vector<int16_t> key);
  void link_group(int32_t x, int32_t b);
  void unlink_group(int32_t x);
  void index_group(int32_t x);
  void leave_group(int u);
  void join_group(int u, int32_t x);
  int32_t move_one(int u, int32_t to, int64_t stamp, int16_t from, int32_t y);
  void move_group(int32_t x, int32_t to, int64_t stamp, int16_t from);

  Graph& g_;
  int secbase_;
  int mixed_;
  std::deque<Group> groups_;  // grows without moving its groups
  std::deque<PinOrder> orders_;
  std::vector<int32_t> grp_of_;   // vertex -> group, -1 outside the blocks
  std::vector<int32_t> slot_;     // vertex -> index in its group's members
  std::vector<int32_t> initrank_; // vertex -> position in its block when built
  std::vector<int16_t> inittag_;  // vertex -> member tag when built
  std::vector<int32_t> back_;     // edge of a component -> first pin of it on the net
  std::vector<std::vector<int32_t>> index_;  // net -> groups with the net in their key
  std::vector<int32_t> blkgroups_;  // block -> its first group
  std::vector<int64_t> rank_;       // block -> place in the list, larger nearer the head
  int64_t toprank_ = 0;
  std::set<std::pair<int64_t, int32_t>> paired_;  // paired blocks by rank
  int64_t stamp_ = 0;
  // Scratch of the propagation and classification.
  std::vector<int32_t> todo_;
  std::vector<int32_t> memo_event_, memo_to_;  // per group: split target of a matched net
  int32_t event_ = 0;
  std::vector<int32_t> moved_;      // per block: members leaving in this propagation
  std::vector<int32_t> plan_at_;    // per colour: op that plans a new block there
  std::vector<int32_t> plan_blk_;
  int32_t op_ = 0;
};

// ---- groups and blocks ----------------------------------------------------------------

void Grouped::sized_for_blocks() {
  std::size_t n = g_.blocks.size();
  if (blkgroups_.size() < n) {
    blkgroups_.resize(n, -1);
    rank_.resize(n, 0);
    moved_.resize(n, 0);
  }
}

int32_t Grouped::new_group(int32_t block, int16_t side, int16_t from, int64_t stamp,
                           std::vector<int16_t> key) {
  int32_t x = static_cast<int32_t>(groups_.size());
  groups_.emplace_back();
  Group& gr = groups_.back();
  gr.side = side;
  gr.from = from;
  gr.stamp = stamp;
  gr.key = std::move(key);
  memo_event_.push_back(-1);
  memo_to_.push_back(-1);
  link_group(x, block);
  index_group(x);
  return x;
}

void Grouped::link_group(int32_t x, int32_t b) {
  Group& gr = groups_[x];
  gr.block = b;
  gr.prev = -1;
  gr.next = blkgroups_[b];
  if (gr.next >= 0) groups_[gr.next].prev = x;
  blkgroups_[b] = x;
}

void Grouped::unlink_group(int32_t x) {
  Group& gr = groups_[x];
  if (gr.prev >= 0)
    groups_[gr.prev].next = gr.next;
  else
    blkgroups_[gr.block] = gr.next;
  if (gr.next >= 0) groups_[gr.next].prev = gr.prev;
  gr.prev = gr.next = -1;
}

void Grouped::index_group(int32_t x) {
  const std::vector<int16_t>& key = groups_[x].key;
  for (std::size_t i = 0; i < key.size(); ++i)
    if (i == 0 || key[i] != key[i - 1]) index_[key[i]].push_back(x);
}

void Grouped::leave_group(int u) {
  int32_t x = grp_of_[u];
  Group& gr = groups_[x];
  int32_t s = slot_[u];
  int16_t last = gr.members.back();
  gr.members[s] = last;
  slot_[last] = s;
  gr.members.pop_back();
  grp_of_[u] = -1;
  if (gr.members.empty()) unlink_group(x);
}

void Grouped::join_group(int u, int32_t x) {
  Group& gr = groups_[x];
  slot_[u] = static_cast<int32_t>(gr.members.size());
  gr.members.push_back(static_cast<int16_t>(u));
  grp_of_[u] = x;
}

void Grouped::mark_dirty(int32_t b) {
  Block& k = g_.blocks[b];
  if (!k.dirty) {
    k.dirty = 1;
    g_.dirtyblk.push_back(b);
  }
}

// A block at the head of the list, as the bump loop creates it.
int32_t Grouped::new_block(int16_t color, int16_t kind) {
  int32_t b;
  if (g_.freeblk >= 0) {
    b = g_.freeblk;
    g_.freeblk = g_.blocks[b].next;
    g_.blocks[b] = Block{};
  } else {
    g_.blocks.emplace_back();
    b = static_cast<int32_t>(g_.blocks.size() - 1);
    sized_for_blocks();
  }
  Block& k = g_.blocks[b];
  k.color = color;
  k.numvtx = 0;
  k.kind = kind;
  k.status = model::kBlkNew;
  k.live = 1;
  k.prev = -1;
  k.next = g_.blkhead;
  if (g_.blkhead >= 0) g_.blocks[g_.blkhead].prev = b;
  g_.blkhead = b;
  g_.bycolor[static_cast<uint16_t>(color)] = b;
  ++g_.numblocks;
  blkgroups_[b] = -1;
  rank_[b] = ++toprank_;
  mark_dirty(b);
  return b;
}

// Unlinks a block that has lost its last member.
void Grouped::drop_block(int32_t b) {
  Block& k = g_.blocks[b];
  if (k.status == model::kBlkActive) --g_.numactive;
  if (k.prev >= 0)
    g_.blocks[k.prev].next = k.next;
  else
    g_.blkhead = k.next;
  if (k.next >= 0) g_.blocks[k.next].prev = k.prev;
  uint16_t c = static_cast<uint16_t>(k.color);
  if (g_.bycolor[c] == b) g_.bycolor[c] = -1;
  k.live = 0;
  k.members = -1;
  k.prev = -1;
  k.next = g_.freeblk;
  g_.freeblk = b;
  --g_.numblocks;
}

// The colour-bump loop: the block a vertex of this kind and colour joins.
int32_t Grouped::land(uint16_t color, int16_t kind) {
  for (;; ++color) {
    int32_t b = g_.bycolor[color];
    if (b < 0) return new_block(static_cast<int16_t>(color), kind);
    const Block& k = g_.blocks[b];
    if (k.status == model::kBlkNew && k.kind == kind) return b;
  }
}

// Moves one vertex into block `to` (it has landed there), leaving its
// block: into group y of that block, or a new group when y is -1. Returns
// the group joined.
int32_t Grouped::move_one(int u, int32_t to, int64_t stamp, int16_t from, int32_t y) {
  int32_t x = grp_of_[u];
  int32_t b = groups_[x].block;
  if (y < 0) {
    std::vector<int16_t> key = groups_[x].key;
    y = new_group(to, groups_[x].side, from, stamp, std::move(key));
  }
  leave_group(u);
  join_group(u, y);
  ++g_.blocks[to].numvtx;
  mark_dirty(to);
  if (--g_.blocks[b].numvtx == 0)
    drop_block(b);
  else
    mark_dirty(b);
  return y;
}

void Grouped::move_group(int32_t x, int32_t to, int64_t stamp, int16_t from) {
  Group& gr = groups_[x];
  int32_t b = gr.block;
  int16_t n = static_cast<int16_t>(gr.members.size());
  unlink_group(x);
  link_group(x, to);
  gr.stamp = stamp;
  gr.from = from;
  g_.blocks[to].numvtx = static_cast<int16_t>(g_.blocks[to].numvtx + n);
  mark_dirty(to);
  g_.blocks[b].numvtx = static_cast<int16_t>(g_.blocks[b].numvtx - n);
  if (g_.blocks[b].numvtx == 0)
    drop_block(b);
  else
    mark_dirty(b);
}

// ---- building ------------------------------------------------------------------------------

bool Grouped::build() {
  const int nv = g_.vtxstored;
  if (g_.sharedcolor || g_.bycolor.size() != 65536 || !g_.dirtyblk.empty()) return false;
  if (static_cast<int>(g_.rows.size()) < nv) return false;
  // Edges: nets only next to non-nets, every edge with its twin.
  long tonets = 0, fromnets = 0;
  for (int v = 0; v < nv; ++v) {
    const model::VtxRow& r = g_.rows[v];
    if (r.kind < model::kComponent || r.kind > model::kExcluded || r.numedges < 0) return false;
    if (r.numedges == 0) continue;
    if (r.edges < 0 || static_cast<long>(r.edges) + r.numedges > g_.edgestored) return false;
    const Edge* e = model::ncedges(r.edges);
    for (int i = 0; i < r.numedges; ++i) {
      int t = e[i].vertex;
      if (t < 0) continue;
      if (t >= nv) return false;
      if ((r.kind == model::kNet) == (g_.rows[t].kind == model::kNet)) return false;
      (r.kind == model::kNet ? fromnets : tonets)++;
    }
  }
  if (tonets != fromnets) return false;
  back_.assign(g_.edgestored, -1);
  {
    std::vector<int32_t> count(nv, 0), seen(nv, -1);
    for (int m = 0; m < nv; ++m) {
      const model::VtxRow& r = g_.rows[m];
      if (r.kind != model::kNet || r.numedges == 0) continue;
      const Edge* e = model::ncedges(r.edges);
      for (int i = 0; i < r.numedges; ++i)
        if (e[i].vertex >= 0) ++count[e[i].vertex];
      for (int i = 0; i < r.numedges; ++i) {
        int u = e[i].vertex;
        if (u < 0 || seen[u] == m) continue;
        seen[u] = m;
        const model::VtxRow& ru = g_.rows[u];
        const Edge* ue = model::ncedges(ru.edges);
        int twins = 0;
        for (int k = 0; k < ru.numedges; ++k)
          if (ue[k].vertex == m) {
            back_[ru.edges + k] = i;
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
  grp_of_.assign(nv, -1);
  slot_.assign(nv, 0);
  initrank_.assign(nv, 0);
  inittag_.assign(nv, 0);
  std::vector<char> inblock(nv, 0);
  for (int32_t b = g_.blkhead; b >= 0; b = g_.blocks[b].next) {
    const Block& k = g_.blocks[b];
    if (k.status == model::kBlkNew || k.status > model::kBlkSettled || k.members < 0)
      return false;
    int n = 0;
    int16_t kind = -1;
    for (int32_t m = k.members; m >= 0; m = g_.members[m].next, ++n) {
      int v = g_.members[m].vertex;
      if (v < 0 || v >= nv || inblock[v]) return false;
      inblock[v] = 1;
      const model::VtxRow& r = g_.rows[v];
      if (kind < 0) kind = r.kind;
      if (r.kind == model::kExcluded || r.kind != kind) return false;
      if (r.status != member_status(k.status) || r.newcolor != k.color) return false;
      if (k.kind >= 0 && k.kind != kind) return false;
    }
    if (n != k.numvtx) return false;
  }
  // Only members of active blocks are recoloured.
  for (int v = 0; v < nv; ++v)
    if (!inblock[v] && g_.rows[v].status == model::kActive) return false;
  // The partition can be represented: build the groups.
  index_.assign(nv, {});
  sized_for_blocks();
  memo_event_.clear();
  memo_to_.clear();
  int64_t pos = g_.numblocks + 1;
  toprank_ = pos;
  std::map<std::pair<int16_t, std::vector<int16_t>>, int32_t> bykey;
  for (int32_t b = g_.blkhead; b >= 0; b = g_.blocks[b].next) {
    Block& k = g_.blocks[b];
    k.kind = g_.rows[g_.members[k.members].vertex].kind;
    rank_[b] = --pos;
    blkgroups_[b] = -1;
    if (k.status == model::kBlkPaired) paired_.insert({rank_[b], b});
    bykey.clear();
    int n = 0;
    for (int32_t m = k.members; m >= 0; m = g_.members[m].next, ++n) {
      int v = g_.members[m].vertex;
      initrank_[v] = n;
      inittag_[v] = g_.members[m].tag;
      std::vector<int16_t> key;
      const model::VtxRow& r = g_.rows[v];
      if (r.kind == model::kComponent) {
        const Edge* e = model::ncedges(r.edges);
        for (int i = 0; i < r.numedges; ++i)
          if (e[i].vertex >= 0 && g_.rows[e[i].vertex].status == model::kMatched)
            key.push_back(e[i].vertex);
        std::sort(key.begin(), key.end());
      }
      int16_t side = v >= secbase_ ? 1 : 0;
      auto it = bykey.find({side, key});
      int32_t x;
      if (it == bykey.end()) {
        x = new_group(b, side, -1, 0, key);
        bykey.emplace(std::make_pair(side, std::move(key)), x);
      } else {
        x = it->second;
      }
      join_group(v, x);
    }
  }
  plan_at_.assign(65536, -1);
  plan_blk_.assign(65536, -1);
  return true;
}

// ---- member order ------------------------------------------------------------------------

// First pin of component u on net m.
int32_t Grouped::pin_on(int u, int m) const {
  const model::VtxRow& r = g_.rows[u];
  const Edge* e = model::ncedges(r.edges);
  for (int k = 0; k < r.numedges; ++k)
    if (e[k].vertex == m) return back_[r.edges + k];
  return -1;
}

std::vector<int16_t> Grouped::member_order(int32_t b) {
  std::vector<int32_t> xs;
  for (int32_t x = blkgroups_[b]; x >= 0; x = groups_[x].next) xs.push_back(x);
  std::sort(xs.begin(), xs.end(),
            [&](int32_t p, int32_t q) { return groups_[p].stamp > groups_[q].stamp; });
  std::vector<int16_t> order;
  std::vector<std::pair<int32_t, int16_t>> run;
  for (std::size_t i = 0; i < xs.size();) {
    std::size_t j = i;
    run.clear();
    const Group& first = groups_[xs[i]];
    for (; j < xs.size() && groups_[xs[j]].stamp == first.stamp; ++j)
      for (int16_t u : groups_[xs[j]].members) run.emplace_back(0, u);
    if (run.size() > 1) {
      // Present when built: in the order they had; arrived together: the
      // later pin on the net nearer the head.
      for (auto& e : run) e.first = first.stamp == 0 ? initrank_[e.second] : -pin_on(e.second, first.from);
      std::sort(run.begin(), run.end());
    }
    for (const auto& e : run) order.push_back(e.second);
    i = j;
  }
  return order;
}

void Grouped::write_back() {
  g_.members.clear();
  g_.freemem = -1;
  std::fill(g_.vtxmember.begin(), g_.vtxmember.end(), -1);
  for (int32_t b = g_.blkhead; b >= 0; b = g_.blocks[b].next) {
    Block& k = g_.blocks[b];
    std::vector<int16_t> order = member_order(b);
    int32_t prev = -1;
    for (int16_t u : order) {
      model::Member r;
      r.vertex = u;
      r.tag = groups_[grp_of_[u]].stamp == 0 ? inittag_[u] : model::nctag(u);
      r.block = b;
      r.prev = prev;
      int32_t m = static_cast<int32_t>(g_.members.size());
      g_.members.push_back(r);
      if (prev >= 0)
        g_.members[prev].next = m;
      else
        k.members = m;
      if (u < static_cast<int32_t>(g_.vtxmember.size())) g_.vtxmember[u] = m;
      prev = m;
      model::VtxRow& row = g_.rows[u];
      row.status = member_status(k.status);
      row.newcolor = k.color;
    }
    if (prev < 0) k.members = -1;
  }
  g_.curn = g_.curblk = -1;
  g_.curmblk = g_.curmn = g_.curmem = -1;
}

PartitionView Grouped::view() {
  PartitionView p;
  const int nv = g_.vtxstored;
  p.status.resize(nv);
  p.color.resize(nv);
  for (int v = 0; v < nv; ++v) {
    p.status[v] = status(v);
    p.color[v] = colour(v);
  }
  for (int32_t b = g_.blkhead; b >= 0; b = g_.blocks[b].next) {
    const Block& k = g_.blocks[b];
    p.blocks.push_back({k.color, k.numvtx, k.status, member_order(b)});
  }
  return p;
}

// ---- classification ------------------------------------------------------------------------

// A net has become matched: the components on it that may still be
// recoloured move to groups with the net in their key.
void Grouped::matched_net(int n) {
  ++event_;
  const model::VtxRow& r = g_.rows[n];
  const Edge* e = model::ncedges(r.edges);
  for (int i = 0; i < r.numedges; ++i) {
    int u = e[i].vertex;
    if (u < 0) continue;
    int32_t x = grp_of_[u];
    if (x < 0 || is_final(groups_[x].block)) continue;
    int32_t y;
    if (memo_event_[x] == event_) {
      y = memo_to_[x];
    } else {
      std::vector<int16_t> key = groups_[x].key;
      key.insert(std::upper_bound(key.begin(), key.end(), static_cast<int16_t>(n)),
                 static_cast<int16_t>(n));
      const Group& gx = groups_[x];
      y = new_group(gx.block, gx.side, gx.from, gx.stamp, std::move(key));
      memo_event_[x] = event_;
      memo_to_[x] = y;
    }
    leave_group(u);
    join_group(u, y);
  }
}

int Grouped::classify(int& active, int& paired, int& suspect) {
  todo_.clear();
  todo_.swap(g_.dirtyblk);
  for (int32_t b : todo_) {
    Block& k = g_.blocks[b];
    if (!k.dirty) continue;
    k.dirty = 0;
    if (!k.live || k.status > model::kBlkActive) continue;
    if (k.numvtx == 1) {
      model::ncblkset(b, model::kBlkSuspect);
      ++suspect;
    } else if (k.numvtx == 2) {
      int two[2], n = 0;
      for (int32_t x = blkgroups_[b]; x >= 0 && n < 2; x = groups_[x].next)
        for (int16_t u : groups_[x].members)
          if (n < 2) two[n++] = u;
      if (n < 2) return cpfail(552, 4);
      bool cross = (two[0] < secbase_) != (two[1] < secbase_);
      if (cross && g_.rows[two[0]].numedges == g_.rows[two[1]].numedges) {
        model::ncblkset(b, model::kBlkPaired);
        paired_.insert({rank_[b], b});
        ++paired;
        if (k.kind == model::kNet) {
          matched_net(two[0]);
          matched_net(two[1]);
        }
      } else {
        model::ncblkset(b, model::kBlkSuspect);
        ++suspect;
      }
    } else if (k.status == model::kBlkNew) {
      model::ncblkset(b, model::kBlkActive);
    }
  }
  active += g_.numactive;
  return 0;
}

// ---- propagation ---------------------------------------------------------------------------

// Neighbour signature of net n from its colour (as ncnbrrun, over the
// colours and statuses the groups give).
uint16_t Grouped::net_signature(int n) {
  const model::VtxRow& r = g_.rows[n];
  std::vector<std::pair<int16_t, int16_t>> pairs;
  pairs.reserve(r.numedges);
  const Edge* e = model::ncedges(r.edges);
  for (int i = 0; i < r.numedges; ++i) {
    int u = e[i].vertex;
    if (u < 0 || status(u) == model::kSuspect) continue;  // (0, -1) adds nothing
    int16_t c = colour(u);
    if (c == 0) continue;
    int16_t label = mixed_ == 1 ? static_cast<int16_t>(model::pinnumid(e[i].pintype))
                                : static_cast<int16_t>(model::pinpos(e[i].pintype));
    pairs.emplace_back(c, label);
  }
  std::sort(pairs.begin(), pairs.end());
  uint16_t h = static_cast<uint16_t>(colour(n));
  for (const auto& p : pairs) {
    h = ncsigmix(h, static_cast<uint16_t>(p.first));
    h = ncsigmix(h, static_cast<uint16_t>(p.second));
  }
  return h;
}

// New colour of the members of a component group: their colour mixed with
// the colours of their matched nets, ascending.
uint16_t Grouped::comp_signature(const Group& x) {
  int16_t c[64];
  std::vector<int16_t> many;
  int16_t* cs = c;
  if (x.key.size() > 64) {
    many.resize(x.key.size());
    cs = many.data();
  }
  std::size_t n = 0;
  for (int16_t w : x.key) {
    int16_t col = colour(w);
    if (col != 0) cs[n++] = col;
  }
  std::sort(cs, cs + n);
  uint16_t h = static_cast<uint16_t>(g_.blocks[x.block].color);
  for (std::size_t i = 0; i < n; ++i) h = ncsigmix(h, static_cast<uint16_t>(cs[i]));
  return h;
}

// First pin on net m of a member of group x.
int32_t Grouped::first_pin(int32_t x, int m) {
  Group* gx = &groups_[x];
  int32_t o = -1;
  for (const auto& p : gx->pinorders)
    if (p.first == m) o = p.second;
  if (o < 0) {
    o = static_cast<int32_t>(orders_.size());
    orders_.emplace_back();
    PinOrder& po = orders_.back();
    po.entries.reserve(gx->members.size());
    for (int16_t u : gx->members) po.entries.emplace_back(pin_on(u, m), u);
    std::sort(po.entries.begin(), po.entries.end());
    gx->pinorders.emplace_back(static_cast<int16_t>(m), o);
  }
  PinOrder& po = orders_[o];
  while (grp_of_[po.entries[po.cur].second] != x) ++po.cur;
  return po.entries[po.cur].first;
}

void Grouped::recolour_nets(int v, int& changed) {
  const model::VtxRow& r = g_.rows[v];
  const Edge* e = model::ncedges(r.edges);
  for (int i = 0; i < r.numedges; ++i) {
    int n = e[i].vertex;
    if (n < 0 || status(n) != model::kActive) continue;
    changed = 1;
    uint16_t h = net_signature(n);
    int32_t to = land(h, model::kNet);
    move_one(n, to, ++stamp_, static_cast<int16_t>(v), -1);
  }
}

// The components of net m one by one, in pin order, as the plain loop.
void Grouped::recolour_comps_one_by_one(int m) {
  const model::VtxRow& r = g_.rows[m];
  const Edge* e = model::ncedges(r.edges);
  int64_t stamp = ++stamp_;
  // Members of one group that land in one block stay one group.
  ++event_;
  for (int i = 0; i < r.numedges; ++i) {
    int u = e[i].vertex;
    if (u < 0 || status(u) != model::kActive) continue;
    int32_t x = grp_of_[u];
    uint16_t h = comp_signature(groups_[x]);
    int32_t to = land(h, model::kComponent);
    int32_t y = memo_event_[x] == event_ && groups_[memo_to_[x]].block == to ? memo_to_[x] : -1;
    y = move_one(u, to, stamp, static_cast<int16_t>(m), y);
    memo_event_[x] = event_;
    memo_to_[x] = y;
  }
}

// Recolours the active components of net m, a group at a time. Groups are
// taken in the order of their first pin on the net, which is where the
// plain loop meets them first and decides their block. A block that the
// propagation empties frees its colour in the plain loop when its last
// member leaves; should that colour lie on a bump path of this propagation,
// the components are done one by one instead.
void Grouped::recolour_comps(int m, int& changed) {
  std::vector<int32_t>& list = index_[m];
  struct Cand {
    int32_t x;
    int32_t pin;
    uint16_t sig;
    int32_t to;      // block joined, or -1: a new block at colour `at`
    uint16_t at;
  };
  std::vector<Cand> cands;
  for (std::size_t i = 0; i < list.size();) {
    const Group& gx = groups_[list[i]];
    if (gx.members.empty() || is_final(gx.block)) {
      list[i] = list.back();
      list.pop_back();
      continue;
    }
    if (g_.blocks[gx.block].status == model::kBlkActive)
      cands.push_back({list[i], 0, 0, -1, 0});
    ++i;
  }
  if (cands.empty()) return;
  changed = 1;
  for (Cand& c : cands) {
    c.pin = first_pin(c.x, m);
    c.sig = comp_signature(groups_[c.x]);
  }
  std::sort(cands.begin(), cands.end(), [](const Cand& a, const Cand& b) { return a.pin < b.pin; });
  // Blocks left empty.
  std::vector<int32_t> sources;
  for (const Cand& c : cands) {
    int32_t b = groups_[c.x].block;
    if (moved_[b] == 0) sources.push_back(b);
    moved_[b] += static_cast<int32_t>(groups_[c.x].members.size());
  }
  auto emptied = [&](int32_t b) { return moved_[b] > 0 && moved_[b] == g_.blocks[b].numvtx; };
  // Where each group lands, with the blocks of the groups before it.
  ++op_;
  bool clash = false;
  for (Cand& c : cands) {
    for (uint16_t col = c.sig;; ++col) {
      if (plan_at_[col] == op_) {
        c.to = -2 - plan_blk_[col];  // lands with an earlier group of this propagation
        c.at = col;
        break;
      }
      int32_t b = g_.bycolor[col];
      if (b < 0) {
        plan_at_[col] = op_;
        plan_blk_[col] = static_cast<int32_t>(&c - cands.data());
        c.to = -1;
        c.at = col;
        break;
      }
      const Block& k = g_.blocks[b];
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
  for (int32_t b : sources) moved_[b] = 0;
  if (clash) {
    recolour_comps_one_by_one(m);
    return;
  }
  int64_t stamp = ++stamp_;
  std::vector<int32_t> made(cands.size(), -1);
  for (std::size_t i = 0; i < cands.size(); ++i) {
    Cand& c = cands[i];
    int32_t to = c.to;
    if (to == -1) {
      to = new_block(static_cast<int16_t>(c.at), model::kComponent);
      made[i] = to;
    } else if (to <= -2) {
      to = made[-2 - to];
    }
    made[i] = to;
    move_group(c.x, to, stamp, static_cast<int16_t>(m));
  }
}

int Grouped::propagate(int32_t block, int& changed) {
  changed = 0;
  std::vector<int16_t> members = member_order(block);
  for (int16_t v : members) {
    const model::VtxRow& r = g_.rows[v];
    if (r.kind == model::kExcluded || r.numedges <= 0) continue;
    if (r.kind == model::kComponent)
      recolour_nets(v, changed);
    else
      recolour_comps(v, changed);
  }
  return 0;
}

int Grouped::walk(int32_t first, int& active, int& paired, int& suspect, bool& reclassify) {
  int64_t r = LLONG_MAX;
  auto propagate_one = [&](int32_t b) -> int {
    r = rank_[b];
    int changed = 0;
    if (propagate(b, changed) != 0) return cpfail(551, 2);
    if (changed) {
      reclassify = true;
    } else {
      model::ncblkset(b, model::kBlkSettled);
      paired_.erase({rank_[b], b});
    }
    return 0;
  };
  if (first >= 0 && propagate_one(first) != 0) return -1;
  for (;;) {
    if (active <= 0) break;
    if (reclassify) {
      active = 0;
      if (classify(active, paired, suspect) != 0) return cpfail(551, 1);
      reclassify = false;
    }
    auto it = paired_.lower_bound({r, INT_MIN});
    if (it == paired_.begin() || active <= 0) break;
    --it;
    if (propagate_one(it->second) != 0) return -1;
  }
  return 0;
}

// Work of propagating a block vertex by vertex: the pins of its members.
long propagation_work(int32_t b) {
  const Graph& g = model::graph();
  long w = 0;
  for (int32_t m = g.blocks[b].members; m >= 0; m = g.members[m].next) {
    int v = g.members[m].vertex;
    if (v >= 0 && v < g.vtxstored) w += g.rows[v].numedges;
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
  // About what building the groups costs.
  const long budget = opt.budget >= 0 ? opt.budget : 4L * (g.vtxstored + g.edgestored);
  long work = 0;
  bool tried = false;
  std::unique_ptr<Grouped> grp;
  int active = 99, paired = 0, suspect = 0, prevtotal = 0;
  bool reclassify = true, go_on = true;
  int rc = 0;
  while (active > 0 && go_on && rc == 0) {
    if (!grp) {
      for (int32_t b = g.blkhead; b >= 0 && active > 0; b = g.blocks[b].next) {
        ++work;  // a walk visits every block of the list
        if (reclassify) {
          active = 0;
          if (ncclsblk(secbase, active, paired, suspect) != 0) return cpfail(551, 1);
          reclassify = false;
        }
        if (g.blocks[b].status != model::kBlkPaired || active <= 0) continue;
        if (!tried && work >= budget) {
          tried = true;
          auto t = std::make_unique<Grouped>(secbase, mixed);
          if (t->build()) {
            grp = std::move(t);
            rc = grp->walk(b, active, paired, suspect, reclassify);
            break;
          }
        }
        work += propagation_work(b);
        int changed = 0;
        if (ncpropag(b, mixed, changed) != 0) return cpfail(551, 2);
        if (changed)
          reclassify = true;
        else
          model::ncblkset(b, model::kBlkSettled);
      }
    } else {
      rc = grp->walk(-1, active, paired, suspect, reclassify);
    }
    if (rc != 0) break;
    if (reclassify) {
      active = 0;
      rc = grp ? grp->classify(active, paired, suspect)
               : ncclsblk(secbase, active, paired, suspect);
      if (rc != 0) {
        rc = cpfail(551, 1);
        break;
      }
      reclassify = false;
    }
    int total = active + paired + suspect;
    if (total == prevtotal)
      go_on = false;
    else
      prevtotal = total;
    if (opt.observer) opt.observer(grp ? grp->view() : partition_view(), opt.context);
  }
  if (grp) grp->write_back();
  if (rc != 0) return -1;
  g.active = active >= 1 ? 1 : 0;
  g.suspect = suspect >= 1 ? 1 : 0;
  return 0;
}

int refine_plain(int secbase, int mixed, const RefineOptions& opt) {
  RefineOptions plain = opt;
  plain.budget = LONG_MAX;
  return refine_grouped(secbase, mixed, plain);
}

int cprefprt(int secbase, int mixed, int flag) {
  (void)flag;
  return refine_grouped(secbase, mixed, RefineOptions{});
}

}  // namespace engine
