// Comparison graph: the model state, the vertex table and the edge store,
// their allocation and release.
#include <algorithm>
#include <cstring>

#include "compare/messages/messages.h"
#include "compare/model/load_state.h"
#include "compare/model/model.h"
#include "platform/platform.h"

namespace model {

namespace {

using cpmsg::raise_key;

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
  static_cast<GraphRun&>(g) = {};
  static_cast<GraphMixed&>(g) = {};
}

int ncpairadd(PairList& list, int16_t first, int16_t second) {
  if (!list.push(Pair{first, second})) return raise_key(msgkey::kPairListNoMemPairListNode);
  return 0;
}

// ---- allocation ------------------------------------------------------------

namespace {

// Bytes of the netlist database's indexes per pin while a side is loaded
// (its PNOD mirror and the pins sorted by net; the owner table is filled
// only where the instance walk cannot stand for it).
constexpr std::size_t kIndexPerPin = 6;

// Memory a comparison touches beyond what it had at the start: the vertex
// records, members and the vertex index, the blocks (equal vertices of the
// two sides share one: about one block per two vertices), the names of the
// components, the edges, the colour index, the pins seen by a side's
// instance walk and the database's indexes of that side. The heap is mapped
// ahead by this much: an estimate above what is touched maps memory for
// nothing, below it the rest is mapped when first touched.
std::size_t run_memory(long nv, long ne, long components, long pins) {
  const std::size_t per_vertex = sizeof(VtxRow) + sizeof(VtxLink) + sizeof(int16_t) + sizeof(Member) +
                                 sizeof(Block) / 2 + sizeof(int32_t);
  return static_cast<std::size_t>(nv) * per_vertex + static_cast<std::size_t>(components) * sizeof(VtxNames) +
         static_cast<std::size_t>(ne) * sizeof(Edge) + std::size_t{65536} * sizeof(int32_t) +
         static_cast<std::size_t>(pins) * (sizeof(PinSeen) + kIndexPerPin);
}

}  // namespace

int ncgrfalc(int ncmpinv1, int ncmpinv2, int nnodes1, int nnodes2, long npininv1, long npininv2,
             int ncmpdef1, int ncmpdef2, int format1, int format2) {
  Graph& g = graph();
  long nv = static_cast<long>(ncmpinv1) + ncmpinv2 + nnodes1 + nnodes2;
  long ne = 2 * (npininv1 + npininv2);
  char line[120];
  bool bad = ncmpinv1 < 0 || ncmpinv2 < 0 || nnodes1 < 0 || nnodes2 < 0 || npininv1 < 0 ||
             npininv2 < 0 || ncmpdef1 < 0 || ncmpdef2 < 0;
  if (!bad && (nv > kAdviseVertices || ne > kAdviseEdges)) {
    raise_key(msgkey::kGraphAllocLarge);
    std::snprintf(line, sizeof line, "       Number of Vertices: %ld, Number of Edges = %ld ", nv,
                  ne);
    cpmsg::cperrlin(line);
  }
  if (bad || nv > kMaxVertices) {
    // Vertex numbers are 16-bit: a larger pair cannot be represented.
    raise_key(msgkey::kGraphAllocNoMemVertexTable);
    std::snprintf(line, sizeof line,
                  "       Number of Vertices: %ld exceeds the limit of %d vertices ", nv,
                  kMaxVertices);
    cpmsg::cperrlin(line);
    return -1;
  }
  static_cast<GraphStore&>(g) = {};
  if (!platform::may_allocate()) return raise_key(msgkey::kGraphAllocNoMemVertexTable);
  platform::expect_memory(run_memory(nv, ne, static_cast<long>(ncmpinv1) + ncmpinv2,
                                     std::max(npininv1, npininv2)));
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
  if (!platform::may_allocate()) return raise_key(msgkey::kGraphAllocNoMemFirstEdgeTable);
  if (!platform::may_allocate()) return raise_key(msgkey::kGraphAllocNoMemEdgeVertexPin);
  g.edgestore.reserve(ne);
  if (!platform::may_allocate()) return raise_key(msgkey::kGraphAllocNoMemEdgeLEQTable);
  if (!platform::may_allocate()) return raise_key(msgkey::kGraphAllocNoMemComponentDefinitionTable);
  g.defs.reserve(ncmpdef1 + ncmpdef2);
  if ((format1 == netlist::kSchematicFormat) != (format2 == netlist::kSchematicFormat)) {
    if (!platform::may_allocate()) return raise_key(msgkey::kGraphAllocNoMemJumperFlagsDefinitions);
    g.jumper.assign(ncmpdef1 + ncmpdef2, 0);
  }
  g.vtxcap = static_cast<int32_t>(nv);
  g.edgecap = static_cast<int32_t>(ne);
  g.defcap = ncmpdef1 + ncmpdef2;
  if (g.bycolor.size() != 65536) g.bycolor.assign(65536, -1);
  return 0;
}

int ncgrffre() {
  static_cast<GraphStore&>(graph()) = {};
  load_reset();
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
  if (g.vtxstored >= g.vtxcap) return raise_key(msgkey::kAddVertexNoRoom);
  // Compared in the caller's record: the fields keep their last byte NUL.
  const bool blank = std::memcmp(v.defname, kBlankNames.defname, sizeof v.defname - 1) == 0 &&
                     std::memcmp(v.refname, kBlankNames.refname, sizeof v.refname - 1) == 0 &&
                     std::memcmp(v.parttype, kBlankNames.parttype, sizeof v.parttype - 1) == 0;
  // The records are written where they stay (a record put together aside
  // and copied whole would be read back before its pieces are written).
  VtxRow& r = g.rows.emplace_back();
  r.kind = v.kind;
  r.status = v.status;
  r.numedges = v.numedges;
  r.newcolor = v.newcolor;
  r.edges = v.edges;
  VtxLink& l = g.links.emplace_back();
  l.parent = v.parent;
  l.tag = v.tag;
  std::memcpy(l.username, v.username, sizeof l.username);
  l.username[8] = '\0';
  if (!blank) {
    l.names = static_cast<int16_t>(g.names.size());
    VtxNames& n = g.names.emplace_back();
    std::memcpy(n.defname, v.defname, sizeof n.defname);
    std::memcpy(n.refname, v.refname, sizeof n.refname);
    std::memcpy(n.parttype, v.parttype, sizeof n.parttype);
    n.defname[12] = n.refname[8] = n.parttype[12] = '\0';
  }
  g.vtags.push_back(v.tag);
  g.vxappend += kVxRecSize;
  g.vxrepos = 0;
  ++g.vtxstored;
  return 0;
}

void ncputvtx(int v, const Vtx& rec) {
  Graph& g = graph();
  if (v < 0 || v >= g.vtxstored) return;
  keep_row(v);
  VtxRow& r = g.rows[v];
  r.kind = rec.kind;
  r.status = rec.status;
  r.numedges = rec.numedges;
  r.newcolor = rec.newcolor;
  r.edges = rec.edges;
}

void get_vertex_names(int v, Vtx& rec) {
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
  if (v < 0 || v >= g.vtxstored) return raise_key(msgkey::kReadDetailRead);
  const VtxRow& r = g.rows[v];
  rec.kind = r.kind;
  rec.status = r.status;
  rec.numedges = r.numedges;
  rec.newcolor = r.newcolor;
  rec.edges = r.edges;
  if (detail == 1) {
    get_vertex_names(v, rec);
    g.vxrepos = 1;
  }
  return 0;
}

int ncaddedg(int count, const Edge* edges) {
  Graph& g = graph();
  if (count < 0 || static_cast<long>(g.edgestored) + count > g.edgecap) return raise_key(msgkey::kAddEdgesNoRoom);
  g.edgestore.insert(g.edgestore.end(), edges, edges + count);
  g.edgestored += count;
  return 0;
}

NewEdges::NewEdges(int count) {
  Graph& g = graph();
  if (count < 0 || static_cast<long>(g.edgestored) + count > g.edgecap ||
      g.edgestore.size() != static_cast<std::size_t>(g.edgestored))
    return;
  g.edgestore.resize(g.edgestore.size() + count);
  first_ = g.edgestore.data() + g.edgestored;
  count_ = count;
}

NewEdges::~NewEdges() {
  if (first_) graph().edgestore.resize(graph().edgestored);
}

void NewEdges::keep() {
  if (!first_) return;
  graph().edgestored += count_;
  first_ = nullptr;
}

int ncputedg(int32_t first, int count, const Edge* edges) {
  Graph& g = graph();
  if (first < 0 || count < 0 || static_cast<long>(first) + count > g.edgestored)
    return raise_key(msgkey::kRewriteEdgesOutside);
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

// ---- names -----------------------------------------------------------------

void base_name(const char* name, char* out) {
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