// Generated boards (see boards.h).
#include "bench/boards.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "compare/model/model.h"
#include "netlist/netlist.h"

namespace boards {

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

// The part of the shared bus (a shape): every pin on a bus line of its own,
// the largest count whose square stays within 32767 pins.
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
  if (def < kNumParts || def >= kBusDef || !kWideParts[def - kNumParts].balls) return std::to_string(k + 1);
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
Design shuffled(const Design& d, std::mt19937& g, std::vector<std::string>* names) {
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

void move_pins(Design& d, std::mt19937& g, int count) {
  std::vector<int> size(d.nets.size(), 0);
  for (const Inst& in : d.insts)
    for (int n : in.net)
      if (n >= 0) ++size[n];
  int moved = 0;
  while (moved < count) {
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
      for (int i : pk.pin[g]) (v += ' ') += std::to_string(i);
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
      for (int i : gate) (v += ' ') += std::to_string(i + 1);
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


Design indicator_board(int pins, std::mt19937& g) {
  Design d = random_board(pins, g);
  const int led = find_def("LED0805"), res = find_def("RES0603");
  int k = 0;
  for (Inst& in : d.insts) {
    if (in.def == led) in.net[1] = 1;
    if (in.def == res && k++ % 3 == 0) in.net[1] = 1;
  }
  return d;
}

Design nand_chain(int packages) {
  Design d;
  std::map<std::string, int> count;
  const int nand = find_def("74HC00");
  d.nets = {"VCC", "GND", "IN"};
  // Inputs A, B and output Y of each gate, as kPackaging splits the part.
  static constexpr int kGate[4][3] = {{0, 1, 2}, {3, 4, 5}, {8, 9, 7}, {11, 12, 10}};
  int prev = 2;
  for (int p = 0; p < packages; ++p) {
    add_inst(d, nand, count);
    Inst& in = d.insts.back();
    in.net.assign(14, -1);
    in.net[13] = 0;
    in.net[6] = 1;
    for (const auto& gate : kGate) {
      const int next = static_cast<int>(d.nets.size());
      d.nets.push_back("N" + std::to_string(next));
      in.net[gate[0]] = in.net[gate[1]] = prev;
      in.net[gate[2]] = next;
      prev = next;
    }
  }
  return d;
}

Design resistor_rings(int count, int size) {
  Design d;
  std::map<std::string, int> parts;
  const int res = find_def("RES0603");
  for (int r = 0; r < count; ++r) {
    const int base = static_cast<int>(d.nets.size());
    for (int i = 0; i < size; ++i) d.nets.push_back(std::string("N").append(std::to_string(base + i)));
    for (int i = 0; i < size; ++i) {
      add_inst(d, res, parts);
      d.insts.back().net = {base + i, base + (i + 1) % size};
    }
  }
  return d;
}

namespace bktrk {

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

}  // namespace bktrk

}  // namespace boards
