// Comparison engine: the first comparison pass, the partition refinement
// and the backtracking over the graph of compare/model (whose colour
// signatures it uses).
//
// Every routine returns 0 on success and -1 after raising a (routine,
// message) key through cpmsg::cpfatmsg, unless stated.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "compare/model/model.h"
#include "formats/partition.h"

namespace engine {

// ---- first pass and refinement ------------------------------------------------

// Takes spare components, floating nets and excluded vertices out of the partition.
[[nodiscard]] int ncupdsta(int mixed);
// Drops the edges of a net that carry a drop marker (routine 105).
[[nodiscard]] int ncdropme(int v, model::Vtx& rec, int mixed);
// Refines the partition (routine 551); sets the graph's active and suspect flags.
[[nodiscard]] int cprefprt(int secbase, int mixed, int flag);

// The partition as a refinement pass leaves it: every vertex's status and
// colour, the blocks in list order, each with its members in member order.
struct PartitionView {
  struct Blk {
    int16_t color = 0;
    int16_t numvtx = 0;
    int16_t status = 0;
    std::vector<int16_t> members;
    bool operator==(const Blk&) const = default;
  };
  std::vector<int16_t> status, color;
  std::vector<Blk> blocks;
  bool operator==(const PartitionView&) const = default;
};
// The partition of the model as it stands.
PartitionView partition_view();

// How a refinement runs: the work (blocks visited and pins of propagated
// vertices) done vertex by vertex before members moving together are moved
// as groups (-1: about the size of the graph), and a function told of the
// partition after every pass (tests).
struct RefineOptions {
  long budget = -1;
  bool compact = true;  // a large refinement reads the compact tables (RefineScratch)
  bool keep_colours = true;  // large components keep their colours (RefineScratch::KeptColours)
  void (*observer)(const PartitionView& after, void* context) = nullptr;
  void* context = nullptr;
};
// The refinement with every recolouring done vertex by vertex over the
// vertex table and the edge store (the grouped form never taking over, no
// compact tables, no kept colours): the reference the others must agree
// with after every pass.
[[nodiscard]] int refine_plain(int secbase, int mixed, const RefineOptions& opt);
// The refinement that cprefprt runs: vertex by vertex until the budget is
// spent, then members that move together are moved as groups. Colours,
// block order and member order are those of refine_plain.
[[nodiscard]] int refine_grouped(int secbase, int mixed, const RefineOptions& opt);
// Classifies the blocks created or changed since their last classification
// (routine 552); adds to the counters.
[[nodiscard]] int ncclsblk(int secbase, int& active, int& paired, int& suspect);
// Sets the status of every member of a block (routine 553).
[[nodiscard]] int ncsetmst(int32_t block, int16_t status);
// Propagates from a paired block (routine 554); changed = a neighbour was active.
[[nodiscard]] int ncpropag(int32_t block, int mixed, int& changed);
// A paired block of two components of more than kPinsInTurn pins each
// recolours their nets pin by pin, the members taking turns, instead of
// all of one member's nets, then all of the other's: a net and its
// counterpart then meet the same blocks, and a colour that another net
// frees between them cannot part them. Smaller parts keep the order of
// one member after the other.
constexpr int kPinsInTurn = 255;
inline bool pins_in_turn(const model::VtxRow& a, const model::VtxRow& b) {
  return a.kind == model::kComponent && b.kind == model::kComponent && a.numedges == b.numedges &&
         a.numedges > kPinsInTurn;
}
// Balanced-block acceptance (routine 11).
[[nodiscard]] int ncbalacc();

// ---- backtracking and partition files ------------------------------------------

// A saved partition: the block file CPLIB.B<prttnnum> holds numblock
// records of 14 bytes, the member file CPLIB.M<prttnnum> numember records
// of 8 bytes (layout in formats/partition.h).
struct Prttn {
  int16_t numblock = 0;
  int16_t numact = 0;  // blocks of status 0 or 1 (trace only)
  int16_t numember = 0;
  int16_t prttnnum = 0;
  int16_t blkunit = -1;
  int16_t memunit = -1;
};

// Saved partitions are numbered 0 .. kMaxLevel - 1.
constexpr int kMaxLevel = 99;

// Stack of saved partitions; the head (most recent save) is the back.
using PrttnStack = std::vector<Prttn>;

// The work budget of a backtracking run: this many units per vertex and
// edge of the graph. A unit is a block visited or a pin propagated by a
// trial's refinement, a record written by a save or read back by a
// restore (a journal's record, or every block and member of a partition
// read from its files).
constexpr long kBacktrackWork = 200;

// Backtracking state shared by all levels.
struct BktState {
  PrttnStack stack;
  int16_t level = 0;  // number of the next saved partition
  // Counts of the search, from program start or the last reset.
  long trials = 0;     // pairs split off and refined
  long levels = 0;     // partitions saved (activations that got going)
  int16_t deepest = 0; // highest level reached
  long work = 0;       // of the run, in the units of kBacktrackWork
  long perunit = kBacktrackWork;  // units per vertex and edge (tests lower it)
  long budget = -1;    // of the run; -1 until the outermost level sets it
  bool spent = false;  // the budget ended the search
  long restores = 0;   // rejected trials undone from the files
  long undone = 0;     // rejected trials undone by their journal
  bool journal = true; // rejected trials may be undone by their journal (tests)
};
// Working arrays of the refinement, reused between calls: only growing
// them is new memory.
struct RefineScratch {
  long work = 0;  // of every refinement since the last reset: blocks visited and pins propagated
  std::vector<int32_t> todo;    // blocks to classify
  std::vector<int16_t> nbrcolors;  // colours of a component's matched nets
  std::vector<int16_t> more;    // members of a paired block past the first two
  // Compact tables of a large refinement, live only within it: the status
  // (a byte) and the colour of every vertex, written together with the
  // vertex table; the other end of every edge and its label in a
  // neighbour signature (edges do not change while a refinement runs). A
  // propagation reads its neighbours from tables that fit the cache, not
  // from the vertex table and the edge store.
  std::vector<int8_t> status;
  std::vector<int16_t> colors;
  std::vector<int16_t> ends;
  std::vector<int16_t> labels;
  std::vector<int16_t> batch;  // neighbours recoloured together
  std::vector<uint16_t> sigs;  // their new colours
  bool status_live = false;
  // The two members of each block paired by a classification within this
  // refinement, with what a propagation reads of their rows, taken while
  // the classification has them at hand: a paired block keeps its members
  // and edges while a refinement runs, and the walk need not chase them.
  struct PairRec {
    int32_t edges[2];
    int16_t vertex[2];
    int16_t numedges[2];
    int16_t kind[2];
    uint32_t gen;  // the refinement that paired the block
  };
  std::vector<PairRec> pairs;
  uint32_t gen = 0;
  bool pairs_live = false;
  // The colours of a large component's matched nets, ascending, kept from
  // one of its recolourings to the next within a refinement: while no
  // vertex has entered or left matched since, its new colour needs no pass
  // over its pins, and otherwise only the colours that changed are sorted
  // in. Kept only where no allocation budget is set (the seam then sees
  // the same requests as without them).
  struct KeptColours {
    uint32_t gen = 0;    // the refinement that kept them; 0 none
    uint32_t epoch = 0;  // matched_epoch when they were last found current
    int32_t edges = 0;   // the component's edge run they were gathered from
    int16_t numedges = 0;
    int16_t count = 0;   // colours kept
    uint16_t mix = 0;    // the colours mixed into a hash of 0, in order
    bool nets_only = false;  // every vertex on the run is a net
  };
  std::vector<KeptColours> kept;
  std::vector<int32_t> keptslot;  // by vertex: 1 + its index in kept, 0 none
  // By edge, the component's run: the colour each pin gave (0 none), and
  // from its first edge on, its kept colours ascending. Written before read.
  std::unique_ptr<int16_t[]> pincolour, ascending;
  std::size_t keptedges = 0;  // their length
  std::vector<int16_t> gathered, gone, come, merged;  // scratch of one component
  // hpow[m][i]: the hash of bit i alone after m mixing steps of colour 0
  // (the steps are linear: the hash of h after the steps of c_1 .. c_m is
  // the sum of hpow[m] over the bits of h and that of 0 after them).
  std::vector<std::array<uint16_t, 16>> hpow;
  uint32_t matched_epoch = 0;  // changes whenever a vertex's status enters or leaves matched
  bool kept_live = false;
  bool batch_of_nets = false;  // the neighbours being recoloured together hold a net
  bool batch_looked = false;   // batch_of_nets is known for this batch
};

// The engine's state.
struct State {
  BktState bkt;
  RefineScratch refine;
};
State& state();
// Everything back to the start values, without touching files (tests).
void reset();

inline BktState& bktstate() { return state().bkt; }
// The members of block b as this refinement's classification paired it,
// nullptr when it did not.
inline const RefineScratch::PairRec* paired_members(int32_t b) {
  const RefineScratch& rs = state().refine;
  if (!rs.pairs_live || b < 0 || static_cast<std::size_t>(b) >= rs.pairs.size()) return nullptr;
  const RefineScratch::PairRec& p = rs.pairs[b];
  return p.gen == rs.gen ? &p : nullptr;
}
// Empties the stack without touching files, sets the level and the counts to 0.
void bktreset();

// "CPLIB.B<n>" and "CPLIB.M<n>".
std::string block_file_name(int prttnnum);
std::string member_file_name(int prttnnum);
// Whether `name` (a last path element in upper case) is a name the two give.
bool partition_file_name(std::string_view name);

// Tries cross-netlist pairs of the even ambiguous blocks (routine 68).
// Always 0; a failure ends the search with the active flag 0.
int ncbcktrk(int mixed);
// Splits vertex v off its block into colour d + 1 (routine 69).
[[nodiscard]] int ncvtxspl(int v, int16_t d);

[[nodiscard]] int ncsavprt(PrttnStack& stack, int16_t prttnnum);  // 70
[[nodiscard]] int ncopnprt(Prttn& rec);                           // 71
[[nodiscard]] int ncclsprt(Prttn& rec);                           // 72
[[nodiscard]] int ncrlsprt(PrttnStack& stack);                    // 73
[[nodiscard]] int ncrstprt(PrttnStack& stack);                    // 75
[[nodiscard]] int ncrstblk(Prttn& rec);                           // 76
// Member status restore (routine 77): status 1 and the block's colour.
[[nodiscard]] int ncrstmst(int32_t block);

}  // namespace engine
