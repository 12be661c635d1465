// Netlist database at full size: 32767 instances, 32767 nets, 32767 pins.
// Loads the netlist, walks every instance's pins and every net's pins, and
// finds the owner of every pin.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "netlist/internal.h"
#include "netlist/netlist.h"
#include "tests/netlist/builder.h"

namespace {

constexpr int kFull = 32767;

// A board-like mix: resistors and capacitors, gates, 14-pin packages and
// test points; the rest of the instances are sheets and hierarchy without
// pins. A few supply nets carry many pins, most nets two to five, and the
// nets beyond the connected ones have no pins.
nltest::Builder full_netlist() {
  std::mt19937 rng(42);
  nltest::Builder b;
  int top = b.def("TOP", -1, {});
  int sheet = b.def("SHEET", -2, {});
  int res = b.def("RES", 7, {"1", "2"});
  int cap = b.def("CAP", 7, {"1", "2"});
  int gate = b.def("NAND2", 5, {"A", "B", "Y"});
  std::vector<std::string> dip;
  for (int i = 1; i <= 14; ++i) dip.push_back(std::to_string(i));
  int ic = b.def("DIP14", 3, dip);
  int tp = b.def("TP", 9, {"1"});
  for (int i = 0; i < kFull; ++i) b.net(std::string("N").append(std::to_string(i)));
  const int connected = 12000;
  auto pick = [&] {
    int r = static_cast<int>(rng() % 100);
    if (r < 5) return -1;                            // unconnected
    if (r < 15) return static_cast<int>(rng() % 4);  // supply nets
    return 4 + static_cast<int>(rng() % (connected - 4));
  };
  struct Kind {
    int def, count;
  } kinds[] = {{res, 5000}, {cap, 4000}, {gate, 3000}, {ic, 400}, {tp, 167}};
  b.inst("TOP", top, {});
  int pins = 0;
  for (const auto& k : kinds) {
    for (int i = 0; i < k.count; ++i) {
      std::vector<int> nets(static_cast<std::size_t>(b.cdefs[k.def].numpins));
      for (int& n : nets) n = pick();
      pins += static_cast<int>(nets.size());
      std::string ref = std::string("U").append(std::to_string(b.cinvs.size()));
      b.inst(ref, k.def, nets, {{"PECREFD", ref}, {"PECPNUM", "1 2 3"}});
      // Sheets between the parts, as a schematic tool writes them.
      if (b.cinvs.size() % 3 == 0) b.inst(std::string("S").append(std::to_string(b.cinvs.size())), sheet, {});
    }
  }
  while (static_cast<int>(b.cinvs.size()) < kFull) b.inst(std::string("S").append(std::to_string(b.cinvs.size())), sheet, {});
  if (pins != kFull || static_cast<int>(b.cinvs.size()) != kFull) std::abort();
  return b;
}

// Works in a scratch directory holding the netlist file N.NET. Its clean-up
// runs at exit, after static destruction has begun: the library's and the
// platform's state outlive it.
struct Setup {
  std::filesystem::path dir;
  Setup() {
    char tmpl[] = "/tmp/nlbench-XXXXXX";
    dir = mkdtemp(tmpl);
    std::filesystem::current_path(dir);
    std::ofstream("N.NET", std::ios::binary) << full_netlist().bytes();
  }
  ~Setup() {
    netlist::nlstop();
    netlist::nldelwkf();
    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir);
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void loaded_and_started() {
  setup();
  netlist::nlstop();
  if (netlist::nlloadnl("N.NET") != 0 || netlist::nlstart() != 0) std::abort();
}

void BM_Load(benchmark::State& state) {
  setup();
  netlist::nlstop();
  for (auto _ : state) {
    if (netlist::nlloadnl("N.NET") != 0) state.SkipWithError("load failed");
  }
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

void BM_InstancePins(benchmark::State& state) {
  loaded_and_started();
  int n = netlist::nlheader().ncmpinv;
  long pins = 0;
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      int p2nd, node;
      netlist::Pdef pin;
      for (int r = netlist::nl1stpin(i, p2nd, pin, node); r == 0;
           r = netlist::nlnxtpin(i, p2nd, pin, node)) {
        benchmark::DoNotOptimize(node);
        ++pins;
      }
    }
  }
  if (!netlist::nlstarted()) state.SkipWithError("library stopped");
  state.counters["pins"] = benchmark::Counter(static_cast<double>(pins), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InstancePins)->Unit(benchmark::kMillisecond);

long walk_nets() {
  long pins = 0;
  int n = netlist::nlheader().nnodes;
  for (int node = 0; node < n; ++node) {
    int p2nd, start = 0;
    while (netlist::nlnod2pn(node, p2nd, start) == 0) ++pins;
  }
  return pins;
}

// With the index built (the first call after nlstart builds it).
void BM_NetPins(benchmark::State& state) {
  loaded_and_started();
  walk_nets();
  long pins = 0;
  for (auto _ : state) pins += walk_nets();
  if (!netlist::nlstarted()) state.SkipWithError("library stopped");
  state.counters["pins"] = benchmark::Counter(static_cast<double>(pins), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NetPins)->Unit(benchmark::kMillisecond);

// Start, build the index, walk, stop.
void BM_NetPinsFromStart(benchmark::State& state) {
  loaded_and_started();
  for (auto _ : state) {
    netlist::nlstop();
    (void)netlist::nlstart();
    benchmark::DoNotOptimize(walk_nets());
  }
}
BENCHMARK(BM_NetPinsFromStart)->Unit(benchmark::kMillisecond);

// The plain window walk over PNOD, for comparison: one pass per net.
void BM_NetPinsWindowWalk(benchmark::State& state) {
  loaded_and_started();
  for (auto _ : state) {
    netlist::nlstate().mirrors.pnod.state = -1;
    benchmark::DoNotOptimize(walk_nets());
  }
}
BENCHMARK(BM_NetPinsWindowWalk)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PinOwners(benchmark::State& state) {
  loaded_and_started();
  int n = netlist::nlheader().npininv;
  for (auto _ : state) {
    for (int p = 0; p < n; ++p) {
      int inst, pos;
      if (netlist::nlpn2idc(p, inst, pos) != 0) state.SkipWithError("owner not found");
      benchmark::DoNotOptimize(inst);
    }
  }
  state.counters["pins"] = benchmark::Counter(static_cast<double>(n) * state.iterations(),
                                              benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PinOwners)->Unit(benchmark::kMillisecond);

}  // namespace
