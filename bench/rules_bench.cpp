// vanto with all ten rules (rule 10 with three keywords) over generated board
// and schematic netlists of about 2000, 8000 and 32767 pins, with the
// instances in random order and in the order of their reference
// designators (as packaging data usually arrives, and the worst case of the
// packaging sort). Beside each run: a plain load and walk of all records of
// the same netlist.
//
// Arguments of every case: kind (0 board, 1 schematic), pins, order
// (0 random, 1 sorted).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "netlist/netlist.h"
#include "platform/platform.h"
#include "rules/internal.h"
#include "rules/rules.h"
#include "tools/netlisttext.h"

namespace {

struct PinType {
  const char* name;
  int electype;  // 0 in, 1 out, 3 oc, 7 power or passive
};

struct Def {
  std::string name;
  std::vector<PinType> pins;
  std::string pksr, pks2;
  int per_package;  // gates per package (schematic), 1 on a board
};

struct Inst {
  std::string name, def, refd, pnum, parent, extra;
  std::vector<std::string> nets;
};

std::string pinlist(int from, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) (s += i ? " " : "") += std::to_string(from + i);
  return s;
}

// Text of a generated netlist with exactly `pins` instance pins.
std::string generate(int kind, int pins, int order) {
  std::mt19937 g(static_cast<unsigned>(pins * 4 + kind * 2 + order));
  const bool schematic = kind == 1;
  std::vector<Def> defs;
  if (schematic) {
    defs.push_back({"7400", {{"A", 0}, {"B", 0}, {"Y", 1}}, "14 3 " + pinlist(1, 12),
                    "7400 A B C D", 4});
    defs.push_back({"7404", {{"A", 0}, {"Y", 1}}, "14 2 " + pinlist(1, 12),
                    "7404 A B C D E F", 6});
    defs.push_back({"7401", {{"A", 0}, {"B", 0}, {"Y", 3}}, "14 3 " + pinlist(1, 12),
                    "7401 A B C D", 4});
    defs.push_back({"RES", {{"1", 7}, {"2", 7}}, "", "", 1});
  } else {
    std::vector<PinType> ic14, ic16;
    for (int p = 1; p <= 14; ++p)
      ic14.push_back({nullptr, p == 7 || p == 14 ? 7 : (p % 3 == 0 ? (p == 12 ? 3 : 1) : 0)});
    for (int p = 1; p <= 16; ++p)
      ic16.push_back({nullptr, p == 8 || p == 16 ? 7 : (p % 4 == 0 ? 1 : 0)});
    defs.push_back({"SN7400", ic14, "14 14 " + pinlist(1, 14), "7400 A", 1});
    defs.push_back({"SN74157", ic16, "16 16 " + pinlist(1, 16), "74157 A", 1});
    defs.push_back({"RES", {{"1", 7}, {"2", 7}}, "2 2 1 2", "", 1});
  }
  const int nsheets = schematic ? 8 : 0;

  // Instances until the pins are used up; single-pin page connectors (on
  // a board, test points) take the rest.
  std::vector<Inst> insts;
  int used = 0;
  std::vector<int> gates(defs.size(), 0);
  const char* const prefix[] = {"U", "UA", "UB", "R"};
  std::uniform_int_distribution<int> pick(0, 99);
  while (true) {
    int r = pick(g);
    int d = schematic ? (r < 55 ? 0 : r < 80 ? 1 : r < 90 ? 2 : 3) : (r < 35 ? 0 : r < 60 ? 1 : 2);
    const Def& def = defs[d];
    int np = static_cast<int>(def.pins.size());
    if (used + np > pins - pins / 50) break;
    Inst in;
    in.def = def.name;
    const int section = gates[d] % def.per_package;
    const int pkg = gates[d]++ / def.per_package + 1;
    in.refd = (def.name == "RES" ? std::string("R") : std::string(prefix[d])) + std::to_string(pkg);
    in.pnum = schematic && def.name != "RES" ? pinlist(1 + section * np, np) : pinlist(1, np);
    if (def.name == "RES") in.extra += "  attr RVALUE 0 \"10K\"\n";
    if (r % 8 == 0) in.extra += "  attr COST 0 \"(0.25)\"\n";
    if (r % 16 == 1) in.extra += "  attr WEIGHT 0 \"1,5\"\n";
    if (r % 32 == 2) in.extra += "  attr POWER 0 \"0.1\"\n";
    if (nsheets) in.parent = "S" + std::to_string(1 + static_cast<int>(g() % nsheets));
    in.nets.resize(np);
    insts.push_back(in);
    used += np;
  }
  // Packaging records follow the instance order.
  if (order == 1) {
    std::stable_sort(insts.begin(), insts.end(),
                     [](const Inst& a, const Inst& b) { return a.refd < b.refd; });
  } else {
    std::shuffle(insts.begin(), insts.end(), g);
  }
  int n = 0;
  for (Inst& in : insts) in.name = "I" + std::to_string(++n);

  // Every driving pin gets a net. Inputs first give each net one load,
  // resistors first pull up the open-collector nets, then both join random
  // nets; one input in a hundred floats. Power pins go to VCC and GND.
  std::vector<std::string> nets = {"VCC", "GND"};
  std::vector<std::size_t> ocnets;
  std::map<std::string, const Def*> bydef;
  for (const Def& d : defs) bydef[d.name] = &d;
  for (Inst& in : insts) {
    const Def& d = *bydef[in.def];
    for (std::size_t p = 0; p < d.pins.size(); ++p) {
      if (d.pins[p].electype == 1 || d.pins[p].electype == 3) {
        if (d.pins[p].electype == 3) ocnets.push_back(nets.size());
        nets.push_back("N" + std::to_string(nets.size()));
        in.nets[p] = nets.back();
      }
    }
  }
  std::vector<std::size_t> loads;
  for (std::size_t i = 2; i < nets.size(); ++i) loads.push_back(i);
  std::shuffle(loads.begin(), loads.end(), g);
  std::shuffle(ocnets.begin(), ocnets.end(), g);
  std::uniform_int_distribution<std::size_t> anynet(2, nets.size() - 1);
  std::size_t nextload = 0, nextoc = 0;
  for (Inst& in : insts) {
    const Def& d = *bydef[in.def];
    for (std::size_t p = 0; p < d.pins.size(); ++p) {
      if (!in.nets[p].empty()) continue;
      if (d.name == "RES") {
        in.nets[p] = p != 0 ? "VCC" : nets[nextoc < ocnets.size() ? ocnets[nextoc++] : anynet(g)];
      } else if (d.pins[p].electype == 7) {
        in.nets[p] = p + 1 == d.pins.size() ? "VCC" : "GND";
      } else if (pick(g) == 0) {
        in.nets[p] = "-";
      } else {
        in.nets[p] = nets[nextload < loads.size() ? loads[nextload++] : anynet(g)];
      }
    }
  }

  std::string t = "netlist version 3 format " + std::string(schematic ? "10" : "20") + "\n";
  t += "def ROOT cmptype -1\n";
  if (schematic) t += "def SHEETD cmptype -2\n";
  // Page connectors of a schematic; test points of a board.
  t += schematic ? "def PGC cmptype 0\n  pin P in 0\n" : "def TP cmptype 1\n  pin P 7 0\n";
  for (const Def& d : defs) {
    t += "def " + d.name + " cmptype 1\n";
    if (!d.pksr.empty()) t += "  attr PECPKSR 0 \"" + d.pksr + "\"\n";
    if (!d.pks2.empty()) t += "  attr PECPKS2 0 \"" + d.pks2 + "\"\n";
    for (std::size_t p = 0; p < d.pins.size(); ++p)
      t += "  pin " + (d.pins[p].name ? std::string(d.pins[p].name) : "P" + std::to_string(p + 1)) +
           " " + std::to_string(d.pins[p].electype) + " 0\n";
  }
  t += "inst ROOT ROOT\n  attr SHEET 0 \"TOP\"\n";
  for (int s = 1; s <= nsheets; ++s)
    t += "inst S" + std::to_string(s) + " SHEETD\n  attr SHEET 0 \"SHT" + std::to_string(s) + "\"\n";
  for (const Inst& in : insts) {
    t += "inst " + in.name + " " + in.def + (in.parent.empty() ? "" : " parent " + in.parent) + "\n";
    t += "  attr PECREFD 0 \"" + in.refd + "\"\n  attr PECPNUM 0 \"" + in.pnum + "\"\n" + in.extra;
    t += "  pins";
    for (const std::string& net : in.nets) t += " " + net;
    t += "\n";
  }
  for (int c = 0; used < pins; ++c, ++used) {
    const std::string net = nets[2 + (c / 2 * 7919) % (nets.size() - 2)];
    if (schematic) {
      t += "inst PC" + std::to_string(c) + " PGC parent S" + std::to_string(1 + c % nsheets) + "\n";
      t += "  attr PGCONN 0 \"" + std::string(c % 2 == 0 ? "OUTPUT" : "INPUT") + "\"\n";
    } else {
      t += "inst TP" + std::to_string(c) + " TP\n  attr PECREFD 0 \"TP" + std::to_string(c) +
           "\"\n  attr PECPNUM 0 \"1\"\n";
    }
    t += "  pins " + net + "\n";
  }
  for (const std::string& net : nets) t += "net " + net + "\n";
  return t;
}

// The netlists live in one scratch directory for the whole run.
std::string workdir() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/rules_bench.XXXXXX";
    const char* d = mkdtemp(tmpl);
    std::string s = d ? d : ".";
    if (!d || chdir(s.c_str()) != 0) std::abort();
    static const std::string* const made = new std::string(s);  // outlives the statics
    std::atexit([] {
      std::error_code ec;
      std::filesystem::current_path("/", ec);
      std::filesystem::remove_all(*made, ec);
    });
    std::FILE* f = platform::open_text("BENCH.CFG", "w");
    std::fputs("VNO1 1 1 1 1 1 1 1 1 1 1 3 COST WEIGHT POWER", f);
    std::fclose(f);
    return s;
  }();
  return dir;
}

std::string netlist_file(int kind, int pins, int order) {
  workdir();
  std::string name = std::string(kind ? "SCH" : "BRD") + std::to_string(pins) + (order ? "S" : "R") + ".XNL";
  static std::map<std::string, bool> made;
  if (!made[name]) {
    std::string err = netlisttext::compile_to_file(generate(kind, pins, order), name, name);
    if (!err.empty()) {
      std::fprintf(stderr, "%s\n", err.c_str());
      std::abort();
    }
    made[name] = true;
  }
  return name;
}

void set_labels(benchmark::State& st) {
  const netlist::Header& h = netlist::nlheader();
  st.counters["pins"] = h.npininv;
  st.counters["insts"] = h.ncmpinv;
  st.counters["nets"] = h.nnodes;
  st.SetLabel(std::string(st.range(0) ? "schematic" : "board") + (st.range(2) ? " sorted" : " random"));
}

void BM_vanto(benchmark::State& st) {
  const std::string file = netlist_file(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)),
                                        static_cast<int>(st.range(2)));
  std::string report = file.substr(0, file.size() - 4) + ".VNO";
  std::vector<std::string> args = {"vanto", file, report, "-c", "BENCH.CFG"};
  std::fflush(stdout);
  int saved = dup(1);
  int null = open("/dev/null", O_WRONLY);
  for (auto _ : st) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    dup2(null, 1);
    int rc = rules::rcmain(static_cast<int>(argv.size()), argv.data());
    std::fflush(stdout);
    dup2(saved, 1);
    if (rc != 0) st.SkipWithError("vanto failed");
  }
  close(null);
  close(saved);
  (void)netlist::nlloadnl(file.c_str());
  set_labels(st);
  netlist::nldelwkf();
}

// Load, start, read every definition, pin, net, instance with its pins
// and attributes, stop and delete the work files.
void BM_loadwalk(benchmark::State& st) {
  const std::string file = netlist_file(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)),
                                        static_cast<int>(st.range(2)));
  static char buf[rules::kAttrBuf];
  for (auto _ : st) {
    if (netlist::nlloadnl(file.c_str()) != 0) st.SkipWithError("load failed");
    const netlist::Header h = netlist::nlheader();
    (void)netlist::nlsetcsz(rules::cache_sizes_for(h));
    (void)netlist::nlstart();
    long sum = 0;
    // Every parameter of an owner with its value.
    auto chain = [&](int key, int id) {
      netlist::Parm par;
      for (int r = netlist::nl1stpar(key, id, par); r == 0; r = netlist::nlnxtpar(key, id, par))
        sum += netlist::nlgetstr(par.strid, buf, sizeof buf);
    };
    for (int i = 0; i < h.ncmpdef; ++i) {
      netlist::Cdef d;
      sum += netlist::nlgetcdn(i, buf, sizeof buf) + netlist::nlgetcdf(i, d);
      chain(netlist::kParCdef, i);
    }
    for (int i = 0; i < h.npindef; ++i) {
      netlist::Pdef p;
      sum += netlist::nlgetpin(i, p);
      chain(netlist::kParPdef, i);
    }
    for (int i = 0; i < h.nnodes; ++i) {
      netlist::Node n;
      sum += netlist::nlfndnod(i, n);
    }
    for (int i = 0; i < h.ncmpinv; ++i) {
      netlist::Cinv c;
      netlist::Cdef d;
      netlist::Pdef p;
      int p2n = 0, node = 0;
      sum += netlist::nlgetciv(i, c) + netlist::nlgetcdf(c.cdefid, d);
      for (int r = netlist::nl1stpin(i, p2n, p, node); r == 0; r = netlist::nlnxtpin(i, p2n, p, node))
        sum += node;
      chain(netlist::kParCinv, i);
    }
    benchmark::DoNotOptimize(sum);
    netlist::nlstop();
    netlist::nldelwkf();
  }
  (void)netlist::nlloadnl(file.c_str());
  set_labels(st);
  netlist::nldelwkf();
}

void cases(benchmark::internal::Benchmark* b) {
  for (int order : {0, 1})
    for (int kind : {0, 1})
      for (int pins : {2000, 8000, 32767}) b->Args({kind, pins, order});
  b->Unit(benchmark::kMillisecond);
  // Other work on the machine only ever adds time: the least of the
  // repetitions is the figure to compare.
  b->ComputeStatistics("min", [](const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
  });
}

BENCHMARK(BM_loadwalk)->Apply(cases);
BENCHMARK(BM_vanto)->Apply(cases);

}  // namespace
