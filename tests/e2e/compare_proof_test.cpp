// kesto -V (proof of the blocks matched by balance) and -D (differences pin
// by pin), end to end: the differences file, the report's proof section
// and the exit codes 0 equivalent, 2 differ, 3 only undecided.
//
// Rings: N identical resistors in one ring against two rings of N/2 are
// all one block of resistors and one of nets, accepted by balance with no
// suspect; the pieces the members span (one ring against two) disprove
// the match. A ring against the same ring renumbered needs one trial: one
// resistor paired, refinement pairs the rest around the ring. The copies
// keep the references of the parts (a part renamed is a difference).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/compare_support.h"
#include "tests/e2e/json_check.h"
#include "tests/support/support.h"

namespace {

using cmpe2e::mask;
using testsupport::read_file;

// kesto with KESTO.MSG along PATH and, when given, one more variable.
testsupport::RunResult kesto(const std::string& args, const std::string& env = "") {
  const std::string bin = std::filesystem::absolute(testsupport::bin_dir()).string();
  return testsupport::run("env PATH='" + bin + "' " + env + " " + bin + "/kesto " + args);
}

const char* kResDef =
    "netlist version 3 format 20\ndef ROOT cmptype -1\ndef RES cmptype 1\n"
    "  pin 1 6 0\n  pin 2 6 0\ninst ROOT ROOT\n";

std::string res(const std::string& name, const std::string& a, const std::string& b) {
  return "inst " + name + " RES\n  attr PECREFD \"" + name + "\"\n  attr PECPNUM \"1 2\"\n  pins " +
         a + " " + b + "\n";
}

// Rings of the given sizes; parts are named prefix1.. and listed in an
// order shuffled by `seed` (0: in ring order), nets named net0...
std::string rings(const std::vector<int>& sizes, const std::string& prefix,
                  const std::string& net, unsigned seed = 0) {
  std::vector<std::string> insts, nets;
  int base = 0;
  for (int s : sizes) {
    for (int i = 0; i < s; ++i) {
      insts.push_back(res(prefix + std::to_string(base + i + 1), net + std::to_string(base + i),
                          net + std::to_string(base + (i + 1) % s)));
      nets.push_back("net " + net + std::to_string(base + i) + "\n");
    }
    base += s;
  }
  if (seed) std::shuffle(insts.begin(), insts.end(), std::mt19937(seed));
  std::string t = kResDef;
  for (const auto& i : insts) t += i;
  for (const auto& n : nets) t += n;
  return t;
}

class CompareProof : public ::testing::Test {
 protected:
  void compile(const std::string& a, const std::string& b) {
    ASSERT_EQ(testsupport::compile_netlist(a, "A.NET"), "");
    ASSERT_EQ(testsupport::compile_netlist(b, "B.NET"), "");
  }
  // The range of the report's proof section: from its first rule to the
  // empty lines after its counts; {npos, npos} when there is none.
  static std::pair<std::size_t, std::size_t> section(const std::string& report) {
    std::size_t at = report.find(std::string(70, '=') + "\n            Proof of the Blocks");
    if (at == std::string::npos) return {at, at};
    std::size_t end = report.find("\n\n\n", at);
    return {at, end == std::string::npos ? end : end + 3};
  }
  testsupport::ScratchDir dir_;
};

TEST_F(CompareProof, RingAgainstTwoRingsIsDisprovenAndShuffledRingProven) {
  struct Case {
    int n;
    bool two;     // netlist 2 is two rings of n/2, else the ring shuffled
    int code;
    const char* verdict;
  };
  const Case cases[] = {{12, true, 2, "Number of Disproven Groups  1"},
                        {12, false, 0, "Number of Proven Groups     1"},
                        {4000, true, 2, "Number of Disproven Groups  1"},
                        {4000, false, 0, "Number of Proven Groups     1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + (c.two ? " two rings" : " shuffled"));
    compile(rings({c.n}, "R", "N"),
            c.two ? rings({c.n / 2, c.n / 2}, "R", "M") : rings({c.n}, "R", "Q", 7));
    auto plain = kesto("A.NET B.NET");
    EXPECT_EQ(plain.exit_code, 0) << plain.out;  // without -V: as before, no suspect
    const std::string before = mask(read_file("A.KSR"));
    auto r = kesto("A.NET B.NET -V");
    EXPECT_EQ(r.exit_code, c.code) << r.out;
    std::string report = mask(read_file("A.KSR"));
    auto [at, end] = section(report);
    ASSERT_NE(end, std::string::npos) << report;
    EXPECT_NE(report.substr(at, end - at).find(c.verdict), std::string::npos) << report;
    // The section is all that -V adds to the report.
    EXPECT_EQ(report.erase(at, end - at), before);
  }
}

TEST_F(CompareProof, DisprovenRingSectionMatchesGolden) {
  compile(rings({12}, "R", "N"), rings({6, 6}, "R", "M"));
  auto r = kesto("A.NET B.NET -V -D DIFF.TXT -J RESULT.JSON");
  EXPECT_EQ(r.exit_code, 2) << r.out;
  EXPECT_EQ(mask(read_file("A.KSR")),
            read_file(testsupport::source_dir() + "/tests/e2e/golden/compare_proof_ring.ksr"));
  // By their references the parts tell the difference themselves: two pins
  // close the two rings.
  EXPECT_EQ(read_file("DIFF.TXT"),
            "R6 pin 2: on N6 in netlist1, on M0 in netlist2\n"
            "R12 pin 2: on N0 in netlist1, on M6 in netlist2\n"
            "Total: 2 moved pins, 0 components without counterpart, 0 changed attributes\n");
  EXPECT_EQ(jsoncheck::validate("RESULT.JSON"), "");
  auto j = jsoncheck::json::parse(read_file("RESULT.JSON"), nullptr, false);
  ASSERT_TRUE(j.is_object());
  ASSERT_EQ(j["proof"].size(), 1u);
  EXPECT_EQ(j["proof"][0]["verdict"], "disproven");
  EXPECT_EQ(j["proof"][0]["netlist1"].size(), 24u);
  EXPECT_EQ(j["differences"]["moved_pins"].size(), 2u);
}

TEST_F(CompareProof, BudgetDecidesBetweenProvenAndUndecided) {
  // Two rings against the same two rings shuffled: no invariant differs,
  // and each ring needs a trial of its own.
  compile(rings({6, 6}, "R", "N"), rings({6, 6}, "R", "Q", 3));
  struct Case {
    const char* budget;
    int code;
  };
  for (const Case& c : {Case{"", 0}, Case{"KESTO_PROOF_BUDGET=2", 0}, Case{"KESTO_PROOF_BUDGET=1", 3},
                        Case{"KESTO_PROOF_BUDGET=0", 3}}) {
    SCOPED_TRACE(c.budget);
    auto r = kesto(std::string("A.NET B.NET -V"), c.budget);
    EXPECT_EQ(r.exit_code, c.code) << r.out;
    const bool undecided = c.code == 3;
    EXPECT_EQ(read_file("A.KSR").find("Number of Undecided Groups  1") != std::string::npos,
              undecided);
  }
  for (const char* bad : {"KESTO_PROOF_BUDGET=x", "KESTO_PROOF_BUDGET=-1", "KESTO_PROOF_BUDGET="}) {
    auto r = kesto("A.NET B.NET -V", bad);
    EXPECT_EQ(r.exit_code, 1) << bad;
    EXPECT_NE(r.out.find("KESTO_PROOF_BUDGET is not a number of trials"), std::string::npos)
        << r.out;
  }
}

TEST_F(CompareProof, IdenticalDecouplingCapsAreProvenWithoutSearch) {
  // Five capacitors between VCC and GND, matched by balance; VCC and GND
  // are pairs of their own (a resistor tells them apart).
  std::string a = kResDef, b = kResDef;
  for (int i = 1; i <= 5; ++i) {
    a += res("C" + std::to_string(i), "VCC", "GND");
    b += res("C" + std::to_string(6 - i), "VCC", "GND");
  }
  a += res("R1", "VCC", "OUT") + "net VCC\nnet GND\nnet OUT\n";
  b += res("R1", "VCC", "OUT") + "net OUT\nnet GND\nnet VCC\n";
  compile(a, b);
  // No trial allowed: the capacitors are paired in any order.
  auto r = kesto("A.NET B.NET -V", "KESTO_PROOF_BUDGET=0");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(read_file("A.KSR").find("Number of Proven Groups     1"), std::string::npos);
}

// ---- differences ---------------------------------------------------------------

TEST_F(CompareProof, SampleBoardWithOneMovedPinAndARenamedPart) {
  // board2 is board with U2 pin 1 moved from Q to QN and R1 renamed R5.
  testsupport::write_file("A.NET", read_file(testsupport::sample_path("board")));
  testsupport::write_file("B.NET", read_file(testsupport::sample_path("board2")));
  auto plain = kesto("A.NET B.NET");
  const std::string before = mask(read_file("A.KSR"));
  auto r = kesto("A.NET B.NET -D diff.txt");  // created as typed
  EXPECT_EQ(r.exit_code, 2) << r.out;
  EXPECT_FALSE(testsupport::exists("DIFF.TXT"));
  EXPECT_EQ(read_file("diff.txt"),
            "U2 pin 1: on Q in netlist1, on QN in netlist2\n"
            "R1 reference: R1 in netlist1, R5 in netlist2\n"
            "Total: 1 moved pin, 0 components without counterpart, 1 changed attribute\n");
  EXPECT_EQ(mask(read_file("A.KSR")), before);  // -D leaves the report alone
}

// A board of mixed parts, wired at random; the copy has its instances in
// another order and three pins moved.
struct Board {
  std::string text;
  std::vector<std::string> lines;  // the expected lines of the moved pins
};

Board random_pair(std::string& copy) {
  std::mt19937 g(11);
  struct Def {
    const char* name;
    int pins;
  };
  const Def defs[] = {{"RES", 2}, {"CAP", 2}, {"SOT", 3}, {"IC8", 8}, {"IC14", 14}};
  std::string head = "netlist version 3 format 20\ndef ROOT cmptype -1\n";
  for (const Def& d : defs) {
    head += std::string("def ") + d.name + " cmptype 1\n";
    for (int p = 1; p <= d.pins; ++p) head += "  pin P" + std::to_string(p) + " 2 0\n";
  }
  struct Inst {
    std::string name;
    int def;
    std::vector<int> net;
  };
  std::vector<Inst> insts;
  std::vector<std::pair<int, int>> pins;
  int count[5] = {};
  const char* prefix[5] = {"R", "C", "Q", "U", "U"};
  for (int i = 0; i < 90; ++i) {
    int d = static_cast<int>(g() % 5);
    int k = d == 4 ? ++count[3] : ++count[d];
    insts.push_back({prefix[d] + std::to_string(k), d, std::vector<int>(defs[d].pins, -1)});
    for (int p = 0; p < defs[d].pins; ++p) pins.emplace_back(i, p);
  }
  std::shuffle(pins.begin(), pins.end(), g);
  int nets = 0;
  std::vector<int> size;
  for (std::size_t k = 0; k < pins.size(); ++nets) {
    std::size_t n = std::min<std::size_t>(2 + g() % 4, pins.size() - k);
    size.push_back(static_cast<int>(n));
    for (std::size_t j = 0; j < n; ++j, ++k) insts[pins[k].first].net[pins[k].second] = nets;
  }
  auto text = [&](const std::vector<Inst>& list) {
    std::string t = head + "inst ROOT ROOT\n";
    for (const Inst& in : list) {
      t += "inst " + in.name + " " + defs[in.def].name + "\n  attr PECREFD \"" + in.name + "\"\n";
      std::string pnum;
      for (std::size_t p = 0; p < in.net.size(); ++p) pnum += (p ? " " : "") + std::to_string(p + 1);
      t += "  attr PECPNUM \"" + pnum + "\"\n  pins";
      for (int n : in.net) t += " N" + std::to_string(n);
      t += "\n";
    }
    for (int n = 0; n < nets; ++n) t += "net N" + std::to_string(n) + "\n";
    return t;
  };
  Board b;
  b.text = text(insts);
  // Three pins of nets of four or more pins moved to three other nets;
  // every net touched once.
  std::vector<Inst> moved = insts;
  std::vector<bool> used(nets, false);
  std::vector<std::pair<std::string, std::string>> found;
  while (found.size() < 3) {
    auto [i, p] = pins[g() % pins.size()];
    int from = moved[i].net[p], to = static_cast<int>(g() % nets);
    if (size[from] < 4 || size[to] < 3 || used[from] || used[to] || from == to) continue;
    used[from] = used[to] = true;
    moved[i].net[p] = to;
    const std::string pin = std::to_string(p + 1);
    found.emplace_back(insts[i].name, pin + " (P" + pin + "): on N" + std::to_string(from) +
                                          " in netlist1, on N" + std::to_string(to) +
                                          " in netlist2");
  }
  std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) {
    // Reference-designator order: the prefix, then the number.
    auto key = [](const std::string& s) { return std::make_pair(s[0], std::stoi(s.substr(1))); };
    return key(x.first) < key(y.first);
  });
  for (const auto& [name, rest] : found) b.lines.push_back(name + " pin " + rest);
  std::shuffle(moved.begin(), moved.end(), g);
  copy = text(moved);
  return b;
}

TEST_F(CompareProof, ThreeMovedPinsOnALargerBoardGiveThreeLines) {
  std::string copy;
  Board b = random_pair(copy);
  compile(b.text, copy);
  auto r = kesto("A.NET B.NET -D DIFF.TXT -V -J RESULT.JSON");
  EXPECT_EQ(r.exit_code, 2) << r.out;
  std::string want;
  for (const std::string& l : b.lines) want += l + "\n";
  want += "Total: 3 moved pins, 0 components without counterpart, 0 changed attributes\n";
  EXPECT_EQ(read_file("DIFF.TXT"), want);
  // The JSON result holds the same lines, and a proof entry per group.
  EXPECT_EQ(jsoncheck::validate("RESULT.JSON"), "");
  auto j = jsoncheck::json::parse(read_file("RESULT.JSON"), nullptr, false);
  ASSERT_TRUE(j.is_object());
  std::vector<std::string> lines;
  for (const auto& m : j["differences"]["moved_pins"]) {
    auto net = [&](const char* side) { return m[side]["net"].get<std::string>(); };
    lines.push_back(m["part"].get<std::string>() + " pin " + m["pin"].get<std::string>() + " (" +
                    m["name"].get<std::string>() + "): on " + net("netlist1") +
                    " in netlist1, on " + net("netlist2") + " in netlist2");
  }
  EXPECT_EQ(lines, b.lines);
  EXPECT_EQ(j["differences"]["without_counterpart"], jsoncheck::json::parse("[[], []]"));
  EXPECT_TRUE(j["proof"].is_array());
  jsoncheck::check("RESULT.JSON", "A.KSR");
}

TEST_F(CompareProof, NetsAreNamedByTheirFullNames) {
  // Imports keep names longer than 8 characters in FULLNAME.
  auto named = [](std::string text) {
    for (const char* net : {"Q", "QN"}) {
      const std::string line = std::string("\nnet ") + net + "\n";
      text.replace(text.find(line), line.size(),
                   line + "  attr FULLNAME \"/flipflop/" + net + "_OUTPUT\"\n");
    }
    return text;
  };
  compile(named(read_file(testsupport::source_dir() + "/samples/board.txt")),
          named(read_file(testsupport::source_dir() + "/samples/board2.txt")));
  auto r = kesto("A.NET B.NET -D DIFF.TXT");
  EXPECT_EQ(r.exit_code, 2) << r.out;
  EXPECT_EQ(read_file("DIFF.TXT"),
            "U2 pin 1: on /flipflop/Q_OUTPUT in netlist1, on /flipflop/QN_OUTPUT in netlist2\n"
            "R1 reference: R1 in netlist1, R5 in netlist2\n"
            "Total: 1 moved pin, 0 components without counterpart, 1 changed attribute\n");
  // No work file of the second load is left.
  EXPECT_EQ(testsupport::list_dir(), (std::vector<std::string>{"A.KSR", "A.NET", "B.NET", "DIFF.TXT"}));
}

TEST_F(CompareProof, PinLeftUnconnected) {
  std::string board = read_file(testsupport::source_dir() + "/samples/board.txt");
  std::string open = board;
  const std::string pins = "pins Q LED IN SETN - - GND - - - - - - VCC";
  open.replace(open.find(pins), pins.size(), "pins - LED IN SETN - - GND - - - - - - VCC");
  compile(board, open);
  auto r = kesto("A.NET B.NET -D DIFF.TXT");
  EXPECT_EQ(r.exit_code, 2) << r.out;
  EXPECT_EQ(read_file("DIFF.TXT"),
            "U2 pin 1: on Q in netlist1, unconnected in netlist2\n"
            "Total: 1 moved pin, 0 components without counterpart, 0 changed attributes\n");
}

TEST_F(CompareProof, PartOnlyInNetlist2HasNoCounterpart) {
  std::string board = read_file(testsupport::source_dir() + "/samples/board.txt");
  std::string extra = board;
  extra.insert(extra.find("\nnet SETN"), "\n" + std::string("inst R9 LIB:RES.PRT\n  attr PECREFD \"R9\"\n"
                                                    "  attr PECPNUM \"1 2\"\n  pins VCC GND"));
  compile(board, extra);
  auto r = kesto("A.NET B.NET -D DIFF.TXT");
  EXPECT_EQ(r.exit_code, 2) << r.out;
  const std::string diff = read_file("DIFF.TXT");
  EXPECT_NE(diff.find("R9: no counterpart in netlist1\n"), std::string::npos) << diff;
  EXPECT_NE(diff.find(", 1 component without counterpart, 0 changed attributes\n"), std::string::npos) << diff;
}

TEST_F(CompareProof, SparePartsCountAsEquivalentOnlyWhenBothSidesHaveThem) {
  std::string board = read_file(testsupport::source_dir() + "/samples/board.txt");
  const std::string spare =
      "\ninst R8 LIB:RES.PRT\n  attr PECREFD \"R8\"\n  attr PECPNUM \"1 2\"\n  pins - -";
  std::string with = board;
  with.insert(with.find("\nnet SETN"), spare);
  struct Case {
    bool spare1, spare2;
    int code;
  };
  for (const Case& c : {Case{true, true, 0}, Case{false, true, 2}, Case{true, false, 2}}) {
    compile(c.spare1 ? with : board, c.spare2 ? with : board);
    auto r = kesto("A.NET B.NET -D DIFF.TXT -V");
    EXPECT_EQ(r.exit_code, c.code) << c.spare1 << c.spare2 << r.out;
    auto plain = kesto("A.NET B.NET");
    EXPECT_EQ(plain.exit_code, 0);  // without the options, as before
  }
}

// The exit code of -D/-V and the JSON result's "equivalent" give one answer
// for every kind of run: balanced blocks with and without a proof, a proof
// left undecided, backtracked pairs, a moved pin, and a board whose
// mounting hole (COMPARE=MECH) takes no part in the comparison.
TEST_F(CompareProof, ExitCodeAndJsonResultGiveOneAnswer) {
  const std::string fixtures = testsupport::source_dir() + "/tests/e2e/fixtures/";
  const std::string schematic =
      "netlist version 3 format 10\ndef TOP cmptype -1\ndef Q.SYM cmptype 1\n"
      "  attr PECPKSR \"1 3 E B C\"\n  pin E io 0\n  pin B in 0\n  pin C io 0\n"
      "inst TOP TOP\ninst T1 Q.SYM\n  attr PECREFD \"Q1\"\n  attr PECPNUM \"E B C\"\n"
      "  pins GND IN OUT\nnet IN\nnet OUT\nnet GND\n";
  const std::string board =
      "netlist version 3 format 20\ndef BOARD cmptype -1\ndef Q2N.PRT cmptype 1\n"
      "  attr PECPKG \"1 1 3 E B C Q 0 1 2\"\n  attr PECANPN \"E B C\"\n"
      "  pin 1 io 0\n  pin 2 in 0\n  pin 3 io 0\ndef HOLE.PRT cmptype 1\n"
      "  attr PECPKG \"1 1 1 1 H 0\"\n  pin 1 io 0\ninst BOARD BOARD\ninst Q1 Q2N.PRT\n"
      "  pins GND IN OUT\ninst H1 HOLE.PRT\n  attr COMPARE \"MECH\"\n  pins -\n"
      "net IN\nnet OUT\nnet GND\n";
  struct Case {
    const char* what;
    std::string a, b;
    const char* options;
    const char* env;
    int code;
  };
  const Case cases[] = {
      {"ring against two rings, no proof: told by the references", rings({12}, "R", "N"),
       rings({6, 6}, "R", "M"), "-D DIFF.TXT", "", 2},
      {"ring against two rings, disproven", rings({12}, "R", "N"), rings({6, 6}, "R", "M"), "-V", "", 2},
      {"ring shuffled, proven", rings({12}, "R", "N"), rings({12}, "R", "Q", 7), "-V", "", 0},
      {"ring renumbered: references changed", rings({12}, "R", "N"), rings({12}, "X", "Q", 7), "-V", "", 2},
      {"undecided", rings({6, 6}, "R", "N"), rings({6, 6}, "R", "Q", 3), "-V", "KESTO_PROOF_BUDGET=1",
       3},
      {"backtracked", read_file(fixtures + "compare_bktrk_caps1.txt"),
       read_file(fixtures + "compare_bktrk_caps2.txt"), "-D DIFF.TXT", "", 2},
      {"moved pin", read_file(testsupport::source_dir() + "/samples/board.txt"),
       read_file(testsupport::source_dir() + "/samples/board2.txt"), "-V -D DIFF.TXT", "", 2},
      {"mounting hole", schematic, board, "-P PARTS.LIB -V -D DIFF.TXT", "", 0},
  };
  ASSERT_EQ(testsupport::compile_partref("partref\nspksr Q.SYM Q2N.PRT\n", "PARTS.LIB"), "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    compile(c.a, c.b);
    auto r = kesto(std::string("A.NET B.NET -J RESULT.JSON ") + c.options, c.env);
    EXPECT_EQ(r.exit_code, c.code) << r.out;
    EXPECT_EQ(jsoncheck::validate("RESULT.JSON"), "");
    auto j = jsoncheck::json::parse(read_file("RESULT.JSON"), nullptr, false);
    ASSERT_TRUE(j.is_object());
    EXPECT_EQ(j["equivalent"].get<bool>(), c.code == 0);
  }
}

TEST_F(CompareProof, CommandLineOfTheNewOptions) {
  compile(rings({6}, "R", "N"), rings({6}, "R", "N"));
  struct Case {
    const char* args;
    const char* out;
  };
  const Case cases[] = {
      {"A.NET B.NET -D", "Unknown option, third file name, option value missing"},
      {"A.NET B.NET -D A.NET", "The differences file name is the name of an input, report"},
      {"A.NET B.NET -D A.KSR", "The differences file name is the name of an input, report"},
      {"A.NET B.NET -D 'CPLIB.$VX'", "The differences file name is the name of an input, report"},
      {"A.NET B.NET -D NODIR/D.TXT", "The differences file cannot be created"},
  };
  for (const Case& c : cases) {
    auto r = kesto(c.args);
    EXPECT_EQ(r.exit_code, 1) << c.args;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << c.args << "\n" << r.out;
  }
}

}  // namespace
