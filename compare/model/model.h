// Comparison model: the comparison graph of one run, the component
// definition table, the pin-number table and the builders that load a
// netlist into the graph.
//
// One graph exists per run (state().graph). Vertices are numbered from 0 in
// creation order across both netlists; vertex numbers are 16-bit, so the
// two netlists together may have at most 32767 components and nets.
//
// Blocks and members live in flat pools addressed by stable indexes (-1 =
// none; 16-bit inside the records, as the pools stay within the vertex
// count + 1), so that a partition can be copied out and back as plain
// arrays. The block list is newest first, each member list newest first;
// the colour index and the vertex-to-member index only speed up lookups and
// never change an order.
//
// Every routine returns 0 on success and -1 after raising a (routine,
// message) key through cpmsg::cpfatmsg, unless stated.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "compare/messages/key.h"
#include "formats/vertex.h"
#include "netlist/netlist.h"

namespace model {

// ---- vertices and edges ----------------------------------------------------

enum VertexKind : int16_t { kComponent = 0, kNet = 1, kExcluded = 2 };
enum VertexStatus : int16_t { kNew = 0, kActive = 1, kMatched = 2, kSuspect = 3 };
enum BlockStatus : int16_t { kBlkNew = 0, kBlkActive = 1, kBlkPaired = 2, kBlkSuspect = 3,
                             kBlkSettled = 4 };

// Vertex table row: the fields kept for every vertex.
struct VtxRow {
  int16_t kind = 0;
  int16_t status = 0;
  int16_t numedges = 0;
  int16_t newcolor = 0;
  int32_t edges = 0;  // index of the first edge
};

// Names and links of a vertex (the 48-byte detail record of CPLIB.$VX),
// kept in two tables: every vertex has its link record; the definition,
// reference and part-type names live in a second table, shared by none and
// absent for a vertex whose three names are blank (every net).
struct VtxLink {
  int16_t parent = 0;
  int16_t tag = 0;
  int16_t names = -1;  // index into the name table, -1 = blank names
  char username[9] = {};
};
struct VtxNames {
  char defname[13] = {};
  char refname[9] = {};
  char parttype[13] = {};
};

// Working vertex record: the table row plus the detail fields.
struct Vtx {
  int16_t kind = 0;
  int16_t status = 0;
  int16_t numedges = 0;
  int16_t newcolor = 0;
  int32_t edges = 0;
  int16_t tag = 0;
  int16_t parent = 0;
  char defname[13] = {};
  char username[9] = {};
  char refname[9] = {};
  char parttype[13] = {};
};

// One end of a pin connection: the pin's position within its instance and
// its pin-number id, each in a field of its own.
struct Edge {
  int16_t vertex = -1;  // other end; negative = unconnected pin
  int16_t pos = 0;      // pin position 0 .. kMaxPinPos, or a drop marker
  int16_t leq = 0;
  int16_t pinid = 0;    // pin-number id (ids start at 1), 0 none
};

// Highest pin position (instances hold at most 32767 pins).
constexpr int kMaxPinPos = 32766;
// Drop markers in Edge::pos (no position is negative): an edge to drop that
// keeps its pin-number label (pins of spare gates on shared pins, board
// pins without a gate), and one whose label in a neighbour signature is 0
// (edges to excluded gates).
constexpr int16_t kDropped = -1;
constexpr int16_t kDroppedBare = -2;

inline bool dropped(const Edge& e) { return e.pos < 0; }
// Pin position of an edge, -1 for a dropped one.
inline int pinpos(const Edge& e) { return e.pos < 0 ? -1 : e.pos; }
// Label of an edge in a neighbour signature: the pin number's id in a
// schematic-against-board run, else the pin position.
inline int16_t edge_label(const Edge& e, int mixed) {
  if (mixed == 1) return e.pos == kDroppedBare ? int16_t{0} : e.pinid;
  return static_cast<int16_t>(pinpos(e));
}


// Largest number of vertices a graph can hold (16-bit vertex numbers).
constexpr int kMaxVertices = 32767;
// Advisory sizes: larger graphs are reported but still built.
constexpr int kAdviseVertices = 8000;
constexpr long kAdviseEdges = 40000;

// ---- blocks and members ----------------------------------------------------

// Pool indexes are 16-bit: a vertex is in one block at a time and a block
// has a member, so neither pool grows past the vertex count + 1 (at most
// kMaxPool records); small records keep a refinement's walks in cache.
constexpr int32_t kMaxPool = 32768;

struct Member {
  int16_t vertex = 0;
  int16_t tag = 0;
  int16_t next = -1;   // next member of the block (list order, newest first)
  int16_t prev = -1;   // previous member (index only)
  int16_t block = -1;  // owning block (index only)
  int16_t vnext = -1;  // next membership of the same vertex (index only)
};

struct Block {
  int16_t color = 0;
  int16_t numvtx = 0;
  int16_t status = 0;
  int16_t members = -1;  // first member, newest first
  int16_t next = -1;     // next block of the block list
  int16_t prev = -1;     // previous block (index only)
  int16_t kind = -1;     // kind of its members (index only; kinds never change)
  int8_t live = 0;       // 1 while in the list; 0 on the free pool
  int8_t dirty = 0;      // on the to-classify list (index only)
};

// ---- lists -----------------------------------------------------------------

// Singly linked list over a node pool, newest first:
//   for (int32_t i = l.head; i >= 0; i = l.nodes[i].next) use(l.nodes[i].value);
template <class T>
struct List {
  struct Node {
    T value{};
    int32_t next = -1;
  };
  std::vector<Node> nodes;
  int32_t head = -1;
  int32_t count = 0;

  // Puts a value at the head; false when the allocation seam refuses.
  bool push(const T& value);
  void clear() {
    nodes.clear();
    nodes.shrink_to_fit();
    head = -1;
    count = 0;
  }
  bool empty() const { return head < 0; }
};

// Pair list node values: (first index, second index).
struct Pair {
  int16_t first = 0;
  int16_t second = 0;
};
using PairList = List<Pair>;

// Adds (first, second) at the head of a pair list; (592, 1) when no memory.
int ncpairadd(PairList& list, int16_t first, int16_t second);

// ---- definition table and pin-number table ---------------------------------

using PinName = std::array<char, 9>;  // 8 characters and a NUL

// Hash of the name-keyed indexes: looked up by any string type.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <class V>
using NameMap = std::unordered_map<std::string, V, NameHash, std::equal_to<>>;

struct DefEntry {
  char name[13] = {};      // short name (basename rule)
  char fullname[41] = {};  // external name as read
  int16_t numpins = 0;
  std::vector<PinName> altnames;  // PECANPN tokens in pin order, or empty
  std::vector<PinName> pinnames;  // PDEF names, or empty
  std::vector<int16_t> leq;       // PDEF leqval per pin, or empty
  std::vector<int16_t> firstpin;  // per pin: the first pin of the same name
};

// ---- records of schematic-against-board runs --------------------------------
// Filled by the part-reference data and the schematic-against-board
// builders; in like-for-like runs they stay empty and the code that reads
// them sees empty lists and clear flags.

// PIN=NET net list node.
struct PinNetName {
  char name[10] = {};  // as the pair holds it (a longer name than a net's never matches one)
  int16_t used = 0;
};

// Pin-assignment record (PWGD) and pin-net check record.
struct PinAssign {
  int16_t status = 0;  // 4 created, 2 confirmed, 3 actual net differs
  char refname[9] = {};
  char parttype[13] = {};
  char pin[8] = {};
  char net[10] = {};
};

// PIN=NET pair of a part-reference record, in the file's 18-byte layout:
// pin name (at most 7 characters) and net name (at most 8), NUL-ended.
struct PinNetPair {
  char pin[8] = {};
  char net[10] = {};
};

// Symbol-table entry (schematic side) and part-table entry (board side) of
// the part-reference data: how the gates of a schematic symbol are packaged
// and how a board part splits into gates. Physical pin names are listed
// gate by gate (slot g x pinspergate + i is position i of gate g) and are
// aligned with the logical pin names of the positions.
struct GateGroup {
  int16_t gates = 0;
  int16_t pinspergate = 0;
  std::vector<PinName> physical;  // gates x pinspergate slots
  std::vector<int16_t> share;     // share count per slot
  std::vector<PinName> logical;   // pinspergate names
  std::vector<PinName> labels;    // per gate: its label in the packaging value ("A", "B" ...)
};
struct SymbolEntry {
  char symname[13] = {};
  char parttype[13] = {};  // part name: the part type the symbol is packaged in
  char fullpart[41] = {};  // that part type as the record stores it
  int16_t gates = 0;
  int16_t pinspergate = 0;
  int16_t pinnets = 0;  // PIN=NET count
  std::vector<PinName> physical;
  std::vector<PinName> logical;  // numpins names, the first pinspergate sorted
  std::vector<PinNetPair> pairs;
};
struct PartEntry {
  char symname[13] = {};
  char partname[13] = {};
  char fullpart[41] = {};
  int16_t gates = 0;
  int16_t pinspergate = 0;
  int16_t pinnets = 0;  // PIN=NET count
  std::vector<PinName> physical;
  std::vector<int16_t> share;
  std::vector<PinName> logical;
  std::vector<PinName> labels;    // per gate of a single group: its label in PECPKG
  std::vector<GateGroup> groups;  // chain of gate groups, in chain order
  std::vector<PinNetPair> pairs;
};

// The part-reference data of a schematic-against-board run: the symbol
// table (one entry per schematic definition), the part table (one per board
// definition) and the board's gate totals. The part-reference loader builds
// it into a value the run owns; the run hands it to the graph
// (use_partref), whose builders and report read it through partref().
struct PartRef {
  std::vector<SymbolEntry> symbols;
  std::vector<PartEntry> parts;
  int16_t gates = 0;  // the board's gates
  int16_t pins = 0;   // and gate pins
};

// ---- journal of a trial ------------------------------------------------------

// While a journal is open, every change of the partition (blocks, members,
// the colour and vertex indexes, the block ranks) and of a vertex's status
// or colour first keeps the record as it was, once per record. Undoing the
// journal puts the kept records back and cuts the pools to their sizes at
// the opening: the partition is again, record for record, the one the
// journal was opened on, for the cost of what changed. A change that
// rewrites the partition as a whole (an index rebuilt, the ranks
// renumbered, the partition freed or read back, the grouped refinement
// writing its members back) spends the journal: it can no longer be
// undone, and the caller restores the partition otherwise.
struct Journal {
  bool keeping = false;  // opened, and not spent since
  uint32_t gen = 0;  // of the opening; a record is kept when its stamp differs
  std::vector<uint32_t> blkgen, memgen, rowgen, vmgen, rankgen, wordgen, colgen;
  struct RowRec {
    int32_t v;
    int16_t status, newcolor;
  };
  struct ColourRec {
    int32_t color, block;
    uint8_t open;
  };
  std::vector<std::pair<int32_t, Block>> blocks;
  std::vector<std::pair<int32_t, Member>> members;
  std::vector<RowRec> rows;
  std::vector<std::pair<int32_t, int32_t>> vtxmember, blkrank;
  std::vector<ColourRec> colours;
  std::vector<std::pair<int32_t, uint64_t>> words;
  // At the opening: the pool sizes and the graph's partition fields.
  std::size_t nblocks = 0, nmembers = 0, nblkrank = 0, nrankblk = 0, nwords = 0;
  int32_t blkhead = -1, freeblk = -1, freemem = -1, numblocks = 0, numactive = 0, toprank = 0;
  int16_t sharedcolor = 0;
  std::vector<int32_t> dirtyblk;
  int32_t curn = -1, curblk = -1, curmblk = -1, curmn = -1, curmem = -1;  // the cursors
};

// ---- graph-wide state ------------------------------------------------------

// The graph in records, each reset as a whole: the storage that ncgrfalc
// sizes and ncgrffre frees, the partition that ncblkfre clears, and what
// one run builds beside them (its counts and results, the
// schematic-against-board data), which ncrunrst resets.

struct GraphStore {
  int32_t vtxcap = 0;
  int32_t edgecap = 0;
  int32_t vtxstored = 0;
  int32_t edgestored = 0;
  std::vector<VtxRow> rows;
  std::vector<VtxLink> links;      // detail records, kept in memory
  std::vector<VtxNames> names;     // their non-blank component names
  std::vector<int16_t> vtags;      // the detail tag of each vertex, packed for the recolouring
  std::vector<Edge> edgestore;

  // definitions and pin numbers
  std::vector<DefEntry> defs;
  int32_t defcap = 0;
  NameMap<std::vector<int32_t>> defbyname;  // short name -> entries, ascending
  std::vector<std::string> pinstr;  // pin-number strings, id = index + 1
  NameMap<int16_t> pinids;
  // Recent pin numbers of up to 8 characters, packed, by hash: only a
  // shortcut to pinids, each hit checked against pinstr.
  struct PinMemo {
    uint64_t key = 0;
    int16_t id = 0;  // 0 empty
  };
  std::vector<PinMemo> pinmemo;
  std::vector<int16_t> jumper;  // per board definition, schematic against board

  // appending to the detail file
  long vxappend = 0;
  int16_t vxrepos = 0;
};

struct GraphPartition {
  std::vector<Block> blocks;  // pool
  std::vector<Member> members;  // pool
  int32_t blkhead = -1;
  int32_t freeblk = -1;  // free pool chains through Block::next
  int32_t freemem = -1;  // free pool chains through Member::next
  std::vector<int32_t> bycolor;   // 65536 entries: colour -> first block of that colour
  // 65536 entries beside bycolor: the status and kind of that block in one
  // byte (0 none), so that the colour-bump loop passes over colours whose
  // block is classified or of the other kind without reading the block.
  std::vector<uint8_t> colopen;
  std::vector<int32_t> vtxmember; // vertex -> its member record, -1 none
  int32_t numblocks = 0;
  int32_t numactive = 0;          // live blocks with status 1
  int16_t sharedcolor = 0;        // some colour has several live blocks (a list read back whole)
  std::vector<int32_t> dirtyblk;  // blocks created or changed since they were last classified
  // Creation order of the blocks, for walks that visit only the paired
  // blocks in list order: a block's rank grows with each block created, so
  // the list (newest first) runs by falling rank. pairedbits has a bit per
  // rank of a live block of status 2, rankblk the block of each rank.
  std::vector<int32_t> blkrank;    // per block record
  std::vector<int16_t> rankblk;    // per rank
  std::vector<uint64_t> pairedbits;
  int32_t toprank = 0;
  int32_t curn = -1, curblk = -1;                // ncblknth cursor
  int32_t curmblk = -1, curmn = -1, curmem = -1; // ncmemnth cursor
};

// The schematic-against-board data of a run: built from the part-reference
// tables and by the graph builders, released after the report.
struct GraphMixed {
  std::vector<int16_t> firstgate;  // board: ncmpinv + 1 entries
  PairList leqbad;                 // LEQ disagreement list
  PairList schnopkg;               // schematic definitions without packaging data
  PairList brdnopkg;               // board definitions without packaging data
  List<PinNetName> pinnets;        // PIN=NET net list
  List<PinAssign> assigns;         // pin-assignment list
  List<PinAssign> pinchecks;       // pin-net check list
  List<int16_t> sysnamed;          // system-named part vertices
  int16_t assignflag = 0;          // some gate had a PWGD attribute
  int16_t pinnetflag = 0;          // some table entry took PIN=NET pairs
  const PartRef* partref = nullptr;  // handed by the run, read only
};

struct GraphRun {
  int16_t numvtx = 0;
  int16_t secbase = 0;     // first vertex of netlist 2
  int32_t nextedge = 0;    // edges created so far
  int32_t ndefs1 = -1;  // entries read from netlist 1 (-1: take ncmpdef[0] of the settings)
  int16_t sidesloaded = 0;  // load steps done in this run (0: side 1 is next)

  // results of the comparison
  int16_t spare[2] = {0, 0};     // spare components per netlist
  int16_t floating[2] = {0, 0};  // floating nets per netlist
  int16_t active = 1;            // ambiguous blocks remain after the last refinement
  int16_t suspect = 1;           // the last refinement classified a suspect block
};

struct Graph : GraphStore, GraphPartition, GraphRun, GraphMixed {
  Journal journal;
  int vxfile = -1;  // detail file (handle owned by the run sequence)
};

// A (colour, label) pair of the neighbour signature.
struct NbrPair {
  int16_t color;
  int16_t label;
};
// Arrays of the neighbour signature, reused between calls: only growing
// them is new memory.
struct ColourScratch {
  std::vector<NbrPair> pairs, spare;
};

struct State {
  Graph graph;
  ColourScratch colour;
  PartRef no_partref;  // the empty tables of a run without part-reference data
  int16_t sharedpins = 0;  // some board pin is used by several gates; never cleared by a run
};

// The one model state: a plain global, read by every hot routine.
extern State g_state;
inline State& state() { return g_state; }
inline Graph& graph() { return g_state.graph; }
// Frees everything and returns to the start values (tests).
void reset();
// The part-reference data the run handed to the graph (empty tables when none).
inline const PartRef& partref() { return g_state.graph.partref ? *g_state.graph.partref : g_state.no_partref; }
// Hands the run's part-reference data to the graph until the
// schematic-against-board data is released (null: none).
inline void use_partref(const PartRef* data) { g_state.graph.partref = data; }

// Step 1 of a run: counters, list heads and flags back to their start
// values (active and suspect flags 1).
void ncrunrst();

// ---- graph operations ------------------------------------------------------

// Sizes the graph from both headers (routine 509). A pair above 32767
// vertices is refused before anything is allocated.
[[nodiscard]] int ncgrfalc(int ncmpinv1, int ncmpinv2, int nnodes1, int nnodes2, long npininv1, long npininv2,
             int ncmpdef1, int ncmpdef2, int format1, int format2);
// Frees the graph, the definition and pin-number tables (routine 510).
int ncgrffre();

[[nodiscard]] int ncaddvtx(const Vtx& v);                  // 511
void ncputvtx(int v, const Vtx& rec);        // table fields only
[[nodiscard]] int ncgetvtx(int v, Vtx& rec, int detail);   // 513
// The detail fields (parent, tag, names) of a vertex in the table.
void get_vertex_names(int v, Vtx& rec);
[[nodiscard]] int ncaddedg(int count, const Edge* edges);  // 516
// Edges appended where a builder writes them: `count` blank edges at the
// end of the store, not yet stored (nullptr when ncaddedg would refuse
// them, and the builder then appends through ncaddedg). keep() stores them
// as ncaddedg would; without it they are dropped again.
class NewEdges {
 public:
  explicit NewEdges(int count);
  ~NewEdges();
  NewEdges(const NewEdges&) = delete;
  NewEdges& operator=(const NewEdges&) = delete;
  Edge* data() { return first_; }
  void keep();

 private:
  Edge* first_ = nullptr;
  int count_ = 0;
};
[[nodiscard]] int ncputedg(int32_t first, int count, const Edge* edges);  // 517
[[nodiscard]] int ncgetedg(int32_t first, int count, Edge* edges);  // -1 for a run outside the store
// Direct read-only views for hot loops (no copies).
inline const VtxRow& vertex_row(int v) { return graph().rows[v]; }
inline const Edge* edges_at(int32_t first) { return graph().edgestore.data() + first; }
inline int16_t vertex_tag(int v) {
  const Graph& g = graph();
  return g.vtags[v];
}

// The detail file CPLIB.$VX is opened and removed by the run sequence,
// which hands its handle to Graph::vxfile; the records stay in memory.

// ---- partition -------------------------------------------------------------

// 0 added, 1 colour taken (other kind or block already classified), -1 failed (544).
[[nodiscard]] int ncblkadd(int16_t color, int16_t vertex, int16_t tag, int16_t kind);
// Colour-bump loop: tries color, color+1, ... until ncblkadd takes the
// vertex; color receives the colour used. 0 or -1.
int put_in_block(int16_t& color, int16_t vertex, int16_t tag, int16_t kind);
[[nodiscard]] int ncblkdel(int16_t color, int16_t vertex);  // 546
// A recoloured vertex leaves the block of colour `old` for the block the
// colour-bump loop finds from `color` (which receives the colour used):
// the same partition as put_in_block followed by ncblkdel(old). 0, -1 when
// the add failed, -2 when the removal failed (their keys raised).
[[nodiscard]] int move_to_colour(int16_t& color, int16_t vertex, int16_t tag, int16_t kind,
                                 int16_t old);
// Asks for what move_to_colour(color, vertex, ..., old) reads first; only a hint.
inline void prefetch_move(int16_t color, int16_t vertex, int16_t old) {
  const Graph& g = graph();
  if (g.bycolor.size() != 65536 || g.colopen.size() != 65536) return;
  __builtin_prefetch(&g.bycolor[static_cast<uint16_t>(old)]);
  __builtin_prefetch(&g.colopen[static_cast<uint16_t>(color)]);
  __builtin_prefetch(&g.bycolor[static_cast<uint16_t>(color)]);
  if (vertex >= 0 && static_cast<std::size_t>(vertex) < g.vtxmember.size())
    __builtin_prefetch(&g.vtxmember[vertex]);
}
// The next reads of the move, once those have come: the vertex's member
// record and the block it leaves.
inline void prefetch_move_records(int16_t vertex, int16_t old) {
  const Graph& g = graph();
  if (g.bycolor.size() != 65536) return;
  const int32_t b = g.bycolor[static_cast<uint16_t>(old)];
  if (b >= 0 && static_cast<std::size_t>(b) < g.blocks.size()) __builtin_prefetch(&g.blocks[b]);
  if (vertex < 0 || static_cast<std::size_t>(vertex) >= g.vtxmember.size()) return;
  const int32_t m = g.vtxmember[vertex];
  if (m >= 0 && static_cast<std::size_t>(m) < g.members.size()) __builtin_prefetch(&g.members[m]);
}
// Vertices a and b (of the two netlists) leave the blocks they are in,
// whatever their status, and become a block of their own at the head of
// the list, settled, as a pair the comparison matched and propagated: the
// block at the first colour from a's on that has no block, both statuses
// matched and both colours the block's. A block left without members goes;
// a matched pair left with one member becomes suspect with it.
// -1 when the allocation seam refuses the block (544, 4) or a vertex is in
// no block (546, 4).
[[nodiscard]] int settle_pair(int16_t a, int16_t b);
// n-th block of the list (0-based), -1 when none. Sequential n is O(1).
int32_t ncblknth(int n);
// n-th member of a block (0-based), -1 when none.
int32_t ncmemnth(int n, int32_t block);
int ncblkfre();  // 550
inline Block& blk(int32_t b) { return graph().blocks[b]; }
// Sets a block's status; every status change goes through here (it keeps
// the count of active blocks). Classification visits only the blocks
// created or changed since it last saw them (Graph::dirtyblk) and relies on
// the members of an active block having status 1 themselves.
void set_block_status(int32_t b, int16_t status);
// Sets the kind of a block's members (it is kept with the block).
void set_block_kind(int32_t b, int16_t kind);

inline Member& mem(int32_t m) { return graph().members[m]; }
// A block of a colour and kind without members, new at the head of the
// list; -1 when the allocation seam refuses it (the caller raises its key).
int32_t new_empty_block(int16_t color, int16_t kind);
// Takes a block that has lost its last member out of the list.
void drop_empty_block(int32_t b);
// The blocks carry ranks (a partition put together by hand has none until
// its index is rebuilt, and a walk then follows the list).
inline bool blocks_ranked() { return graph().blkrank.size() == graph().blocks.size(); }
inline int32_t block_rank(int32_t b) { return graph().blkrank[b]; }
// The highest rank below `rank` of a paired block (status 2), -1 none: in
// list order the first paired block after the blocks of ranks >= rank.
int32_t paired_rank_below(int32_t rank);
inline int32_t block_at_rank(int32_t r) { return graph().rankblk[r]; }
// Block of a colour (first in list order), -1 none.
int32_t block_of_colour(int16_t color);
// Rebuilds the colour and vertex indexes from the block list (after the
// list was replaced as a whole, e.g. restored from a file).
void rebuild_block_index();

// ---- journal ---------------------------------------------------------------

// Opens a journal on the partition as it stands (a journal still open is
// forgotten first).
void journal_open();
// Forgets the journal: the changes stay.
void journal_close();
// Undoes every change since the opening and closes the journal; false,
// with nothing undone, when no journal is open or it is spent. The block
// and member cursors are again those of the opening.
[[nodiscard]] bool journal_undo();
// Records kept so far: what an undo costs.
long journal_size();
// A change too large to keep is about to be made: the journal is spent.
void journal_spend();

// The keeping itself, called while journal_keeping() before a record
// changes: a block, a member, a vertex's status and colour, a vertex's
// member index, a colour's entry of the index, a block's rank, a word of
// the paired bits.
void keep_block_rec(int32_t b);
void keep_member_rec(int32_t m);
void keep_row_rec(int32_t v);
void keep_vtxmember_rec(int32_t v);
void keep_colour_rec(int32_t c);
void keep_rank_rec(int32_t b);
void keep_word_rec(int32_t w);
inline bool journal_keeping() { return __builtin_expect(graph().journal.keeping, 0); }
// A vertex's status or colour is about to change.
inline void keep_row(int32_t v) {
  if (journal_keeping()) keep_row_rec(v);
}

// ---- names -----------------------------------------------------------------

// Basename rule: short name of at most 12 characters into out (13 bytes).
void base_name(const char* name, char* out);
// Copies an 8-byte record name into a 9-byte field, NUL-padded.
inline void copy_record_name(char* dst, const char* src) {
  int n = 0;
  for (; n < 8 && src[n] != '\0'; ++n) dst[n] = src[n];
  for (; n < 9; ++n) dst[n] = '\0';
}

// ---- definition and pin-number tables --------------------------------------

[[nodiscard]] int ncpinid(const char* text, int16_t& id);  // 526
[[nodiscard]] int ncpinnam(int id, char* buf, std::size_t bufsize);
// First entry with the short name among entries [from, to), -1 none.
int find_definition(const char* shortname, int from, int to);
// Definition pin name: search flag 1 searches entries start..count-1, else 0..start-1.
void definition_pin_name(const char* shortname, int p, char* buf, std::size_t bufsize, int search, int start);
// LEQ values of a schematic-against-board run: normalises the values of
// definition entry `entry` of a netlist of `format` (routine 593; on a board
// `consistent` tells whether its gates agree), checks a board entry against
// the schematic gates packaged into it (routine 587) and, after the last
// board definition, cancels the equivalences of parts whose gate groups
// disagree (routine 594).
[[nodiscard]] int ncleqnrm(int entry, int format, bool& consistent);
[[nodiscard]] int ncleqchk(int entry, bool consistent);
[[nodiscard]] int ncleqend();
// Definitions pass over both netlists (routine 596).
[[nodiscard]] int ncdefpas(const char* path1, const char* path2, int ncmpdef1, int mixed);
// Definitions of the netlist open in the netlist database (routine 524).
[[nodiscard]] int ncdefone(int ncmpdef1, int mixed);

// ---- loading a netlist -----------------------------------------------------

// Load step (routine 4) for one side.
[[nodiscard]] int ncldside(const char* path, int format, int ncmpinv, int mixed);
[[nodiscard]] int nctrcmps();                                                     // 33
[[nodiscard]] int nctrcip(int cinvid, int numpins, int netbase, const netlist::Cinv& cinv);  // 35
[[nodiscard]] int nctrnets();                                                     // 39

// ---- part-reference lookups -------------------------------------------------

// First part-table entry whose part name is `shortname`, -1 none.
int ncprtfnd(const char* shortname);
// First symbol-table entry whose symbol name is `shortname`, -1 none.
int ncsymfnd(const char* shortname);
// Position of `pin` among the first pins-per-gate logical names of the
// symbol entry of `defname`; pins per gate - 1 when none equals it, -1
// when the definition has no symbol entry.
int cplogpos(const char* pin, const char* defname);
// Gate number (from 1, counted across the gate groups) and position within
// the gate of the first physical slot named `pin` in a part-table entry,
// and the logical pin name at that position; gate and position -1 when no
// slot has that name.
struct GatePos {
  int gate = -1;
  int pos = -1;
  const char* logical = nullptr;
};
GatePos ncgatpos(const PartEntry& entry, const char* pin);
// Size of a buffer for any attribute value of the open netlist (its whole
// string buffer, within 1 MB).
std::size_t ncvalsize();

// ---- loading a netlist in a schematic-against-board run ---------------------

// Builders of the side being loaded (jumper marking on the board side,
// components, nets). On failure `failed` is the load step's key for the
// builder that failed.
int ncldmix(int format, cpmsg::Key& failed);
// PWGD value of a gate (routine 569): adds its PIN=NET assignments.
int ncpwgd(const char* value, const char* refname, const char* parttype);

// ---- template body ---------------------------------------------------------

bool may_allocate_node();

template <class T>
bool List<T>::push(const T& value) {
  if (!may_allocate_node()) return false;
  Node n;
  n.value = value;
  n.next = head;
  nodes.push_back(n);
  head = static_cast<int32_t>(nodes.size() - 1);
  ++count;
  return true;
}

}  // namespace model
