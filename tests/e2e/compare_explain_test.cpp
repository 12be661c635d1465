// kesto -D on a board of real size: a 400-pin part, many nets of two pins
// and of one pin, alike decoupling capacitors. Perturbed at random (1 to
// 5 pins moved to any net, one-pin nets among them), half of the copies
// also with their nets renamed and their parts reordered (references
// kept): the differences list the pins that moved, or an explanation with
// no more lines that, applied to netlist 1, gives netlist 2; with and
// without -N. Beside them: alike parts exchanged, a value changed, a part
// added.
//
// kesto runs in this process (a sweep of 200 runs stays quick).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "compare/messages/messages.h"
#include "compare/model/model.h"
#include "compare/program/program.h"
#include "tests/support/support.h"

namespace {

using testsupport::read_file;

struct Def {
  const char* name;
  int pins;
};
const Def kDefs[] = {{"BGA400", 400}, {"IC16", 16}, {"RES", 2}, {"CAP", 2}, {"CONN10", 10}};

struct Part {
  std::string ref;
  int def = 0;
  std::string value;
  std::vector<int> net;  // per pin, -1 unconnected
};
struct Board {
  std::vector<Part> parts;
  std::vector<std::string> nets;
};

Board real_board() {
  Board b;
  std::mt19937 g(26);
  auto net = [&](const std::string& name) {
    b.nets.push_back(name);
    return static_cast<int>(b.nets.size()) - 1;
  };
  const int gnd = net("GND"), vcc = net("VCC");
  Part u1{"U1", 0, "FPGA", std::vector<int>(400, -1)};
  for (int p = 0; p < 30; ++p) u1.net[p] = gnd;
  for (int p = 30; p < 50; ++p) u1.net[p] = vcc;
  std::vector<int> shared;  // nets of several pins the ICs and the connector share
  for (int k = 0; k < 60; ++k) shared.push_back(net("M" + std::to_string(k)));
  for (int p = 300; p < 350; ++p) u1.net[p] = shared[p % 60];
  std::vector<Part> rs;
  for (int k = 0; k < 150; ++k) {
    // Two-pin nets from the part to a resistor, whose other end goes on.
    const int n = net("N" + std::to_string(k));
    u1.net[50 + k] = n;
    rs.push_back({"R" + std::to_string(k + 1), 2, k % 3 ? "10k" : "4k7", {n, shared[g() % 60]}});
  }
  for (int k = 0; k < 100; ++k) u1.net[200 + k] = net("T" + std::to_string(k));  // one pin each
  b.parts.push_back(u1);
  for (int k = 0; k < 8; ++k) {
    Part u{"U" + std::to_string(k + 2), 1, "LOGIC", std::vector<int>(16, -1)};
    u.net[7] = gnd;
    u.net[15] = vcc;
    for (int p = 0; p < 7; ++p) u.net[p] = shared[g() % 60];
    for (int p = 8; p < 14; ++p) u.net[p] = shared[g() % 60];
    b.parts.push_back(u);
  }
  b.parts.insert(b.parts.end(), rs.begin(), rs.end());
  for (int k = 0; k < 16; ++k) b.parts.push_back({"C" + std::to_string(k + 1), 3, "100n", {vcc, gnd}});
  Part j{"J1", 4, "HEADER", std::vector<int>(10, -1)};
  for (int p = 0; p < 10; ++p) j.net[p] = shared[p * 5];
  b.parts.push_back(j);
  return b;
}

// The board as a text netlist; `names` gives each net's name (empty: its own).
std::string text(const Board& b, const std::vector<std::string>& names = {},
                 const std::vector<int>& order = {}, const std::vector<int>& net_order = {}) {
  std::string t = "netlist version 3 format 20\ndef ROOT cmptype -1\n";
  for (const Def& d : kDefs) {
    t += std::string("def ") + d.name + " cmptype 1\n";
    for (int p = 1; p <= d.pins; ++p) t += "  pin P" + std::to_string(p) + " io 0\n";
  }
  t += "inst ROOT ROOT\n";
  auto name = [&](int n) { return names.empty() ? b.nets[n] : names[n]; };
  for (std::size_t k = 0; k < b.parts.size(); ++k) {
    const Part& p = b.parts[order.empty() ? k : order[k]];
    t += "inst " + p.ref + " " + kDefs[p.def].name + "\n  attr PECREFD \"" + p.ref + "\"\n";
    t += "  attr VALUE \"" + p.value + "\"\n  attr PECPNUM \"";
    for (std::size_t i = 0; i < p.net.size(); ++i) t += (i ? " " : "") + std::to_string(i + 1);
    t += "\"\n  pins";
    for (int n : p.net) t += " " + (n < 0 ? std::string("-") : name(n));
    t += "\n";
  }
  for (std::size_t k = 0; k < b.nets.size(); ++k) t += "net " + name(net_order.empty() ? k : net_order[k]) + "\n";
  return t;
}

// kesto in this process; its screen lines are dropped.
int kesto(std::vector<std::string> args) {
  args.insert(args.begin(), "kesto");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  testing::internal::CaptureStdout();
  const int code = cpprog::cpmain(static_cast<int>(args.size()), argv.data());
  testing::internal::GetCapturedStdout();
  cpmsg::reset();
  model::reset();
  return code;
}

// Whether moving pins of board `a` as `moves` says ((part, pin) -> the name
// of its net in `b`, "" unconnected) gives board `b` (whose nets may bear
// other names): each net of `a` goes onto one net of `b` by the pins that
// stay, the moved pins join the nets of `b` they name, and every net of
// `b` of two or more pins is then exactly one such set (a pin alone on its
// net counts as unconnected).
bool explains(const Board& a, const Board& b, const std::vector<std::string>& bnames,
              const std::map<std::pair<std::string, int>, std::string>& moves, std::string& why) {
  std::map<std::pair<std::string, int>, std::string> in_b;  // pin -> its net's name in b
  std::map<std::string, std::set<std::pair<std::string, int>>> nets_b;
  for (const Part& p : b.parts)
    for (std::size_t k = 0; k < p.net.size(); ++k)
      if (p.net[k] >= 0) {
        const std::string& n = bnames.empty() ? b.nets[p.net[k]] : bnames[p.net[k]];
        in_b[{p.ref, static_cast<int>(k)}] = n;
        nets_b[n].insert({p.ref, static_cast<int>(k)});
      }
  std::map<std::string, std::set<std::pair<std::string, int>>> groups;  // by the net of b
  std::map<std::string, std::set<std::pair<std::string, int>>> stay;    // by the net of a
  for (const Part& p : a.parts)
    for (std::size_t k = 0; k < p.net.size(); ++k) {
      const std::pair<std::string, int> pin{p.ref, static_cast<int>(k)};
      auto m = moves.find(pin);
      if (m != moves.end()) {
        if (!m->second.empty()) groups[m->second].insert(pin);
      } else if (p.net[k] >= 0) {
        stay[a.nets[p.net[k]]].insert(pin);
      }
    }
  std::set<std::string> taken;
  for (const auto& [net, pins] : stay) {
    if (pins.size() == 1 && !in_b.count(*pins.begin())) continue;  // alone, unconnected in b
    const std::string& onto = in_b.count(*pins.begin()) ? in_b[*pins.begin()] : "";
    for (const auto& pin : pins)
      if (!in_b.count(pin) || in_b[pin] != onto) {
        why = net + " does not go onto one net";
        return false;
      }
    if (!taken.insert(onto).second) {
      why = net + " goes onto " + onto + " with another net";
      return false;
    }
    groups[onto].insert(pins.begin(), pins.end());
  }
  for (const auto& [net, pins] : nets_b)
    if (pins.size() > 1 && groups[net] != pins) {
      why = net + " of netlist 2 is not what the moves give";
      return false;
    }
  for (const auto& [net, pins] : groups)
    if (pins.size() > 1 && (!nets_b.count(net) || nets_b[net] != pins)) {
      why = net + " as the moves give it is not in netlist 2";
      return false;
    }
  return true;
}

// One moved-pin line: "R5 pin 2 (P2): on N4 in netlist1, unconnected in netlist2".
struct Line {
  std::string part, pin, net[2];  // net "" unconnected
  bool parsed = false;
};
Line parse(const std::string& l) {
  Line m;
  std::size_t pin = l.find(" pin "), colon = l.find(": ");
  if (pin == std::string::npos || colon == std::string::npos || pin > colon) return m;
  m.part = l.substr(0, pin);
  std::string num = l.substr(pin + 5, colon - pin - 5);
  m.pin = num.substr(0, num.find(' '));
  std::string rest = l.substr(colon + 2);
  std::size_t comma = rest.find(", ");
  if (comma == std::string::npos) return m;
  const std::string where[2] = {rest.substr(0, comma), rest.substr(comma + 2)};
  for (int i = 0; i < 2; ++i) {
    const std::string& w = where[i];
    if (w.rfind("on ", 0) == 0) m.net[i] = w.substr(3, w.rfind(" in netlist") - 3);
    else if (w.rfind("unconnected in", 0) != 0) return m;
  }
  m.parsed = true;
  return m;
}

// The lines of a differences file before its total.
std::vector<std::string> lines_before_total(const std::string& file) {
  std::vector<std::string> out;
  std::istringstream in(read_file(file));
  for (std::string l; std::getline(in, l) && l.rfind("Total:", 0) != 0;) out.push_back(l);
  return out;
}

class CompareExplain : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::write_file("KESTO.MSG", read_file(testsupport::bin_dir() + "/KESTO.MSG"));
  }
  // Perturbations first .. first + count - 1 of the sweep.
  void sweep(int first, int count) {
    const Board plain = real_board();
    ASSERT_EQ(testsupport::compile_netlist(text(plain), "A.NET"), "");
    for (int run = first; run < first + count; ++run) {
      std::mt19937 g(static_cast<unsigned>(1000 + run));
      Board b = plain;
      const int k = 1 + static_cast<int>(g() % 5);
      std::vector<std::pair<int, int>> moved;  // (part, pin)
      std::string what = "run " + std::to_string(run) + ":";
      while (static_cast<int>(moved.size()) < k) {
        const int part = static_cast<int>(g() % b.parts.size());
        const int pin = static_cast<int>(g() % b.parts[part].net.size());
        if (std::count(moved.begin(), moved.end(), std::make_pair(part, pin))) continue;
        int to = static_cast<int>(g() % b.nets.size());
        if (to == b.parts[part].net[pin]) continue;
        moved.emplace_back(part, pin);
        what += " " + b.parts[part].ref + "." + std::to_string(pin + 1) + "->" + b.nets[to];
        b.parts[part].net[pin] = to;
      }
      // Every other copy with its nets renamed and its parts reordered.
      const bool renamed = run % 2 == 1;
      std::vector<std::string> names;
      std::vector<int> order, net_order;
      if (renamed) {
        for (std::size_t n = 0; n < b.nets.size(); ++n) names.push_back("S" + std::to_string(n * 7 + 3));
        std::shuffle(names.begin(), names.end(), g);
        for (std::size_t i = 0; i < b.parts.size(); ++i) order.push_back(static_cast<int>(i));
        std::shuffle(order.begin(), order.end(), g);
        for (std::size_t i = 0; i < b.nets.size(); ++i) net_order.push_back(static_cast<int>(i));
        std::shuffle(net_order.begin(), net_order.end(), g);
      }
      ASSERT_EQ(testsupport::compile_netlist(text(b, names, order, net_order), "B.NET"), "");
      for (const char* by_names : {"", "-N"}) {
        SCOPED_TRACE(what + (renamed ? " renamed" : "") + " " + by_names);
        std::vector<std::string> args = {"A.NET", "B.NET", "-D", "DIFF.TXT"};
        if (*by_names) args.push_back(by_names);
        EXPECT_EQ(kesto(args), 2);
        // Apply the explanation to netlist 1: it must give netlist 2.
        const std::vector<std::string> lines = lines_before_total("DIFF.TXT");
        EXPECT_LE(static_cast<int>(lines.size()), k) << read_file("DIFF.TXT");
        std::map<std::pair<std::string, int>, std::string> moves;
        for (const std::string& l : lines) {
          Line m = parse(l);
          ASSERT_TRUE(m.parsed) << l << "\n" << read_file("DIFF.TXT");
          moves[{m.part, std::stoi(m.pin) - 1}] = m.net[1];
        }
        std::string why;
        EXPECT_TRUE(explains(plain, b, names, moves, why)) << why << "\n" << read_file("DIFF.TXT");
      }
    }
  }
  testsupport::ScratchDir dir_;
};

// The sweep of 100 perturbations, in four parts.
TEST_F(CompareExplain, MovedPinsOfARealBoardFirstQuarter) { sweep(0, 25); }
TEST_F(CompareExplain, MovedPinsOfARealBoardSecondQuarter) { sweep(25, 25); }
TEST_F(CompareExplain, MovedPinsOfARealBoardThirdQuarter) { sweep(50, 25); }
TEST_F(CompareExplain, MovedPinsOfARealBoardFourthQuarter) { sweep(75, 25); }

// A longer sweep, on request: KESTO_SWEEP=N runs perturbations 100 .. 100 + N - 1
// (from KESTO_SWEEP_FROM instead of 100 when set).
TEST_F(CompareExplain, MovedPinsOfARealBoardOnRequest) {
  const char* n = std::getenv("KESTO_SWEEP");
  const char* from = std::getenv("KESTO_SWEEP_FROM");
  if (!n || std::atoi(n) <= 0) GTEST_SKIP() << "set KESTO_SWEEP to a number of perturbations";
  sweep(from ? std::atoi(from) : 100, std::atoi(n));
}

// Alike parts exchanged give no line; a value changed one attribute line; a
// part added one line without counterpart; by topology and by names.
TEST_F(CompareExplain, ExchangedChangedAndAddedParts) {
  const Board plain = real_board();
  ASSERT_EQ(testsupport::compile_netlist(text(plain), "A.NET"), "");
  Board changed = plain, added = plain;
  auto part = [](Board& b, const std::string& ref) -> Part& {
    return *std::find_if(b.parts.begin(), b.parts.end(), [&](const Part& p) { return p.ref == ref; });
  };
  part(changed, "R5").value = "22k";
  added.parts.push_back({"R200", 2, "1k", {0, 5}});
  // The capacitors alone: exchanged, they are the same board.
  Board caps = plain;
  std::swap(part(caps, "C3").ref, part(caps, "C9").ref);
  std::reverse(caps.parts.begin(), caps.parts.end());
  ASSERT_EQ(testsupport::compile_netlist(text(caps), "B.NET"), "");
  for (const char* by_names : {"", "-N"}) {
    SCOPED_TRACE(by_names);
    std::vector<std::string> args = {"A.NET", "B.NET", "-D", "DIFF.TXT"};
    if (*by_names) args.push_back(by_names);
    EXPECT_EQ(kesto(args), 0) << read_file("DIFF.TXT");
    EXPECT_EQ(lines_before_total("DIFF.TXT"), std::vector<std::string>{});
  }
  for (const auto& [board, line] :
       {std::pair{&changed, "R5 value: 10k in netlist1, 22k in netlist2"},
        std::pair{&added, "R200: no counterpart in netlist1"}}) {
    ASSERT_EQ(testsupport::compile_netlist(text(*board), "B.NET"), "");
    for (const char* by_names : {"", "-N"}) {
      SCOPED_TRACE(std::string(line) + " " + by_names);
      std::vector<std::string> args = {"A.NET", "B.NET", "-D", "DIFF.TXT"};
      if (*by_names) args.push_back(by_names);
      EXPECT_EQ(kesto(args), 2);
      EXPECT_EQ(lines_before_total("DIFF.TXT"), std::vector<std::string>{line}) << read_file("DIFF.TXT");
    }
  }
}

// Lines go in the natural order of their names, leading zeros included
// ("RX01" before "RX1"), whatever order the parts have in the netlist.
TEST_F(CompareExplain, LinesInTheNaturalOrderOfNames) {
  const Board plain = real_board();
  ASSERT_EQ(testsupport::compile_netlist(text(plain), "A.NET"), "");
  Board added = plain;
  added.parts.push_back({"RX1", 2, "1k", {0, 5}});
  added.parts.push_back({"RX01", 2, "1k", {0, 6}});
  ASSERT_EQ(testsupport::compile_netlist(text(added), "B.NET"), "");
  EXPECT_EQ(kesto({"A.NET", "B.NET", "-D", "DIFF.TXT"}), 2);
  EXPECT_EQ(lines_before_total("DIFF.TXT"),
            (std::vector<std::string>{"RX01: no counterpart in netlist1", "RX1: no counterpart in netlist1"}))
      << read_file("DIFF.TXT");
}

}  // namespace

namespace {

// Small boards: two alike pins exchanged (no difference, one line after the
// total), and parts named by their full names.
TEST(CompareExplainSmall, ExchangedPinsAndFullNames) {
  testsupport::ScratchDir dir;
  testsupport::write_file("KESTO.MSG", read_file(testsupport::bin_dir() + "/KESTO.MSG"));
  auto board = [](const std::string& r5, const std::string& full) {
    return "netlist version 3 format 20\ndef ROOT cmptype -1\ndef RES cmptype 1\n"
           "  pin 1 6 1\n  pin 2 6 1\ndef IC cmptype 1\n  pin 1 0 0\n  pin 2 1 0\ninst ROOT ROOT\n"
           "inst U1 IC\n  attr PECREFD \"U1\"\n  attr PECPNUM \"1 2\"\n  pins A B\n"
           "inst R5 RES\n  attr PECREFD \"R5\"\n  attr PECPNUM \"1 2\"\n  pins " + r5 + "\n"
           "inst TESTMODU RES\n  attr PECREFD \"TESTMODU\"\n  attr FULLNAME \"" + full + "\"\n"
           "  attr PECPNUM \"1 2\"\n  pins B C\nnet A\nnet B\nnet C\n";
  };
  ASSERT_EQ(testsupport::compile_netlist(board("A C", "test_module1501"), "A.NET"), "");
  ASSERT_EQ(testsupport::compile_netlist(board("C A", "test_module1501"), "B.NET"), "");
  for (const char* by_names : {"", "-N"}) {
    SCOPED_TRACE(by_names);
    std::vector<std::string> args = {"A.NET", "B.NET", "-D", "DIFF.TXT"};
    if (*by_names) args.push_back(by_names);
    EXPECT_EQ(kesto(args), 0);
    EXPECT_EQ(read_file("DIFF.TXT"),
              "Total: 0 moved pins, 0 components without counterpart, 0 changed attributes\n\n"
              "Exchanged pins:\nR5 pins 1 and 2 exchanged (LEQ 1)\n");
  }
  ASSERT_EQ(testsupport::compile_netlist(board("A C", "test_module1502"), "B.NET"), "");
  EXPECT_EQ(kesto({"A.NET", "B.NET", "-D", "DIFF.TXT"}), 2);
  EXPECT_EQ(read_file("DIFF.TXT"),
            "test_module1501 reference: test_module1501 in netlist1, test_module1502 in netlist2\n"
            "Total: 0 moved pins, 0 components without counterpart, 1 changed attribute\n");
}

}  // namespace
