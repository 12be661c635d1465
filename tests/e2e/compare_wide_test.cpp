// Parts of more than 255 pins: a pin at any position moved to another net
// is found, like for like and a schematic against a board, and a board
// compared with its shuffled, renamed copy matches completely.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/compare_support.h"
#include "tests/support/support.h"
#include "tests/support/wideparts.h"

namespace {

using testsupport::WideBoard;

// The entries of the suspect nets of one netlist (1 or 2) in a report.
std::string suspect_nets(const std::string& report, int netlist) {
  const std::string head =
      netlist == 1 ? " Suspect Nets from Netlist1:" : " Suspect Nets from Netlist2:";
  std::size_t a = report.find(head);
  if (a == std::string::npos) return "";
  std::size_t b = netlist == 1 ? report.find(" Suspect Nets from Netlist2:", a) : std::string::npos;
  return report.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

bool lists(const std::string& section, const std::string& net) {
  return section.find("\n   " + net + " ") != std::string::npos;
}

const char* const kNoSuspect[] = {
    " Number of Suspect Parts     0           Number of Suspect Parts     0",
    " Number of Suspect Nets      0           Number of Suspect Nets      0",
};

TEST(CompareWideParts, BoardMatchesItsShuffledCopy) {
  testsupport::ScratchDir dir;
  const WideBoard b = testsupport::wide_board();
  ASSERT_EQ(testsupport::compile_netlist(testsupport::wide_board_text(b, false), "A.NET"), "");
  ASSERT_EQ(testsupport::compile_netlist(testsupport::wide_board_text(b, true), "B.NET"), "");
  for (const char* args : {"A.NET B.NET", "B.NET A.NET"}) {
    auto r = cmpe2e::kesto(std::string(args) + " -O R.KSR -D DIFF.TXT");
    EXPECT_EQ(r.exit_code, 0) << args << "\n" << r.out;
    const std::string report = testsupport::read_file("R.KSR");
    for (const char* line : kNoSuspect)
      EXPECT_NE(report.find(line), std::string::npos) << args << "\n" << report;
    EXPECT_EQ(testsupport::read_file("DIFF.TXT"),
              "Total: 0 moved pins, 0 components without counterpart, 0 changed attributes\n");
  }
}

// One pin of U1 (448 balls) or U2 (300 pins, no pin numbers) moved, in both
// netlist orders against the shuffled, renamed copy: both nets are suspect
// on both sides, and -D names the pin (its ball, or its position).
TEST(CompareWideParts, MovedPinAtAnyPositionIsFound) {
  testsupport::ScratchDir dir;
  const WideBoard plain = testsupport::wide_board();
  ASSERT_EQ(testsupport::compile_netlist(testsupport::wide_board_text(plain, false), "A.NET"), "");
  for (int pos : {0, 1, 254, 255, 256, 257, 258, 299, 447}) {
    for (const char* part : {"U1", "U2"}) {
      if (part[1] == '2' && pos >= 300) continue;
      WideBoard b = plain;
      auto [from, to] = testsupport::move_wide_pin(b, part, pos);
      ASSERT_GE(from, 0);
      ASSERT_EQ(testsupport::compile_netlist(testsupport::wide_board_text(b, true), "B.NET"), "");
      const std::string pin =
          part[1] == '1' ? testsupport::ball_names()[pos] + " (P" + std::to_string(pos + 1) + ")"
                         : "P" + std::to_string(pos + 1);
      for (bool a_first : {true, false}) {
        const std::string what =
            std::string(part) + " " + std::to_string(pos) + (a_first ? " A B" : " B A");
        auto r = cmpe2e::kesto(a_first ? "A.NET B.NET -O R.KSR -D DIFF.TXT"
                                       : "B.NET A.NET -O R.KSR -D DIFF.TXT");
        EXPECT_EQ(r.exit_code, 2) << what << "\n" << r.out;
        const std::string report = testsupport::read_file("R.KSR");
        for (int netlist : {1, 2}) {
          const bool renamed = (netlist == 1) != a_first;
          const std::string section = suspect_nets(report, netlist);
          for (int net : {from, to})
            EXPECT_TRUE(lists(section, testsupport::wide_net_name(net, renamed))) << what << "\n"
                                                                                  << report;
        }
        const std::string on1 = "on " + testsupport::wide_net_name(a_first ? from : to, !a_first);
        const std::string on2 = "on " + testsupport::wide_net_name(a_first ? to : from, a_first);
        const std::string line = std::string(part) + " pin " + pin + ": " + on1 + " in netlist1, " +
                                 on2 + " in netlist2\n";
        const std::string diff = testsupport::read_file("DIFF.TXT");
        EXPECT_NE(diff.find(line), std::string::npos) << what << "\n" << line << diff;
      }
    }
  }
}

// The same parts as gates of a schematic, each packaged 1:1 into its part
// (U1's entry names 448 balls: the run has more than 255 pin numbers):
// every gate matches its part, and a pin moved on the board at a position
// of 256 or more leaves exactly its two nets suspect on both sides.
TEST(CompareWideParts, SchematicAgainstBoardFindsAMovedPin) {
  testsupport::ScratchDir dir;
  const WideBoard plain = testsupport::wide_board();
  ASSERT_EQ(testsupport::compile_netlist(testsupport::wide_schematic_text(plain), "S.NET"), "");
  ASSERT_EQ(testsupport::compile_netlist(testsupport::wide_packaged_board_text(plain), "P.NET"),
            "");
  const std::string gates0 =
      " Number of Suspect Gates     0           Number of Suspect Gates     0";
  auto r = cmpe2e::kesto("S.NET P.NET -O R.KSR -D DIFF.TXT");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  std::string report = testsupport::read_file("R.KSR");
  EXPECT_NE(report.find(gates0), std::string::npos) << report;
  EXPECT_NE(report.find(kNoSuspect[1]), std::string::npos) << report;
  // A moved pin is named by its gate's pin and the board pin it is on.
  struct Case {
    const char* part;
    int pos;
    std::string pin;
  } cases[] = {{"U1", 256, "G1 pin P1 (U1 pin P1)"},
               {"U1", 447, "G1 pin AB22 (U1 pin AB22)"},
               {"U2", 299, "G2 pin P300 (U2 pin 300)"}};
  for (const Case& c : cases) {
    WideBoard b = plain;
    auto [from, to] = testsupport::move_wide_pin(b, c.part, c.pos);
    ASSERT_EQ(testsupport::compile_netlist(testsupport::wide_packaged_board_text(b), "P.NET"), "");
    const std::string what = std::string(c.part) + " " + std::to_string(c.pos);
    r = cmpe2e::kesto("S.NET P.NET -O R.KSR -D DIFF.TXT");
    EXPECT_EQ(r.exit_code, 2) << what << "\n" << r.out;
    report = testsupport::read_file("R.KSR");
    EXPECT_NE(report.find(gates0), std::string::npos) << what << "\n" << report;
    EXPECT_NE(report.find(" Number of Suspect Nets      2           Number of Suspect Nets      2"),
              std::string::npos)
        << what << "\n"
        << report;
    for (int netlist : {1, 2})
      for (int net : {from, to})
        EXPECT_TRUE(
            lists(suspect_nets(report, netlist), testsupport::wide_net_name(net, netlist == 1)))
            << what << "\n"
            << report;
    const std::string line = c.pin + ": on " + testsupport::wide_net_name(from, true) + " in netlist1, on " +
                             testsupport::wide_net_name(to, false) + " in netlist2\n";
    const std::string diff = testsupport::read_file("DIFF.TXT");
    EXPECT_NE(diff.find(line), std::string::npos) << what << "\n" << line << diff;
  }
}

}  // namespace
