// kesto on a schematic against a board, with part-reference data: each
// report is compared whole with its golden file (date and time masked).
//
// The sample (samples/mixsch.txt, mixbrd.txt, mixparts.txt): three NAND
// gates of two quad packages U1 and U2 whose gates share the supply pins
// 14 and 7, a transistor Q1 whose board pins are named by PECANPN, a
// connector J1 whose pin 6 the part-reference file puts on GND, a jumper
// W1 and, on the board only, a mounting hole H1 marked COMPARE=MECH.
//
// matched: every gate finds its board gate; the unused gates of U1 and U2
// are spare (their only connected pins are the shared supply pins), H1 is
// listed with COMPARE=MECH. No suspect.
// section: the board wires the second gate of U1 to section C (pins 9 10
// 8) where the schematic packages it in section B (4 5 6).
// wrongpin: pin 2 of U2 is on N1 instead of N2.
// nopkg: the transistor's part has no PECPKG: default packaging data, and
// the part is listed with the missing packaging information.
// pinnet: the part-reference file puts pin 6 of J1 on VCC, where the board
// has GND: VCC is taken out of the comparison on both sides, with the note.
// pwgd: the first gate assigns its pin 14 to VCC, as the board has it, and
// its pin 3 to N2, where the board has N1: N2 is taken out on both sides,
// with the note naming the assignment.
// swapped: the matched run with the board named first.
// exchanged: the board wires the two inputs of U1's first gate the other
// way round (inputs of one LEQ group): one exchange, no difference.
//
// With -D each run's differences file is compared with its golden file
// too: the packaging the board uses, the unused sections and the mounting
// hole after the total, and the exit code the differences give.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/e2e/compare_support.h"
#include "tests/e2e/json_check.h"
#include "tests/support/support.h"

namespace {

using cmpe2e::kesto;
using cmpe2e::mask;
using testsupport::read_file;

std::string sample(const std::string& name) {
  return read_file(testsupport::source_dir() + "/samples/" + name + ".txt");
}

// The text with its first `from` replaced by `to` (which must be there).
std::string edit(std::string text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

struct Case {
  const char* golden;  // golden/compare_mixed_<golden>.ksr
  std::string schematic, board, parts;
  bool swapped = false;
  std::string errors;  // the error file, when there is one
  int code = 0;        // of the run with -D
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.golden; }

std::vector<Case> cases() {
  const std::string s = sample("mixsch"), b = sample("mixbrd"), p = sample("mixparts");
  const std::string u1 = "pins IN1 IN2 N1 N1 IN3 N2 GND - - - - - - VCC";
  return {
      {"matched", s, b, p, false, "", 0},
      {"section", s, edit(b, u1, "pins IN1 IN2 N1 - - - GND N2 N1 IN3 - - - VCC"), p, false, "", 0},
      {"wrongpin", s, edit(b, "pins N2 N2 OUT", "pins N2 N1 OUT"), p, false, "", 2},
      {"nopkg", s, edit(b, "  attr PECPKG \"1 1 3 E B C Q 0 1 2\"\n", ""), p, false,
       "Error: Could not find SPKG Data for component Q2N.PRT.\n"
       "       Assuming default packaging data.\n", 0},
      {"pinnet", s, b, edit(p, "pinnet 6 GND", "pinnet 6 VCC"), false, "", 0},
      {"pwgd", edit(s, "  attr PECPNUM \"1 2 3 14 7\"\n  pins IN1", "  attr PWGD \"14=VCC, 3=N2\"\n  attr PECPNUM \"1 2 3 14 7\"\n  pins IN1"), b, p, false, "", 0},
      {"swapped", s, b, p, true, "", 0},
      {"exchanged", s, edit(b, u1, "pins IN2 IN1 N1 N1 IN3 N2 GND - - - - - - VCC"), p, false, "", 0},
  };
}

class CompareMixed : public ::testing::TestWithParam<Case> {
 protected:
  testsupport::ScratchDir dir_;
};

TEST_P(CompareMixed, ReportMatchesGolden) {
  const Case& c = GetParam();
  ASSERT_EQ(testsupport::compile_netlist(c.schematic, "SCH.NET"), "");
  ASSERT_EQ(testsupport::compile_netlist(c.board, "BRD.NET"), "");
  ASSERT_EQ(testsupport::compile_partref(c.parts, "PARTS.LIB"), "");
  auto r = kesto(c.swapped ? "BRD.NET SCH.NET -P PARTS.LIB -O OUT.KSR"
                           : "SCH.NET BRD.NET -P PARTS.LIB -O OUT.KSR");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("KESTO complete"), std::string::npos) << r.out;
  // PCB_UPDATE_GOLDEN=1 rewrites the golden file.
  const std::string golden =
      testsupport::source_dir() + "/tests/e2e/golden/compare_mixed_" + c.golden + ".ksr";
  const std::string got = mask(read_file("OUT.KSR"));
  if (std::getenv("PCB_UPDATE_GOLDEN")) testsupport::write_file(golden, got);
  EXPECT_EQ(got, read_file(golden));
  // An error file only for the default packaging data, with its two lines.
  std::vector<std::string> files{"BRD.NET", "OUT.KSR", "PARTS.LIB", "SCH.NET"};
  if (!c.errors.empty()) {
    files.insert(files.begin() + 1, "KESTO.ERR");
    EXPECT_EQ(read_file("KESTO.ERR"), c.errors);
  }
  EXPECT_EQ(testsupport::list_dir(), files);
  // The differences, and their verdict; the JSON result beside them.
  r = kesto(c.swapped ? "BRD.NET SCH.NET -P PARTS.LIB -O OUT.KSR -D DIFF.TXT -J R.JSON"
                      : "SCH.NET BRD.NET -P PARTS.LIB -O OUT.KSR -D DIFF.TXT -J R.JSON");
  EXPECT_EQ(jsoncheck::validate("R.JSON"), "");
  EXPECT_TRUE(jsoncheck::own_dump(read_file("R.JSON")));
  EXPECT_EQ(r.exit_code, c.code) << read_file("DIFF.TXT");
  const std::string diff = testsupport::source_dir() + "/tests/e2e/golden/compare_mixed_" + c.golden + ".diff";
  if (std::getenv("PCB_UPDATE_GOLDEN")) testsupport::write_file(diff, read_file("DIFF.TXT"));
  EXPECT_EQ(read_file("DIFF.TXT"), read_file(diff));
}

INSTANTIATE_TEST_SUITE_P(Sample, CompareMixed, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& i) {
                           return std::string(i.param.golden);
                         });

}  // namespace

namespace {

// A file of another kind in place of the part-reference file stops the run
// before the graph is built, with the reader's message and the step's.
TEST(CompareMixedFiles, OtherKindOfPartReferenceFileStopsTheRun) {
  testsupport::ScratchDir dir;
  ASSERT_EQ(testsupport::compile_netlist(sample("mixsch"), "SCH.NET"), "");
  ASSERT_EQ(testsupport::compile_netlist(sample("mixbrd"), "BRD.NET"), "");
  ASSERT_EQ(testsupport::compile_partref("partref kind 401\n", "PARTS.LIB"), "");
  auto r = kesto("SCH.NET BRD.NET -P PARTS.LIB -O OUT.KSR");
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("   The part-reference file is too short or is not a part-reference file\n"
                       "   The part-reference data could not be built\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("KESTO complete"), std::string::npos);
  EXPECT_EQ(testsupport::list_dir(),
            (std::vector<std::string>{"BRD.NET", "KESTO.ERR", "OUT.KSR", "PARTS.LIB", "SCH.NET"}));
}

}  // namespace
