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
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "tests/e2e/compare_support.h"
#include "tests/support/support.h"

namespace {

using testsupport::exists;
using testsupport::read_file;
using testsupport::run;

std::string kicad2nl() { return testsupport::bin_dir() + "/kicad2nl"; }
std::string sample(const std::string& name) {
  return testsupport::source_dir() + "/samples/kicad/" + name + ".net";
}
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
                          "4 NET Net-(D1-A) # the LED's anode, driven through R2\n"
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
                        "GND 5 74HC14:U1 4", "D1-ABA74 2 LED:D1 2", "D1-ABA74 2 R:R2 2"}))
      << read_file("BLINKER.VNO");
  EXPECT_EQ(j["stale_waivers"], jsoncheck::json::array());
  jsoncheck::check("w.json", "BLINKER.VNO");
}

// Usage, and a cut export: a message with the line, exit code 1, no file.
TEST(KicadProgram, UsageAndRefusal) {
  testsupport::ScratchDir dir;
  auto r = run(kicad2nl() + " only-one");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "usage: kicad2nl [--schematic] input.net output.net\n");
  std::string text = read_file(sample("blinker-r1"));
  testsupport::write_file("cut.net", text.substr(0, text.find("(libparts")));
  r = run(kicad2nl() + " --schematic cut.net OUT.NET");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "kicad2nl: cut.net:1:1: list is not closed (the file is cut short)\n");
  r = run(kicad2nl() + " missing.net OUT.NET");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "kicad2nl: missing.net: no such file\n");
  EXPECT_FALSE(exists("OUT.NET"));
}

}  // namespace
