// The grouped refinement against the plain one, from the same partition:
// after every pass the statuses and colours of all vertices, the block
// order and the member order must be the same, and so must the result and
// the flags at the end. The graphs: generated boards against shuffled
// copies (with and without moved pins; a mix with parts of up to 2000
// pins), structured shapes (flip-flop chain on shared nets, resistor
// path, ring and grid, parallel resistors, RC channels, a star, buses),
// the backtracking pairs with their trial splits, and damaged graphs. Each
// is refined grouped from the start (budget 0), with a take-over in the
// middle of a walk, and vertex by vertex over the compact tables (where
// large components keep their colours).
#include <algorithm>
#include <climits>
#include <random>
#include <sstream>

#include "compare/program/program.h"
#include "compare/program/steps.h"
#include "tests/compare/model_fixture.h"

using namespace cmptest;

namespace {

struct Outcome {
  int rc = 0;
  int16_t active = 0, suspect = 0;
  std::vector<engine::PartitionView> passes;  // empty when passes are not observed
  engine::PartitionView end;
};

void record_pass(const engine::PartitionView& v, void* context) {
  static_cast<std::vector<engine::PartitionView>*>(context)->push_back(v);
}

Outcome refine(bool grouped, long budget, bool every_pass) {
  Outcome o;
  engine::RefineOptions opt;
  opt.budget = budget;
  if (every_pass) {
    opt.observer = record_pass;
    opt.context = &o.passes;
  }
  const int s = model::graph().secbase;
  const int mixed = cpmsg::state().settings.mixed;
  o.rc = grouped ? engine::refine_grouped(s, mixed, opt) : engine::refine_plain(s, mixed, opt);
  o.active = model::graph().active;
  o.suspect = model::graph().suspect;
  o.end = engine::partition_view();
  return o;
}

// Where two partitions first differ, in words.
std::string difference(const engine::PartitionView& a, const engine::PartitionView& b) {
  std::ostringstream os;
  for (std::size_t v = 0; v < std::min(a.status.size(), b.status.size()); ++v)
    if (a.status[v] != b.status[v] || a.color[v] != b.color[v]) {
      os << "vertex " << v << ": status " << a.status[v] << "/" << b.status[v] << " colour "
         << a.color[v] << "/" << b.color[v] << "; ";
      break;
    }
  if (a.blocks.size() != b.blocks.size())
    os << "blocks " << a.blocks.size() << "/" << b.blocks.size() << "; ";
  for (std::size_t i = 0; i < std::min(a.blocks.size(), b.blocks.size()); ++i)
    if (!(a.blocks[i] == b.blocks[i])) {
      os << "block " << i << ": colour " << a.blocks[i].color << "/" << b.blocks[i].color
         << " numvtx " << a.blocks[i].numvtx << "/" << b.blocks[i].numvtx << " status "
         << a.blocks[i].status << "/" << b.blocks[i].status << " members";
      for (int16_t m : a.blocks[i].members) os << " " << m;
      os << " /";
      for (int16_t m : b.blocks[i].members) os << " " << m;
      break;
    }
  return os.str();
}

void expect_same(const Outcome& plain, const Outcome& grouped, const std::string& what) {
  EXPECT_EQ(plain.rc, grouped.rc) << what;
  EXPECT_EQ(plain.active, grouped.active) << what;
  EXPECT_EQ(plain.suspect, grouped.suspect) << what;
  EXPECT_EQ(plain.passes.size(), grouped.passes.size()) << what;
  for (std::size_t p = 0; p < std::min(plain.passes.size(), grouped.passes.size()); ++p)
    if (!(plain.passes[p] == grouped.passes[p])) {
      ADD_FAILURE() << what << ": pass " << p << ": "
                    << difference(plain.passes[p], grouped.passes[p]);
      return;
    }
  EXPECT_TRUE(plain.end == grouped.end) << what << ": " << difference(plain.end, grouped.end);
}

// Refines the partition of the model plainly and grouped (from the start
// and taking over mid-walk) and compares; the model is left as the plain
// refinement leaves it.
void expect_same_refinement(const std::string& what, bool every_pass = true) {
  const model::State start = model::state();
  Outcome plain = refine(false, 0, every_pass);
  const model::State after = model::state();
  // Grouped from the start, grouped from mid-walk, and vertex by vertex
  // over the compact tables.
  for (long budget : {0L, 40L, LONG_MAX}) {
    model::state() = start;
    Outcome grouped = refine(true, budget, every_pass);
    expect_same(plain, grouped, what + " (budget " + std::to_string(budget) + ")");
  }
  model::state() = after;
}

// ---- generated netlists -------------------------------------------------------------------

struct Part {
  std::string def;
  std::vector<int> nets;  // -1 unconnected
};
struct Design {
  std::vector<Part> parts;
  int nets = 0;
};

std::string to_text(const Design& d, const std::vector<int>& order, const std::string& prefix) {
  std::ostringstream t;
  t << "netlist version 3 format 20\ndef ROOT cmptype -1\n";
  std::vector<std::pair<std::string, std::size_t>> defs;
  for (const Part& p : d.parts)
    if (std::find(defs.begin(), defs.end(), std::make_pair(p.def, p.nets.size())) == defs.end())
      defs.emplace_back(p.def, p.nets.size());
  for (const auto& [name, pins] : defs) {
    t << "def " << name << " cmptype 1\n";
    for (std::size_t i = 0; i < pins; ++i) t << "  pin P" << i + 1 << " io 0\n";
  }
  t << "inst ROOT ROOT\n";
  for (std::size_t k = 0; k < order.size(); ++k) {
    const Part& p = d.parts[order[k]];
    t << "inst " << prefix << k << " " << p.def << "\n  pins";
    for (int n : p.nets) {
      if (n < 0)
        t << " -";
      else
        t << " " << prefix << "N" << n;
    }
    t << "\n";
  }
  for (int n = 0; n < d.nets; ++n) t << "net " << prefix << "N" << n << "\n";
  return t.str();
}

// Loads A.NET against B.NET through the steps of a run, up to the first
// comparison pass.
void load_files() {
  fresh();
  const char* files[2] = {"A.NET", "B.NET"};
  for (int side = 0; side < 2; ++side) ASSERT_EQ(cpprog::cpprobe(files[side], side), 0);
  cpsteps::runreset();
  ASSERT_EQ(cpsteps::grfalc(nullptr), 0);
  ASSERT_EQ(cpsteps::defpass(files[0], files[1]), 0);
  ASSERT_EQ(cpsteps::ldside(0, files[0], nullptr), 0);
  cpsteps::secbase();
  ASSERT_EQ(cpsteps::ldside(1, files[1], nullptr), 0);
  ASSERT_EQ(cpsteps::firstpass(), 0);
}

// Loads a design against a shuffled, renamed copy (optionally with one
// pin moved) and runs the first comparison pass.
void load_pair(const Design& d, unsigned seed, bool move_pin = false) {
  std::mt19937 rng(seed);
  std::vector<int> order(d.parts.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::vector<int> shuffled = order;
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  Design other = d;
  std::vector<int> rename(d.nets);
  for (int n = 0; n < d.nets; ++n) rename[n] = n;
  std::shuffle(rename.begin(), rename.end(), rng);
  for (Part& p : other.parts)
    for (int& n : p.nets)
      if (n >= 0) n = rename[n];
  if (move_pin && !other.parts.empty() && d.nets > 1) {
    Part& p = other.parts[rng() % other.parts.size()];
    p.nets[rng() % p.nets.size()] = static_cast<int>(rng() % d.nets);
  }
  ASSERT_EQ(testsupport::compile_netlist(to_text(d, order, "A"), "A.NET"), "");
  ASSERT_EQ(testsupport::compile_netlist(to_text(other, shuffled, "B"), "B.NET"), "");
  load_files();
}

Design random_board(int parts, std::mt19937& rng) {
  Design d;
  d.nets = 3 + parts / 2;
  const char* defs[] = {"R", "C", "IC4", "IC6", "Q3"};
  const int pins[] = {2, 2, 4, 6, 3};
  for (int i = 0; i < parts; ++i) {
    int k = static_cast<int>(rng() % 5);
    Part p{defs[k], {}};
    for (int j = 0; j < pins[k]; ++j) {
      int r = static_cast<int>(rng() % 100);
      // Supplies on the last pins of the ICs, some pins unconnected.
      if (k >= 2 && j == pins[k] - 1)
        p.nets.push_back(0);
      else if (k >= 2 && j == pins[k] - 2)
        p.nets.push_back(1);
      else
        p.nets.push_back(r < 2 ? -1 : 2 + static_cast<int>(rng() % (d.nets - 2)));
    }
    d.parts.push_back(p);
  }
  return d;
}

// A random mix of about `pins` pins: parts of 300 to 2000 pins take about
// 60 per cent of them, small parts the rest; every eighth pin of a large
// part and the last two of an IC on the supplies, the other pins shuffled
// into nets of 2 to 5 pins.
Design wide_mix(int pins, std::mt19937& rng) {
  Design d;
  d.nets = 2;
  const int big[] = {2000, 1156, 676, 484, 300};
  const char* defs[] = {"R", "C", "IC8", "IC14", "Q3"};
  const int small[] = {2, 2, 8, 14, 3};
  std::vector<std::pair<int, int>> signal;
  int total = 0;
  auto add = [&](const std::string& def, int n, bool ic) {
    Part p{def, std::vector<int>(n, -1)};
    for (int j = 0; j < n; ++j) {
      const bool supply = ic ? j >= n - 2 : n > 255 && j % 8 == 7;
      if (supply)
        p.nets[j] = j % 2;
      else
        signal.emplace_back(static_cast<int>(d.parts.size()), j);
    }
    d.parts.push_back(p);
    total += n;
  };
  for (int misses = 0; misses < 10;) {
    const int n = big[rng() % 5];
    if (total + n > pins * 3 / 5) {
      ++misses;
      continue;
    }
    add("BIG" + std::to_string(n), n, false);
  }
  while (total < pins) {
    const int k = static_cast<int>(rng() % 5);
    add(defs[k], small[k], k == 2 || k == 3);
  }
  std::shuffle(signal.begin(), signal.end(), rng);
  for (std::size_t i = 0; i < signal.size(); ++d.nets)
    for (std::size_t end = std::min(signal.size(), i + 2 + rng() % 4); i < end; ++i)
      d.parts[signal[i].first].nets[signal[i].second] = d.nets;
  return d;
}

enum Shape { kChain, kPath, kRing, kGrid, kParallel, kRc, kStar, kBus, kTurnedBus };

Design shape(Shape s, int n) {
  Design d;
  auto net = [&] { return d.nets++; };
  switch (s) {
    case kChain: {
      int clk = net(), gnd = net(), vcc = net(), prev = net();
      for (int i = 0; i < n; ++i) {
        int q = net();
        d.parts.push_back({"DFF", {prev, clk, q, gnd, vcc}});
        prev = q;
      }
      break;
    }
    case kPath:
    case kRing: {
      int first = net(), prev = first;
      for (int i = 0; i < n; ++i) {
        int next = s == kRing && i + 1 == n ? first : net();
        d.parts.push_back({"R", {prev, next}});
        prev = next;
      }
      break;
    }
    case kGrid: {
      for (int i = 0; i < n * n; ++i) net();
      for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
          if (c + 1 < n) d.parts.push_back({"R", {r * n + c, r * n + c + 1}});
          if (r + 1 < n) d.parts.push_back({"R", {r * n + c, (r + 1) * n + c}});
        }
      break;
    }
    case kParallel: {
      int a = net(), b = net();
      for (int i = 0; i < n; ++i) d.parts.push_back({"R", {a, b}});
      break;
    }
    case kRc: {
      int gnd = net();
      for (int i = 0; i < n; ++i) {
        int in = net(), out = net();
        d.parts.push_back({"R", {in, out}});
        d.parts.push_back({"C", {out, gnd}});
      }
      break;
    }
    case kStar: {
      int gnd = net();
      for (int i = 0; i < n; ++i) d.parts.push_back({"R", {gnd, net()}});
      break;
    }
    case kBus: {  // n parts of n pins, pin k of each on line k
      std::vector<int> lines;
      for (int i = 0; i < n; ++i) lines.push_back(net());
      for (int i = 0; i < n; ++i) d.parts.push_back({"BUS", lines});
      break;
    }
    case kTurnedBus: {
      // n parts of 70 pins, pin k of part i on line i + k (mod n): every
      // line alike until resistors from line to line, and one from line 0
      // to a net of its own, tell them apart one after the other.
      for (int i = 0; i < n; ++i) net();
      for (int i = 0; i < n; ++i) {
        std::vector<int> pins;
        for (int k = 0; k < 70; ++k) pins.push_back((i + k) % n);
        d.parts.push_back({"BUS", pins});
      }
      for (int i = 0; i + 1 < n; ++i) d.parts.push_back({"R", {i, i + 1}});
      d.parts.push_back({"R", {0, net()}});
      break;
    }
  }
  return d;
}

class RefineDiff : public testing::Test {
 protected:
  void TearDown() override { fresh(); }
  testsupport::ScratchDir dir_;
};

TEST_F(RefineDiff, RandomBoards) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    std::mt19937 rng(seed);
    Design d = random_board(40 + static_cast<int>(seed) * 30, rng);
    load_pair(d, seed, seed % 2 == 0);
    expect_same_refinement("random board " + std::to_string(seed));
  }
}

TEST_F(RefineDiff, LargeRandomBoardEnd) {
  // Thousands of blocks: the bump loop runs into taken colours often.
  std::mt19937 rng(99);
  load_pair(random_board(5000, rng), 99, true);
  expect_same_refinement("large random board", false);
}

// A random mix with large parts against its shuffled copy: the nets of a
// pair of large parts are recoloured pin by pin, the members taking turns
// (both forms alike), and the copy matches completely. (Recoloured one
// member after the other, a net and its counterpart could meet different
// blocks, parted by a colour freed between them: both seeds then left
// nets suspect.)
TEST_F(RefineDiff, RandomMixWithLargeParts) {
  for (unsigned seed : {2u, 4u}) {
    std::mt19937 rng(seed);
    load_pair(wide_mix(12000, rng), seed);
    expect_same_refinement("random mix " + std::to_string(seed), seed == 2);
    int suspects = 0;
    for (int v = 0; v < model::graph().numvtx; ++v) suspects += status(v) == model::kSuspect;
    EXPECT_EQ(suspects, 0) << seed;
  }
}

TEST_F(RefineDiff, StructuredShapes) {
  const struct {
    Shape s;
    int n;
    const char* name;
  } cases[] = {{kChain, 60, "chain"},       {kPath, 90, "path"}, {kRing, 90, "ring"},
               {kGrid, 7, "grid"},          {kParallel, 40, "parallel"},
               {kRc, 30, "rc channels"},    {kStar, 50, "star"},
               {kBus, 70, "shared bus"},    {kTurnedBus, 90, "turned bus"}};
  for (const auto& c : cases) {
    load_pair(shape(c.s, c.n), 7);
    expect_same_refinement(c.name);
    load_pair(shape(c.s, c.n), 8, true);
    expect_same_refinement(std::string(c.name) + " with a moved pin");
  }
}

TEST_F(RefineDiff, LongChainEnd) {
  load_pair(shape(kChain, 800), 11);
  expect_same_refinement("long chain", false);
}

// The backtracking pairs: refinement, then trials that split a cross pair
// off an even ambiguous block, before and after the balanced-block
// acceptance, each refined both ways.
TEST_F(RefineDiff, BacktrackingTrials) {
  for (const char* name : {"caps", "chan"}) {
    const std::string fx = testsupport::source_dir() + "/tests/e2e/fixtures/compare_bktrk_";
    for (int side = 1; side <= 2; ++side)
      ASSERT_EQ(testsupport::compile_netlist(
                    testsupport::read_file(fx + name + std::to_string(side) + ".txt"),
                    side == 1 ? "A.NET" : "B.NET"),
                "");
    load_files();
    expect_same_refinement(std::string(name) + " refinement");
    for (bool accepted : {false, true}) {
      if (accepted) {
        ASSERT_EQ(engine::ncbalacc(), 0);
      }
      const model::State before = model::state();
      int trials = 0;
      for (const engine::PartitionView::Blk& b : engine::partition_view().blocks) {
        if (b.status > model::kBlkActive || b.numvtx % 2 != 0) continue;
        for (std::size_t i = 0; i + 1 < b.members.size(); ++i)
          for (std::size_t j = i + 1; j < b.members.size(); ++j) {
            int va = b.members[i], vb = b.members[j];
            if ((va < model::graph().secbase) == (vb < model::graph().secbase)) continue;
            model::state() = before;
            ASSERT_EQ(engine::ncvtxspl(va, b.color), 0);
            ASSERT_EQ(engine::ncvtxspl(vb, b.color), 0);
            expect_same_refinement(std::string(name) + " trial " + std::to_string(va) + "-" +
                                   std::to_string(vb) + (accepted ? " after acceptance" : ""));
            ++trials;
          }
      }
      model::state() = before;
      EXPECT_GT(trials + (accepted ? 1 : 0), 0) << name;
    }
  }
}

// Graphs no netlist gives: edges without twins, nets next to nets, an
// unconnected or out-of-range end, few initial colours, several pins of a
// component on one net; from seed 41 on with components of 65 to 72
// pins, which keep their colours. Either form must give the same
// partition or the same failure.
TEST_F(RefineDiff, DamagedGraphs) {
  for (unsigned seed = 1; seed <= 60; ++seed) {
    std::mt19937 rng(seed);
    fresh();
    model::ncrunrst();
    const int n = 12 + static_cast<int>(rng() % 30);
    const int cap = seed > 40 ? 72 * n : 8 * n;  // pins a side
    ASSERT_EQ(model::ncgrfalc(n, n, n, n, cap, cap, 0, 0, 20, 20), 0);
    const bool twins = seed % 3 != 0;
    // Side 2 is side 1 again (components then nets), some of its ends
    // changed; a third of the vertices start in colours of their own, so
    // there are pairs to propagate from.
    std::vector<std::vector<model::Edge>> edges(4 * n);
    for (int c = 0; c < n; ++c) {
      int pins = seed > 40 ? 65 + static_cast<int>(rng() % 8) : 1 + static_cast<int>(rng() % 4);
      for (int p = 0; p < pins; ++p) {
        int net = n + static_cast<int>(rng() % n);
        for (int side = 0; side < 2; ++side) {
          int base = side * 2 * n, to = base + net;
          if (side == 1 && rng() % 9 == 0) to = base + n + static_cast<int>(rng() % n);
          if (!twins && rng() % 7 == 0) to = static_cast<int>(rng() % (4 * n + 3)) - 1;
          edges[base + c].push_back(edge(to, p, 1 + p % 3));
          if ((twins || rng() % 5 != 0) && to >= 0 && to < 4 * n)
            edges[to].push_back(edge(base + c, p, 1 + p % 3));
        }
      }
    }
    std::vector<int16_t> colors(2 * n);
    for (int v = 0; v < 2 * n; ++v)
      colors[v] = static_cast<int16_t>(rng() % 3 == 0 ? 100 + v : 1 + rng() % 3);
    for (int v = 0; v < 4 * n; ++v) {
      if (v == 2 * n) model::graph().secbase = static_cast<int16_t>(v);
      bool isnet = (v % (2 * n)) >= n;
      add_vertex(isnet ? model::kNet : model::kComponent, "", edges[v], colors[v % (2 * n)]);
    }
    // Half of them label the pins of a net by pin number, as a
    // schematic-against-board run does.
    cpmsg::state().settings.mixed = static_cast<int16_t>(seed % 2);
    expect_same_refinement("damaged graph " + std::to_string(seed));
  }
}

}  // namespace
