// kesto on boards whose ambiguous blocks only backtracking can split; each
// report is compared whole with its golden file (date and time masked), and
// no partition file may be left.
//
// Vertices are numbered in creation order: netlist 1 from 0 (the root
// instance, then the parts, then the nets), netlist 2 from the
// second-netlist base. Members of a block are listed newest first, so
// netlist 2's members come before netlist 1's, each side from its last part.
//
// caps: U1 (IC) and C1..C4 between VCC and GND, against U1, C1 and C4.
//   Refinement: the U1 pair and the OUT pair match; VCC and GND have 5 pins
//   against 3, so all four are singletons and suspect. The capacitors are
//   refined only by matched nets, and they have none: one block of 4 + 2,
//   even and unbalanced, left to backtracking.
//   Level 0, block C4' C1' C4 C3 C2 C1 (netlist-2 C1 and C4 are named by
//   their own references): C4' with C1' is one side; C4' with C4 is the
//   first trial. The pair settles (its nets are suspect), C1' C3 C2 C1 stay
//   ambiguous, no suspect: kept. Level 1 tries C1' with C3: the pair
//   matches, C2 C1 are left as a pair of one netlist, suspect; no block is
//   ambiguous, so the search ends there.
//   Report: suspect parts C2 and C1 of netlist 1, suspect nets VCC and GND
//   on both sides.
//
// chan: channels n = 1..3 of C<n> and L<n> from Q<n> to GND, and C4 from Z4
//   to GND, against channels 1 and 2. Vertices: C1 1, L1 2, C2 3, L2 4, C3 5,
//   L3 6, C4 7, GND 8, Q1..Q3 9..11, Z4 12; netlist 2 from 13: C1' 14,
//   L1' 15, C2' 16, L2' 17, GND' 18, Q1' 19, Q2' 20.
//   Refinement: GND (7 pins against 4) and Z4 are suspect; the capacitors
//   (4 + 2), the inductors (3 + 2) and the Q nets (3 + 2) stay ambiguous.
//   Only the capacitor block is even: 16 14 7 5 3 1.
//   Level 0: 16 with 7: Z4 is suspect and is not recoloured, Q2' alone is,
//   into a block of its own: a suspect, while blocks stay ambiguous, so the
//   partition is restored. 16 with 5: Q2' and Q3 recolour alike and pair,
//   then L2' and L3; blocks of 14 7 3 1, 19 10 9 and 15 4 2 stay, no
//   suspect: kept.
//   Level 1, block 14 7 3 1: 14 with 7 again leaves Q1' alone (restored);
//   14 with 3 pairs C1'-C2, Q1'-Q2, L1'-L2 and leaves C4 C1, Q1 and L1 as
//   suspects with nothing ambiguous: the search ends.
//   Report: suspect parts C4, L1, C1 and nets Z4, Q1, GND of netlist 1;
//   GND of netlist 2.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/compare_support.h"
#include "tests/support/support.h"

namespace {

using cmpe2e::mask;
using testsupport::read_file;

struct Case {
  const char* name;  // fixtures compare_bktrk_<name>1.txt and <name>2.txt, golden <name>.ksr
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class CompareBktrk : public ::testing::TestWithParam<Case> {
 protected:
  testsupport::ScratchDir dir_;
};

TEST_P(CompareBktrk, ReportMatchesGoldenAndNoPartitionFileIsLeft) {
  const std::string name = GetParam().name;
  const std::string src = testsupport::source_dir() + "/tests/e2e/";
  for (const char* side : {"1", "2"})
    ASSERT_EQ(testsupport::compile_netlist(
                  read_file(src + "fixtures/compare_bktrk_" + name + side + ".txt"),
                  std::string("N") + side + ".NET"),
              "");
  auto r = cmpe2e::kesto_json("N1.NET N2.NET", "N1.KSR");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("running backtracking"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("KESTO complete"), std::string::npos) << r.out;
  EXPECT_EQ(mask(read_file("N1.KSR")), read_file(src + "golden/compare_bktrk_" + name + ".ksr"));
  EXPECT_EQ(testsupport::list_dir(), (std::vector<std::string>{"N1.KSR", "N1.NET", "N2.NET"}));
}

INSTANTIATE_TEST_SUITE_P(Boards, CompareBktrk, ::testing::Values(Case{"caps"}, Case{"chan"}),
                         [](const ::testing::TestParamInfo<Case>& i) {
                           return std::string(i.param.name);
                         });

}  // namespace
