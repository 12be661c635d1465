// Partition of the comparison graph: blocks of vertices of one colour and
// their members, in flat pools with the colour and vertex indexes.
#include <algorithm>
#include <vector>

#include "compare/messages/messages.h"
#include "compare/model/model.h"
#include "platform/platform.h"

namespace model {

namespace {

using cpmsg::raise_key;

void invalidate_cursors(Graph& g) {
  g.curn = g.curblk = -1;
  g.curmblk = g.curmn = g.curmem = -1;
}

void clear_partition(Graph& g) {
  journal_spend();
  // The pools keep the room ncgrfalc took for them, the vertex index its size.
  const std::size_t nblocks = g.blocks.capacity(), nmembers = g.members.capacity(), nv = g.vtxmember.size();
  static_cast<GraphPartition&>(g) = {};
  g.blocks.reserve(nblocks);
  g.members.reserve(nmembers);
  g.bycolor.assign(65536, -1);
  g.colopen.assign(65536, 0);
  g.vtxmember.assign(nv, -1);
}

// The blocks carry ranks: every record has one (-1 off the list).
inline bool ranked(const Graph& g) { return g.blkrank.size() == g.blocks.size(); }

// The paired bit of block b's rank.
inline void set_paired_bit(Graph& g, int32_t b, bool on, bool keep) {
  if (!ranked(g)) return;
  const int32_t r = g.blkrank[b];
  if (r < 0) return;
  if (keep) keep_word_rec(r >> 6);
  const uint64_t bit = uint64_t{1} << (r & 63);
  if (on)
    g.pairedbits[static_cast<std::size_t>(r >> 6)] |= bit;
  else
    g.pairedbits[static_cast<std::size_t>(r >> 6)] &= ~bit;
}

// Ranks from 0 at the tail of the list to the head, the paired bits with
// them; ranks stay dense this way however many blocks come and go.
void renumber_blocks(Graph& g) {
  journal_spend();
  g.blkrank.assign(g.blocks.size(), -1);
  int32_t n = 0;
  for (int32_t b = g.blkhead; b >= 0; b = g.blocks[b].next) ++n;
  g.rankblk.assign(static_cast<std::size_t>(n), -1);
  g.pairedbits.assign(static_cast<std::size_t>(n / 64 + 1), 0);
  g.toprank = n;
  for (int32_t b = g.blkhead; b >= 0; b = g.blocks[b].next) {
    g.blkrank[b] = --n;
    g.rankblk[static_cast<std::size_t>(n)] = static_cast<int16_t>(b);
    if (g.blocks[b].status == kBlkPaired) set_paired_bit(g, b, true, false);
  }
}

// Gives a block just put at the head of the list the next rank.
inline void give_rank(Graph& g, int32_t b, bool keep) {
  // Renumbered now and then, so that the rank tables stay a few times the pool.
  if (static_cast<std::size_t>(g.toprank) >= 4 * g.blocks.size() + 4096) {
    renumber_blocks(g);
    return;
  }
  const int32_t r = g.toprank++;
  if (keep) keep_rank_rec(b);
  g.blkrank[b] = r;
  g.rankblk.push_back(static_cast<int16_t>(b));
  if (static_cast<std::size_t>(r >> 6) >= g.pairedbits.size()) g.pairedbits.push_back(0);
}

inline __attribute__((always_inline)) void mark_dirty(Graph& g, int32_t b, bool keep) {
  Block& k = g.blocks[b];
  if (!k.dirty) {
    if (keep) keep_block_rec(b);
    k.dirty = 1;
    g.dirtyblk.push_back(b);
  }
}

uint16_t ucolor(int16_t c) { return static_cast<uint16_t>(c); }

// The colour byte of a block: 0x80, 0x40 while its status is new (it takes
// members), and the kind + 1 in bits 3-4 (0: not known yet). A block that
// takes members of a kind always has the byte open_byte(kind) or
// kOpenAnyKind; other kinds may share a byte, which only costs a look at
// the block.
constexpr uint8_t kOpenAnyKind = 0xC0;
uint8_t open_byte(int16_t kind) { return static_cast<uint8_t>(0xC0 | (((kind + 1) & 3) << 3)); }
uint8_t colour_byte(const Block& k) {
  return static_cast<uint8_t>(0x80 | (k.status == kBlkNew ? 0x40 : 0) |
                              (((k.kind + 1) & 3) << 3));
}

// Sets the colour byte of colour c from the block bycolor gives.
void note_colour(Graph& g, uint16_t c, bool keep) {
  if (keep) keep_colour_rec(c);
  int32_t b = g.bycolor[c];
  g.colopen[c] = b < 0 ? 0 : colour_byte(g.blocks[b]);
}

// Sizes the colour index and its bytes (the graph set-up may size the
// index alone).
__attribute__((noinline)) void size_colour_index(Graph& g) {
  journal_spend();
  if (g.bycolor.size() != 65536) g.bycolor.assign(65536, -1);
  if (g.colopen.size() != 65536) {
    g.colopen.assign(65536, 0);
    // Mostly an index without blocks: runs of 64 colours are passed over
    // when the AND of their entries is negative (all of them -1).
    for (int c0 = 0; c0 < 65536; c0 += 64) {
      int32_t all = -1;
      for (int c = c0; c < c0 + 64; ++c) all &= g.bycolor[c];
      if (all < 0) continue;
      for (int c = c0; c < c0 + 64; ++c)
        if (g.bycolor[c] >= 0) note_colour(g, static_cast<uint16_t>(c), false);
    }
  }
}

// The colour index and its bytes exist: once sized they stay so until the
// partition is cleared, which sizes them again.
inline void ensure_colour_index(Graph& g) {
  if (__builtin_expect(g.colopen.size() != 65536 || g.bycolor.size() != 65536, 0))
    size_colour_index(g);
}

// A live block's status or kind changed: its colour byte follows when it
// is the block the index gives for its colour (always so unless a colour
// has several live blocks).
inline void update_colour_byte(Graph& g, int32_t b, bool keep) {
  const Block& k = g.blocks[b];
  if (!k.live || g.colopen.size() != 65536) return;
  const uint16_t c = ucolor(k.color);
  if (!g.sharedcolor || g.bycolor[c] == b) {
    if (keep) keep_colour_rec(c);
    g.colopen[c] = colour_byte(k);
  }
}

}  // namespace

// A change of status keeps, while the journal keeps, the block, the word
// of its rank's paired bit when that flips and the byte of its colour when
// the status leaves or takes "new", each before it changes.
void set_block_status(int32_t b, int16_t status) {
  Graph& g = graph();
  const bool keep = journal_keeping();
  if (keep) keep_block_rec(b);
  Block& k = g.blocks[b];
  if (k.live && k.status == kBlkActive) --g.numactive;
  if (k.live && (k.status == kBlkPaired) != (status == kBlkPaired))
    set_paired_bit(g, b, status == kBlkPaired, keep);
  const bool was_new = k.status == kBlkNew;
  k.status = status;
  if (k.live && k.status == kBlkActive) ++g.numactive;
  if (was_new != (status == kBlkNew)) update_colour_byte(g, b, keep);
}

void set_block_kind(int32_t b, int16_t kind) {
  Graph& g = graph();
  const bool keep = journal_keeping();
  if (keep) keep_block_rec(b);
  Block& k = g.blocks[b];
  k.kind = kind;
  update_colour_byte(g, b, keep);
}

int32_t paired_rank_below(int32_t rank) {
  const Graph& g = graph();
  if (!ranked(g)) return -1;
  if (rank > g.toprank) rank = g.toprank;
  if (rank <= 0) return -1;
  const int32_t r = rank - 1;
  std::size_t w = static_cast<std::size_t>(r >> 6);
  uint64_t word = g.pairedbits[w] & (~uint64_t{0} >> (63 - (r & 63)));
  for (;;) {
    if (word != 0) return static_cast<int32_t>(w * 64) + 63 - __builtin_clzll(word);
    if (w == 0) return -1;
    word = g.pairedbits[--w];
  }
}

int32_t block_of_colour(int16_t color) {
  Graph& g = graph();
  if (g.bycolor.size() != 65536) return -1;
  return g.bycolor[ucolor(color)];
}

namespace {

// The colour-bump loop without adding: from `color` on, the first block
// that takes a vertex of `kind`, or -1 when `landed` has no block and one
// would be created there; `landed` is the colour used. -2 when the loop
// meets a block that ncblkadd refuses as damaged (no members, or a first
// member outside the graph).
inline __attribute__((always_inline)) int32_t landing_block(uint16_t color, int16_t kind, uint16_t& landed) {
  Graph& g = graph();
  ensure_colour_index(g);
  const uint8_t open = open_byte(kind);
  for (;; ++color) {
    const uint8_t s = g.colopen[color];
    if (s == 0) {
      landed = color;
      return -1;
    }
    if (s != open && s != kOpenAnyKind) continue;
    const int32_t b = g.bycolor[color];
    const Block& k = g.blocks[b];
    if (k.status != kBlkNew) continue;
    if (k.members < 0) return -2;
    if (k.kind < 0) {
      // The kind of the first member's vertex, as ncblkadd takes it.
      const int16_t first = g.members[k.members].vertex;
      if (first < 0 || first >= g.vtxstored) return -2;
      set_block_kind(b, g.rows[first].kind);
    }
    if (k.kind == kind) {
      landed = color;
      return b;
    }
  }
}

}  // namespace

namespace {

// Puts member m at the head of block b's member list.
inline void link_member(Graph& g, int32_t m, int32_t b, bool keep) {
  if (keep) keep_member_rec(m);
  if (keep) keep_block_rec(b);
  if (keep && g.blocks[b].members >= 0) keep_member_rec(g.blocks[b].members);
  Member& r = g.members[m];
  Block& k = g.blocks[b];
  r.block = b;
  r.prev = -1;
  r.next = k.members;
  if (k.members >= 0) g.members[k.members].prev = m;
  k.members = m;
}

// Takes member m out of its block's member list.
inline void unlink_member(Graph& g, int32_t m, bool keep) {
  Member& r = g.members[m];
  if (keep) {
    keep_member_rec(m);
    if (r.prev >= 0)
      keep_member_rec(r.prev);
    else
      keep_block_rec(r.block);
    if (r.next >= 0) keep_member_rec(r.next);
  }
  if (r.prev >= 0)
    g.members[r.prev].next = r.next;
  else
    g.blocks[r.block].members = r.next;
  if (r.next >= 0) g.members[r.next].prev = r.prev;
}

// In line in ncblkadd: every vertex that takes a colour comes through here.
__attribute__((always_inline)) inline int add_member(Graph& g, int32_t b, int16_t vertex,
                                                     int16_t tag, bool keep) {
  int32_t m;
  if (g.freemem >= 0) {
    m = g.freemem;
    if (keep) keep_member_rec(m);
    g.freemem = g.members[m].next;
  } else {
    // Only a record beyond the pool is new memory.
    if (!platform::may_allocate()) return raise_key(msgkey::kNewMemberNoMemBlockMember);
    if (static_cast<int32_t>(g.members.size()) >= kMaxPool) return raise_key(msgkey::kNewMemberNoMemBlockMember);
    g.members.emplace_back();
    m = static_cast<int32_t>(g.members.size() - 1);
  }
  Member& r = g.members[m];
  r.vertex = vertex;
  r.tag = tag;
  link_member(g, m, b, keep);
  if (vertex >= 0 && vertex < static_cast<int32_t>(g.vtxmember.size())) {
    if (keep) keep_vtxmember_rec(vertex);
    r.vnext = g.vtxmember[vertex];
    g.vtxmember[vertex] = m;
  } else {
    r.vnext = -1;
  }
  mark_dirty(g, b, keep);
  g.curmblk = -1;
  return 0;
}

// Unlinks member m from its block and from its vertex chain and frees it.
void drop_member(Graph& g, int32_t m, bool keep) {
  Member& r = g.members[m];
  unlink_member(g, m, keep);
  if (r.vertex >= 0 && r.vertex < static_cast<int32_t>(g.vtxmember.size())) {
    int32_t& head = g.vtxmember[r.vertex];
    if (head == m) {
      if (keep) keep_vtxmember_rec(r.vertex);
      head = r.vnext;
    } else {
      int32_t x = head;
      while (x >= 0 && g.members[x].vnext != m) x = g.members[x].vnext;
      if (x >= 0) {
        if (keep) keep_member_rec(x);
        g.members[x].vnext = r.vnext;
      }
    }
  }
  r.block = -1;
  r.vnext = -1;
  r.prev = -1;
  r.next = g.freemem;
  g.freemem = m;
  g.curmblk = -1;
}

void unlink_block(Graph& g, int32_t b, bool keep) {
  if (keep) keep_block_rec(b);
  Block& k = g.blocks[b];
  if (k.status == kBlkActive) --g.numactive;
  if (k.status == kBlkPaired) set_paired_bit(g, b, false, keep);
  if (ranked(g)) {
    if (keep) keep_rank_rec(b);
    g.blkrank[b] = -1;
  }
  if (k.prev >= 0) {
    if (keep) keep_block_rec(k.prev);
    g.blocks[k.prev].next = k.next;
  } else {
    g.blkhead = k.next;
  }
  if (k.next >= 0) {
    if (keep) keep_block_rec(k.next);
    g.blocks[k.next].prev = k.prev;
  }
  uint16_t c = ucolor(k.color);
  if (g.bycolor[c] == b) {
    if (keep) keep_colour_rec(c);
    // Another live block of the same colour only exists in a partition
    // read back as a whole; find the next one in list order.
    g.bycolor[c] = -1;
    if (g.sharedcolor)
      for (int32_t o = k.next; o >= 0; o = g.blocks[o].next)
        if (g.blocks[o].color == k.color) {
          g.bycolor[c] = o;
          break;
        }
    note_colour(g, c, keep);
  }
  k.live = 0;
  k.members = -1;
  k.prev = -1;
  k.next = g.freeblk;
  g.freeblk = b;
  --g.numblocks;
  invalidate_cursors(g);
}

}  // namespace

namespace {

// The body of new_empty_block, with the keeping of a journal or without.
template <bool keep>
int32_t new_empty_block_body(int16_t color, int16_t kind) {
  Graph& g = graph();
  ensure_colour_index(g);
  int32_t b;
  const bool hasranks = ranked(g);
  if (g.freeblk >= 0) {
    b = g.freeblk;
    if (keep) keep_block_rec(b);
    g.freeblk = g.blocks[b].next;
    g.blocks[b] = Block{};
  } else {
    if (!platform::may_allocate()) return -1;
    if (static_cast<int32_t>(g.blocks.size()) >= kMaxPool) return -1;
    g.blocks.emplace_back();
    if (hasranks) g.blkrank.push_back(-1);
    b = static_cast<int32_t>(g.blocks.size() - 1);
  }
  Block& k = g.blocks[b];
  k.color = color;
  k.numvtx = 0;
  k.kind = kind;
  k.status = kBlkNew;
  k.members = -1;
  k.live = 1;
  k.prev = -1;
  k.next = g.blkhead;
  if (g.blkhead >= 0) {
    if (keep) keep_block_rec(g.blkhead);
    g.blocks[g.blkhead].prev = b;
  }
  g.blkhead = b;
  if (keep) keep_colour_rec(ucolor(color));
  g.bycolor[ucolor(color)] = b;
  g.colopen[ucolor(color)] = colour_byte(k);
  ++g.numblocks;
  if (hasranks) give_rank(g, b, keep);
  invalidate_cursors(g);
  return b;
}

// Out of the way of the plain one.
__attribute__((noinline)) int32_t new_empty_block_kept(int16_t color, int16_t kind) {
  return new_empty_block_body<true>(color, kind);
}

}  // namespace

int32_t new_empty_block(int16_t color, int16_t kind) {
  if (journal_keeping()) return new_empty_block_kept(color, kind);
  return new_empty_block_body<false>(color, kind);
}

void drop_empty_block(int32_t b) { unlink_block(graph(), b, journal_keeping()); }

namespace {

// The body of ncblkadd, with the keeping of a journal or without.
template <bool keep>
int ncblkadd_body(int16_t color, int16_t vertex, int16_t tag, int16_t kind) {
  Graph& g = graph();
  ensure_colour_index(g);
  int32_t b = g.bycolor[ucolor(color)];
  if (b >= 0) {
    Block& k = g.blocks[b];
    if (k.status != kBlkNew) return 1;
    if (k.members < 0) return raise_key(msgkey::kAddMemberFirstMemberVertexRead);
    // The kind of the first member's vertex, kept with the block.
    if (k.kind < 0) {
      int16_t first = g.members[k.members].vertex;
      if (first < 0 || first >= g.vtxstored) return raise_key(msgkey::kAddMemberFirstMemberVertexRead);
      set_block_kind(b, g.rows[first].kind);
    }
    if (k.kind != kind) return 1;
    if (add_member(g, b, vertex, tag, keep) != 0) return raise_key(msgkey::kAddMemberMemberBlockAdd);
    if (keep) keep_block_rec(b);
    ++g.blocks[b].numvtx;
    return 0;
  }
  b = new_empty_block(color, kind);
  if (b < 0) return raise_key(msgkey::kAddMemberNoMemBlock);
  g.blocks[b].numvtx = 1;
  if (add_member(g, b, vertex, tag, keep) != 0) {
    // The block is left without members: take it out again.
    unlink_block(g, b, keep);
    return raise_key(msgkey::kAddMemberMemberBlockAdd);
  }
  return 0;
}

// Out of the way of the plain one.
__attribute__((noinline)) int ncblkadd_kept(int16_t color, int16_t vertex, int16_t tag, int16_t kind) {
  return ncblkadd_body<true>(color, vertex, tag, kind);
}

}  // namespace

int ncblkadd(int16_t color, int16_t vertex, int16_t tag, int16_t kind) {
  if (journal_keeping()) return ncblkadd_kept(color, vertex, tag, kind);
  return ncblkadd_body<false>(color, vertex, tag, kind);
}

int put_in_block(int16_t& color, int16_t vertex, int16_t tag, int16_t kind) {
  Graph& g = graph();
  ensure_colour_index(g);
  const uint8_t open = open_byte(kind);
  for (;;) {
    // Only a colour without a block or with an open block of this kind (or
    // of a kind not known yet) can take the vertex.
    const uint8_t s = g.colopen[ucolor(color)];
    if (s == 0 || s == open || s == kOpenAnyKind) {
      int r = ncblkadd(color, vertex, tag, kind);
      if (r == 0) return 0;
      if (r < 0) return -1;
    }
    color = static_cast<int16_t>(static_cast<uint16_t>(color) + 1);
  }
}

namespace {

// The body of move_to_colour, with the keeping of a journal or without.
template <bool keep>
int move_to_colour_body(int16_t& color, int16_t vertex, int16_t tag, int16_t kind, int16_t old) {
  Graph& g = graph();
  ensure_colour_index(g);
  // The member record moves with the vertex where the add and the removal
  // would take a free record and give back this one: the vertex's newest
  // membership is in the old block, and a free record exists (so that the
  // add would not have asked for memory).
  const int32_t from = g.bycolor[ucolor(old)];
  const int32_t m = vertex >= 0 && vertex < static_cast<int32_t>(g.vtxmember.size())
                        ? g.vtxmember[vertex]
                        : -1;
  if (from >= 0 && m >= 0 && g.freemem >= 0 && g.blocks[from].status <= kBlkActive &&
      g.members[m].block == from) {
    uint16_t at = 0;
    int32_t to = landing_block(static_cast<uint16_t>(color), kind, at);
    if (to != from && to != -2) {
      if (to < 0) {
        to = new_empty_block(static_cast<int16_t>(at), kind);
        if (to < 0) return raise_key(msgkey::kAddMemberNoMemBlock);
      }
      unlink_member(g, m, keep);
      g.members[m].tag = tag;
      link_member(g, m, to, keep);
      if (keep) keep_block_rec(from);
      if (keep) keep_block_rec(to);
      Block& src = g.blocks[from];
      Block& dst = g.blocks[to];
      ++dst.numvtx;
      mark_dirty(g, to, keep);
      g.curmblk = -1;
      if (src.numvtx <= 1) {
        unlink_block(g, from, keep);
      } else {
        --src.numvtx;
        mark_dirty(g, from, keep);
      }
      color = static_cast<int16_t>(at);
      return 0;
    }
  }
  if (put_in_block(color, vertex, tag, kind) != 0) return -1;
  return ncblkdel(old, vertex) != 0 ? -2 : 0;
}

// Out of the way of the plain one.
__attribute__((noinline)) int move_to_colour_kept(int16_t& color, int16_t vertex, int16_t tag, int16_t kind, int16_t old) {
  return move_to_colour_body<true>(color, vertex, tag, kind, old);
}

}  // namespace

int move_to_colour(int16_t& color, int16_t vertex, int16_t tag, int16_t kind, int16_t old) {
  if (journal_keeping()) return move_to_colour_kept(color, vertex, tag, kind, old);
  return move_to_colour_body<false>(color, vertex, tag, kind, old);
}

int settle_pair(int16_t a, int16_t b) {
  Graph& g = graph();
  const bool keep = journal_keeping();
  ensure_colour_index(g);
  const int16_t verts[2] = {a, b};
  int32_t mem[2];
  for (int i = 0; i < 2; ++i) {
    const int16_t v = verts[i];
    mem[i] = v >= 0 && v < static_cast<int32_t>(g.vtxmember.size()) && v < g.vtxstored
                 ? g.vtxmember[v]
                 : -1;
    if (mem[i] < 0) return raise_key(msgkey::kRemoveMemberNoBlockColour);
  }
  uint16_t c = ucolor(g.rows[a].newcolor);
  while (g.bycolor[c] >= 0) ++c;
  const int32_t to = new_empty_block(static_cast<int16_t>(c), g.rows[a].kind);
  if (to < 0) return raise_key(msgkey::kAddMemberNoMemBlock);
  for (int i = 0; i < 2; ++i) {
    const int32_t m = mem[i];
    const int32_t from = g.members[m].block;
    unlink_member(g, m, keep);
    link_member(g, m, to, keep);
    if (g.blocks[from].numvtx <= 1) {
      unlink_block(g, from, keep);
    } else {
      if (keep) keep_block_rec(from);
      --g.blocks[from].numvtx;
      if (g.blocks[from].status <= kBlkActive) {
        mark_dirty(g, from, keep);
      } else if (g.blocks[from].numvtx == 1 && g.blocks[from].status != kBlkSuspect) {
        // The other member of a matched pair is left without its partner.
        const int16_t left = g.members[g.blocks[from].members].vertex;
        set_block_status(from, kBlkSuspect);
        if (left >= 0 && left < g.vtxstored) {
          if (keep) keep_row_rec(left);
          g.rows[left].status = kSuspect;
        }
      }
    }
    if (keep) keep_row_rec(verts[i]);
    g.rows[verts[i]].status = kMatched;
    g.rows[verts[i]].newcolor = static_cast<int16_t>(c);
  }
  g.blocks[to].numvtx = 2;
  set_block_status(to, kBlkSettled);
  g.curmblk = -1;
  return 0;
}

namespace {

// The body of ncblkdel, with the keeping of a journal or without.
template <bool keep>
int ncblkdel_body(int16_t color, int16_t vertex) {
  Graph& g = graph();
  int32_t b = block_of_colour(color);
  if (b < 0) return raise_key(msgkey::kRemoveMemberNoBlockColour);
  Block& k = g.blocks[b];
  if (k.status > kBlkActive) return raise_key(msgkey::kRemoveMemberBlockClassified);
  // The first member of the block (list order) with this vertex: of the
  // vertex's memberships, the newest one in this block.
  int32_t m = -1;
  if (vertex >= 0 && vertex < static_cast<int32_t>(g.vtxmember.size())) {
    for (int32_t x = g.vtxmember[vertex]; x >= 0; x = g.members[x].vnext)
      if (g.members[x].block == b) {
        m = x;
        break;
      }
  } else {
    for (int32_t x = k.members; x >= 0; x = g.members[x].next)
      if (g.members[x].vertex == vertex) {
        m = x;
        break;
      }
  }
  if (m < 0) {
    raise_key(msgkey::kFreeMemberNotMember);
    return raise_key(msgkey::kRemoveMemberMemberBlockRemove);
  }
  drop_member(g, m, keep);
  if (k.numvtx <= 1) {
    unlink_block(g, b, keep);
  } else {
    if (keep) keep_block_rec(b);
    --k.numvtx;
    mark_dirty(g, b, keep);
  }
  return 0;
}

// Out of the way of the plain one.
__attribute__((noinline)) int ncblkdel_kept(int16_t color, int16_t vertex) {
  return ncblkdel_body<true>(color, vertex);
}

}  // namespace

int ncblkdel(int16_t color, int16_t vertex) {
  if (journal_keeping()) return ncblkdel_kept(color, vertex);
  return ncblkdel_body<false>(color, vertex);
}

int32_t ncblknth(int n) {
  Graph& g = graph();
  if (n < 0) return -1;
  int32_t b;
  int i;
  if (g.curblk >= 0 && g.curn >= 0 && g.curn <= n) {
    b = g.curblk;
    i = g.curn;
  } else {
    b = g.blkhead;
    i = 0;
  }
  while (b >= 0 && i < n) {
    b = g.blocks[b].next;
    ++i;
  }
  if (b >= 0) {
    g.curblk = b;
    g.curn = n;
  }
  return b;
}

int32_t ncmemnth(int n, int32_t block) {
  Graph& g = graph();
  if (n < 0 || block < 0 || block >= static_cast<int32_t>(g.blocks.size()) ||
      !g.blocks[block].live)
    return -1;
  int32_t m;
  int i;
  if (g.curmblk == block && g.curmem >= 0 && g.curmn <= n) {
    m = g.curmem;
    i = g.curmn;
  } else {
    m = g.blocks[block].members;
    i = 0;
  }
  while (m >= 0 && i < n) {
    m = g.members[m].next;
    ++i;
  }
  if (m >= 0) {
    g.curmblk = block;
    g.curmn = n;
    g.curmem = m;
  }
  return m;
}

int ncblkfre() {
  clear_partition(graph());
  return 0;
}

void rebuild_block_index() {
  Graph& g = graph();
  journal_spend();
  g.bycolor.assign(65536, -1);
  g.colopen.assign(65536, 0);
  g.vtxmember.assign(g.vtxcap, -1);
  g.numactive = 0;
  g.numblocks = 0;
  g.sharedcolor = 0;
  g.dirtyblk.clear();
  for (Block& k : g.blocks) k.dirty = 0;
  for (Block& k : g.blocks) k.live = 0;
  std::vector<char> used(g.members.size(), 0);
  // Walk the list backwards so that the first block of a colour and the
  // first membership of a vertex (list order) end up on top.
  int32_t last = -1, prev = -1;
  for (int32_t b = g.blkhead; b >= 0; b = g.blocks[b].next) {
    g.blocks[b].prev = prev;
    g.blocks[b].live = 1;
    for (int32_t m = g.blocks[b].members; m >= 0; m = g.members[m].next) used[m] = 1;
    prev = b;
    last = b;
  }
  // Records outside the list are free.
  g.freeblk = -1;
  for (int32_t b = static_cast<int32_t>(g.blocks.size()) - 1; b >= 0; --b)
    if (!g.blocks[b].live) {
      g.blocks[b].next = g.freeblk;
      g.freeblk = b;
    }
  g.freemem = -1;
  for (int32_t m = static_cast<int32_t>(g.members.size()) - 1; m >= 0; --m)
    if (!used[m]) {
      g.members[m].block = -1;
      g.members[m].next = g.freemem;
      g.freemem = m;
    }
  for (int32_t b = last; b >= 0; b = g.blocks[b].prev) {
    Block& k = g.blocks[b];
    ++g.numblocks;
    if (k.status == kBlkActive) ++g.numactive;
    k.kind = -1;  // taken from the first member when next needed
    if (g.bycolor[ucolor(k.color)] >= 0) g.sharedcolor = 1;
    g.bycolor[ucolor(k.color)] = b;
    g.colopen[ucolor(k.color)] = colour_byte(k);
    int32_t mprev = -1, mlast = -1;
    for (int32_t m = k.members; m >= 0; m = g.members[m].next) {
      g.members[m].prev = mprev;
      g.members[m].block = b;
      mprev = m;
      mlast = m;
    }
    for (int32_t m = mlast; m >= 0; m = g.members[m].prev) {
      Member& r = g.members[m];
      if (r.vertex >= 0 && r.vertex < static_cast<int32_t>(g.vtxmember.size())) {
        r.vnext = g.vtxmember[r.vertex];
        g.vtxmember[r.vertex] = m;
      } else {
        r.vnext = -1;
      }
    }
    if (k.status <= kBlkActive) mark_dirty(g, b, false);
  }
  renumber_blocks(g);
  invalidate_cursors(g);
}

}  // namespace model
