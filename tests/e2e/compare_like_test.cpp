// kesto on two boards, like for like: each report is compared whole with its
// golden file (date and time masked).
//
// The board (fixtures/compare_like_board.txt): J1 (CONN4) on IN1 IN2 OUT GND,
// U1 (NAND2) on IN1 IN2 X, U2 (NAND2) on X X OUT, R1 (RES) on OUT GND, R9
// (RES) on nothing, and the net NC without pins. Without names a part's
// colour comes from its definition and pin count: J1 is alone, U1 and U2
// share one colour, R1 and R9 another. A net's colour comes from the
// colours of its parts and the pin positions they use, so every net of the
// board has a colour of its own.
//
// self and shuffled (instances reordered and renamed, nets renamed and
// reordered): the first pass takes out R9 (spare) and NC (floating) on both
// sides. J1, R1 and every net are cross pairs of equal degree: matched. U1,
// U2 and their copies form one ambiguous block of four; the matched net
// IN1 recolours U1 and its copy from their matched nets IN1 and IN2 (and
// X), U2 and its copy from X and OUT, so they pair off. Zero suspects; R9
// and NC are listed as spare and floating on both sides.
//
// moved (the shuffled copy with U2's pin B moved from X to OUT): X now has
// 2 pins against 3 and OUT 4 against 3, so both nets of each side are
// singletons of their own colour: suspect. IN1, IN2 and GND keep their
// colours and match, J1 and R1 match. U1 and its copy are recoloured by the
// matched nets IN1 and IN2 (X is suspect and counts as colour 0) and pair;
// U2 and its copy are on suspect nets only, are never recoloured, and are
// what is left of the block of four: a cross pair of equal degree, matched.
// Suspects: the nets X and OUT of netlist 1 and MID and Q of netlist 2; no
// suspect part.
#include <gtest/gtest.h>

#include <string>

#include "formats/netlist.h"
#include "platform/bytes.h"
#include "tests/e2e/compare_support.h"
#include "tests/support/support.h"

namespace {

using cmpe2e::kesto;
using cmpe2e::mask;
using testsupport::read_file;

std::string fixture(const std::string& name) {
  return read_file(testsupport::source_dir() + "/tests/e2e/fixtures/compare_like_" + name + ".txt");
}

struct Case {
  const char* second;  // fixture of netlist 2
  const char* golden;  // golden/compare_like_<golden>.ksr
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.golden; }

class CompareLike : public ::testing::TestWithParam<Case> {
 protected:
  testsupport::ScratchDir dir_;
};

TEST_P(CompareLike, ReportMatchesGolden) {
  const Case& c = GetParam();
  ASSERT_EQ(testsupport::compile_netlist(fixture("board"), "A.NET"), "");
  ASSERT_EQ(testsupport::compile_netlist(fixture(c.second), "B.NET"), "");
  auto r = cmpe2e::kesto_json("A.NET B.NET", "A.KSR");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("KESTO complete"), std::string::npos) << r.out;
  EXPECT_EQ(mask(read_file("A.KSR")),
            read_file(testsupport::source_dir() + "/tests/e2e/golden/compare_like_" + c.golden +
                      ".ksr"));
  // No work file, no CPLIB file, no error file.
  EXPECT_EQ(testsupport::list_dir(), (std::vector<std::string>{"A.KSR", "A.NET", "B.NET"}));
}

INSTANTIATE_TEST_SUITE_P(Boards, CompareLike,
                         ::testing::Values(Case{"board", "self"}, Case{"shuffled", "shuffled"},
                                           Case{"moved", "moved"}),
                         [](const ::testing::TestParamInfo<Case>& i) {
                           return std::string(i.param.golden);
                         });

class CompareDebug : public ::testing::Test {
 protected:
  testsupport::ScratchDir dir_;
};

// NCDEBUG.IN "1 0 1": the loading trace goes to NCDEBUG1.OUT, the side
// summaries and the first pass to NCDEBUG3.OUT; the report is unchanged.
TEST_F(CompareDebug, TraceFilesOfLevelsOneAndThree) {
  ASSERT_EQ(testsupport::compile_netlist(fixture("board"), "A.NET"), "");
  ASSERT_EQ(testsupport::compile_netlist(fixture("shuffled"), "B.NET"), "");
  testsupport::write_file("NCDEBUG.IN", "1 0 1\n");
  auto r = cmpe2e::kesto_json("A.NET B.NET", "A.KSR");
  EXPECT_NE(r.out.find("KESTO complete"), std::string::npos) << r.out;
  std::string one = read_file("NCDEBUG1.OUT"), three = read_file("NCDEBUG3.OUT");
  EXPECT_NE(one.find("\n   cinv name: U2  cdefid: 2      numvtx :  3\n"), std::string::npos)
      << one;
  EXPECT_NE(one.find("    cdef name: NAND2    cdef cmptype: 1\n"), std::string::npos) << one;
  EXPECT_NE(one.find("   cinv name: U7  cdefid: 2      numvtx :  14\n"), std::string::npos)
      << one;
  EXPECT_NE(three.find("\n   ncmpinv : 6   nnodes : 6   graph. numvtx : 12 \n"), std::string::npos)
      << three;
  EXPECT_NE(three.find("\n   ncmpinv : 6   nnodes : 6   graph. numvtx : 24 \n"), std::string::npos)
      << three;
  EXPECT_NE(three.find("    leaving ncupdsta  num0pins : 2     num0nets : 2 \n"), std::string::npos)
      << three;
  EXPECT_EQ(read_file("NCDEBUG2.OUT"), "");
  EXPECT_EQ(mask(read_file("A.KSR")),
            read_file(testsupport::source_dir() + "/tests/e2e/golden/compare_like_shuffled.ksr"));
}

class CompareBad : public ::testing::Test {
 protected:
  testsupport::ScratchDir dir_;
};

// An instance whose definition id is beyond the definitions: the load of
// netlist 2 fails, the run frees everything and leaves only the report
// begun before the run and the error file.
TEST_F(CompareBad, MissingDefinitionStopsTheRunCleanly) {
  ASSERT_EQ(testsupport::compile_netlist(fixture("board"), "A.NET"), "");
  std::string bytes = read_file("A.NET");
  // CINV table after the header, 4 CDEF, 9 PDEF, 6 NODE; U1 is instance 2.
  using namespace netlist;
  std::size_t at = kHeaderOffset + kHeader3Size + 4 * kCdefSize + 9 * kPdefSize + 6 * kNodeSize +
                   2 * kCinvSize + layout::cinv::cdefid;
  platform::le::put_i16(bytes, at, 40);
  testsupport::write_file("B.NET", bytes);
  // The library refuses the instance record itself, so the instance walk
  // of the component builder fails.
  auto r = kesto("A.NET B.NET");
  EXPECT_EQ(r.out.find("KESTO complete"), std::string::npos) << r.out;
  std::string err = read_file("KESTO.ERR");
  for (const char* key : {"33 7 ", "4 2 ", "3 5 "}) EXPECT_NE(err.find(key), std::string::npos) << key << err;
  EXPECT_EQ(testsupport::list_dir(),
            (std::vector<std::string>{"A.KSR", "A.NET", "B.NET", "KESTO.ERR", "NLERR.MSG"}));
}

// 16384 nets on each side: 32768 vertices with the two roots, one more
// than vertex numbers can hold. The graph is refused before anything is
// loaded, with the allocation's message and the sizes in the error file.
TEST_F(CompareBad, PairAboveTheVertexLimitIsRefused) {
  std::string text = "netlist version 3 format 20\ndef ROOT cmptype -1\ninst ROOT ROOT\n";
  for (int i = 0; i < 16383; ++i) text += "net N" + std::to_string(i) + "\n";
  ASSERT_EQ(testsupport::compile_netlist(text, "A.NET"), "");
  ASSERT_EQ(testsupport::compile_netlist(text, "B.NET"), "");
  auto r = kesto("A.NET B.NET");
  EXPECT_EQ(r.out.find("loading netlist1"), std::string::npos) << r.out;
  std::string err = read_file("KESTO.ERR");
  // The size advisory comes first, as for every large graph, then the refusal.
  EXPECT_LT(err.find("509 1 "), err.find("Number of Vertices: 32768, Number of Edges = 0 "));
  EXPECT_LT(err.find("Number of Vertices: 32768, Number of Edges = 0 "), err.find("509 2 "));
  EXPECT_NE(err.find("509 2 "), std::string::npos) << err;
  EXPECT_NE(err.find("Number of Vertices: 32768 exceeds the limit of 32767 vertices"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("3 2 "), std::string::npos) << err;
  EXPECT_EQ(testsupport::list_dir(),
            (std::vector<std::string>{"A.KSR", "A.NET", "B.NET", "KESTO.ERR"}));
}

}  // namespace

namespace {

// More than 255 distinct pin numbers: every pin keeps its own pin-number
// id, and the report prints each pin's own number.
// A chain of 141 resistors R0..R140 with pin numbers a0..a281; netlist 2
// moves R140's second pin (a281) from the chain's end N141 onto N70.
TEST(CompareManyPinNumbers, ReportPrintsThePinsOwnNumbers) {
  testsupport::ScratchDir dir;
  auto chain = [](bool moved) {
    std::string t =
        "netlist version 3 format 10\ndef ROOT cmptype -1\ndef RES cmptype 1\n"
        "  pin A io 0\n  pin B io 0\ninst ROOT ROOT\n";
    for (int i = 0; i <= 140; ++i) {
      std::string b = (moved && i == 140) ? "N70" : "N" + std::to_string(i + 1);
      t += "inst R" + std::to_string(i) + " RES\n  attr PECREFD 0 \"R" + std::to_string(i) +
           "\"\n  attr PECPNUM 0 \"a" + std::to_string(2 * i) + " a" + std::to_string(2 * i + 1) +
           "\"\n  pins N" + std::to_string(i) + " " + b + "\n";
    }
    for (int i = 0; i <= 141; ++i) t += "net N" + std::to_string(i) + "\n";
    return t;
  };
  ASSERT_EQ(testsupport::compile_netlist(chain(false), "A.NET"), "");
  ASSERT_EQ(testsupport::compile_netlist(chain(true), "B.NET"), "");
  auto r = cmpe2e::kesto("A.NET B.NET");
  ASSERT_NE(r.out.find("KESTO complete"), std::string::npos) << r.out;
  std::string report = testsupport::read_file("A.KSR");
  EXPECT_NE(report.find(" a281 "), std::string::npos) << report;
  // Folded into a byte, a281 would read as the 27th pin number, a26.
  EXPECT_EQ(report.find(" a26 "), std::string::npos) << report;
}

}  // namespace

namespace {

// Parts of 40 pins carry pin-number values far longer than 80 characters;
// a board of them compared with itself matches everything.
TEST(CompareLongPinNumbers, FortyPinPartsCompareClean) {
  testsupport::ScratchDir dir;
  std::string t = "netlist version 3 format 20\ndef ROOT cmptype -1\ndef CONN40 cmptype 1\n";
  for (int k = 0; k < 40; ++k) t += "  pin P" + std::to_string(k) + " io 0\n";
  t += "def RES cmptype 1\n  pin 1 io 0\n  pin 2 io 0\ninst ROOT ROOT\n";
  std::string pnum;
  for (int k = 0; k < 40; ++k) pnum += (k ? " " : "") + std::to_string(100 + k);
  for (int j = 1; j <= 2; ++j) {
    t += "inst J" + std::to_string(j) + " CONN40\n  attr PECREFD 0 \"J" + std::to_string(j) +
         "\"\n  attr PECPNUM 0 \"" + pnum + "\"\n  pins";
    for (int k = 0; k < 40; ++k) t += " S" + std::to_string(k);
    t += "\n";
  }
  t += "inst R1 RES\n  attr PECREFD 0 \"R1\"\n  attr PECPNUM 0 \"1 2\"\n  pins S0 S39\n";
  for (int k = 0; k < 40; ++k) t += "net S" + std::to_string(k) + "\n";
  ASSERT_GT(pnum.size(), 80u);
  ASSERT_EQ(testsupport::compile_netlist(t, "A.NET"), "");
  ASSERT_EQ(testsupport::compile_netlist(t, "B.NET"), "");
  auto r = cmpe2e::kesto("A.NET B.NET");
  EXPECT_NE(r.out.find("KESTO complete"), std::string::npos) << r.out;
  EXPECT_EQ(r.exit_code, 0);
  std::string report = testsupport::read_file("A.KSR");
  EXPECT_NE(report.find(" Number of Suspect Parts     0           Number of Suspect Parts     0"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find(" Number of Suspect Nets      0           Number of Suspect Nets      0"),
            std::string::npos)
      << report;
  EXPECT_FALSE(testsupport::exists("NLERR.MSG"));
}

}  // namespace
