// vanto's rules on small netlists, each report compared whole with its
// golden file (date and time masked). The configuration of each case
// switches on only the rules its netlist is made for.
#include <gtest/gtest.h>

#include <regex>

#include "tests/support/support.h"

namespace {

using testsupport::read_file;
using testsupport::write_file;

std::string mask(const std::string& text) {
  std::string t = std::regex_replace(text, std::regex(R"((\*     Date     :   ).{50})"),
                                     "$1<date>                                            ");
  return std::regex_replace(t, std::regex(R"((\*     Time     :   ).{50})"),
                            "$1<time>                                            ");
}

struct Case {
  const char* fixture;  // tests/e2e/fixtures/vanto_rules_<fixture>.txt
  const char* config;   // VANTO.CFG
  const char* golden;   // tests/e2e/golden/vanto_rules_<golden>.vno
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.golden; }

class VantoRules : public ::testing::TestWithParam<Case> {
 protected:
  testsupport::ScratchDir dir_;
};

TEST_P(VantoRules, ReportMatchesGolden) {
  const Case& c = GetParam();
  const std::string src = testsupport::source_dir() + "/tests/e2e/";
  ASSERT_EQ(testsupport::compile_netlist(
                read_file(src + "fixtures/vanto_rules_" + c.fixture + ".txt"), "DESIGN.XNL"),
            "");
  write_file("RULES.CFG", c.config);
  auto r = testsupport::run(testsupport::bin_dir() + "/vanto design -c RULES.CFG");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(mask(read_file("DESIGN.VNO")),
            read_file(src + "golden/vanto_rules_" + c.golden + ".vno"));
  // Only the netlist, the configuration and the report are left.
  EXPECT_EQ(testsupport::list_dir(),
            (std::vector<std::string>{"DESIGN.VNO", "DESIGN.XNL", "RULES.CFG"}));
}

INSTANTIATE_TEST_SUITE_P(
    Rules, VantoRules,
    ::testing::Values(
        // Floating pins, spare gates, nets 2 to 6, tied inputs.
        Case{"17", "VNO1 1 1 1 1 1 1 1 0 0 0 0", "17"},
        // Pins by position on a board; rule 2 on without findings.
        Case{"board", "VNO1 0 1 1 1 1 1 0 0 0 0 0", "board"},
        // Unpacked gates, duplicate sections, part mismatches.
        Case{"8", "VNO1 0 0 0 0 0 0 0 1 0 0 0", "8"},
        // Page connectors and attribute sums with three keywords.
        Case{"9", "VNO1 0 0 0 0 0 0 0 0 1 1 3 COST WEIGHT NOWHERE", "9"}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string("rules_") + i.param.golden; });

}  // namespace
