// kesto over generated board pairs of about 2000, 8000 and 32767 instance
// pins per netlist (the pair stays within 32767 vertices):
//   variant 0: a random board against a copy with the instances shuffled and
//              renumbered and the nets renamed and shuffled;
//   variant 1: the same copy with 3 pins moved to other nets;
//   variant 2: a board of many identical channels against its shuffled copy;
//   variant 3: a schematic of the random board's gates against the board
//              (schematic against board: the quad NAND and dual op-amp
//              parts split into gates on shared supply pins, the 40-pin
//              part into two gates); the largest size is the largest that
//              stays within 32767 vertices once the parts are split;
//   variant 4: a random mix with parts of up to 2000 pins (ball-grid
//              arrays, connectors, quad flat packs) beside the small parts,
//              against its shuffled, renamed copy, which must match
//              completely;
//   variant 5: the same copy with 3 pins of the large parts, at positions
//              of 255 and more, moved to other nets: each moved pin's two
//              nets must be among the suspects of both netlists.
// BM_kesto_equal runs random boards (kind 0) and indicator boards (kind 1:
// LEDs and resistors on GND) against their shuffled, renamed copies, in
// both netlist orders, over several seeds (among them those that left
// suspects before the exact stage: 87 at 32767 pins, 8 and 34 of the
// indicator boards at 16380): nothing may be suspect.
// BM_kesto_exact runs the pairs the exact stage is for, in both orders:
//   case 0: a schematic of one chain of 6552 NAND gates in 1638 quad
//           packages, shuffled, against its board: nothing may be suspect;
//   case 1: the backtracking bench's capacitors at full size (CD3 and CD7
//           only in its first netlist): exactly those two parts suspect;
//   cases 2 and 3: two unrelated random boards of 8000 and 32767 pins,
//           which must be reported different;
//   case 4: K rings of 4 resistors against 2K + 2 rings of 2 at the largest
//           K within 32767 vertices, which must be reported different.
// Each kesto run is the built program, started as a child; its time is its
// processor time (wall time in the counter wall_ms), its peak memory the
// counter maxrss_kb. BM_steps
// times the steps of a run in process. Beside it: a plain load of both
// files through nlloadnl and a walk of all their records, in process
// (BM_loadwalk) and as a program run timed like kesto's (BM_nlwalk).
//
// Arguments of every case: pins, variant. The *_shape cases run the same
// over structured shapes (see Shape below) at a quarter and the whole of
// their largest size; arguments: shape, quarters.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <tuple>
#include <utility>
#include <random>
#include <string>
#include <vector>

#include "bench/boards.h"
#include "bench/loadwalk.h"
#include "compare/engine/engine.h"
#include "compare/messages/messages.h"
#include "compare/model/model.h"
#include "compare/program/prtref/prtref.h"
#include "netlist/netlist.h"
#include "platform/platform.h"
#include "tools/netlisttext.h"

namespace {

using namespace boards;

// The run's work directory, compare_bench.XXXXXX under $TMPDIR (else
// /tmp): made and entered on first use, removed at the end of the run and
// before a failed one stops.
struct WorkDir {
  std::string path;  // empty until made
  std::string home;  // the directory the run started in
};

WorkDir& work_dir() {
  static WorkDir w;
  return w;
}

void remove_workdir() {
  WorkDir& w = work_dir();
  if (w.path.empty()) return;
  if (chdir(w.home.empty() ? "/" : w.home.c_str()) != 0 && chdir("/") != 0) return;
  std::error_code ec;
  std::filesystem::remove_all(w.path, ec);
  w.path.clear();
}

// Stops a run that cannot go on, without leaving its files behind.
[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "compare_bench: %s\n", why.c_str());
  remove_workdir();
  std::abort();
}

void workdir() {
  WorkDir& w = work_dir();
  if (!w.path.empty()) return;
  std::error_code ec;
  w.home = std::filesystem::current_path(ec).string();
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/compare_bench.XXXXXX";
  if (!mkdtemp(tmpl.data())) fail("cannot make a work directory " + tmpl);
  w.path = tmpl;
  if (chdir(w.path.c_str()) != 0) fail("cannot enter " + w.path);
}

struct Pair {
  std::string a, b;
  long vertices = 0;
  bool mixed = false;  // a schematic against a board
  // What a run must find: nothing suspect (match), or these nets among the
  // suspect nets of netlist 1 and of netlist 2, or something suspect in
  // both (differ), or this many suspect parts in each (-1: any).
  bool match = false;
  std::vector<std::string> suspects[2];
  bool differ = false;
  int parts[2] = {-1, -1};
};

// The same pair, netlists the other way round.
Pair reversed(Pair p) {
  std::swap(p.a, p.b);
  std::swap(p.suspects[0], p.suspects[1]);
  std::swap(p.parts[0], p.parts[1]);
  return p;
}

// Writes the two netlists of a pair.
void write_pair(const Pair& p, const std::string& ta, const std::string& tb) {
  for (auto [name, body] : {std::pair{p.a, &ta}, {p.b, &tb}}) {
    std::string err = netlisttext::compile_to_file(*body, name, name);
    if (!err.empty()) fail(err);
  }
}

// A random (kind 0) or indicator (kind 1) board against its shuffled copy.
Pair equal_files(int kind, int pins, int seed) {
  workdir();
  static std::map<std::tuple<int, int, int>, Pair> made;
  auto key = std::make_tuple(kind, pins, seed);
  auto it = made.find(key);
  if (it != made.end()) return it->second;
  std::mt19937 g(static_cast<unsigned>(seed));
  const Design a = kind == 1 ? indicator_board(pins, g) : random_board(pins, g);
  const Design b = shuffled(a, g);
  Pair p;
  const std::string stem = std::string("E").append(std::to_string(kind)) + "P" + std::to_string(pins) + "S" + std::to_string(seed);
  p.a = stem + "A.NET";
  p.b = stem + "B.NET";
  p.vertices = pair_vertices(a);
  p.match = true;
  write_pair(p, text(a), text(b));
  made[key] = p;
  return p;
}

// The pairs of BM_kesto_exact (see the top of the file).
Pair exact_files(int which) {
  workdir();
  static std::map<int, Pair> made;
  auto it = made.find(which);
  if (it != made.end()) return it->second;
  Pair p;
  p.a = std::string("X").append(std::to_string(which)) + "A.NET";
  p.b = std::string("X").append(std::to_string(which)) + "B.NET";
  std::string ta, tb;
  std::mt19937 g(static_cast<unsigned>(1000 + which));
  if (which == 0) {
    const Design chain = nand_chain(1638);
    long gates = 0;
    ta = schematic_text(chain, g, gates);
    tb = board_text(chain);
    p.vertices = 2 * (gates + 1 + static_cast<long>(chain.nets.size()));
    p.mixed = true;
    p.match = true;
  } else if (which == 1) {
    bktrk::Board b1, b2;
    bktrk::make_pair(bktrk::full_pins(0), 0, b1, b2);
    ta = bktrk::text(b1);
    tb = bktrk::text(b2);
    p.vertices = bktrk::vertices(b1) + bktrk::vertices(b2);
    p.parts[0] = 2;
    p.parts[1] = 0;
  } else if (which == 2 || which == 3) {
    const int pins = which == 2 ? 8000 : 32767;
    const Design a = random_board(pins, g);
    const Design b = shuffled(random_board(pins, g), g);
    ta = text(a);
    tb = text(b);
    p.vertices = pair_vertices(a);
    p.differ = true;
  } else {
    // 8K + 8K + 8 vertices and the two roots.
    const int k = (model::kMaxVertices - 10) / 16;
    const Design a = resistor_rings(k, 4), b = resistor_rings(2 * k + 2, 2);
    ta = text(a);
    tb = text(shuffled(b, g));
    p.vertices = (pair_vertices(a) + pair_vertices(b)) / 2;
    p.differ = true;
  }
  write_pair(p, ta, tb);
  made[which] = p;
  return p;
}

Pair pair_files(int pins, int variant) {
  workdir();
  static std::map<std::pair<int, int>, Pair> made;
  auto key = std::make_pair(pins, variant);
  auto it = made.find(key);
  if (it != made.end()) return it->second;
  std::mt19937 g(static_cast<unsigned>(pins * 3 + variant));
  Pair p;
  Design a, b;
  if (variant >= 4) {
    a = wide_board(pins, g);
    Design moved = a;
    std::vector<Move> moves;
    if (variant == 5) moves = move_wide_pins(moved, g);
    std::vector<std::string> names;
    b = shuffled(moved, g, &names);
    p.match = variant == 4;
    for (const Move& m : moves)
      for (int n : {m.from, m.to}) {
        p.suspects[0].push_back(a.nets[n]);
        p.suspects[1].push_back(names[n]);
      }
  } else {
    a = variant == 2 ? channel_board(pins, g) : random_board(pins, g);
    b = shuffled(a, g);
    if (variant == 1) move_pins(b, g);
  }
  p.a = std::string("A").append(std::to_string(pins)) + "V" + std::to_string(variant) + ".NET";
  p.b = std::string("B").append(std::to_string(pins)) + "V" + std::to_string(variant) + ".NET";
  p.vertices = 2 * static_cast<long>(a.insts.size() + 1 + a.nets.size());
  std::string ta = text(a), tb = text(b);
  if (variant == 3) {
    long gates = 0;
    ta = schematic_text(a, g, gates);
    tb = board_text(a);
    p.vertices = 2 * (gates + 1 + static_cast<long>(a.nets.size()));
    p.mixed = true;
  }
  write_pair(p, ta, tb);
  made[key] = p;
  return p;
}

// A shape at a quarter (quarters 1) or the whole (quarters 4) of its largest size.
Pair shape_files(int shape, int quarters, int& parts) {
  workdir();
  static std::map<std::pair<int, int>, std::pair<Pair, int>> made;
  auto key = std::make_pair(shape, quarters);
  auto it = made.find(key);
  if (it != made.end()) {
    parts = it->second.second;
    return it->second.first;
  }
  std::mt19937 g(static_cast<unsigned>(1000 + shape * 8 + quarters));
  Design a = shape_board(shape, shape_max_parts(shape) * quarters / 4);
  parts = static_cast<int>(a.insts.size());
  Design b = shuffled(a, g);
  Pair p;
  std::string stem = std::string(kShapeNames[shape]) + std::to_string(quarters);
  p.a = "A" + stem + ".NET";
  p.b = "B" + stem + ".NET";
  p.vertices = pair_vertices(a);
  write_pair(p, text(a), text(b));
  made[key] = {p, parts};
  return p;
}

std::string bindir() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string s(buf, n);
  return s.substr(0, s.rfind('/'));
}

// Peak memory of a child: a child inherits the peak of the process it was
// forked from, so kesto is started by a fresh copy of this program (small,
// before any netlist is made), which reports kesto's peak on its stdout.
struct ChildMode {
  ChildMode() {
    std::FILE* f = std::fopen("/proc/self/cmdline", "rb");
    if (!f) return;
    std::vector<std::string> args;
    std::string cur;
    for (int c; (c = std::fgetc(f)) != EOF;) {
      if (c == 0) {
        args.push_back(cur);
        cur.clear();
      } else {
        cur += static_cast<char>(c);
      }
    }
    std::fclose(f);
    if (args.size() < 3 || args[1] != "--kesto-child") return;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      std::vector<char*> argv;
      for (std::size_t i = 2; i < args.size(); ++i) argv.push_back(args[i].data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                 static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    std::printf("%ld %.9f %.9f\n", ru.ru_maxrss, secs, cpu);
    std::fflush(stdout);
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 126);
  }
};
const ChildMode kChildMode;

// Runs a program of the build directory through the child mode; returns its
// exit code, its peak memory in KiB, its run time from start to end and its
// processor time in seconds.
int run_child(const char* program, const std::string& args, long& maxrss, double& secs,
              double& cpu) {
  static const std::string bin = bindir();
  static const std::string path = "PATH=" + bin;
  std::string self = bin + "/compare_bench";
  std::string cmd = "'" + self + "' --kesto-child '" + bin + "/" + program + "' " + args;
  std::string env = "env " + path + " " + cmd;
  std::FILE* pipe = popen(env.c_str(), "r");
  if (!pipe) return -1;
  maxrss = 0;
  secs = cpu = 0;
  if (std::fscanf(pipe, "%ld %lf %lf", &maxrss, &secs, &cpu) != 3) maxrss = -1;
  int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run_kesto(const Pair& p, long& maxrss, double& secs, double& cpu) {
  std::string out = p.a.substr(0, p.a.size() - 4) + ".KSR";
  return run_child("kesto", p.a + " " + p.b + " -O " + out, maxrss, secs, cpu);
}

// The whole of a file, empty when it cannot be read.
std::string read_text(const std::string& path) {
  std::string t;
  if (!platform::read_input(path, t, std::numeric_limits<long>::max() / 2).empty()) t.clear();
  return t;
}

// The nets a report lists among the suspect nets of netlist 1 (0) or 2 (1).
std::vector<std::string> suspect_nets(const std::string& report, int netlist) {
  const char* heads[2] = {" Suspect Nets from Netlist1:", " Suspect Nets from Netlist2:"};
  std::size_t at = report.find(heads[netlist]);
  std::size_t end = netlist == 0 ? report.find(heads[1]) : report.find("=====", at);
  std::vector<std::string> nets;
  if (at == std::string::npos) return nets;
  std::string section = report.substr(at, end == std::string::npos ? std::string::npos : end - at);
  std::size_t pos = 0;
  while (pos < section.size()) {
    std::size_t eol = section.find('\n', pos);
    std::string line = section.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
    pos = eol == std::string::npos ? section.size() : eol + 1;
    if (line.size() < 4 || line.compare(0, 3, "   ") != 0 || line[3] == ' ') continue;
    std::string word = line.substr(3, line.find(' ', 3) - 3);
    if (word != "From" && word != "Net" && word != "Name" && word.compare(0, 4, "----") != 0)
      nets.push_back(word);
  }
  return nets;
}

// The suspect parts (or gates) and nets of the two netlists in a report's summary.
void suspect_counts(const std::string& report, int parts[2], int nets[2]) {
  parts[0] = parts[1] = nets[0] = nets[1] = -1;
  std::size_t pos = 0;
  while (pos < report.size()) {
    std::size_t eol = report.find('\n', pos);
    const std::string line = report.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
    pos = eol == std::string::npos ? report.size() : eol + 1;
    int a = 0, b = 0;
    if (std::sscanf(line.c_str(), " Number of Suspect Parts %d Number of Suspect Parts %d", &a, &b) == 2 ||
        std::sscanf(line.c_str(), " Number of Suspect Gates %d Number of Suspect Gates %d", &a, &b) == 2)
      parts[0] = a, parts[1] = b;
    if (std::sscanf(line.c_str(), " Number of Suspect Nets %d Number of Suspect Nets %d", &a, &b) == 2)
      nets[0] = a, nets[1] = b;
  }
}

// Whether the report of a run finds what the pair must give (see Pair).
bool found_expected(const Pair& p, const std::string& report) {
  int parts[2], nets[2];
  suspect_counts(report, parts, nets);
  if (p.match) return parts[0] == 0 && parts[1] == 0 && nets[0] == 0 && nets[1] == 0;
  if (p.differ && (parts[0] + nets[0] <= 0 || parts[1] + nets[1] <= 0)) return false;
  for (int k = 0; k < 2; ++k)
    if (p.parts[k] >= 0 && parts[k] != p.parts[k]) return false;
  for (int k = 0; k < 2; ++k) {
    const std::vector<std::string> listed = suspect_nets(report, k);
    for (const std::string& n : p.suspects[k])
      if (std::find(listed.begin(), listed.end(), n) == listed.end()) return false;
  }
  return true;
}

void time_kesto(benchmark::State& st, const Pair& p) {
  long maxrss = 0, peak = 0;
  double wall = 0;
  for (auto _ : st) {
    double secs = 0, cpu = 0;
    if (run_kesto(p, maxrss, secs, cpu) != 0) st.SkipWithError("kesto failed");
    // The processor time of kesto (user and system): on a busy machine its
    // wall time mostly measures the wait for a processor.
    st.SetIterationTime(cpu);
    wall += secs;
    peak = std::max(peak, maxrss);
  }
  maxrss = peak;
  st.counters["wall_ms"] = 1000 * wall / static_cast<double>(st.iterations());
  st.counters["vertices"] = static_cast<double>(p.vertices);
  st.counters["maxrss_kb"] = static_cast<double>(maxrss);
  // Suspects found (from the summary of the report).
  const std::string report = read_text(p.a.substr(0, p.a.size() - 4) + ".KSR");
  if (!report.empty()) {
    int parts[2], nets[2];
    suspect_counts(report, parts, nets);
    st.counters["suspect_parts"] = parts[0] < 0 ? 0 : parts[0] + parts[1];
    st.counters["suspect_nets"] = nets[0] < 0 ? 0 : nets[0] + nets[1];
  }
  if ((p.match || p.differ || p.parts[0] >= 0 || !p.suspects[0].empty()) && !found_expected(p, report))
    st.SkipWithError(p.match    ? "the shuffled copy does not match"
                     : p.differ ? "the different boards are reported equal"
                     : p.parts[0] >= 0 ? "the suspect parts are not the ones expected"
                                       : "a moved pin's nets are not suspect");
}

void BM_kesto(benchmark::State& st) {
  time_kesto(st, pair_files(static_cast<int>(st.range(0)), static_cast<int>(st.range(1))));
}

// Arguments: kind, pins, seed, order (1: the copy first).
void BM_kesto_equal(benchmark::State& st) {
  const Pair p = equal_files(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)),
                             static_cast<int>(st.range(2)));
  time_kesto(st, st.range(3) ? reversed(p) : p);
}

// Arguments: case, order (1: the netlists the other way round).
void BM_kesto_exact(benchmark::State& st) {
  const Pair p = exact_files(static_cast<int>(st.range(0)));
  time_kesto(st, st.range(1) ? reversed(p) : p);
}

// kesto with -V (proof of the blocks matched by balance) or -D (the
// differences pin by pin), against BM_kesto of the same pair. Arguments:
// pins, variant, option (1 -V, 2 -D). Exit codes 0, 2 and 3 are answers.
void BM_kesto_checks(benchmark::State& st) {
  Pair p = pair_files(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
  const bool prove = st.range(2) == 1;
  const std::string out = p.a.substr(0, p.a.size() - 4) + ".KSR";
  const std::string args = p.a + " " + p.b + " -O " + out + (prove ? " -V" : " -D DIFF.TXT");
  long maxrss = 0;
  int code = 0;
  for (auto _ : st) {
    double secs = 0, cpu = 0;
    code = run_child("kesto", args, maxrss, secs, cpu);
    if (code != 0 && code != 2 && code != 3) st.SkipWithError("kesto failed");
    st.SetIterationTime(cpu);
  }
  st.counters["exit"] = code;
  st.counters["maxrss_kb"] = static_cast<double>(maxrss);
}

// The options that add outputs, against the plain run of the same pair:
// 0 none, 1 -J, 2 -D -V -J, 3 -N -V -D -J. Arguments: pins, variant,
// options. Counters: peak memory and the result's size.
void BM_kesto_outputs(benchmark::State& st) {
  Pair p = pair_files(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
  static const char* const kOptions[] = {"", " -J OUT.JSON", " -D DIFF.TXT -V -J OUT.JSON",
                                         " -N -V -D DIFF.TXT -J OUT.JSON"};
  const std::string args = p.a + " " + p.b + " -O " + p.a.substr(0, p.a.size() - 4) + ".KSR" +
                           kOptions[st.range(2)];
  long maxrss = 0;
  int code = 0;
  for (auto _ : st) {
    double secs = 0, cpu = 0;
    std::filesystem::remove("OUT.JSON");
    code = run_child("kesto", args, maxrss, secs, cpu);
    if (code != 0 && code != 2 && code != 3) st.SkipWithError("kesto failed");
    st.SetIterationTime(cpu);
  }
  std::error_code ec;
  const auto size = std::filesystem::file_size("OUT.JSON", ec);
  st.counters["json_kb"] = ec ? 0.0 : static_cast<double>(size) / 1024;
  st.counters["exit"] = code;
  st.counters["maxrss_kb"] = static_cast<double>(maxrss);
}

// The page of a run (nlhtml on the JSON result of kesto -D -J), timed like
// a kesto run; the run itself is not timed. Arguments: pins, variant.
// Counters: the page's and the result's size, the groups drawn.
void BM_page(benchmark::State& st) {
  Pair p = pair_files(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
  const std::string stem = p.a.substr(0, p.a.size() - 4);
  long maxrss = 0;
  double secs = 0, cpu = 0;
  int code = run_child("kesto", p.a + " " + p.b + " -O " + stem + ".KSR -D DIFF.TXT -J " + stem + ".JSON", maxrss,
                       secs, cpu);
  if (code != 0 && code != 2) st.SkipWithError("kesto failed");
  double wall = 0;
  for (auto _ : st) {
    if (run_child("nlhtml", stem + ".JSON " + stem + ".HTML", maxrss, secs, cpu) != 0)
      st.SkipWithError("nlhtml failed");
    st.SetIterationTime(cpu);
    wall += secs;
  }
  std::error_code ec;
  st.counters["wall_ms"] = 1000 * wall / static_cast<double>(std::max<benchmark::IterationCount>(1, st.iterations()));
  st.counters["page_kb"] = static_cast<double>(std::filesystem::file_size(stem + ".HTML", ec)) / 1024;
  st.counters["json_kb"] = static_cast<double>(std::filesystem::file_size(stem + ".JSON", ec)) / 1024;
  st.counters["maxrss_kb"] = static_cast<double>(maxrss);
}

// nlloadnl, nlstart and a read of every record of both files, in process.
void BM_loadwalk(benchmark::State& st) {
  Pair p = pair_files(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
  for (auto _ : st) {
    long sum = 0;
    for (const std::string& file : {p.a, p.b}) {
      long s = benchwalk::load_and_walk(file.c_str());
      if (s < 0) st.SkipWithError("load failed");
      sum += s;
    }
    benchmark::DoNotOptimize(sum);
  }
  st.counters["vertices"] = static_cast<double>(p.vertices);
}

// The same load and walk as a program run (nlwalk, linked like kesto), timed
// like a kesto run: both then pay for starting a process and for its first
// touch of memory.
void BM_nlwalk(benchmark::State& st) {
  Pair p = pair_files(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
  long maxrss = 0;
  for (auto _ : st) {
    double secs = 0, cpu = 0;
    if (run_child("nlwalk", p.a + " " + p.b, maxrss, secs, cpu) != 0) st.SkipWithError("nlwalk failed");
    st.SetIterationTime(cpu);
  }
  st.counters["vertices"] = static_cast<double>(p.vertices);
  st.counters["maxrss_kb"] = static_cast<double>(maxrss);
}

// The comparison steps in process, each timed (milliseconds per run).
void time_steps(benchmark::State& st, const Pair& p) {
  double t[5] = {};
  auto now = [] { return std::chrono::steady_clock::now(); };
  auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
  for (auto _ : st) {
    cpmsg::reset();
    model::reset();
    cpmsg::RunSettings& s = cpmsg::state().settings;
    s.batch = 1;
    for (int side = 0; side < 2; ++side) {
      (void)netlist::nlloadnl((side ? p.b : p.a).c_str());
      const netlist::Header& h = netlist::nlheader();
      s.ncmpdef[side] = h.ncmpdef;
      s.ncmpinv[side] = h.ncmpinv;
      s.nnodes[side] = h.nnodes;
      s.npininv[side] = h.npininv;
      s.format[side] = h.format;
      netlist::nldelwkf();
    }
    model::ncrunrst();
    const int mixed = p.mixed ? 1 : 0;
    s.mixed = static_cast<int16_t>(mixed);
    auto t0 = now();
    model::PartRef tables;
    bool ok = (!mixed || prtref::cpprtref(p.a.c_str(), p.b.c_str(), "", tables) == 0);
    if (mixed) {
      model::use_partref(&tables);
      s.ncmpinv[1] = tables.gates;
      s.npininv[1] = tables.pins;
    }
    ok = ok &&
         model::ncgrfalc(s.ncmpinv[0], s.ncmpinv[1], s.nnodes[0], s.nnodes[1], s.npininv[0], s.npininv[1],
                         s.ncmpdef[0], s.ncmpdef[1], s.format[0], s.format[1]) == 0 &&
         model::ncdefpas(p.a.c_str(), p.b.c_str(), s.ncmpdef[0], mixed) == 0;
    auto t1 = now();
    ok = ok && model::ncldside(p.a.c_str(), s.format[0], s.ncmpinv[0], s.mixed) == 0;
    model::graph().secbase = model::graph().numvtx;
    ok = ok && model::ncldside(p.b.c_str(), s.format[1], s.ncmpinv[1], s.mixed) == 0;
    auto t2 = now();
    ok = ok && engine::ncupdsta(s.mixed) == 0;
    auto t3 = now();
    ok = ok && engine::cprefprt(model::graph().secbase, mixed, 0) == 0;
    if (ok && model::graph().active == 1) ok = engine::ncbalacc() == 0;
    auto t4 = now();
    model::ncgrffre();
    model::ncblkfre();
    model::use_partref(nullptr);
    auto t5 = now();
    if (!ok) st.SkipWithError("comparison failed");
    t[0] += ms(t0, t1), t[1] += ms(t1, t2), t[2] += ms(t2, t3), t[3] += ms(t3, t4), t[4] += ms(t4, t5);
  }
  const char* names[] = {"defs_ms", "load_ms", "first_ms", "refine_ms", "free_ms"};
  for (int i = 0; i < 5; ++i) st.counters[names[i]] = t[i] / static_cast<double>(st.iterations());
}

// The largest mixed pair within 32767 vertices: its gates outnumber the parts.
constexpr int kLargestMixed = 28000;

void BM_steps(benchmark::State& st) {
  time_steps(st, pair_files(static_cast<int>(st.range(0)), static_cast<int>(st.range(1))));
}

// The structured shapes: arguments shape, quarters of the largest size.
void BM_kesto_shape(benchmark::State& st) {
  int parts = 0;
  Pair p = shape_files(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)), parts);
  time_kesto(st, p);
  st.SetLabel(kShapeNames[st.range(0)]);
  st.counters["parts"] = parts;
}
void BM_steps_shape(benchmark::State& st) {
  int parts = 0;
  Pair p = shape_files(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)), parts);
  time_steps(st, p);
  st.SetLabel(kShapeNames[st.range(0)]);
  st.counters["parts"] = parts;
}

// Unit and statistics of every case.
void timing(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond);
  // On a busy machine the fastest repetition is the steadiest figure
  // (--benchmark_repetitions=N).
  b->ComputeStatistics("min", [](const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
  });
}

void cases(benchmark::internal::Benchmark* b) {
  for (int variant : {0, 1, 2})
    for (int pins : {2000, 8000, 32767}) b->Args({pins, variant});
  // The mixed pairs, and a like-for-like pair of the largest one's size.
  b->Args({kLargestMixed, 0});
  for (int pins : {2000, kLargestMixed}) b->Args({pins, 3});
  // The wide mix, against its copy and with moved pins.
  for (int variant : {4, 5})
    for (int pins : {8000, 32767}) b->Args({pins, variant});
  timing(b);
}

void shape_cases(benchmark::internal::Benchmark* b) {
  for (int shape = 0; shape < kNumShapes; ++shape)
    for (int quarters : {1, 4}) b->Args({shape, quarters});
  timing(b);
}

// -V and -D at 2000 pins and at full size.
void check_cases(benchmark::internal::Benchmark* b) {
  b->ArgsProduct({{2000, 32767}, {0, 1, 2}, {1, 2}});
  timing(b);
}

BENCHMARK(BM_loadwalk)->Apply(cases);
BENCHMARK(BM_nlwalk)->Apply(cases)->UseManualTime();
BENCHMARK(BM_kesto)->Apply(cases)->UseManualTime();
BENCHMARK(BM_kesto_checks)->Apply(check_cases)->UseManualTime();
BENCHMARK(BM_kesto_equal)
    ->ArgsProduct({{0}, {2000, 16380, 32767}, {1, 2, 87}, {0, 1}})
    ->ArgsProduct({{1}, {16380, 32767}, {1, 8, 34}, {0, 1}})
    ->Apply(timing)
    ->UseManualTime();
BENCHMARK(BM_kesto_exact)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})->Apply(timing)->UseManualTime();
BENCHMARK(BM_kesto_outputs)->ArgsProduct({{32767}, {0, 1}, {0, 1, 2, 3}})->Apply(timing)->UseManualTime();
BENCHMARK(BM_page)->Args({2000, 1})->Args({32767, 1})->Apply(timing)->UseManualTime();
BENCHMARK(BM_steps)->Apply(cases);
BENCHMARK(BM_kesto_shape)->Apply(shape_cases)->UseManualTime();
BENCHMARK(BM_steps_shape)->Apply(shape_cases);

}  // namespace

// benchmark's own main, with the work directory removed when the run ends.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  remove_workdir();
  return 0;
}
