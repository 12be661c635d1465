// vanto's rules on small netlists, each report compared whole with its
// golden file (date and time masked). The configuration of each case
// switches on only the rules its netlist is made for.
#include <gtest/gtest.h>

#include <regex>

#include "tests/e2e/json_check.h"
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
  auto r = jsoncheck::run_checked(testsupport::bin_dir() + "/vanto design -c RULES.CFG",
                                  "DESIGN.VNO");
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

// Limits of 100: connectors of one net per group, unpacked gates listed.
class VantoRulesLimits : public ::testing::Test {
 protected:
  std::string run(const std::string& netlist, const char* config) {
    EXPECT_EQ(testsupport::compile_netlist(netlist, "DESIGN.XNL"), "");
    write_file("RULES.CFG", config);
    auto r = jsoncheck::run_checked(testsupport::bin_dir() + "/vanto design -c RULES.CFG",
                                    "DESIGN.VNO");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    return read_file("DESIGN.VNO");
  }
  static std::string gates(const std::string& def, int n, const std::string& attrs) {
    std::string t;
    for (int i = 1; i <= n; ++i) t += "inst C" + std::to_string(i) + " " + def + "\n" + attrs + "  pins BUS\n";
    return t;
  }
  testsupport::ScratchDir dir_;
};

TEST_F(VantoRulesLimits, TheHundredAndFirstConnectorOfANetStartsAGroup) {
  const std::string report = run(
      "netlist version 3 format 10\ndef ROOT cmptype -1\ndef SHEETD cmptype -2\n"
      "def PGC cmptype 1\n  pin P in 0\ninst ROOT ROOT\ninst S1 SHEETD\n  attr SHEET 0 \"CPU\"\n" +
          gates("PGC parent S1", 101, "  attr PGCONN 0 \"IN\"\n") + "net BUS\n",
      "VNO1 0 0 0 0 0 0 0 0 1 0 0");
  const std::string first = "BUS" + std::string(27, ' ') + "CPU\n";
  std::string more;
  for (int i = 0; i < 99; ++i) more += std::string(30, ' ') + "CPU\n";
  const std::string section = "---          ------------     ------------------\n" + first + more + first;
  EXPECT_EQ(report.size() - section.size(), report.rfind(section)) << report;
  EXPECT_NE(report.find("9. Page connector cross reference                        101\n"),
            std::string::npos);
}

TEST_F(VantoRulesLimits, UnpackedGatesPastAHundredAreCountedNotListed) {
  const std::string report =
      run("netlist version 3 format 10\ndef ROOT cmptype -1\ndef G cmptype 1\n  pin P in 0\n"
          "inst ROOT ROOT\n" + gates("G", 101, "") + "net BUS\n",
          "VNO1 0 0 0 0 0 0 0 1 0 0 0");
  EXPECT_NE(report.find("\n\n[ MESSAGES ]\n\n[ 12] Exceeds maximum number of unpacked components\n\n\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("\nG:C100" + std::string(21, ' ') + "\n"), std::string::npos);  // no path
  EXPECT_EQ(report.find("G:C101"), std::string::npos);
  EXPECT_NE(report.find("Number of unpacked components                            101\n"),
            std::string::npos);
}

// Rule 4 passes over a net whose pins are all marked passive (PINTYPE,
// as imports mark them); without the mark every net without a driver is
// listed, as always.
TEST_F(VantoRulesLimits, NetsOfPassivePinsMissNoOutput) {
  const std::string netlist =
      "netlist version 3 format 20\ndef ROOT cmptype -1\n"
      "def R cmptype 1\n  pin 1 in 0\n    attr PINTYPE \"passive\"\n  pin 2 in 0\n    attr PINTYPE \"passive\"\n"
      "def IC cmptype 1\n  pin A in 0\n  pin B in 0\n    attr PINTYPE \"power_in\"\n"
      "inst ROOT ROOT\ninst R1 R\n  pins N1 N2\ninst R2 R\n  pins N1 N3\ninst U1 IC\n  pins N2 N3\n"
      "net N1\nnet N2\nnet N3\nnet N4\n";
  const std::string mark = "    attr PINTYPE \"passive\"\n";
  std::string unmarked = netlist;
  for (std::size_t at; (at = unmarked.find(mark)) != std::string::npos;) unmarked.erase(at, mark.size());
  struct Case {
    const std::string& text;
    const char* count;
    bool n1;
  } cases[] = {{netlist, "3", false}, {unmarked, "4", true}};
  for (const Case& c : cases) {
    const std::string report = run(c.text, "VNO1 0 0 0 1 0 0 0 0 0 0 0");
    EXPECT_NE(report.find(std::string("4. Nets with no Output pins                                ") + c.count + "\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(report.find("\nN1       1 "), c.n1 ? report.find("\nN1       1 ") : std::string::npos) << report;
    EXPECT_NE(report.find("\nN2       2 "), std::string::npos) << report;
    EXPECT_NE(report.find("\nN4"), std::string::npos) << report;
  }
}

// A database failure while the rules run ends the run: the report keeps
// its header only and the report body stays on disk with what was written.
class VantoRulesStopped : public ::testing::Test {
 protected:
  testsupport::RunResult run(const char* config) {
    const std::string src = testsupport::source_dir() + "/tests/e2e/";
    EXPECT_EQ(testsupport::compile_netlist(read_file(src + "fixtures/vanto_rules_short.txt"),
                                           "DESIGN.XNL"),
              "");
    write_file("RULES.CFG", config);
    auto r = testsupport::run(testsupport::bin_dir() + "/vanto design -c RULES.CFG");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(mask(read_file("DESIGN.VNO")),
              read_file(src + "golden/vanto_rules_header_only.vno"));
    return r;
  }
  testsupport::ScratchDir dir_;
};

TEST_F(VantoRulesStopped, NetListingAbortsOnAMissingPinNumber) {
  auto r = run("VNO1 0 1 0 0 0 0 0 0 0 0 0");
  EXPECT_EQ(r.out.find("[  "), std::string::npos) << r.out;  // no message is raised
  EXPECT_EQ(read_file("VANTO1.$$$"),
            "\n\n\n[2. Nets with one or no connections ]\n"
            "\nNets     Pins              Component                  Pathname\n"
            "----     ----              ---------                  --------\n"
            "\n** nlgtrefp ( B ) failed in rcoutnt.\n"
            "\n** RCOUTNT Aborted.\n");
  EXPECT_NE(read_file("NLERR.MSG").find("Bad pin# (1) given OR null string."), std::string::npos);
}

TEST_F(VantoRulesStopped, InstancePassReportsTheStoppedDatabase) {
  auto r = run("VNO1 1 0 0 0 0 0 0 0 0 0 0");
  EXPECT_NE(r.out.find("\n[  4] Cannot access the netlist: DESIGN.XNL\n"), std::string::npos)
      << r.out;
  // The floating pin line of U1 is written after the database stopped.
  EXPECT_NE(read_file("VANTO1.$$$").find("Y                 :U1                        \n"
                                        "** Failed to get parent comp invocation name.\n"),
            std::string::npos);
}

}  // namespace

namespace {

// Rule 10 reads a decimal number from the start of a value, as the old
// platform's %f did: "0x10" is 0, while "inf" and "nan" are no numbers.
TEST_F(VantoRulesLimits, AttributeSumsReadDecimalNumbersOnly) {
  const std::string report =
      run("netlist version 3 format 10\ndef ROOT cmptype -1\ndef R cmptype 1\n  pin P in 0\n"
          "inst ROOT ROOT\n"
          "inst R1 R\n  attr COST 0 \"0x10\"\n  pins N\n"
          "inst R2 R\n  attr COST 0 \" 1e2\"\n  pins N\n"
          "inst R3 R\n  attr COST 0 \"-.5\"\n  pins N\n"
          "inst R4 R\n  attr COST 0 \"inf\"\n  pins N\n"
          "inst R5 R\n  attr COST 0 \"nan\"\n  pins N\n"
          "net N\n",
          "VNO1 0 0 0 0 0 0 0 0 0 1 1 COST");
  EXPECT_NE(report.find("COST             99.500000\n"), std::string::npos) << report;
  std::size_t first = report.find("[ 14]");
  ASSERT_NE(first, std::string::npos) << report;
  EXPECT_NE(report.find("[ 14]", first + 1), std::string::npos) << report;  // R4 and R5
  EXPECT_EQ(report.find("inf\n"), std::string::npos) << report;
}

}  // namespace
