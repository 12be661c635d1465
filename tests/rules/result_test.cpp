// vanto's JSON result read from finished reports: the columns of every
// section, lines that continue the one above, and the summary.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "rules/result.h"
#include "tests/support/support.h"

namespace {

using json = nlohmann::json;

// The path starts at the source directory, so the working directory does not matter. Malformed
// JSON makes parse throw, which fails the test.
json result_of(const std::string& golden) {
  std::string text =
      testsupport::read_file(testsupport::source_dir() + "/tests/e2e/golden/" + golden);
  return json::parse(rules::report_json(text, "DESIGN.XNL", "DESIGN.VNO"));
}

// Findings of rule k, each as a compact JSON text without the rule number.
std::vector<std::string> findings(const json& j, int k) {
  std::vector<std::string> out;
  // Each finding is copied, because the rule number is erased from it while j stays untouched.
  for (json f : j["findings"])
    if (f["rule"] == k) {
      f.erase("rule");
      // The library's json type keeps object keys in alphabetical order, so the expected texts
      // must list their members that way. The findings themselves keep the order of the result.
      out.push_back(f.dump());
    }
  return out;
}

TEST(VantoJson, PinsNetsAndTiedInputs) {
  json j = result_of("vanto_rules_17.vno");
  EXPECT_EQ(findings(j, 1),
            (std::vector<std::string>{
                R"({"component":"7400:U1:IC1","path":"<CPU>","pin":"B:2"})",
                R"({"component":"7400:U1:IC1","path":"<CPU>","pin":"Y:3"})",
                R"({"component":"7410:U3","path":"<ALU:X3<CPU>","pin":"C"})",
                R"({"component":"7402:U11","path":"<CPU>","pin":"Y"})"}));
  // Net NP has no component or pin to name; those members must be present as null, not left out.
  EXPECT_EQ(findings(j, 2),
            (std::vector<std::string>{
                R"({"component":"BUF:B1","net":"N8","path":"<CPU>","pin":"IO"})",
                R"({"component":null,"net":"NP","path":"<CPU>","pin":null})",
                R"({"component":"RES:R1","net":"VCC","path":"<CPU>","pin":"2"})"}));
  EXPECT_EQ(findings(j, 7).size(), 4u);
  EXPECT_EQ(findings(j, 7)[1], R"({"component":"7400:U2:IC1","net":"N1","path":"<CPU>","pin":"B:5"})");
  // The array counts from 0, so index 4 holds rule 5.
  EXPECT_EQ(j["summary"]["rules"][4].dump(),
            R"({"count":1,"rule":5,"title":"Nets with more than one Output pin"})");
  // A missing key would read as null, which is not equal to 0, so this also requires the zero
  // count to be written.
  EXPECT_EQ(j["summary"]["counts"]["floating_i_o_pins"], 0);
  EXPECT_EQ(j["summary"]["counts"]["components_processed"], 16);
}

TEST(VantoJson, PackagingPageConnectorsAndSums) {
  json j = result_of("vanto_rules_8.vno");
  std::vector<std::string> pkg = findings(j, 8);
  // The size is asserted, not just expected, because the lines below index up to pkg[8].
  ASSERT_EQ(pkg.size(), 9u);
  EXPECT_EQ(pkg[0], R"({"component":"7400:G9","path":"<TOP>","problem":"unpacked"})");
  EXPECT_EQ(pkg[4], R"({"component":"7400:G1","path":"<TOP>","problem":"duplicate_reference","reference":"U5/A"})");
  EXPECT_EQ(pkg[8], R"({"component":"74LS00:G8","path":"<TOP>","problem":"gate_part_mismatch","reference":"U7"})");
  EXPECT_EQ(j["messages"].size(), 2u);

  j = result_of("vanto_rules_9.vno");
  // A connector with one side unknown has null for that sheet, and DATA is listed once per
  // destination. The second text needs the x delimiter because its value ends in a parenthesis and
  // a quote, which would close a plain raw string.
  EXPECT_EQ(findings(j, 9),
            (std::vector<std::string>{
                R"({"destination_sheet":"CPU","net":"ADDR","source_sheet":null})",
                R"x({"destination_sheet":null,"net":"CLK","source_sheet":"(sheet?)"})x",
                R"({"destination_sheet":"IO","net":"DATA","source_sheet":"MEM"})",
                R"({"destination_sheet":"CPU","net":"DATA","source_sheet":"MEM"})"}));
  // The sum is a string, so its six decimals are part of what is compared.
  EXPECT_EQ(findings(j, 10)[0], R"({"attribute":"COST","sum":"3.500000"})");
  // This message carries its place in a separate member, "in"; the one at index 3 has no such
  // member.
  EXPECT_EQ(j["messages"][0].dump(),
            R"({"in":"<PGC2:P6<CPU>","number":10,"text":"Page connector has invalid number of pins"})");
  EXPECT_EQ(j["messages"][3].dump(), R"({"number":15,"text":"Attribute not found: NOWHERE"})");
}

}  // namespace
