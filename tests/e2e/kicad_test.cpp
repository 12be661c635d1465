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
#include "tests/support/wideparts.h"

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
      "kicad2nl: wide.net: U2: no PECPNUM, its pin numbers take 6892 characters (at most 4199); "
      "its pins go by position\n";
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
  EXPECT_EQ(r.out, "usage: kicad2nl [--schematic] input.net output.net\n");
  std::string text = read_file(sample("blinker-r1"));
  testsupport::write_file("cut.net", text.substr(0, text.find("(libparts")));
  r = run(kicad2nl() + " --schematic cut.net OUT.NET");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "kicad2nl: cut.net:1:1: list is not closed (the file is cut short)\n");
  r = run(kicad2nl() + " missing.net OUT.NET");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "kicad2nl: missing.net: cannot open the file\n");
  EXPECT_FALSE(exists("OUT.NET"));
}

}  // namespace
