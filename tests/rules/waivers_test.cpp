// The waiver file reader: what a line waives, and every way a line is
// refused, with its line number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/internal.h"

namespace {

using rules::Waiver;

// The eight input lines give five waivers. Blank lines and whole-line comments give none but still
// count, so the expected line numbers run 3, 4, 5, 6, 8.
TEST(Waivers, LinesSayWhatTheyWaive) {
  std::vector<Waiver> w;
  ASSERT_EQ(rules::parse_waivers("\xEF\xBB\xBF# reviewed 2026-12-01\n"
                                 "\n"
                                 "  4 NET vcc   # supplied from the connector \r\n"
                                 "2\tnet TP*\t#test pads\n"
                                 "1 Part u1a pin b:2 # spare input\n"
                                 "8 PART RST# # the '#' of a name is no reason\n"
                                 "   # an indented comment\n"
                                 "7 PART * # every component",
                                 w),
            "");
  // This must stop the test on a mismatch, because the loop below indexes want by the size of w
  // and would run past its five entries.
  ASSERT_EQ(w.size(), 5u);
  // name and pin are expected in upper case, and a closing '*' moves out of name into prefix, so
  // "TP*" becomes "TP" with prefix true and a lone "*" leaves an empty name. text keeps the case
  // as typed, without the outer blanks or the CR.
  struct Want {
    int line, rule;
    bool net;
    const char* name;
    bool prefix;
    const char* pin;
    const char* reason;
    const char* text;
  } want[] = {
      {3, 4, true, "VCC", false, "", "supplied from the connector", "4 NET vcc   # supplied from the connector"},
      {4, 2, true, "TP", true, "", "test pads", "2\tnet TP*\t#test pads"},
      {5, 1, false, "U1A", false, "B:2", "spare input", "1 Part u1a pin b:2 # spare input"},
      {6, 8, false, "RST#", false, "", "the '#' of a name is no reason",
       "8 PART RST# # the '#' of a name is no reason"},
      {8, 7, false, "", true, "", "every component", "7 PART * # every component"},
  };
  for (std::size_t i = 0; i < w.size(); ++i) {
    EXPECT_EQ(w[i].line, want[i].line) << i;
    EXPECT_EQ(w[i].rule, want[i].rule) << i;
    EXPECT_EQ(w[i].net, want[i].net) << i;
    EXPECT_EQ(w[i].name, want[i].name) << i;
    EXPECT_EQ(w[i].prefix, want[i].prefix) << i;
    EXPECT_EQ(w[i].pin, want[i].pin) << i;
    EXPECT_EQ(w[i].reason, want[i].reason) << i;
    EXPECT_EQ(w[i].text, want[i].text) << i;
  }
}

TEST(Waivers, AMalformedLineIsRefusedWithItsNumberAndNothingIsKept) {
  // The 20-digit rule number is too large for 64 bits, yet the message must repeat it digit for
  // digit, so it may not wrap into a valid rule.
  const struct {
    const char* line;
    const char* why;
  } cases[] = {
      {"4 NET VCC", "no reason: write it after '#'"},
      {"4 NET VCC #   ", "the reason after '#' is empty"},
      {"NET VCC # r", "a waiver starts with its rule number (1 to 8)"},
      {"-4 NET VCC # r", "a waiver starts with its rule number (1 to 8)"},
      {"0 NET VCC # r", "there is no rule 0 (rules 1 to 8 can be waived)"},
      {"99999999999999999999 NET VCC # r",
       "there is no rule 99999999999999999999 (rules 1 to 8 can be waived)"},
      {"9 NET SIG # r", "rule 9's page connector cross reference cannot be waived"},
      {"10 PART R1 # r", "rule 10's attribute sums cannot be waived"},
      {"4 # r", "NET or PART is missing after the rule number"},
      {"4 BUS VCC # r", "expected NET or PART after the rule number, not 'BUS'"},
      {"4 NET # r", "NET needs a name"},
      {"1 NET SIG # r", "rule 1 names no nets: waive its lines with PART"},
      {"8 NET SIG # r", "rule 8 names no nets: waive its lines with PART"},
      {"4 NET V*C # r", "a '*' may stand only at the end of a name"},
      {"4 NET VCC PIN 1 # r", "a NET has no PIN: write PART reference PIN pin"},
      {"8 PART U1 PIN 1 # r", "rule 8 names no pins"},
      {"1 PART U1 PIN # r", "PIN needs a pin"},
      {"1 PART U1 PIN 1* # r", "a pin has no wildcard '*'"},
      {"1 PART U1 A # r", "unexpected 'A' before the reason"},
      {"1 PART U1 PIN 1 2 # r", "unexpected '2' before the reason"},
  };
  for (const auto& c : cases) {
    std::vector<Waiver> w;
    // The bad line stands third, after a good waiver and a blank line, which is why each expected
    // message starts with "3: ".
    const std::string text = "1 PART G9 # spare\n\n" + std::string(c.line) + "\n";
    const std::string got = rules::parse_waivers(text, w);
    if (std::string(c.why).empty()) {
      EXPECT_EQ(got, "") << c.line;
      continue;
    }
    EXPECT_EQ(got, "3: " + std::string(c.why)) << c.line;
    EXPECT_TRUE(w.empty()) << c.line;
  }
  std::vector<Waiver> w;
  // The length 14 is passed because a plain C string would end at the NUL, after the 7 characters
  // "4 NET V".
  EXPECT_EQ(rules::parse_waivers(std::string("4 NET V\0C # r\n", 14), w), "1: a NUL byte in the line");
}

}  // namespace
