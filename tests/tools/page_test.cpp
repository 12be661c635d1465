// The page writer on results made up for the case: what is not a result,
// names that must stay text, the fields of newer results, the marks of the
// drawings.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "tests/support/support.h"
#include "tools/page.h"

namespace {

using testsupport::occurrences;
using testsupport::table_rows;

// Feeds hand-made JSON results to page::render and searches the returned HTML text for what must
// and must not be there. The cases build their JSON with kesto() or a local vanto lambda, pass it
// through the helper below, then count markers or table rows in the string. The helper reports a
// refused result with its error but still returns the html, so the caller's checks run on whatever
// was written. It also sets a fixed fallback date, which a result without a date of its own must
// show. Refusals are tested by calling page::render directly, as there the error text matters.
std::string render(const std::string& json) {
  page::Options o;
  o.fallback_date = "2024-01-02 03:04:05";
  std::string html, error;
  EXPECT_TRUE(page::render(json, o, html, error)) << error;
  return html;
}

// A kesto result: suspect nets Q of each netlist; `extra` goes at the end.
std::string kesto(const std::string& part1, const std::string& net1, const std::string& extra) {
  // The arguments are pasted into the JSON unescaped, so a quote or backslash in a name must
  // arrive already escaped for JSON, and a non-empty `extra` must begin with a comma. part1 is
  // drawn on net1 and is the counterpart of R7 on Q. R9 has no counterpart, and its only pin has a
  // null `drawn`, so it hangs on no net.
  return R"({"program": "kesto", "schema_version": 2, "netlists": ["A.NET", "B.NET"], "mixed": false,
  "with_names": false, "equivalent": false, "matched": [], "date": "2024-05-06 07:08:09", "exit_code": 2,
  "summary": {"parts": [2, 2], "nets": [2, 2], "suspect_parts": [0, 0], "suspect_nets": [1, 1],
              "spare_parts": [0, 0], "floating_nets": [0, 0]},
  "lists": {"suspect_parts": [[], []], "spare_parts": [[], []], "floating_nets": [[], []],
            "suspect_nets": [[{"name": ")" + net1 + R"(", "parent": "BOARD", "pins": [
                                {"part": ")" + part1 + R"(", "definition": "RES", "position": 2, "number": "2", "name": "2"}]}],
                             [{"name": "Q", "parent": "BOARD", "pins": []}]]},
  "suspect_groups": {"count": 1, "groups": [{
    "netlist1": {"nets": [{"name": ")" + net1 + R"(", "pins": 5}],
                 "parts": [{"name": ")" + part1 + R"(", "reference": ")" + part1 + R"(", "definition": "RES",
                            "suspect": false, "counterpart": "R7", "pin_count": 2,
                            "pins": [{"position": 2, "number": "2", "name": "2", "net": ")" + net1 + R"(", "drawn": 0}]},
                           {"name": "R9", "reference": "R9", "definition": "RES", "suspect": true, "pin_count": 2,
                            "pins": [{"position": 1, "number": "1", "name": "1", "net": "GND", "drawn": null}]}],
                 "all_nets": 1, "all_parts": 2},
    "netlist2": {"nets": [{"name": "Q", "pins": 1}],
                 "parts": [{"name": "R7", "reference": "R7", "definition": "RES", "suspect": false,
                            "counterpart": ")" + part1 + R"(", "pin_count": 2,
                            "pins": [{"position": 2, "number": "2", "name": "2", "net": "Q", "drawn": 0}]}],
                 "all_nets": 1, "all_parts": 1}}]}
  )" + extra + "}";
}

TEST(Page, WhatIsNotAResultIsRefused) {
  // The cases go from the outside in: text that does not parse, JSON without a usable program
  // name, then a known program whose required members are missing or of the wrong kind, such as
  // findings given as an object instead of an array.
  const std::pair<const char*, const char*> cases[] = {
      {"", "not a JSON text"},
      {"{\"program\": \"kesto\"", "not a JSON text"},
      {"[1, 2]", "not a result of kesto or vanto (no \"program\")"},
      {"{\"program\": 7}", "not a result of kesto or vanto (no \"program\")"},
      {"{\"program\": \"vanto\", \"findings\": {}}", "not a complete result of vanto"},
      {"{\"program\": \"kesto\", \"netlists\": 1, \"summary\": {}}", "not a complete result of kesto"},
  };
  // html and error are new in each round, so a message left by one case cannot satisfy the next.
  for (auto [text, why] : cases) {
    std::string html, error;
    EXPECT_FALSE(page::render(text, page::Options(), html, error)) << text;
    EXPECT_EQ(error, why) << text;
  }
  // Fields of the wrong type read as absent: the page is still made.
  std::string html, error;
  // An array of findings and a summary object are enough to pass as complete. Inside them the
  // number 5 stands where a finding should be, and rules, netlist and messages have the wrong
  // type.
  EXPECT_TRUE(page::render(R"({"program": "vanto", "findings": [{"rule": "x"}, 5], "summary": {"rules": 3},
                              "netlist": ["N"], "messages": "m"})",
                           page::Options(), html, error))
      << error;
}

// Names are the netlists' bytes: whatever they hold stays text, links to
// nowhere else, and gives ids that stand in links as they are.
TEST(Page, NamesStayText) {
  // After the C++ and JSON escapes are undone, the net name holds an ampersand, both kinds of
  // quote, the control character 1 and a backslash. The script tag also comes in through the moved
  // pins, so more than one place that writes names is tried.
  const std::string html =
      render(kesto("<script>alert(1)</script>", "HTTP://X&'\\\"\\u0001\\\\N", ", \"differences\": {"
                   "\"moved_pins\": [{\"part\": \"<script>alert(1)</script>\", \"pin\": \"2\", \"name\": \"2\","
                   " \"netlist1\": {\"pin\": true, \"net\": \"https://y\"}, \"netlist2\": {\"pin\": false, "
                   "\"net\": null}}], \"without_counterpart\": [[\"R9\"], []]}"));
  EXPECT_EQ(occurrences(html, "<script>"), 1u);  // the page's own
  EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  std::string lower = html;
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF, which bytes above 127 would be where char is signed.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Lower case lets the search catch HTTP: too. The names bring in both schemes, yet the total
  // must equal the namespace declarations alone, so even as visible text a name may not appear
  // with its scheme and colon in plain form. "https:" does not contain "http:", so nothing is
  // counted twice.
  EXPECT_EQ(occurrences(lower, "http:") + occurrences(lower, "https:"),
            occurrences(html, "xmlns=\"http://www.w3.org/2000/svg\""));
  EXPECT_EQ(occurrences(html, "xmlns=\"http://www.w3.org/2000/svg\""), 1u);
  EXPECT_EQ(html.find("<!DOCTYPE html>\n"), 0u);
  EXPECT_EQ(html.find("<?xml"), std::string::npos);
  EXPECT_EQ(html.find("<!--"), std::string::npos);
  EXPECT_EQ(html.find('\x01'), std::string::npos);
  std::set<std::string> ids;
  // The raw string needs its own delimiter because the pattern itself contains a parenthesis
  // followed by a quote. The leading space class keeps attributes that merely end in "id" out.
  const std::regex id(R"re(\sid="([^"]*)")re");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), id); it != std::sregex_iterator(); ++it) {
    std::string v = (*it)[1];
    EXPECT_TRUE(std::regex_match(v, std::regex("[A-Za-z0-9._-]+"))) << v;
    // insert gives false in `second` for an id already seen; a repeated id would leave links to it
    // ambiguous.
    EXPECT_TRUE(ids.insert(v).second) << "twice: " << v;
  }
  // Links are checked in a second pass, once the set of ids is full, because a link may stand
  // before the element it points to.
  const std::regex href(R"re(href="#([^"]*)")re");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), href); it != std::sregex_iterator(); ++it)
    EXPECT_TRUE(ids.count((*it)[1])) << "a link to no element: " << (*it)[1];
}

// The moved pin is marked on both sides (in netlist 2 on the counterpart
// of the part netlist 1 names), the part without counterpart too, and a
// net with more pins than drawn says how many more.
TEST(Page, DrawingMarksMovedPinsAndLoneParts) {
  // The moved pin names R1 alone. The mark in netlist 2 must therefore be found through R1's
  // counterpart, R7, which the checks on the second half look for.
  const std::string html = render(kesto("R1", "Q", R"(, "differences": {"moved_pins": [{"part": "R1",
    "pin": "2", "name": "2", "netlist1": {"pin": true, "net": "Q"}, "netlist2": {"pin": true, "net": "Q"}}],
    "without_counterpart": [["R9"], []]})"));
  ASSERT_EQ(occurrences(html, "<svg class=\"drawing\""), 1u);
  std::size_t a = html.find("class=\"side netlist1\""), b = html.find("class=\"side netlist2\"");
  // If the first side is missing, find gives npos, the largest value, and this stops the test
  // before the positions are used to cut the page.
  ASSERT_LT(a, b);
  // The first piece ends where the second side begins, but the second runs to the end of the page
  // and so takes in whatever follows the drawing.
  const std::string one = html.substr(a, b - a), two = html.substr(b);
  // The closing quote is part of the search, so an edge with further classes after "moved" would
  // not count.
  EXPECT_EQ(occurrences(one, "class=\"edge pin moved\""), 1u);
  EXPECT_NE(one.find("R1 pin 2 on Q"), std::string::npos);
  EXPECT_EQ(occurrences(two, "class=\"edge pin moved\""), 1u);
  EXPECT_NE(two.find("R7 pin 2 on Q"), std::string::npos);
  // R9 carries both marks: suspect from its own entry in the group, alone from the
  // without_counterpart list.
  EXPECT_EQ(occurrences(one, "class=\"node part suspect alone\""), 1u);  // R9
  // Q is the one net node on this side. GND is named by R9's pin but is not among the group's
  // nets.
  EXPECT_EQ(occurrences(one, "class=\"node net\""), 1u);
  EXPECT_NE(one.find("and 4 more"), std::string::npos);  // 5 pins, one drawn
  EXPECT_EQ(table_rows(html, "moved-pins"), 1u);
  EXPECT_EQ(table_rows(html, "without-counterpart"), 1u);
  // Without -D the drawing says that moved pins are not marked.
  const std::string plain = render(kesto("R1", "Q", ""));
  // With no differences member there is nothing to mark, and the page must say why instead of
  // looking as if no pin had moved.
  EXPECT_EQ(occurrences(plain, "class=\"edge pin moved\""), 0u);
  EXPECT_NE(plain.find("Moved pins are marked when the run had -D."), std::string::npos);
}

// Lists that later results add are shown when present, each entry a row,
// and absent ones give nothing.
TEST(Page, FieldsOfNewerResults) {
  // `extra` first closes the differences object and then adds packaging beside it, so lists at
  // both levels are tried.
  const std::string k = render(kesto("R1", "Q", R"(, "differences": {"moved_pins": [],
    "without_counterpart": [[], []],
    "changed_attributes": [{"part": "C7", "attribute": "VALUE", "netlist1": "47pF", "netlist2": "18pF"}],
    "exchanged_pins": [{"part": "R5", "pins": ["1", "2"], "leq": 1}],
    "unused_sections": [{"part": "U2", "section": "C", "pins": ["8", "14"]}, {"part": "H1"}]},
    "packaging": [{"gate": "G7", "part": "U2", "section": "C", "pins": ["8", "9", "10"]}])"));
  EXPECT_EQ(table_rows(k, "diff-changed_attributes"), 1u);
  EXPECT_EQ(table_rows(k, "diff-exchanged_pins"), 1u);
  // The second entry, H1, has neither section nor pins and still gets its row.
  EXPECT_EQ(table_rows(k, "diff-unused_sections"), 2u);
  EXPECT_EQ(table_rows(k, "packaging-list"), 1u);
  EXPECT_NE(k.find("<td>47pF</td>"), std::string::npos);
  EXPECT_NE(k.find("<td>8, 9, 10</td>"), std::string::npos);
  // Each count takes its own singular or plural. The verdict below ends right after the changed
  // attribute, as the "<" shows: exchanged pins and unused sections are listed but not given there
  // as differences.
  EXPECT_NE(k.find("1 changed attribute, 1 exchanged pin, 2 unused sections"), std::string::npos);
  // The verdict in the words of the differences, where the result has them.
  EXPECT_NE(k.find("The netlists differ: 1 changed attribute<"), std::string::npos);
  const std::string plain = render(kesto("R1", "Q", ""));
  EXPECT_EQ(plain.find("Changed attributes"), std::string::npos);
  EXPECT_EQ(plain.find("Packaging"), std::string::npos);

  // A vanto result with two findings of rule 2 and rule 9's cross reference.
  auto vanto = [](const std::string& waived1, const std::string& waived2, const std::string& extra) {
    // The waived texts go inside the first and second finding and `extra` after the findings
    // array, so each must be empty or begin with a comma.
    return R"({"program": "vanto", "schema_version": 2, "netlist": "D.NET", "report": "D.VNO",
      "messages": [], "summary": {"rules": [{"rule": 2, "title": "Nets with one or no connections", "count": 2},
                                            {"rule": 9, "title": "Page connector cross reference", "count": 1}],
                                  "counts": {"floating_i_o_pins": 0}},
      "findings": [{"rule": 2, "net": "TP1", "pin": null, "component": null, "path": "<MAIN>")" + waived1 + R"(},
                   {"rule": 2, "net": "TP2", "pin": "1", "component": "R1", "path": "<MAIN>")" + waived2 + R"(},
                   {"rule": 9, "net": "SIG", "source_sheet": "AUX", "destination_sheet": "MAIN"}])" +
           extra + "}";
  };
  const std::string waived = render(vanto(R"(, "waived": "test point")",
                                          R"(, "waived": {"reason": "reviewed", "line": 4})",
                                          R"(, "stale_waivers": [{"line": 7, "rule": 3, "waiver": "NET X*"}])"));
  // Waived findings keep their rows; the waiver changes the verdict, not the list.
  EXPECT_EQ(table_rows(waived, "rule-2-findings"), 2u);
  EXPECT_EQ(table_rows(waived, "rule-9-findings"), 1u);
  EXPECT_EQ(table_rows(waived, "stale-waiver-list"), 1u);
  EXPECT_NE(waived.find("<td>reviewed (line 4)</td>"), std::string::npos);
  // The rule 9 entry has no waiver, yet the verdict finds nothing unwaived: a cross reference is
  // information and does not count as a finding.
  EXPECT_NE(waived.find("No finding that is not waived (2 waived), 1 stale waiver"), std::string::npos);
  // The count is 0 and its label is shown all the same.
  EXPECT_NE(waived.find("Floating I/O pins"), std::string::npos);
  EXPECT_NE(waived.find("2024-01-02 03:04:05"), std::string::npos);  // no date in the result
  const std::string open = render(vanto("", "", ""));
  EXPECT_EQ(open.find("Waived"), std::string::npos);
  EXPECT_EQ(open.find("Stale waivers"), std::string::npos);
  // Three entries, but 2 findings, again because the cross reference is left out.
  EXPECT_NE(open.find("2 findings"), std::string::npos);
}

}  // namespace
