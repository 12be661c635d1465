/*
 * Builds one fixed board of two wide parts and forty resistors, and writes it as three kinds of
 * text netlist. wide_board fills a WideBoard whose pins hold net indexes; the writers turn these
 * into names through wide_net_name, so a pin moved by move_wide_pin shows in the texts made
 * afterwards. Random choices come from engines with fixed seeds, so repeated calls in one build
 * agree.
 */
#include "tests/support/wideparts.h"

#include <algorithm>
#include <random>

namespace testsupport {

namespace {

// Indexes into wide_defs(), which must keep this order.
constexpr int kBga = 0, kConn = 1, kRes = 2;
constexpr int kResistors = 40;

// Texts are appended piece by piece (GCC 12 misreads "x" + to_string()).
std::string num(int n) { return std::to_string(n); }

std::string joined(const std::vector<std::string>& words) {
  std::string t;
  for (const std::string& w : words) t.append(t.empty() ? "" : " ").append(w);
  return t;
}

// "1" .. "n", or "<prefix>1" .. "<prefix>n".
std::vector<std::string> counted(int n, const char* prefix = "") {
  std::vector<std::string> v;
  for (int i = 1; i <= n; ++i) v.push_back(std::string(prefix).append(num(i)));
  return v;
}

// Pin names of a definition: the balls of U1, P1 .. P300, A and B.
std::vector<std::string> pin_names(int def, bool schematic) {
  // Only the symbol names U1's pins by their balls. The board definition calls them P1 .. P448, so
  // the balls have to reach it through an attribute.
  if (def == kBga) return schematic ? ball_names() : counted(448, "P");
  if (def == kConn) return counted(300, "P");
  return schematic ? std::vector<std::string>{"A", "B"} : counted(2);
}

// Pin numbers of a definition as PECPNUM lists them: the balls of U1, else
// 1 .. n.
std::vector<std::string> pin_numbers(int def) {
  return def == kBga ? ball_names() : counted(wide_defs()[def].pins);
}

// Instance order and net names of a shuffled copy.
struct Shuffle {
  std::vector<int> order;  // instance indexes
  std::vector<int> nets;   // net indexes in the order declared
};

// With `on` false both lists stay in index order. The seed is fixed and the instances are shuffled
// before the nets, so the shuffled board and the schematic of one WideBoard list their parts and
// nets in the same order.
Shuffle shuffle(const WideBoard& b, bool on) {
  Shuffle s;
  for (int i = 0; i < static_cast<int>(b.insts.size()); ++i) s.order.push_back(i);
  for (int n = 0; n < static_cast<int>(b.nets.size()); ++n) s.nets.push_back(n);
  if (on) {
    std::mt19937 g(24);
    std::shuffle(s.order.begin(), s.order.end(), g);
    std::shuffle(s.nets.begin(), s.nets.end(), g);
  }
  return s;
}

// The entries follow the pin order of the definition, so an unconnected pin must still take its
// place with "-".
std::string pins_line(const WideBoard::Inst& in, bool renamed) {
  std::string t = "  pins";
  for (int n : in.net) t.append(" ").append(n < 0 ? std::string("-") : wide_net_name(n, renamed));
  return t.append("\n");
}

std::string nets_text(const Shuffle& s, bool renamed) {
  std::string t;
  for (int n : s.nets) t.append("net ").append(wide_net_name(n, renamed)).append("\n");
  return t;
}

}  // namespace

const std::vector<WideDef>& wide_defs() {
  static const std::vector<WideDef> defs = {{"BGA", 448}, {"CONN", 300}, {"RES", 2}};
  return defs;
}

const std::vector<std::string>& ball_names() {
  static const std::vector<std::string> balls = [] {
    const char* rows[] = {"A", "B", "C", "D", "E", "F", "G", "H", "J", "K",  "L",
                          "M", "N", "P", "R", "T", "U", "V", "W", "Y", "AA", "AB"};
    std::vector<std::string> v;
    // 22 x 22 places less the 6 x 6 centre leave 484 - 36 = 448. The gap covers rows J to P and
    // columns 9 to 14, so J8 is followed by J15.
    for (int r = 0; r < 22; ++r)
      for (int c = 0; c < 22; ++c)
        if (r < 8 || r > 13 || c < 8 || c > 13)
          v.push_back(std::string(rows[r]).append(num(c + 1)));
    return v;
  }();
  return balls;
}

WideBoard wide_board() {
  WideBoard b;
  b.insts.push_back({"U1", kBga, std::vector<int>(448, -1)});
  b.insts.push_back({"U2", kConn, std::vector<int>(300, -1)});
  for (int r = 1; r <= kResistors; ++r)
    b.insts.push_back({std::string("R").append(num(r)), kRes, {-1, -1}});
  // The pins of U1 and U2 shuffled into nets of 2 to 4 of them (a pin left
  // over joins the last net); then every resistor pin joins one of those nets.
  std::mt19937 g(448);
  // Pairs of instance index and pin position, 448 + 300 = 748 in all.
  std::vector<std::pair<int, int>> pins;
  for (int i = 0; i < 2; ++i)
    for (int p = 0; p < static_cast<int>(b.insts[i].net.size()); ++p) pins.emplace_back(i, p);
  std::shuffle(pins.begin(), pins.end(), g);
  for (std::size_t k = 0; k < pins.size();) {
    // The size drawn is 2, 3 or 4, capped at the pins that remain. If one pin would be left, the
    // net takes it as well and can reach five: from k = 743 a size of 4 ends at 747, which becomes
    // 748.
    std::size_t end = std::min(pins.size(), k + 2 + g() % 3);
    if (pins.size() - end == 1) ++end;
    const int n = static_cast<int>(b.nets.size());
    b.nets.push_back(std::string("N").append(num(n)));
    for (; k < end; ++k) b.insts[pins[k].first].net[pins[k].second] = n;
  }
  // Starts behind U1 and U2. Resistors only join nets that exist already, which keeps a pin of U1
  // or U2 on each net. Both pins of a resistor may draw the same net.
  for (int r = 2; r < static_cast<int>(b.insts.size()); ++r)
    for (int& n : b.insts[r].net) n = static_cast<int>(g() % b.nets.size());
  return b;
}

// Changes the board in place and returns net indexes, or (-1, -1) for an unknown instance. `pos`
// is not checked and must be a pin of that instance.
std::pair<int, int> move_wide_pin(WideBoard& b, const std::string& inst, int pos) {
  for (WideBoard::Inst& in : b.insts) {
    if (in.name != inst) continue;
    const int from = in.net[pos];
    // The net of a pin further on that is on another net.
    int to = from;
    // Candidates come from U1, which must be instance 0. As 97 and 448 have no common factor, the
    // steps reach all 448 pins before repeating: from pos 0 they try 97, 194, 291. The loop ends
    // because U1 lies on many nets.
    for (int k = 1; to == from; ++k) to = b.insts[0].net[(pos + 97 * k) % 448];
    in.net[pos] = to;
    return {from, to};
  }
  return {-1, -1};
}

std::string wide_net_name(int n, bool renamed) {
  return std::string(renamed ? "S" : "N").append(num(n));
}

std::string wide_board_text(const WideBoard& b, bool shuffled) {
  std::string t = "netlist version 3 format 20\ndef ROOT cmptype -1\n";
  for (int d = 0; d < static_cast<int>(wide_defs().size()); ++d) {
    t.append("def ").append(wide_defs()[d].name).append(" cmptype 1\n");
    for (const std::string& p : pin_names(d, false)) t.append("  pin ").append(p).append(" io 0\n");
  }
  t += "inst ROOT ROOT\n";
  const Shuffle s = shuffle(b, shuffled);
  for (int i : s.order) {
    const WideBoard::Inst& in = b.insts[i];
    t.append("inst ").append(in.name).append(" ").append(wide_defs()[in.def].name).append("\n");
    t.append("  attr PECREFD \"").append(in.name).append("\"\n");
    // U1 and the resistors get their pin numbers here; U2 is left without PECPNUM on purpose of
    // the wide-part case, its pins being known by position.
    if (in.def == kBga) t.append("  attr PECPNUM \"").append(joined(ball_names())).append("\"\n");
    if (in.def == kRes) t += "  attr PECPNUM \"1 2\"\n";
    t += pins_line(in, shuffled);
  }
  return t + nets_text(s, shuffled);
}

std::string wide_schematic_text(const WideBoard& b) {
  std::string t = "netlist version 3 format 10\ndef ROOT cmptype -1\n";
  for (int d = 0; d < static_cast<int>(wide_defs().size()); ++d) {
    t.append("def ").append(wide_defs()[d].name).append(".SYM cmptype 1\n");
    // For RES the value is "1 2 1 2": a one, the pin count, then the pin numbers.
    t.append("  attr PECPKSR \"1 ").append(num(wide_defs()[d].pins)).append(" ");
    t.append(joined(pin_numbers(d))).append("\"\n");
    for (const std::string& p : pin_names(d, true)) t.append("  pin ").append(p).append(" io 0\n");
  }
  t += "inst ROOT ROOT\n";
  const Shuffle s = shuffle(b, true);
  for (int i : s.order) {
    const WideBoard::Inst& in = b.insts[i];
    // Gates are numbered by instance index, not by place in the text: R1 is G3 wherever the
    // shuffle puts it. PECREFD ties the gate to its part.
    const std::string gate = std::string("G").append(num(i + 1));
    t.append("inst ").append(gate).append(" ").append(wide_defs()[in.def].name).append(".SYM\n");
    t.append("  attr PECREFD \"").append(in.name).append("\"\n");
    t.append("  attr PECPNUM \"").append(joined(pin_numbers(in.def))).append("\"\n");
    t += pins_line(in, true);
  }
  return t + nets_text(s, true);
}

std::string wide_packaged_board_text(const WideBoard& b) {
  std::string t = "netlist version 3 format 20\ndef ROOT cmptype -1\n";
  for (int d = 0; d < static_cast<int>(wide_defs().size()); ++d) {
    const int n = wide_defs()[d].pins;
    std::vector<std::string> index;
    for (int k = 0; k < n; ++k) index.push_back(num(k));
    t.append("def ").append(wide_defs()[d].name).append(".PRT cmptype 1\n");
    // One gate of all pins, its logical names those of the symbol.
    t.append("  attr PECPKG \"1 1 ").append(num(n)).append(" ").append(joined(pin_names(d, true)));
    // For RES the whole value is "1 1 2 A B G0 0 1": the names of the symbol's pins, then their
    // positions counted from 0.
    t.append(" G0 ").append(joined(index)).append("\"\n");
    if (d == kBga) t.append("  attr PECANPN \"").append(joined(ball_names())).append("\"\n");
    for (const std::string& p : pin_names(d, false)) t.append("  pin ").append(p).append(" io 0\n");
  }
  t += "inst ROOT ROOT\n";
  for (const WideBoard::Inst& in : b.insts) {
    t.append("inst ").append(in.name).append(" ").append(wide_defs()[in.def].name).append(".PRT\n");
    t += pins_line(in, false);
  }
  // Nets stay unshuffled and keep their N names, unlike those of the schematic, so the two texts
  // share no net name.
  return t + nets_text(shuffle(b, false), false);
}

}  // namespace testsupport
