// vanto -W in a build job, on the sample with deliberate faults: the waived
// findings under "Waived" with their reasons, the stale waivers, the exit
// codes that gate, the refused waiver files; and the same runs without -W
// as they were before waivers existed (golden files of that time).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/json_check.h"
#include "tests/e2e/vanto_support.h"
#include "tests/support/support.h"

namespace {

using jsoncheck::json;
using testsupport::read_file;
using testsupport::write_file;

// Every finding of the sample with all rules on, one waiver for each.
const char* const kAll =
    "# waivers of the faults sample\n"
    "1 PART U1A PIN B:2 # input B left open on purpose\n"
    "1 PART U1D PIN 14 # output unused\n"
    "1 PART G9 # spare gate\n"
    "2 NET STUB # stub to a test pad\n"
    "3 NET STUB # stub to a test pad\n"
    "4 NET NODRV # driven from the connector\n"
    "4 NET VCC # supply from outside\n"
    "5 NET CLASH # wired-or reviewed\n"
    "6 NET OCNET # pull-up on the other board\n"
    "7 PART U1B # tied on purpose\n"
    "8 PART G9 # spare gate\n"
    "8 PART U6 # two gates share a section, reviewed\n"
    "8 PART U2 # mixed part types, reviewed\n";

std::string golden(const std::string& name) {
  return read_file(testsupport::source_dir() + "/tests/e2e/golden/" + name);
}

class VantoWaivers : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file("FAULTS.NET", read_file(testsupport::sample_path("faults")));
    write_file("ALL.CFG", "VNO1 1 1 1 1 1 1 1 1 1 1 1 POWER");
  }
  // A check of the sample with `waivers` (none: without -W); the JSON
  // result is checked against the report and kept in `result`.
  testsupport::RunResult check(const char* waivers) {
    std::string cmd = testsupport::bin_dir() + "/vanto FAULTS.NET -c ALL.CFG -J FAULTS.JSON";
    if (waivers) {
      write_file("W.TXT", waivers);
      cmd += " -W W.TXT";
    }
    auto r = testsupport::run(cmd);
    if (testsupport::exists("FAULTS.JSON")) {
      result = json::parse(read_file("FAULTS.JSON"));
      jsoncheck::check("FAULTS.JSON", "FAULTS.VNO");
    }
    return r;
  }
  // The waiver line of each finding of rules 1 to 8 (0: not waived).
  std::vector<int> waived_lines() const {
    std::vector<int> lines;
    for (const json& f : result["findings"])
      if (f["rule"].get<int>() <= 8) lines.push_back(f["waived"].is_null() ? 0 : f["waiver_line"].get<int>());
    return lines;
  }
  json result;
  testsupport::ScratchDir dir_;
};

TEST_F(VantoWaivers, WaivingEveryFindingExitsZeroWithEachUnderWaivedWithItsReason) {
  auto r = check(kAll);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(vantoe2e::mask(read_file("FAULTS.VNO")), golden("vanto_waivers_all.vno"));
  // Each finding names the reason of the waiver line that accepts it.
  const std::vector<std::string> lines = jsoncheck::lines_of(kAll);
  int waived = 0;
  for (const json& f : result["findings"]) {
    if (f["rule"].get<int>() > 8) {
      EXPECT_FALSE(f.contains("waived")) << f.dump();
      continue;
    }
    ASSERT_TRUE(f["waived"].is_string()) << f.dump();
    const std::string& line = lines.at(f["waiver_line"].get<std::size_t>() - 1);
    EXPECT_EQ(line.substr(line.find("# ") + 2), f["waived"].get<std::string>());
    ++waived;
  }
  EXPECT_EQ(waived, 27);
  EXPECT_EQ(result["stale_waivers"], json::array());
  for (const json& rule : result["summary"]["rules"]) {
    if (rule["rule"].get<int>() <= 8) {
      EXPECT_EQ(rule["findings"], rule["waived"]) << rule.dump();
    }
  }
}

TEST_F(VantoWaivers, WithoutWaiversReportAndResultAreAsBefore) {
  auto r = check(nullptr);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(vantoe2e::mask(read_file("FAULTS.VNO")), golden("vanto_waivers_none.vno"));
  EXPECT_EQ(result, json::parse(golden("vanto_waivers_none.json")));
}

// A finding left without waiver fails the gate; a waiver that matches
// nothing is reported with its line number and, alone, gives 3.
TEST_F(VantoWaivers, ExitCodesGateOnUnwaivedFindingsAndStaleWaivers) {
  std::string all(kAll);
  const std::string vcc = "4 NET VCC # supply from outside\n";
  std::string without_vcc = all;
  without_vcc.erase(without_vcc.find(vcc), vcc.size());
  const std::string stale = "4 NET NOSUCH # the net was removed\n";

  auto r = check(without_vcc.c_str());
  EXPECT_EQ(r.exit_code, 2) << r.out;
  for (const json& f : result["findings"]) {
    if (f["rule"] == 4) {
      EXPECT_EQ(f["waived"].is_null(), f["net"] == "VCC") << f.dump();
    }
  }
  EXPECT_NE(read_file("FAULTS.VNO").find("Rule 4                                           6       4\n"),
            std::string::npos);

  r = check((all + stale).c_str());
  EXPECT_EQ(r.exit_code, 3) << r.out;
  const std::string report = read_file("FAULTS.VNO");
  EXPECT_EQ(report.substr(report.find("\n\n\n[ STALE WAIVERS ]")),
            "\n\n\n[ STALE WAIVERS ]\n\nLine  Waiver\n----  ------\n"
            "  15  4 NET NOSUCH # the net was removed\n");
  EXPECT_EQ(result["stale_waivers"], json::parse(R"([{"line": 15, "waiver": "4 NET NOSUCH # the net was removed"}])"));
  EXPECT_NE(report.find("Stale waivers                                            1\n"), std::string::npos);

  r = check((without_vcc + stale).c_str());
  EXPECT_EQ(r.exit_code, 2) << r.out;
}

TEST_F(VantoWaivers, WildcardsAndPinsWaiveExactlyWhatTheyName) {
  // Rule 4 lists NODRV (U2A A:1, U5B A:3, U6A A:1, U6B B:2) and VCC
  // (R1 1:1, U6A B:2); rule 1 lists U1A B:2, U1D Y:14 and G9's three pins.
  auto r = check("4 net v* # any net starting with V\n"
                 "1 PART U1A PIN 2 # pin number 2 of U1A only\n"
                 "4 PART U6A PIN B:2 # as the report prints it\n");
  EXPECT_EQ(r.exit_code, 2) << r.out;
  // The findings of rules 1 and 4 in report order: the lines not waived,
  // then the Waived list.
  std::vector<std::string> got;
  for (const json& f : result["findings"]) {
    const int k = f["rule"];
    if (k != 1 && k != 4) continue;
    got.push_back(std::to_string(k) + " " + f.value("net", "") + " " + f["component"].get<std::string>() +
                  " " + f["pin"].get<std::string>() + " " +
                  (f["waived"].is_null() ? "-" : std::to_string(f["waiver_line"].get<int>())));
  }
  EXPECT_EQ(got, (std::vector<std::string>{
                     "1  LIB:7400:U1D:U1 Y:14 -",
                     "1  LIB:7400:G9 A -",
                     "1  LIB:7400:G9 B -",
                     "1  LIB:7400:G9 Y -",
                     "1  LIB:7400:U1A:U1 B:2 2",
                     "4 NODRV LIB:7400:U2A:U2 A:1 -",
                     "4 NODRV LIB:7405:U5B:U5 A:3 -",
                     "4 NODRV LIB:7400:U6A:U6 A:1 -",
                     "4 NODRV LIB:7400:U6B:U6 B:2 -",
                     "4 VCC LIB:RES:R1:R1 1:1 1",
                     "4 VCC LIB:7400:U6A:U6 B:2 1",
                 }));
  // U6A's B:2 on VCC was waived by the wildcard first: the pin waiver
  // matched it too, so it is not stale.
  EXPECT_EQ(result["stale_waivers"], json::array());
}

// A waiver file that cannot be taken whole stops the program: nothing is
// checked, the earlier report stays, one line says what is wrong where.
TEST_F(VantoWaivers, AWaiverFileThatCannotBeTakenIsRefusedBeforeAnyCheck) {
  const struct {
    std::string file;  // empty: no file
    const char* out;
  } cases[] = {
      {"# reviewed\n1 PART G9 # spare\n1 PART U1A PIN B:2\n", "vanto: W.TXT:3: no reason: write it after '#'\n"},
      {"9 NET SIG # page connectors\n", "vanto: W.TXT:1: rule 9's page connector cross reference cannot be waived\n"},
      {std::string(1 << 20, '#') + "\n", "vanto: W.TXT: is larger than 1 MiB, the most a text input may have\n"},
      {"", "vanto: W.TXT: no such file\n"},
  };
  for (const auto& c : cases) {
    write_file("FAULTS.VNO", "the earlier report\n");
    std::remove("W.TXT");
    if (!c.file.empty()) write_file("W.TXT", c.file);
    auto r = testsupport::run(testsupport::bin_dir() + "/vanto FAULTS.NET -c ALL.CFG -W W.TXT -J FAULTS.JSON");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(read_file("FAULTS.VNO"), "the earlier report\n");
    std::vector<std::string> want{"ALL.CFG", "FAULTS.NET", "FAULTS.VNO"};
    if (!c.file.empty()) want.push_back("W.TXT");
    EXPECT_EQ(testsupport::list_dir(), want);
  }
}

// The waiver file is an input: no output takes its place.
TEST_F(VantoWaivers, TheWaiverFileIsNeverOverwritten) {
  write_file("W.TXT", kAll);
  const std::string vanto = testsupport::bin_dir() + "/vanto ";
  const struct {
    std::string args;
    const char* why;
  } cases[] = {
      {"FAULTS.NET w.txt -c ALL.CFG -W W.TXT", "vanto: W.TXT: is the waiver file, not overwritten by the report\n"},
      {"FAULTS.NET -c ALL.CFG -W W.TXT -J ./W.TXT", "the JSON result ./W.TXT would replace a file of the run\n"},
      {"-q -W W.TXT", "vanto: -W needs a netlist name: waivers are for a check from the command line\n"},
  };
  for (const auto& c : cases) {
    auto r = testsupport::run(vanto + c.args);
    EXPECT_EQ(r.exit_code, 1) << c.args;
    EXPECT_NE(r.out.find(c.why), std::string::npos) << r.out;
    EXPECT_EQ(read_file("W.TXT"), kAll) << c.args;
  }
}

}  // namespace
