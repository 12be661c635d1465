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

#include "bench/boards.h"
#include "compare/engine/engine.h"
#include "compare/messages/messages.h"
#include "compare/model/model.h"
#include "compare/program/program.h"
#include "compare/program/steps.h"
#include "tools/netlisttext.h"

namespace {

using namespace boards::bktrk;

// Runs steps 1 to 8 of a comparison of N1.NET and N2.NET; false on a failure.
bool prepare() {
  cpmsg::state().settings.mixed = 0;
  cpmsg::state().settings.usenames = 0;
  if (cpprog::cpprobe("N1.NET", 0) != 0 || cpprog::cpprobe("N2.NET", 1) != 0) return false;
  engine::bktreset();
  cpsteps::runreset();
  if (cpsteps::grfalc(nullptr) != 0 || cpsteps::defpass("N1.NET", "N2.NET") != 0) return false;
  if (cpsteps::ldside(0, "N1.NET", nullptr) != 0) return false;
  cpsteps::secbase();
  if (cpsteps::ldside(1, "N2.NET", nullptr) != 0 || cpsteps::firstpass() != 0 || cpsteps::refine() != 0)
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
  cpmsg::state().settings.batch = 1;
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
    engine::ncbcktrk(0);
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
