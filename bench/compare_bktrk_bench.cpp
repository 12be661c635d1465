// Backtracking of kesto on board pairs whose refinement leaves unbalanced
// even blocks, at about 2000, 8000 and the most instance pins per netlist
// that keep the pair within 32767 vertices:
//   variant 0 (caps): a random board with one decoupling capacitor (VCC to
//     GND) per integrated part, against its copy with two of them removed;
//     every level keeps its first trial;
//   variant 1 (channels): the random board with K identical filter channels
//     and three capacitors on nets of their own, against the board with
//     K - 3 channels and without those capacitors; every level first
//     rejects three trials (each restores the partition) and keeps the fourth.
// Only ncbcktrk is timed; loading both netlists, the first pass, the
// refinement and the balanced-block acceptance run with the timer paused.
// Counters: vertices of the pair, trials, levels (partitions saved), the
// deepest level, and the time per trial.
//
// Arguments of every case: pins, variant.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "compare/engine/engine.h"
#include "compare/messages/messages.h"
#include "compare/model/model.h"
#include "compare/program/program.h"
#include "compare/program/steps.h"
#include "tools/netlisttext.h"

namespace {

struct Def {
  const char* name;
  int pins;
  int gnd, vcc;  // supply pin positions, -1 none
};

// Random logic; CAP and RES also build the channels.
const Def kDefs[] = {
    {"RES", 2, -1, -1},   {"CAP", 2, -1, -1},  {"IC8", 8, 3, 7},
    {"IC14", 14, 6, 13},  {"IC16", 16, 7, 15}, {"CONN10", 10, -1, -1},
};
const int kWeights[] = {30, 20, 15, 20, 10, 5};
enum { kRes = 0, kCap = 1, kIc8 = 2 };

struct Part {
  int def;
  std::string name;
  std::vector<std::string> nets;
};

struct Board {
  std::vector<Part> parts;
  std::vector<std::string> nets;
  int pins = 0;
};

// Prefix and number; built by appending (GCC 12 misreads "P" + to_string).
std::string tag(const char* prefix, int n) {
  std::string s(prefix);
  s += std::to_string(n);
  return s;
}

void add(Board& b, int def, const std::string& name, std::vector<std::string> nets) {
  b.parts.push_back(Part{def, name, std::move(nets)});
  b.pins += kDefs[def].pins;
}

// Random logic of about `pins` pins: supply pins on VCC and GND, the other
// pins shuffled into signal nets of 2 to 5 pins. The same seed gives the
// same logic on both boards.
void logic(Board& b, int pins, int& ics) {
  std::mt19937 g(12345);
  int wsum = 0;
  for (int w : kWeights) wsum += w;
  std::vector<std::pair<int, int>> open;
  int target = b.pins + pins;
  int n = 0;
  while (b.pins < target) {
    int r = static_cast<int>(g() % wsum), def = 0;
    while (r >= kWeights[def]) r -= kWeights[def], ++def;
    std::vector<std::string> nets(kDefs[def].pins);
    int idx = static_cast<int>(b.parts.size());
    for (int p = 0; p < kDefs[def].pins; ++p) {
      if (p == kDefs[def].gnd) nets[p] = "GND";
      else if (p == kDefs[def].vcc) nets[p] = "VCC";
      else open.emplace_back(idx, p);
    }
    if (kDefs[def].vcc >= 0) ++ics;
    add(b, def, tag("P", ++n), nets);
  }
  std::shuffle(open.begin(), open.end(), g);
  std::size_t k = 0;
  int id = 0;
  while (k < open.size()) {
    std::size_t size = 2 + g() % 4;
    if (open.size() - k < size + 2) size = open.size() - k;
    std::string net = tag("S", ++id);
    b.nets.push_back(net);
    for (std::size_t j = 0; j < size; ++j, ++k) b.parts[open[k].first].nets[open[k].second] = net;
  }
}

// Filter channel k: an IC8 with both halves on A, B and O, R1 from VREF to
// A, R2 from B to O, R3 from B to GND, C from O to GND.
void channel(Board& b, int k) {
  std::string s = std::to_string(k);
  std::string a = "A" + s, bb = "B" + s, o = "O" + s;
  add(b, kIc8, "U" + s, {o, bb, a, "GND", a, bb, o, "VCC"});
  add(b, kRes, "RA" + s, {"VREF", a});
  add(b, kRes, "RB" + s, {bb, o});
  add(b, kRes, "RC" + s, {bb, "GND"});
  add(b, kCap, "CO" + s, {o, "GND"});
  b.nets.insert(b.nets.end(), {a, bb, o});
}

std::string text(const Board& b) {
  std::string t = "netlist version 3 format 20\ndef BOARD cmptype -1\n";
  for (const Def& d : kDefs) {
    t += std::string("def ") + d.name + " cmptype 1\n";
    for (int p = 0; p < d.pins; ++p)
      t += "  pin " + std::to_string(p + 1) + (d.pins == 2 ? " 6 0\n" : " io 0\n");
  }
  t += "inst BOARD BOARD\n";
  for (const Part& p : b.parts) {
    t += "inst " + p.name + " " + kDefs[p.def].name + "\n  attr PECREFD \"" + p.name + "\"\n  pins";
    for (const std::string& n : p.nets) t += " " + n;
    t += "\n";
  }
  for (const char* n : {"VCC", "GND", "VREF"}) t += std::string("net ") + n + "\n";
  for (const std::string& n : b.nets) t += "net " + n + "\n";
  return t;
}

int vertices(const Board& b) { return 1 + static_cast<int>(b.parts.size() + b.nets.size()) + 3; }

// The pair of a variant with `pins` pins on the first board.
void make_pair(int pins, int variant, Board& b1, Board& b2) {
  b1 = Board{};
  b2 = Board{};
  if (variant == 0) {
    int ics = 0;
    logic(b1, pins - pins / 10, ics);
    b2 = b1;
    for (int i = 1; i <= ics; ++i) {
      add(b1, kCap, tag("CD", i), {"VCC", "GND"});
      if (i != 3 && i != 7) add(b2, kCap, tag("CD", i), {"VCC", "GND"});
    }
  } else {
    int k = pins >= 20000 ? 100 : pins / 100;
    for (int i = 1; i <= k; ++i) {
      channel(b1, i);
      if (i > 3) channel(b2, i);
    }
    int ics = 0;
    Board l;
    logic(l, pins - b1.pins - 6, ics);
    for (Board* b : {&b1, &b2}) {
      b->parts.insert(b->parts.end(), l.parts.begin(), l.parts.end());
      b->nets.insert(b->nets.end(), l.nets.begin(), l.nets.end());
      b->pins += l.pins;
    }
    for (int i = 1; i <= 3; ++i) {
      add(b1, kCap, tag("CZ", i), {tag("Z", i), "GND"});
      b1.nets.push_back(tag("Z", i));
    }
  }
}

// Pins of the largest pair of a variant within 32767 vertices and 32767
// instance pins per netlist.
int full_pins(int variant) {
  int pins = 40000;
  Board b1, b2;
  for (;; pins -= 250) {
    make_pair(pins, variant, b1, b2);
    // Instance pins are 16-bit counts too.
    if (vertices(b1) + vertices(b2) <= model::kMaxVertices && b1.pins <= 32767 &&
        b2.pins <= 32767)
      return pins;
  }
}

// Runs steps 1 to 8 of a comparison of N1.NET and N2.NET; false on a failure.
bool prepare() {
  cpmsg::settings().mixed = 0;
  cpmsg::settings().usenames = 0;
  if (cpprog::cpprobe("N1.NET", 0) != 0 || cpprog::cpprobe("N2.NET", 1) != 0) return false;
  engine::bktreset();
  cpsteps::runreset();
  if (cpsteps::grfalc() != 0 || cpsteps::defpass("N1.NET", "N2.NET") != 0) return false;
  if (cpsteps::ldside(0, "N1.NET") != 0) return false;
  cpsteps::secbase();
  if (cpsteps::ldside(1, "N2.NET") != 0 || cpsteps::firstpass() != 0 || cpsteps::refine() != 0)
    return false;
  if (cpsteps::active() == 1 && cpsteps::balanced() != 0) return false;
  return true;
}

void BM_Backtrack(benchmark::State& state) {
  int pins = static_cast<int>(state.range(0));
  const int variant = static_cast<int>(state.range(1));
  if (pins == 0) pins = full_pins(variant);
  char tmpl[] = "/tmp/bktrkbenchXXXXXX";
  if (!mkdtemp(tmpl) || chdir(tmpl) != 0) {
    state.SkipWithError("no scratch directory");
    return;
  }
  Board b1, b2;
  make_pair(pins, variant, b1, b2);
  std::string e1 = netlisttext::compile_to_file(text(b1), "n1", "N1.NET");
  std::string e2 = netlisttext::compile_to_file(text(b2), "n2", "N2.NET");
  if (!e1.empty() || !e2.empty()) {
    state.SkipWithError((e1 + e2).c_str());
    return;
  }
  cpmsg::settings().batch = 1;
  // Advisory messages of a large graph go to the error file; the message
  // file is found in the current directory.
  {
    std::ifstream in(KESTO_MSG_PATH, std::ios::binary);
    std::ofstream out("KESTO.MSG", std::ios::binary);
    out << in.rdbuf();
  }
  cpmsg::state().msg = cpmsg::cpmsgopn("KESTO.MSG");
  long trials = 0, levels = 0;
  int deepest = 0, active = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!prepare()) {
      state.SkipWithError("the comparison failed before backtracking");
      break;
    }
    state.ResumeTiming();
    engine::ncbcktrk();
    state.PauseTiming();
    trials += engine::bktstate().trials;
    levels += engine::bktstate().levels;
    deepest = engine::bktstate().deepest;
    active = model::graph().active;
    cpsteps::grffre();
    cpsteps::blkfre();
    state.ResumeTiming();
  }
  const double iters = static_cast<double>(state.iterations());
  state.counters["pins"] = pins;
  state.counters["vertices"] = vertices(b1) + vertices(b2);
  state.counters["trials"] = static_cast<double>(trials) / iters;
  state.counters["levels"] = static_cast<double>(levels) / iters;
  state.counters["deepest"] = deepest;
  state.counters["active"] = active;
  state.counters["per_trial"] = benchmark::Counter(
      static_cast<double>(trials), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  cpmsg::reset();
  for (const char* f : {"N1.NET", "N2.NET", "KESTO.ERR", "KESTO.MSG"}) std::remove(f);
  if (chdir("/tmp") == 0) rmdir(tmpl);
}

BENCHMARK(BM_Backtrack)
    ->ArgsProduct({{2000, 8000, 0}, {0, 1}})
    ->ArgNames({"pins", "variant"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
