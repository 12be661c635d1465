// Comparison graph: vertex table, edge store, partition pools.
#include <algorithm>
#include <cstring>

#include "compare/messages/messages.h"
#include "compare/model/load_state.h"
#include "compare/model/model.h"
#include "platform/platform.h"

namespace model {

namespace {

using cpmsg::cpfail;

void clear_partition(Graph& g) {
  g.blocks.clear();
  g.members.clear();
  g.blkhead = g.freeblk = g.freemem = -1;
  g.bycolor.assign(65536, -1);
  std::fill(g.vtxmember.begin(), g.vtxmember.end(), -1);
  g.numblocks = 0;
  g.numactive = 0;
  g.sharedcolor = 0;
  g.dirtyblk.clear();
  g.curn = g.curblk = -1;
  g.curmblk = g.curmn = g.curmem = -1;
}

void invalidate_cursors(Graph& g) {
  g.curn = g.curblk = -1;
  g.curmblk = g.curmn = g.curmem = -1;
}

void mark_dirty(Graph& g, int32_t b) {
  Block& k = g.blocks[b];
  if (!k.dirty) {
    k.dirty = 1;
    g.dirtyblk.push_back(b);
  }
}

uint16_t ucolor(int16_t c) { return static_cast<uint16_t>(c); }

}  // namespace

bool may_allocate_node() { return platform::may_allocate(); }

State g_state;

void reset() {
  State& s = state();
  s.graph = Graph{};
  s.colour = ColourScratch{};
  s.sharedpins = 0;
  load_reset();
}

void ncrunrst() {
  Graph& g = graph();
  g.numvtx = 0;
  g.secbase = 0;
  g.nextedge = 0;
  g.spare[0] = g.spare[1] = 0;
  g.floating[0] = g.floating[1] = 0;
  g.active = 1;
  g.suspect = 1;
  g.ndefs1 = -1;
  g.sidesloaded = 0;
  g.leqbad.clear();
  g.schnopkg.clear();
  g.brdnopkg.clear();
  g.pinnets.clear();
  g.assigns.clear();
  g.pinchecks.clear();
  g.sysnamed.clear();
  g.assignflag = 0;
  g.pinnetflag = 0;
  g.jumper.clear();
  g.firstgate.clear();
  g.symbols.clear();
  g.parts.clear();
}

int ncpairadd(PairList& list, int16_t first, int16_t second) {
  if (!list.push(Pair{first, second})) return cpfail(592, 1);
  return 0;
}

// ---- allocation ------------------------------------------------------------

int ncgrfalc(int ncmpinv1, int ncmpinv2, int nnodes1, int nnodes2, long npininv1, long npininv2,
             int ncmpdef1, int ncmpdef2, int format1, int format2) {
  Graph& g = graph();
  long nv = static_cast<long>(ncmpinv1) + ncmpinv2 + nnodes1 + nnodes2;
  long ne = 2 * (npininv1 + npininv2);
  char line[120];
  bool bad = ncmpinv1 < 0 || ncmpinv2 < 0 || nnodes1 < 0 || nnodes2 < 0 || npininv1 < 0 ||
             npininv2 < 0 || ncmpdef1 < 0 || ncmpdef2 < 0;
  if (!bad && (nv > kAdviseVertices || ne > kAdviseEdges)) {
    cpfail(509, 1);
    std::snprintf(line, sizeof line, "       Number of Vertices: %ld, Number of Edges = %ld ", nv,
                  ne);
    cpmsg::cperrlin(line);
  }
  if (bad || nv > kMaxVertices) {
    // Vertex numbers are 16-bit: a larger pair cannot be represented.
    cpfail(509, 2);
    std::snprintf(line, sizeof line,
                  "       Number of Vertices: %ld exceeds the limit of %d vertices ", nv,
                  kMaxVertices);
    cpmsg::cperrlin(line);
    return -1;
  }
  g.rows.clear();
  g.links.clear();
  g.names.clear();
  g.vtags.clear();
  g.edgestore.clear();
  g.defs.clear();
  g.defbyname.clear();
  g.pinstr.clear();
  g.pinids.clear();
  g.pinmemo.clear();
  g.vtxstored = 0;
  g.edgestored = 0;
  g.vtxcap = g.edgecap = g.defcap = 0;
  if (!platform::may_allocate()) return cpfail(509, 2);
  // Vertex records, pools and indexes, edges and the pin tables of a side.
  platform::expect_memory(static_cast<std::size_t>(nv) * 120 + static_cast<std::size_t>(ne) * 8 +
                          std::size_t{65536} * 4 +
                          static_cast<std::size_t>(std::max(npininv1, npininv2)) * 12);
  g.rows.reserve(nv);
  g.links.reserve(nv);
  g.names.reserve(static_cast<long>(ncmpinv1) + ncmpinv2);  // nets have blank names
  g.vtags.reserve(nv);
  // A vertex is in one block at a time and a block has a member: the pools
  // stay within the vertex count (one more while a vertex moves), so they
  // are taken at once instead of growing by copies.
  g.blocks.reserve(nv + 1);
  g.members.reserve(nv + 1);
  g.vtxmember.assign(nv, -1);
  if (!platform::may_allocate()) return cpfail(509, 3);
  if (!platform::may_allocate()) return cpfail(509, 4);
  g.edgestore.reserve(ne);
  if (!platform::may_allocate()) return cpfail(509, 5);
  if (!platform::may_allocate()) return cpfail(509, 6);
  g.defs.reserve(ncmpdef1 + ncmpdef2);
  if ((format1 == 10) != (format2 == 10)) {
    if (!platform::may_allocate()) return cpfail(509, 7);
    g.jumper.assign(ncmpdef1 + ncmpdef2, 0);
  }
  g.vtxcap = static_cast<int32_t>(nv);
  g.edgecap = static_cast<int32_t>(ne);
  g.defcap = ncmpdef1 + ncmpdef2;
  if (g.bycolor.size() != 65536) g.bycolor.assign(65536, -1);
  return 0;
}

int ncgrffre() {
  Graph& g = graph();
  g.rows = {};
  g.links = {};
  g.names = {};
  g.vtags = {};
  g.edgestore = {};
  g.defs = {};
  g.defbyname = {};
  g.pinstr = {};
  g.pinids = {};
  g.pinmemo = {};
  g.jumper = {};
  load_reset();
  g.vtxcap = g.edgecap = g.defcap = 0;
  g.vtxstored = g.edgestored = 0;
  g.vxappend = 0;
  g.vxrepos = 0;
  return 0;
}

// ---- vertices and edges ------------------------------------------------------

namespace {

// The names of a net: eight blanks, the rest of each field zero.
const VtxNames kBlankNames = [] {
  VtxNames n;
  std::memset(n.defname, ' ', 8);
  std::memset(n.refname, ' ', 8);
  std::memset(n.parttype, ' ', 8);
  return n;
}();

}  // namespace

int ncaddvtx(const Vtx& v) {
  Graph& g = graph();
  if (g.vtxstored >= g.vtxcap) return cpfail(511, 1);
  VtxRow r;
  r.kind = v.kind;
  r.status = v.status;
  r.numedges = v.numedges;
  r.newcolor = v.newcolor;
  r.edges = v.edges;
  VtxLink l;
  l.parent = v.parent;
  l.tag = v.tag;
  std::memcpy(l.username, v.username, sizeof l.username);
  l.username[8] = '\0';
  VtxNames n;
  std::memcpy(n.defname, v.defname, sizeof n.defname);
  std::memcpy(n.refname, v.refname, sizeof n.refname);
  std::memcpy(n.parttype, v.parttype, sizeof n.parttype);
  n.defname[12] = n.refname[8] = n.parttype[12] = '\0';
  if (std::memcmp(&n, &kBlankNames, sizeof n) != 0) {
    l.names = static_cast<int16_t>(g.names.size());
    g.names.push_back(n);
  }
  g.rows.push_back(r);
  g.links.push_back(l);
  g.vtags.push_back(l.tag);
  g.vxappend += kVxRecSize;
  g.vxrepos = 0;
  ++g.vtxstored;
  return 0;
}

void ncputvtx(int v, const Vtx& rec) {
  Graph& g = graph();
  if (v < 0 || v >= g.vtxstored) return;
  VtxRow& r = g.rows[v];
  r.kind = rec.kind;
  r.status = rec.status;
  r.numedges = rec.numedges;
  r.newcolor = rec.newcolor;
  r.edges = rec.edges;
}

void ncgetnam(int v, Vtx& rec) {
  const Graph& g = graph();
  const VtxLink& l = g.links[v];
  const VtxNames& n = l.names >= 0 ? g.names[l.names] : kBlankNames;
  rec.parent = l.parent;
  rec.tag = l.tag;
  std::memcpy(rec.defname, n.defname, sizeof rec.defname);
  std::memcpy(rec.username, l.username, sizeof rec.username);
  std::memcpy(rec.refname, n.refname, sizeof rec.refname);
  std::memcpy(rec.parttype, n.parttype, sizeof rec.parttype);
}

int ncgetvtx(int v, Vtx& rec, int detail) {
  Graph& g = graph();
  if (v < 0 || v >= g.vtxstored) return cpfail(513, 1);
  const VtxRow& r = g.rows[v];
  rec.kind = r.kind;
  rec.status = r.status;
  rec.numedges = r.numedges;
  rec.newcolor = r.newcolor;
  rec.edges = r.edges;
  if (detail == 1) {
    ncgetnam(v, rec);
    g.vxrepos = 1;
  }
  return 0;
}

int ncaddedg(int count, const Edge* edges) {
  Graph& g = graph();
  if (count < 0 || static_cast<long>(g.edgestored) + count > g.edgecap) return cpfail(516, 1);
  g.edgestore.insert(g.edgestore.end(), edges, edges + count);
  g.edgestored += count;
  return 0;
}

int ncputedg(int32_t first, int count, const Edge* edges) {
  Graph& g = graph();
  if (first < 0 || count < 0 || static_cast<long>(first) + count > g.edgestored)
    return cpfail(517, 1);
  std::copy(edges, edges + count, g.edgestore.begin() + first);
  return 0;
}

int ncgetedg(int32_t first, int count, Edge* edges) {
  Graph& g = graph();
  // Callers pass runs of vertices they read; a run outside the store is refused.
  if (first < 0 || count < 0 || static_cast<long>(first) + count > g.edgestored) return -1;
  std::copy(g.edgestore.begin() + first, g.edgestore.begin() + first + count, edges);
  return 0;
}

// ---- partition -------------------------------------------------------------

void ncblkset(int32_t b, int16_t status) {
  Graph& g = graph();
  Block& k = g.blocks[b];
  if (k.live && k.status == kBlkActive) --g.numactive;
  k.status = status;
  if (k.live && k.status == kBlkActive) ++g.numactive;
}

int32_t ncblkfnd(int16_t color) {
  Graph& g = graph();
  if (g.bycolor.size() != 65536) return -1;
  return g.bycolor[ucolor(color)];
}

namespace {

// In line in ncblkadd: every vertex that takes a colour comes through here.
__attribute__((always_inline)) inline int add_member(Graph& g, int32_t b, int16_t vertex,
                                                     int16_t tag) {
  int32_t m;
  if (g.freemem >= 0) {
    m = g.freemem;
    g.freemem = g.members[m].next;
  } else {
    // Only a record beyond the pool is new memory.
    if (!platform::may_allocate()) return cpfail(545, 1);
    g.members.emplace_back();
    m = static_cast<int32_t>(g.members.size() - 1);
  }
  Member& r = g.members[m];
  Block& k = g.blocks[b];
  r.vertex = vertex;
  r.tag = tag;
  r.block = b;
  r.prev = -1;
  r.next = k.members;
  if (k.members >= 0) g.members[k.members].prev = m;
  k.members = m;
  if (vertex >= 0 && vertex < static_cast<int32_t>(g.vtxmember.size())) {
    r.vnext = g.vtxmember[vertex];
    g.vtxmember[vertex] = m;
  } else {
    r.vnext = -1;
  }
  mark_dirty(g, b);
  g.curmblk = -1;
  return 0;
}

// Unlinks member m from its block and from its vertex chain and frees it.
void drop_member(Graph& g, int32_t m) {
  Member& r = g.members[m];
  Block& k = g.blocks[r.block];
  if (r.prev >= 0)
    g.members[r.prev].next = r.next;
  else
    k.members = r.next;
  if (r.next >= 0) g.members[r.next].prev = r.prev;
  if (r.vertex >= 0 && r.vertex < static_cast<int32_t>(g.vtxmember.size())) {
    int32_t* link = &g.vtxmember[r.vertex];
    while (*link >= 0 && *link != m) link = &g.members[*link].vnext;
    if (*link == m) *link = r.vnext;
  }
  r.block = -1;
  r.vnext = -1;
  r.prev = -1;
  r.next = g.freemem;
  g.freemem = m;
  g.curmblk = -1;
}

void unlink_block(Graph& g, int32_t b) {
  Block& k = g.blocks[b];
  if (k.status == kBlkActive) --g.numactive;
  if (k.prev >= 0)
    g.blocks[k.prev].next = k.next;
  else
    g.blkhead = k.next;
  if (k.next >= 0) g.blocks[k.next].prev = k.prev;
  uint16_t c = ucolor(k.color);
  if (g.bycolor[c] == b) {
    // Another live block of the same colour only exists in a partition
    // read back as a whole; find the next one in list order.
    g.bycolor[c] = -1;
    if (g.sharedcolor)
      for (int32_t o = k.next; o >= 0; o = g.blocks[o].next)
        if (g.blocks[o].color == k.color) {
          g.bycolor[c] = o;
          break;
        }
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

int ncblkadd(int16_t color, int16_t vertex, int16_t tag, int16_t kind) {
  Graph& g = graph();
  if (g.bycolor.size() != 65536) g.bycolor.assign(65536, -1);
  int32_t b = g.bycolor[ucolor(color)];
  if (b >= 0) {
    Block& k = g.blocks[b];
    if (k.status != kBlkNew) return 1;
    if (k.members < 0) return cpfail(544, 1);
    // The kind of the first member's vertex, kept with the block.
    if (k.kind < 0) {
      int16_t first = g.members[k.members].vertex;
      if (first < 0 || first >= g.vtxstored) return cpfail(544, 1);
      k.kind = g.rows[first].kind;
    }
    if (k.kind != kind) return 1;
    if (add_member(g, b, vertex, tag) != 0) return cpfail(544, 2);
    ++g.blocks[b].numvtx;
    return 0;
  }
  if (g.freeblk >= 0) {
    b = g.freeblk;
    g.freeblk = g.blocks[b].next;
    g.blocks[b] = Block{};
  } else {
    if (!platform::may_allocate()) return cpfail(544, 4);
    g.blocks.emplace_back();
    b = static_cast<int32_t>(g.blocks.size() - 1);
  }
  Block& k = g.blocks[b];
  k.color = color;
  k.numvtx = 1;
  k.kind = kind;
  k.status = kBlkNew;
  k.members = -1;
  k.live = 1;
  k.prev = -1;
  k.next = g.blkhead;
  if (g.blkhead >= 0) g.blocks[g.blkhead].prev = b;
  g.blkhead = b;
  g.bycolor[ucolor(color)] = b;
  ++g.numblocks;
  invalidate_cursors(g);
  if (add_member(g, b, vertex, tag) != 0) {
    // The block is left without members: take it out again.
    unlink_block(g, b);
    return cpfail(544, 2);
  }
  return 0;
}

int ncblkput(int16_t& color, int16_t vertex, int16_t tag, int16_t kind) {
  for (;;) {
    int r = ncblkadd(color, vertex, tag, kind);
    if (r == 0) return 0;
    if (r < 0) return -1;
    color = static_cast<int16_t>(static_cast<uint16_t>(color) + 1);
  }
}

int ncblkdel(int16_t color, int16_t vertex) {
  Graph& g = graph();
  int32_t b = ncblkfnd(color);
  if (b < 0) return cpfail(546, 4);
  Block& k = g.blocks[b];
  if (k.status > kBlkActive) return cpfail(546, 3);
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
    cpfail(547, 2);
    return cpfail(546, 1);
  }
  drop_member(g, m);
  if (k.numvtx <= 1) {
    unlink_block(g, b);
  } else {
    --k.numvtx;
    mark_dirty(g, b);
  }
  return 0;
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

void ncblkidx() {
  Graph& g = graph();
  g.bycolor.assign(65536, -1);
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
    if (k.status <= kBlkActive) mark_dirty(g, b);
  }
  invalidate_cursors(g);
}

// ---- names -----------------------------------------------------------------

void ncbasnam(const char* name, char* out) {
  std::size_t len = std::strlen(name);
  if (len > 0 && name[len - 1] == '"') --len;
  std::size_t start = 0;
  for (std::size_t i = 0; i < len; ++i)
    if (name[i] == '\\' || name[i] == '"' || name[i] == ':') start = i + 1;
  std::size_t n = len - start;
  if (n > 12) n = 12;
  std::memcpy(out, name + start, n);
  out[n] = '\0';
}


}  // namespace model
