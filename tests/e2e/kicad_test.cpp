// A KiCad user's runs: kicad2nl on the exports in samples/kicad, then kesto
// on two revisions and vanto on one, reports compared whole with golden
// files (date and time masked).
//
// blinker-r1 is a revision of a small board: J1 feeds +5V, GND and
// /TRIGGER_IN; U1 (74HC14) inverts /TRIGGER_IN (pulled up by R1) onto
// /LED_DRIVE, which drives D1 through R2; C1 decouples +5V; H1 is a
// mounting hole; U1's pins 3 and 4 are "unconnected-(...)". blinker-r2
// moves C1 pin 1 from +5V to /TRIGGER_IN. blinker-r1-reordered is r1 with
// every list (components, library parts, pins, nets, nodes) reversed.
// blinker-r1.kicad_pcb is the board laid out from blinker-r1: every pad on
// the net of its symbol pin, U1's unused pads on no net, the mounting hole
// H1 without a numbered pad and a board-only logo.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/compare_support.h"
#include "tests/support/support.h"
#include "tests/support/wideparts.h"

namespace {

using testsupport::exists;
using testsupport::read_file;
using testsupport::run;

std::string kicad2nl() { return testsupport::bin_dir() + "/kicad2nl"; }
std::string sample(const std::string& name, const char* ext = ".net") {
  return testsupport::source_dir() + "/samples/kicad/" + name + ext;
}
std::string fixture(const std::string& name) { return testsupport::source_dir() + "/tests/e2e/fixtures/" + name; }
std::string golden(const std::string& name) {
  return read_file(testsupport::source_dir() + "/tests/e2e/golden/" + name);
}

class KicadRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto [in, out] : {std::pair{"blinker-r1", "R1.NET"}, std::pair{"blinker-r2", "R2.NET"},
                           std::pair{"blinker-r1-reordered", "R1B.NET"}}) {
      auto r = run(kicad2nl() + " " + sample(in) + " " + out);
      ASSERT_EQ(r.exit_code, 0) << r.out;
      ASSERT_EQ(r.out, "");
    }
  }
  testsupport::ScratchDir dir_;
};

// The reordered export compares clean, by position and by names.
TEST_F(KicadRuns, ReorderedExportComparesClean) {
  EXPECT_EQ(read_file("R1.NET"), read_file("R1B.NET"));
  for (const char* opts : {"", " -N"}) {
    auto r = cmpe2e::kesto(std::string("R1.NET R1B.NET -J clean.json") + opts);
    EXPECT_NE(r.out.find("KESTO complete"), std::string::npos) << r.out;
    // The mounting hole is spare on both boards: no difference.
    EXPECT_TRUE(jsoncheck::json::parse(read_file("clean.json"))["equivalent"].get<bool>());
    jsoncheck::check("clean.json", "R1.KSR");
    const std::string report = read_file("R1.KSR");
    for (const char* count : {"Suspect Parts     0           Number of Suspect Parts     0",
                              "Suspect Nets      0           Number of Suspect Nets      0",
                              "Spare Parts       1           Number of Spare Parts       1"})
      EXPECT_NE(report.find(count), std::string::npos) << opts << report;
  }
  EXPECT_EQ(cmpe2e::mask(read_file("R1.KSR")), golden("kicad_reordered_names.ksr"));
}

// The next revision: the suspect nets are the two nets of the moved pin,
// by their KiCad names in the JSON result.
TEST_F(KicadRuns, NextRevisionSuspectsTheNetsOfTheChangedConnection) {
  auto r = cmpe2e::kesto("R1.NET R2.NET -N -J next.json");
  EXPECT_NE(r.out.find("KESTO complete"), std::string::npos) << r.out;
  EXPECT_EQ(cmpe2e::mask(read_file("R1.KSR")), golden("kicad_next.ksr"));
  auto j = jsoncheck::json::parse(read_file("next.json"));
  EXPECT_FALSE(j["equivalent"].get<bool>());
  for (int side = 0; side < 2; ++side) {
    std::set<std::string> names;
    for (const auto& e : j["lists"]["suspect_nets"][side]) names.insert(e.value("full_name", e["name"]));
    EXPECT_EQ(names, (std::set<std::string>{"+5V", "/TRIGGER_IN"})) << side;
    EXPECT_TRUE(j["lists"]["suspect_parts"][side].empty());
  }
  jsoncheck::check("next.json", "R1.KSR");
}

// vanto: U1's unconnected input floats; /LED_DRIVE (U1's output into R2)
// has a single driver, so rule 5 finds nothing.
TEST_F(KicadRuns, RulesFindTheFloatingInputAndNoSecondDriver) {
  testsupport::write_file("RULES.CFG", "VNO1 1 1 1 1 1 1 1 0 0 0 0");
  auto r = jsoncheck::run_checked(testsupport::bin_dir() + "/vanto R1.NET BLINKER.VNO -c RULES.CFG",
                                  "BLINKER.VNO");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  const std::string report = read_file("BLINKER.VNO");
  EXPECT_NE(report.find("5. Nets with more than one Output pin                      0"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("Number of floating input pins                              1"),
            std::string::npos)
      << report;
  std::string masked = std::regex_replace(report, std::regex(R"((\*     (Date|Time)     :   ).{50})"),
                                          "$1<masked>                                          ");
  EXPECT_EQ(masked, golden("kicad_rules.vno"));
}

// Waivers written with the KiCad names match the imported nets and parts;
// on a board a pin is its position as the report prints it, or its pad
// number (U1's pads 1 2 3 4 7 14 lie at positions 1 to 6).
TEST_F(KicadRuns, WaiversWithKicadNamesMatch) {
  testsupport::write_file("RULES.CFG", "VNO1 1 1 1 1 1 1 1 0 0 0 0");
  testsupport::write_file("W.TXT",
                          "4 NET /TRIGGER_IN # pulled up, driven through J1\n"
                          "# Net-(D1-A), the LED's anode, holds passive pins only: no rule 4 line\n"
                          "4 NET +5v # supplied through J1\n"
                          "4 PART U1 PIN 7 # pad 7: U1's ground\n"
                          "4 PART U1 PIN 6 # position 6: U1's supply, waived above\n"
                          "1 PART U1 PIN 3 # the unused inverter\n"
                          "1 PART U1 PIN 4:4 # the unused inverter\n");
  auto r = run(testsupport::bin_dir() + "/vanto R1.NET BLINKER.VNO -c RULES.CFG -W W.TXT -J w.json");
  EXPECT_EQ(r.exit_code, 2) << r.out;  // GND is waived on U1 only
  auto j = jsoncheck::json::parse(read_file("w.json"));
  std::vector<std::string> waived;
  for (const auto& f : j["findings"])
    waived.push_back(f.value("net", "") + " " + f["pin"].get<std::string>() + " " +
                     f["component"].get<std::string>() + " " +
                     (f["waived"].is_null() ? "-" : std::to_string(f["waiver_line"].get<int>())));
  EXPECT_EQ(waived, (std::vector<std::string>{
                        " 3:3 74HC14:U1:U1 6", " 4:4 74HC14:U1:U1 7",
                        "GND 2 C:C1 -", "GND 1 LED:D1 -", "GND 3 Conn_01x03:J1 -",
                        "+5V 1 C:C1 3", "+5V 1 Conn_01x03:J1 3", "+5V 1 R:R1 3", "+5V 6 74HC14:U1 3",
                        "TRIGD012 2 Conn_01x03:J1 1", "TRIGD012 2 R:R1 1", "TRIGD012 1 74HC14:U1 1",
                        "GND 5 74HC14:U1 4"}))
      << read_file("BLINKER.VNO");
  EXPECT_EQ(j["stale_waivers"], jsoncheck::json::array());
  jsoncheck::check("w.json", "BLINKER.VNO");
}

// A 448-ball part keeps its ball names in PECPNUM (about 1500 characters);
// a 1000-pin part whose pin numbers would take more than 4199 characters
// gets none, which kicad2nl says on standard error. vanto shows every pin
// at its own position: floating pins by name and number, the pins of the
// net rules by position on a board and by name and number on a schematic.
TEST(KicadProgram, PartsOfManyPins) {
  testsupport::ScratchDir dir;
  const std::vector<std::string>& balls = testsupport::ball_names();
  std::string t =
      "(export (version E) (components\n"
      " (comp (ref U1) (value BGA) (libsource (lib L) (part BGA)))\n"
      " (comp (ref U2) (value BIG) (libsource (lib L) (part BIG)))\n"
      " (comp (ref R1) (value 10k) (libsource (lib L) (part R))))\n"
      "(libparts (libpart (lib L) (part BGA) (pins";
  for (const std::string& b : balls) t.append(" (pin (num ").append(b).append(") (type input))");
  t += "))\n (libpart (lib L) (part BIG) (pins";
  for (int p = 1; p <= 1000; ++p)
    t.append(" (pin (num PAD").append(std::to_string(p)).append(") (type input))");
  t += "))\n"
       " (libpart (lib L) (part R) (pins (pin (num 1) (type passive)) (pin (num 2) (type passive)))))\n"
       "(nets\n"
       " (net (code 1) (name A) (node (ref U1) (pin A1)) (node (ref R1) (pin 1))\n"
       "   (node (ref U2) (pin PAD300)))\n"
       " (net (code 2) (name B) (node (ref U1) (pin AB22)) (node (ref R1) (pin 2))\n"
       "   (node (ref U2) (pin PAD1000)))))\n";
  testsupport::write_file("wide.net", t);
  const std::string note =
      "kicad2nl: wide.net: the pin numbers of 'U2' (1000 pins) are longer than the 4199 characters "
      "of an attribute: it has no PECPNUM, its pins go by position\n";
  for (bool schematic : {false, true}) {
    auto r = run(kicad2nl() + (schematic ? " --schematic" : "") + " wide.net OUT.NET");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out, note);
    testsupport::write_file("RULES.CFG", "VNO1 1 1 1 1 1 1 1 0 0 0 0");
    r = run(testsupport::bin_dir() + "/vanto OUT.NET OUT.VNO -c RULES.CFG");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    const std::string report = read_file("OUT.VNO");
    EXPECT_NE(report.find("Number of floating input pins                           1444"),
              std::string::npos)
        << report;
    // The pins are listed by their natural order of the pin numbers: A1,
    // A2 .. A22, AA1 .. AB22, B1 ..; PAD1 .. PAD1000.
    auto listed = [&](const std::string& pin) {
      const std::size_t at = report.find("\n" + pin);
      return at != std::string::npos && at + pin.size() + 1 < report.size() &&
             (report[at + pin.size() + 1] == ' ' || report[at + pin.size() + 1] == '\n');
    };
    for (const std::string& b : balls) {
      if (b == "A1" || b == "AB22") continue;  // on nets
      EXPECT_TRUE(listed(b + ":" + b)) << b;
    }
    EXPECT_NE(report.find("\nPAD999\n"), std::string::npos);
    const char* const board[] = {"\n         66                BGA:U1  ",
                                 "\n         300               BIG:U2  ",
                                 "\n         1000              BIG:U2  "};
    const char* const sch[] = {"\n         AB22:AB22         BGA:U1",
                               "\n         PAD300            BIG:U2",
                               "\n         PAD1000           BIG:U2"};
    for (const char* line : schematic ? sch : board)
      EXPECT_NE(report.find(line), std::string::npos) << line << report;
  }
}

// Usage, and a cut export: a message with the line, exit code 1, no file.
TEST(KicadProgram, UsageAndRefusal) {
  testsupport::ScratchDir dir;
  auto r = run(kicad2nl() + " only-one");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out,
            "usage: kicad2nl [--schematic] input.net|input.kicad_pcb output.net\n"
            "       kicad2nl --pair export.net board.kicad_pcb schematic.net board.net\n");
  r = run(kicad2nl() + " --pair a.net b.kicad_pcb S.NET");
  EXPECT_EQ(r.exit_code, 2);
  r = run(kicad2nl() + " --pair " + sample("blinker-r1") + " " + sample("blinker-r1", ".kicad_pcb") + " S.NET ./S.NET");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "kicad2nl: ./S.NET: is the other output, not overwritten\n");
  std::string text = read_file(sample("blinker-r1"));
  testsupport::write_file("cut.net", text.substr(0, text.find("(libparts")));
  r = run(kicad2nl() + " --schematic cut.net OUT.NET");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "kicad2nl: cut.net:1:1: list is not closed (the file is cut short)\n");
  r = run(kicad2nl() + " missing.net OUT.NET");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "kicad2nl: missing.net: no such file\n");
  text = read_file(sample("blinker-r1", ".kicad_pcb"));
  testsupport::write_file("cut.kicad_pcb", text.substr(0, text.find("  (footprint \"Resistor_SMD")));
  r = run(kicad2nl() + " cut.kicad_pcb OUT.NET");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "kicad2nl: cut.kicad_pcb:1:1: list is not closed (the file is cut short)\n");
  r = run(kicad2nl() + " --pair " + sample("blinker-r1") + " cut.kicad_pcb S.NET P.NET");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_FALSE(exists("OUT.NET") || exists("S.NET") || exists("P.NET"));
}

// ---- schematic against layout ------------------------------------------------

// The lines of a -D file other than its total.
std::vector<std::string> difference_lines(const std::string& file) {
  std::vector<std::string> out;
  std::istringstream in(read_file(file));
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Total:", 0) != 0) out.push_back(line);
  return out;
}

class KicadPair : public ::testing::Test {
 protected:
  // --pair of the sample export and `board` (text), then kesto with -D;
  // the exit code of kesto.
  int compare(const std::string& board, const std::string& options = " -N") {
    testsupport::write_file("board.kicad_pcb", board);
    auto r = run(kicad2nl() + " --pair " + sample("blinker-r1") + " board.kicad_pcb SCH.NET PCB.NET");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    pair_out_ = r.out;
    return cmpe2e::kesto("SCH.NET PCB.NET -D DIFFS.TXT" + options).exit_code;
  }
  // The sample board with `from` replaced by `to` after `after`.
  static std::string changed(const std::string& after, const std::string& from, const std::string& to) {
    std::string b = read_file(sample("blinker-r1", ".kicad_pcb"));
    std::size_t at = b.find(from, b.find(after));
    EXPECT_NE(at, std::string::npos) << from;
    return b.replace(at, from.size(), to);
  }
  testsupport::ScratchDir dir_;
  std::string pair_out_;
};

// The board of the schematic: nothing differs, by names or by topology;
// kicad2nl says what it left out of each file.
TEST_F(KicadPair, LayoutOfTheSchematicComparesClean) {
  for (const char* options : {" -N", ""}) {
    EXPECT_EQ(compare(read_file(sample("blinker-r1", ".kicad_pcb")), options), 0) << options;
    EXPECT_EQ(difference_lines("DIFFS.TXT"), std::vector<std::string>{}) << options;
  }
  EXPECT_EQ(pair_out_,
            "kicad2nl: board.kicad_pcb: 2 footprints left out (board only, or without a numbered pad): G*** H1\n"
            "kicad2nl: " + sample("blinker-r1") + ": 1 component left out (excluded from the board, or without pins): H1\n");
}

// One pad moved to another net gives its line; a footprint deleted from
// the layout its "no counterpart" line.
TEST_F(KicadPair, LayoutChangesGiveOneLineEach) {
  const std::string b = read_file(sample("blinker-r1", ".kicad_pcb"));
  const std::size_t c1 = b.find("(footprint \"Capacitor_SMD");
  const std::string deleted = b.substr(0, c1) + b.substr(b.find("\n  )\n", c1) + 5);
  struct Case {
    std::string board;
    std::vector<std::string> lines;
  } cases[] = {
      {changed("(footprint \"Capacitor_SMD", "(net 1 \"+5V\")", "(net 3 \"/TRIGGER_IN\")"),
       {"C1 pin 1: on +5V in netlist1, on /TRIGGER_IN in netlist2"}},
      {deleted, {"C1: no counterpart in netlist2"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compare(c.board), 2);
    EXPECT_EQ(difference_lines("DIFFS.TXT"), c.lines);
  }
}

// A reference or a value changed in the layout: one attribute line.
TEST_F(KicadPair, ChangedReferenceIsMatchedByTopology) {
  EXPECT_EQ(compare(changed("(footprint \"Resistor_SMD", "(fp_text reference \"R1\"", "(fp_text reference \"R9\""), ""),
            2);
  const std::vector<std::string> lines = difference_lines("DIFFS.TXT");
  ASSERT_EQ(lines.size(), 1u) << read_file("DIFFS.TXT");
  EXPECT_NE(lines[0].find("R9"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("reference"), std::string::npos) << lines[0];
}
TEST_F(KicadPair, ChangedValueIsOneAttributeLine) {
  EXPECT_EQ(compare(changed("(footprint \"Capacitor_SMD", "(fp_text value \"100n\"", "(fp_text value \"47n\"")), 2);
  const std::vector<std::string> lines = difference_lines("DIFFS.TXT");
  ASSERT_EQ(lines.size(), 1u) << read_file("DIFFS.TXT");
  EXPECT_NE(lines[0].find("C1 value"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("100n"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("47n"), std::string::npos) << lines[0];
}

// A KiCad 5 symbol numbers two pins "4" (NC and VOUT): the export imports
// with a warning, and against the layout's one pad 4 the difference shows.
TEST(KicadPairKicad5, PinNumberedTwiceImportsAndCompares) {
  testsupport::ScratchDir dir;
  auto r = run(kicad2nl() + " --pair " + fixture("kicad5_ldo.net") + " " + fixture("kicad5_ldo.kicad_pcb") +
               " SCH.NET PCB.NET");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "kicad2nl: " + fixture("kicad5_ldo.net") +
                       ":91:7: pin 4 of 'U4' is on 2 nets: it stays on 'Net-(U4-Pad4)', 'VOUT' gets pin 4~2\n");
  EXPECT_EQ(cmpe2e::kesto("SCH.NET PCB.NET -N -D DIFFS.TXT").exit_code, 2);
  EXPECT_EQ(difference_lines("DIFFS.TXT"),
            (std::vector<std::string>{"U4 pin 4: unconnected in netlist1, on VOUT in netlist2",
                                      "U4 pin 4~2: on VOUT in netlist1, unconnected in netlist2"}));
}

// vanto on the imported board and on the KiCad 5 export: KiCad's nets of
// one unused pin are unconnected pins, not one-pin nets, and a net of
// passive pins alone (R2 into D1) misses no output.
TEST(KicadRules, AutomaticNetsAndPassiveNets) {
  testsupport::ScratchDir dir;
  testsupport::write_file("RULES.CFG", "VNO1 1 1 1 1 1 1 1 0 0 0 0");
  struct Case {
    std::string input;
    const char* rule4;
  } cases[] = {{sample("blinker-r1", ".kicad_pcb"), "3"}, {fixture("kicad5_ldo.net"), "4"}};
  for (const Case& c : cases) {
    auto r = run(kicad2nl() + " " + c.input + " IN.NET");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    r = run(testsupport::bin_dir() + "/vanto IN.NET IN.VNO -c RULES.CFG");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const std::string report = read_file("IN.VNO");
    EXPECT_NE(report.find("2. Nets with one or no connections                         0"), std::string::npos)
        << report;
    EXPECT_NE(report.find(std::string("4. Nets with no Output pins                                ") + c.rule4),
              std::string::npos)
        << report;
    EXPECT_EQ(report.find("D1-ABA74"), std::string::npos) << report;
  }
}

}  // namespace
