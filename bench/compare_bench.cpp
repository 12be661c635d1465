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
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/loadwalk.h"
#include "compare/engine/engine.h"
#include "compare/messages/messages.h"
#include "compare/model/model.h"
#include "compare/program/prtref.h"
#include "netlist/netlist.h"
#include "platform/platform.h"
#include "tools/netlisttext.h"

namespace {

// Pin roles: V supply, G ground, C clock, i input, o output, b bidirectional,
// x open collector, p passive.
struct PartDef {
  const char* name;
  const char* prefix;
  const char* roles;
  int weight;
};

const PartDef kParts[] = {
    {"RES0603", "R", "pp", 30},
    {"CAP0603", "C", "pp", 25},
    {"LED0805", "D", "io", 5},
    {"SOT23", "Q", "iox", 5},
    {"LM358", "U", "oiiGiioV", 8},
    {"74HC00", "U", "iioiioGoiioiiV", 12},
    {"74HC595", "U", "oooooooGoiCiiioV", 7},
    {"74HC245", "U", "ibbbbbbbbGbbbbbbbbiV", 4},
    {"MCU40", "U", "bbbbbbbbbbVGCibbbbbbbbbbbbbbbbVGbbbbbbbb", 2},
    {"HDR10", "J", "bbbbbbbbbb", 2},
    // Only in the structured shapes: D, clock, Q, ground, supply.
    {"DFF", "U", "iCoGV", 0},
};
constexpr int kNumParts = sizeof kParts / sizeof kParts[0];

// The large parts of the wide mix (variants 4 and 5): one pin in 8 a
// supply and one in 8 a ground pin, the others bidirectional; ball-grid
// arrays carry ball names as pin numbers.
struct WidePart {
  const char* name;
  const char* prefix;
  int pins;
  bool balls;
};
const WidePart kWideParts[] = {
    {"BGA2000", "U", 2000, true}, {"BGA1156", "U", 1156, true}, {"BGA676", "U", 676, true},
    {"BGA484", "U", 484, true},   {"CONN300", "J", 300, false}, {"QFP256", "U", 256, false},
    {"QFP144", "U", 144, false},
};
constexpr int kNumWide = sizeof kWideParts / sizeof kWideParts[0];

// The part of the shared bus (a shape below): every pin on a bus line of
// its own, the largest count whose square stays within 32767 pins.
constexpr int kBusPins = 181;
// Its definition: after the large parts.
constexpr int kBusDef = kNumParts + kNumWide;

// Every part: kParts, then the large parts (definition kNumParts + i), then
// the bus part.
const std::vector<PartDef>& parts() {
  static const std::vector<std::string> roles = [] {
    std::vector<std::string> r;
    for (const WidePart& w : kWideParts) {
      std::string t;
      for (int p = 0; p < w.pins; ++p) t += p % 8 == 3 ? 'V' : p % 8 == 7 ? 'G' : 'b';
      r.push_back(t);
    }
    r.push_back(std::string(kBusPins, 'b'));
    return r;
  }();
  static const std::vector<PartDef> all = [] {
    std::vector<PartDef> a(kParts, kParts + kNumParts);
    for (int i = 0; i < kNumWide; ++i)
      a.push_back({kWideParts[i].name, kWideParts[i].prefix, roles[i].c_str(), 0});
    a.push_back({"BUS181", "U", roles[kNumWide].c_str(), 0});
    return a;
  }();
  return all;
}
const PartDef& part(int def) { return parts()[def]; }

// Pin number k of a part: a ball name (rows A .. Z without I, O, Q, S, X
// and Z, then AA, AB ..; as many columns as rows) or k + 1.
std::string pin_number(int def, int k) {
  if (def < kNumParts || !kWideParts[def - kNumParts].balls) return std::to_string(k + 1);
  static const std::string letters = "ABCDEFGHJKLMNPRTUVWY";
  int side = 1;
  while (side * side < kWideParts[def - kNumParts].pins) ++side;
  const int row = k / side, col = k % side;
  std::string name = row < 20 ? std::string(1, letters[row])
                              : std::string(1, letters[row / 20 - 1]) + letters[row % 20];
  return name + std::to_string(col + 1);
}

int electype(char role) {
  switch (role) {
    case 'i': case 'C': return 0;
    case 'o': return 1;
    case 'x': return 3;
    default: return 2;
  }
}

struct Inst {
  int def;
  std::string name;
  std::vector<int> net;  // -1 unconnected
};

struct Design {
  std::vector<Inst> insts;
  std::vector<std::string> nets;
  bool wide = false;  // uses the large parts
  bool bus = false;   // uses the bus part
};

int net_size(std::mt19937& g) {
  int r = static_cast<int>(g() % 100);
  return r < 45 ? 2 : r < 75 ? 3 : r < 90 ? 4 : 5;
}

// Supply, ground and clock pins go to their nets; the other pins are
// shuffled and cut into signal nets of 2 to 5 pins.
void wire(Design& d, std::mt19937& g, std::vector<std::pair<int, int>>& signal) {
  const int vcc = 0, gnd = 1, clk0 = 2;
  d.nets = {"VCC", "GND", "CLK0", "CLK1", "CLK2", "CLK3"};
  int caps = 0;
  for (std::size_t i = 0; i < d.insts.size(); ++i) {
    Inst& in = d.insts[i];
    const char* roles = part(in.def).roles;
    bool decoupling = std::string(part(in.def).name) == "CAP0603" && caps++ % 2 == 0;
    for (std::size_t p = 0; roles[p]; ++p) {
      if (in.net[p] != -2) continue;  // already wired
      char r = roles[p];
      if (decoupling) in.net[p] = p == 0 ? vcc : gnd;
      else if (r == 'V') in.net[p] = vcc;
      else if (r == 'G') in.net[p] = gnd;
      else if (r == 'C') in.net[p] = clk0 + static_cast<int>(g() % 4);
      else signal.emplace_back(static_cast<int>(i), static_cast<int>(p));
    }
  }
  std::shuffle(signal.begin(), signal.end(), g);
  std::size_t k = 0;
  while (k < signal.size()) {
    std::size_t n = std::min<std::size_t>(net_size(g), signal.size() - k);
    if (n == 1 && !d.nets.empty() && k > 0) {
      d.insts[signal[k].first].net[signal[k].second] = static_cast<int>(d.nets.size()) - 1;
      ++k;
      continue;
    }
    int id = static_cast<int>(d.nets.size());
    d.nets.push_back("N" + std::to_string(id));
    for (std::size_t j = 0; j < n; ++j, ++k) {
      auto [i, p] = signal[k];
      // About one pin in 200 stays unconnected.
      d.insts[i].net[p] = g() % 200 == 0 ? -1 : id;
    }
  }
  d.nets.push_back("NC1");  // a net without pins
}

void add_inst(Design& d, int def, std::map<std::string, int>& count) {
  Inst in;
  in.def = def;
  in.name = std::string(part(def).prefix) + std::to_string(++count[part(def).prefix]);
  in.net.assign(std::string(part(def).roles).size(), -2);
  d.insts.push_back(in);
}

int find_def(const char* name) {
  for (int i = 0; i < kNumParts; ++i)
    if (std::string(kParts[i].name) == name) return i;
  return 0;
}

// Small parts chosen by their weights, then resistors, until the design
// has `pins` instance pins (`total` so far).
void add_random_parts(Design& d, std::mt19937& g, std::map<std::string, int>& count, int& total,
                      int pins) {
  int wsum = 0;
  for (const PartDef& p : kParts) wsum += p.weight;
  for (;;) {
    int r = static_cast<int>(g() % wsum), def = 0;
    while (r >= kParts[def].weight) r -= kParts[def].weight, ++def;
    int np = static_cast<int>(std::string(kParts[def].roles).size());
    if (total + np > pins - 2) break;
    add_inst(d, def, count);
    total += np;
  }
  while (total + 2 <= pins) add_inst(d, 0, count), total += 2;
}

// A random board with `pins` instance pins.
Design random_board(int pins, std::mt19937& g) {
  Design d;
  std::map<std::string, int> count;
  int total = 0;
  add_random_parts(d, g, count, total, pins);
  std::vector<std::pair<int, int>> signal;
  wire(d, g, signal);
  // One spare part.
  for (int& n : d.insts.back().net) n = -1;
  return d;
}

// A random mix with `pins` instance pins: large parts, chosen at random
// among those that fit, take about 60 per cent of the pins, the random
// small parts of random_board the rest.
Design wide_board(int pins, std::mt19937& g) {
  Design d;
  d.wide = true;
  std::map<std::string, int> count;
  int total = 0;
  for (int misses = 0; misses < 20;) {
    const int def = kNumParts + static_cast<int>(g() % kNumWide);
    if (total + kWideParts[def - kNumParts].pins > pins * 3 / 5) {
      ++misses;
      continue;
    }
    add_inst(d, def, count);
    total += kWideParts[def - kNumParts].pins;
  }
  add_random_parts(d, g, count, total, pins);
  std::vector<std::pair<int, int>> signal;
  wire(d, g, signal);
  return d;
}

// A board of identical channels (an op-amp, four resistors, two capacitors)
// on a common supply; each channel's input comes from its own header pin.
Design channel_board(int pins, std::mt19937& g) {
  Design d;
  std::map<std::string, int> count;
  d.nets = {"VCC", "GND", "CLK0", "CLK1", "CLK2", "CLK3"};
  const int res = find_def("RES0603"), cap = find_def("CAP0603"), amp = find_def("LM358"),
            hdr = find_def("HDR10");
  const int buf = find_def("74HC00");
  const int per_channel = 8 + 4 * 2 + 2 * 2 + 14 + 1;  // with one header pin
  int channels = (pins - 20) / per_channel;
  int headers = (channels + 9) / 10;
  int total = 0;
  for (int h = 0; h < headers; ++h) add_inst(d, hdr, count), total += 10;
  auto net = [&]() {
    d.nets.push_back("N" + std::to_string(d.nets.size()));
    return static_cast<int>(d.nets.size()) - 1;
  };
  for (int c = 0; c < channels; ++c) {
    int in = net(), fb = net(), out = net(), ref = net(), b1 = net(), b2 = net();
    Inst& h = d.insts[c / 10];
    h.net[c % 10] = in;
    add_inst(d, amp, count);  // out, -in, +in, GND, +in2, -in2, out2, VCC
    d.insts.back().net = {out, fb, ref, 1, ref, fb, out, 0};
    add_inst(d, res, count), d.insts.back().net = {in, fb};
    add_inst(d, res, count), d.insts.back().net = {fb, out};
    add_inst(d, res, count), d.insts.back().net = {ref, 0};
    add_inst(d, res, count), d.insts.back().net = {ref, 1};
    add_inst(d, cap, count), d.insts.back().net = {0, 1};
    add_inst(d, cap, count), d.insts.back().net = {out, 1};
    add_inst(d, buf, count);  // two gates in series, the other two tied low
    d.insts.back().net = {out, out, b1, b1, b1, b2, 1, -1, 1, 1, -1, 1, 1, 0};
    total += 8 + 4 * 2 + 2 * 2 + 14;
  }
  for (Inst& h : d.insts)
    for (int& n : h.net)
      if (n == -2) n = -1;
  while (total + 2 <= pins) {
    add_inst(d, res, count);
    d.insts.back().net = {2 + static_cast<int>(g() % 4), 1};
    total += 2;
  }
  return d;
}

// Shuffled copy: instances in another order and renumbered, nets renamed
// and in another order; `names`, when given, receives the new name of each
// net.
Design shuffled(const Design& d, std::mt19937& g, std::vector<std::string>* names = nullptr) {
  Design c;
  c.wide = d.wide;
  c.bus = d.bus;
  std::vector<int> order(d.insts.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::shuffle(order.begin(), order.end(), g);
  std::vector<int> nmap(d.nets.size());
  for (std::size_t i = 0; i < nmap.size(); ++i) nmap[i] = static_cast<int>(i);
  std::shuffle(nmap.begin(), nmap.end(), g);
  c.nets.resize(d.nets.size());
  for (std::size_t i = 0; i < nmap.size(); ++i) c.nets[nmap[i]] = "S" + std::to_string(i * 7 + 3);
  if (names)
    for (std::size_t i = 0; i < nmap.size(); ++i) names->push_back(c.nets[nmap[i]]);
  std::map<std::string, int> count;
  for (int i : order) {
    Inst in = d.insts[i];
    in.name = std::string(part(in.def).prefix) + std::to_string(1000 + ++count[part(in.def).prefix]);
    for (int& n : in.net)
      if (n >= 0) n = nmap[n];
    c.insts.push_back(in);
  }
  return c;
}

// Moves 3 signal pins of nets with 3 or more pins to other signal nets.
void move_pins(Design& d, std::mt19937& g) {
  std::vector<int> size(d.nets.size(), 0);
  for (const Inst& in : d.insts)
    for (int n : in.net)
      if (n >= 0) ++size[n];
  int moved = 0;
  while (moved < 3) {
    Inst& in = d.insts[g() % d.insts.size()];
    int p = static_cast<int>(g() % in.net.size());
    int n = in.net[p];
    if (n < 6 || size[n] < 3) continue;
    int to = 6 + static_cast<int>(g() % (d.nets.size() - 7));
    if (to == n || size[to] == 0) continue;
    in.net[p] = to;
    --size[n];
    ++size[to];
    ++moved;
  }
}

// A pin moved: the nets it leaves and joins (indexes into Design::nets).
struct Move {
  int from, to;
};

// Moves 3 signal pins of the large parts, at positions of 255 and more,
// from nets with 3 or more pins to other signal nets of 3 or more pins.
std::vector<Move> move_wide_pins(Design& d, std::mt19937& g) {
  std::vector<int> size(d.nets.size(), 0);
  for (const Inst& in : d.insts)
    for (int n : in.net)
      if (n >= 0) ++size[n];
  std::vector<Move> moves;
  while (moves.size() < 3) {
    Inst& in = d.insts[g() % d.insts.size()];
    if (in.def < kNumParts || in.net.size() <= 255) continue;
    const int p = 255 + static_cast<int>(g() % (in.net.size() - 255));
    const int n = in.net[p];
    if (n < 6 || size[n] < 3) continue;
    const int to = 6 + static_cast<int>(g() % (d.nets.size() - 7));
    if (to == n || size[to] < 3) continue;
    in.net[p] = to;
    --size[n];
    ++size[to];
    moves.push_back({n, to});
  }
  return moves;
}

// ---- structured shapes ----------------------------------------------------
// Shapes that real boards contain, each compared against a shuffled,
// renamed copy. A shape is built from a count of parts; its largest size is
// the largest count whose pair stays within 32767 vertices and whose
// netlists stay within 32767 pins each.
enum Shape {
  kChain = 0,     // flip-flops in a chain on shared CLK, GND and VCC
  kPath = 1,      // resistors end to end
  kRing = 2,      // resistors end to end, closed
  kGrid = 3,      // a square grid of nodes, a resistor between neighbours
  kParallel = 4,  // resistors side by side between two nets
  kRc = 5,        // identical channels: a resistor in, a capacitor to GND
  kStar = 6,      // resistors from GND, each to a net of its own
  kBus = 7,       // parts of 181 pins, pin k of every part on bus line k
  kNumShapes = 8
};
const char* const kShapeNames[kNumShapes] = {"chain", "path", "ring", "grid",
                                             "parallel", "rc", "star", "bus"};

Design shape_board(int shape, int parts) {
  Design d;
  std::map<std::string, int> count;
  const int res = find_def("RES0603"), cap = find_def("CAP0603"), dff = find_def("DFF");
  auto net = [&](const std::string& name) {
    d.nets.push_back(name);
    return static_cast<int>(d.nets.size()) - 1;
  };
  auto part = [&](int def, std::vector<int> nets) {
    add_inst(d, def, count);
    d.insts.back().net = std::move(nets);
  };
  switch (shape) {
    case kChain: {
      int clk = net("CLK"), gnd = net("GND"), vcc = net("VCC");
      int prev = net("IN");
      for (int i = 0; i < parts; ++i) {
        int q = net(i + 1 == parts ? "OUT" : "Q" + std::to_string(i));
        part(dff, {prev, clk, q, gnd, vcc});
        prev = q;
      }
      break;
    }
    case kPath:
    case kRing: {
      int first = net("N0"), prev = first;
      for (int i = 0; i < parts; ++i) {
        int next = shape == kRing && i + 1 == parts ? first : net("N" + std::to_string(i + 1));
        part(res, {prev, next});
        prev = next;
      }
      break;
    }
    case kGrid: {
      // side x side nodes have 2 side (side - 1) resistors.
      int side = 2;
      while (2 * (side + 1) * side <= parts) ++side;
      std::vector<int> node(side * side);
      for (int i = 0; i < side * side; ++i) node[i] = net("N" + std::to_string(i));
      for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
          if (c + 1 < side) part(res, {node[r * side + c], node[r * side + c + 1]});
          if (r + 1 < side) part(res, {node[r * side + c], node[(r + 1) * side + c]});
        }
      break;
    }
    case kParallel: {
      int a = net("A"), b = net("B");
      for (int i = 0; i < parts; ++i) part(res, {a, b});
      break;
    }
    case kRc: {
      int gnd = net("GND");
      for (int i = 0; i < parts / 2; ++i) {
        int in = net("I" + std::to_string(i)), out = net("O" + std::to_string(i));
        part(res, {in, out});
        part(cap, {out, gnd});
      }
      break;
    }
    case kStar: {
      int gnd = net("GND");
      for (int i = 0; i < parts; ++i) part(res, {gnd, net("N" + std::to_string(i))});
      break;
    }
    default: {  // kBus
      d.bus = true;
      std::vector<int> lines;
      for (int k = 0; k < kBusPins; ++k) lines.push_back(net("D" + std::to_string(k)));
      for (int i = 0; i < parts; ++i) part(kBusDef, lines);
      break;
    }
  }
  return d;
}

// Vertices of a pair of the design (the root instance included) and its pins.
long pair_vertices(const Design& d) {
  return 2 * static_cast<long>(d.insts.size() + 1 + d.nets.size());
}
long design_pins(const Design& d) {
  long n = 0;
  for (const Inst& in : d.insts) n += static_cast<long>(in.net.size());
  return n;
}

// The largest part count of a shape within the limits (two attributes per
// instance and one per definition, the root's included, count against 32767
// parameters).
int shape_max_parts(int shape) {
  int lo = 1, hi = 32767;
  while (lo < hi) {
    int mid = (lo + hi + 1) / 2;
    Design d = shape_board(shape, mid);
    if (pair_vertices(d) <= model::kMaxVertices && design_pins(d) <= 32767 &&
        2 * static_cast<long>(d.insts.size()) + kNumParts + 1 <= 32767)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

std::string text(const Design& d) {
  std::string t = "netlist version 3 format 20\ndef ROOT cmptype -1\n";
  std::vector<int> defs;
  for (int k = 0; k < (d.wide ? kNumParts + kNumWide : kNumParts); ++k) defs.push_back(k);
  if (d.bus) defs.push_back(kBusDef);
  for (int k : defs) {
    const PartDef& p = part(k);
    t += std::string("def ") + p.name + " cmptype 1\n";
    for (int i = 0; p.roles[i]; ++i)
      t += "  pin P" + std::to_string(i + 1) + " " + std::to_string(electype(p.roles[i])) + " 0\n";
  }
  t += "inst ROOT ROOT\n";
  for (const Inst& in : d.insts) {
    t += "inst " + in.name + " " + part(in.def).name + "\n  attr PECREFD \"" + in.name + "\"\n";
    // Pin numbers: in the wide mix as long as the programs read them; the
    // other pairs keep the values of at most 79 characters they were first
    // measured with (their larger parts go by position).
    std::string pnum;
    for (std::size_t p = 0; p < in.net.size(); ++p)
      pnum += (p ? " " : "") + pin_number(in.def, static_cast<int>(p));
    const std::size_t longest = d.wide ? netlist::kMaxAttrValue : 79;
    if (pnum.size() <= longest) t += "  attr PECPNUM \"" + pnum + "\"\n";
    t += "  pins";
    for (int n : in.net) t += " " + (n < 0 ? std::string("-") : d.nets[n]);
    t += "\n";
  }
  for (const std::string& n : d.nets) t += "net " + n + "\n";
  return t;
}

// ---- schematic against board (variant 3) -------------------------------------

// Gates of a board part: gate g, position i is pin index pin[g][i]; the
// logical names of the positions. Parts not listed are one gate of all pins.
struct Packaging {
  const char* part;
  std::vector<const char*> logical;
  std::vector<std::vector<int>> pin;
};

const Packaging kPackaging[] = {
    {"74HC00", {"A", "B", "Y", "VCC", "GND"},
     {{0, 1, 2, 13, 6}, {3, 4, 5, 13, 6}, {8, 9, 7, 13, 6}, {11, 12, 10, 13, 6}}},
    {"LM358", {"OUT", "INM", "INP", "VCC", "GND"}, {{0, 1, 2, 7, 3}, {6, 5, 4, 7, 3}}},
};

Packaging packaging(int def) {
  for (const Packaging& p : kPackaging)
    if (std::string(p.part) == kParts[def].name) return p;
  Packaging p{kParts[def].name, {}, {}};
  const int n = static_cast<int>(std::string(kParts[def].roles).size());
  const int gates = n == 40 ? 2 : 1;  // the 40-pin part: two gates of 20
  static std::vector<std::string> names;
  if (names.empty())
    for (int i = 0; i < 40; ++i) names.push_back("P" + std::to_string(i + 1));
  for (int i = 0; i < n / gates; ++i) p.logical.push_back(names[i].c_str());
  for (int g = 0; g < gates; ++g) {
    p.pin.emplace_back();
    for (int i = 0; i < n / gates; ++i) p.pin.back().push_back(g * (n / gates) + i);
  }
  return p;
}

// The board with PECPKG on every part definition.
std::string board_text(const Design& d) {
  std::string t = "netlist version 3 format 20\ndef ROOT cmptype -1\n";
  for (int k = 0; k < kNumParts; ++k) {
    const PartDef& p = kParts[k];
    Packaging pk = packaging(k);
    std::string v = "1 " + std::to_string(pk.pin.size()) + " " + std::to_string(pk.logical.size());
    for (const char* l : pk.logical) v += std::string(" ") + l;
    for (std::size_t g = 0; g < pk.pin.size(); ++g) {
      v += " G" + std::to_string(g);
      for (int i : pk.pin[g]) v += " " + std::to_string(i);
    }
    t += std::string("def ") + p.name + ".PRT cmptype 1\n  attr PECPKG \"" + v + "\"\n";
    for (int i = 0; p.roles[i]; ++i)
      t += "  pin " + std::to_string(i + 1) + " " + std::to_string(electype(p.roles[i])) + " 0\n";
  }
  t += "inst ROOT ROOT\n";
  for (const Inst& in : d.insts) {
    t += "inst " + in.name + " " + kParts[in.def].name + ".PRT\n  pins";
    for (int n : in.net) t += " " + (n < 0 ? std::string("-") : d.nets[n]);
    t += "\n";
  }
  for (const std::string& n : d.nets) t += "net " + n + "\n";
  return t;
}

// The schematic of the same design: one gate instance per gate of every
// part, in another order, on renamed nets in another order.
std::string schematic_text(const Design& d, std::mt19937& g, long& gates) {
  std::string t = "netlist version 3 format 10\ndef ROOT cmptype -1\n";
  for (int k = 0; k < kNumParts; ++k) {
    Packaging pk = packaging(k);
    std::string v = std::to_string(pk.pin.size()) + " " + std::to_string(pk.logical.size());
    for (const auto& gate : pk.pin)
      for (int i : gate) v += " " + std::to_string(i + 1);
    t += std::string("def ") + kParts[k].name + ".SYM cmptype 1\n  attr PECPKSR \"" + v + "\"\n";
    for (std::size_t i = 0; i < pk.logical.size(); ++i)
      t += std::string("  pin ") + pk.logical[i] + " " +
           std::to_string(electype(kParts[k].roles[pk.pin[0][i]])) + " 0\n";
  }
  t += "inst ROOT ROOT\n";
  struct Gate {
    int inst;
    std::size_t gate;
  };
  std::vector<Gate> all;
  for (std::size_t i = 0; i < d.insts.size(); ++i)
    for (std::size_t k = 0; k < packaging(d.insts[i].def).pin.size(); ++k)
      all.push_back({static_cast<int>(i), k});
  std::shuffle(all.begin(), all.end(), g);
  std::vector<int> nmap(d.nets.size());
  for (std::size_t i = 0; i < nmap.size(); ++i) nmap[i] = static_cast<int>(i);
  std::shuffle(nmap.begin(), nmap.end(), g);
  for (std::size_t n = 0; n < all.size(); ++n) {
    const Inst& in = d.insts[all[n].inst];
    Packaging pk = packaging(in.def);
    const std::vector<int>& pins = pk.pin[all[n].gate];
    std::string pnum, nets;
    for (std::size_t i = 0; i < pins.size(); ++i) {
      pnum += (i ? " " : "") + std::to_string(pins[i] + 1);
      int net = in.net[pins[i]];
      nets += " " + (net < 0 ? std::string("-") : "S" + std::to_string(nmap[net]));
    }
    t += "inst G" + std::to_string(n + 1) + " " + kParts[in.def].name + ".SYM\n  attr PECREFD \"" +
         in.name + "\"\n  attr PECPNUM \"" + pnum + "\"\n  pins" + nets + "\n";
  }
  for (std::size_t i = 0; i < d.nets.size(); ++i) t += "net S" + std::to_string(i) + "\n";
  gates = static_cast<long>(all.size());
  return t;
}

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
  // suspect nets of netlist 1 and of netlist 2.
  bool match = false;
  std::vector<std::string> suspects[2];
};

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
  p.a = "A" + std::to_string(pins) + "V" + std::to_string(variant) + ".NET";
  p.b = "B" + std::to_string(pins) + "V" + std::to_string(variant) + ".NET";
  p.vertices = 2 * static_cast<long>(a.insts.size() + 1 + a.nets.size());
  std::string ta = text(a), tb = text(b);
  if (variant == 3) {
    long gates = 0;
    ta = schematic_text(a, g, gates);
    tb = board_text(a);
    p.vertices = 2 * (gates + 1 + static_cast<long>(a.nets.size()));
    p.mixed = true;
  }
  for (auto [name, body] : {std::pair{p.a, &ta}, {p.b, &tb}}) {
    std::string err = netlisttext::compile_to_file(*body, name, name);
    if (!err.empty()) fail(err);
  }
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
  for (auto [name, des] : {std::pair{p.a, &a}, {p.b, &b}}) {
    std::string err = netlisttext::compile_to_file(text(*des), name, name);
    if (!err.empty()) fail(err);
  }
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

std::string read_text(const std::string& path) {
  std::string t;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) t.append(buf, n);
    std::fclose(f);
  }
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

// Whether the report of a run finds what the pair must give (see Pair).
bool found_expected(const Pair& p, const std::string& report) {
  if (p.match)
    return report.find(" Number of Suspect Parts     0           Number of Suspect Parts     0") !=
               std::string::npos &&
           report.find(" Number of Suspect Nets      0           Number of Suspect Nets      0") !=
               std::string::npos;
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
  std::string rpt = p.a.substr(0, p.a.size() - 4) + ".KSR";
  if (std::FILE* f = std::fopen(rpt.c_str(), "r")) {
    char line[256];
    int parts = 0, nets = 0;
    while (std::fgets(line, sizeof line, f)) {
      int a = 0, b = 0;
      if (std::sscanf(line, " Number of Suspect Parts %d Number of Suspect Parts %d", &a, &b) == 2 ||
          std::sscanf(line, " Number of Suspect Gates %d Number of Suspect Gates %d", &a, &b) == 2)
        parts = a + b;
      if (std::sscanf(line, " Number of Suspect Nets %d Number of Suspect Nets %d", &a, &b) == 2)
        nets = a + b;
    }
    std::fclose(f);
    st.counters["suspect_parts"] = parts;
    st.counters["suspect_nets"] = nets;
  }
  if ((p.match || !p.suspects[0].empty()) && !found_expected(p, read_text(rpt)))
    st.SkipWithError(p.match ? "the shuffled copy does not match" : "a moved pin's nets are not suspect");
}

void BM_kesto(benchmark::State& st) {
  time_kesto(st, pair_files(static_cast<int>(st.range(0)), static_cast<int>(st.range(1))));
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
    cpmsg::RunSettings& s = cpmsg::settings();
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
    bool ok = (!mixed || prtref::cpprtref(p.a.c_str(), p.b.c_str(), "", s.ncmpinv[1], s.npininv[1]) == 0) &&
              model::ncgrfalc(s.ncmpinv[0], s.ncmpinv[1], s.nnodes[0], s.nnodes[1], s.npininv[0],
                              s.npininv[1], s.ncmpdef[0], s.ncmpdef[1], s.format[0],
                              s.format[1]) == 0 &&
              model::ncdefpas(p.a.c_str(), p.b.c_str(), s.ncmpdef[0], mixed) == 0;
    auto t1 = now();
    ok = ok && model::ncldside(p.a.c_str(), s.format[0], s.ncmpinv[0]) == 0;
    model::graph().secbase = model::graph().numvtx;
    ok = ok && model::ncldside(p.b.c_str(), s.format[1], s.ncmpinv[1]) == 0;
    auto t2 = now();
    ok = ok && engine::ncupdsta() == 0;
    auto t3 = now();
    ok = ok && engine::cprefprt(model::graph().secbase, mixed, 0) == 0;
    if (ok && model::graph().active == 1) ok = engine::ncbalacc() == 0;
    auto t4 = now();
    model::ncgrffre();
    model::ncblkfre();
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
