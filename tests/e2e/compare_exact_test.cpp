// kesto with the exact stage on generated boards: the pairs it finds read
// in the report, -D, -V and the JSON result as the comparison's own, in
// both netlist orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "bench/boards.h"
#include "tests/e2e/compare_support.h"
#include "tests/support/support.h"

namespace {

using testsupport::read_file;

TEST(CompareExact, RemovedCapacitorsAreTheSuspectParts) {
  // Decoupling capacitors CD1 .. CDn between VCC and GND, CD3 and CD7 only
  // in A.NET: those two are the suspect parts, VCC and GND the suspect nets
  // of both; -D finds the two without counterpart and no moved pin.
  testsupport::ScratchDir dir;
  boards::bktrk::Board b1, b2;
  boards::bktrk::make_pair(2000, 0, b1, b2);
  ASSERT_EQ(testsupport::compile_netlist(boards::bktrk::text(b1), "A.NET"), "");
  ASSERT_EQ(testsupport::compile_netlist(boards::bktrk::text(b2), "B.NET"), "");
  for (int order = 0; order < 2; ++order) {
    SCOPED_TRACE(order);
    const std::string names = order ? "B.NET A.NET" : "A.NET B.NET";
    auto r = cmpe2e::kesto_json(names + " -O R.KSR -D DIFF.TXT -V", "R.KSR");
    EXPECT_EQ(r.exit_code, 2) << r.out;
    const std::string report = read_file("R.KSR");
    EXPECT_NE(report.find(order ? " Number of Suspect Parts     0           Number of Suspect Parts     2"
                                : " Number of Suspect Parts     2           Number of Suspect Parts     0"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find(" Number of Suspect Nets      2           Number of Suspect Nets      2"),
              std::string::npos);
    for (const char* part : {":CD3 ", ":CD7 "}) EXPECT_NE(report.find(part), std::string::npos) << part;
    const std::string other = order ? "netlist1" : "netlist2";
    EXPECT_EQ(read_file("DIFF.TXT"), "CD3: no counterpart in " + other + "\nCD7: no counterpart in " + other +
                                         "\nTotal: 0 moved pins, 2 components without counterpart, 0 changed attributes\n");
    EXPECT_FALSE(testsupport::exists("KESTO.ERR"));
  }
}

TEST(CompareExact, SchematicOfAGateChainMatchesItsBoard) {
  // 1600 NAND gates in one chain, packaged four to a part: before the exact
  // stage a gate of each side was left suspect.
  testsupport::ScratchDir dir;
  std::mt19937 g(7);
  const boards::Design chain = boards::nand_chain(400);
  long gates = 0;
  ASSERT_EQ(testsupport::compile_netlist(boards::schematic_text(chain, g, gates), "SCH.NET"), "");
  ASSERT_EQ(testsupport::compile_netlist(boards::board_text(chain), "PCB.NET"), "");
  ASSERT_EQ(gates, 1600);
  for (const char* names : {"SCH.NET PCB.NET", "PCB.NET SCH.NET"}) {
    auto r = cmpe2e::kesto_json(std::string(names) + " -O R.KSR -D DIFF.TXT -V", "R.KSR");
    EXPECT_EQ(r.exit_code, 0) << names << "\n" << r.out;
    EXPECT_NE(read_file("R.KSR").find(
                  " Number of Suspect Gates     0           Number of Suspect Gates     0"),
              std::string::npos)
        << names;
    // Nothing before the total; after it, the section of every gate.
    const std::string diff = read_file("DIFF.TXT");
    EXPECT_EQ(diff.rfind("Total: 0 moved pins, 0 components without counterpart, 0 changed attributes\n\n"
                         "Packaging the board uses:\nG1: U",
                         0),
              0u)
        << names;
    EXPECT_EQ(std::count(diff.begin(), diff.end(), '\n'), 3 + 1600) << names;
  }
}

}  // namespace
