// Report header box, title, names line and summary.
#include <sstream>

#include "tests/compare/report_fixture.h"

namespace reporttest {
namespace {

using cpreport::cprpt;

// Two boards of one part and one net each, everything matched.
class HeaderTest : public ReportTest {
 protected:
  void matched_boards() {
    // The counts are set by hand, apart from the graph built below. An instance count includes the
    // root, so 2 instances a side (root and U1) are reported as 1 part.
    sides(20, 20, 2, 2, 1, 1);
    Builder b;
    int r1 = b.comp("ROOT", "ROOT", "", -1, model::kMatched);
    int u1 = b.comp("7400", "U1", "U1", r1, model::kMatched);
    int n1 = b.net("N1", r1, model::kMatched);
    int r2 = b.comp("ROOT", "ROOT", "", -1, model::kMatched);
    int u2 = b.comp("7400", "U1", "U1", r2, model::kMatched);
    int n2 = b.net("N1", r2, model::kMatched);
    b.pin(u1, n1, "1");
    b.pin(u2, n2, "1");
    // finish takes the vertex number at which Netlist2 begins, so it gets r2, the first vertex
    // added for that side.
    b.finish(r2);
  }
  // The names line: from the end of the title to the first summary line.
  std::string names_line() {
    std::string t = text();
    // The text searched for is 12 dashes, 2 blanks and 2 newlines, the 16 characters that are
    // skipped below to land on the first character of the names line.
    std::size_t a = t.find("------------  \n\n");
    std::size_t b = t.find(" Number of ");
    // Without this check a missing title would make a wrap round to 15 after the addition, and the
    // slice would come from inside the box. An empty string fails the caller's comparison instead.
    if (a == std::string::npos || b == std::string::npos) return "";
    a += 16;
    return t.substr(a, b - a);
  }
  std::string summary() {
    std::string t = text();
    std::size_t a = t.find(" Number of ");
    // The slice runs to the end of the text, so a comparison with it also covers the closing blank
    // lines and anything written after them.
    return a == std::string::npos ? "" : t.substr(a);
  }
};

TEST_F(HeaderTest, AllMatchedWritesHeaderAndZeroSummaryOnly) {
  matched_boards();
  EXPECT_EQ(cprpt(out_, "A.NET", "B.NET", ""), 0);
  std::string t = text();
  expect_golden(t, "report_all_matched.ksr");

  // Every line of the box is "%" and 70 characters ending in "*".
  std::istringstream in(t.substr(0, t.find("\n\n")));
  std::string line;
  // The report opens with a newline before the box, so the first line read is empty and is not
  // counted.
  std::getline(in, line);
  EXPECT_EQ(line, "");
  int lines = 0;
  while (std::getline(in, line)) {
    ++lines;
    // This has to be an ASSERT: a shorter line would make the read of line[70] below go out of
    // range.
    ASSERT_EQ(line.size(), 71u) << line;
    EXPECT_EQ(line[0], '%');
    EXPECT_EQ(line[70], '*');
  }
  // The count also catches an empty box, for which the loop above would check nothing.
  EXPECT_EQ(lines, 10);
  EXPECT_NE(t.find("     Comparison Made     :   WITHOUT Part Names         "), std::string::npos);
  // Nothing follows the summary.
  const std::string tail = " Number of Floating Nets     0           Number of Floating Nets     0     \n\n\n";
  // The sizes are unsigned, so with a shorter text the subtraction below would wrap and substr
  // would throw.
  ASSERT_GE(t.size(), tail.size());
  EXPECT_EQ(t.substr(t.size() - tail.size()), tail);
}

TEST_F(HeaderTest, ComparisonLineFollowsNamesOptionAndKind) {
  struct Case {
    // Format 10 is worded as gates and 20 as parts. With mixed set, the line shows the part
    // reference file instead, and an empty name leaves its column blank.
    int f1, f2, mixed, usenames;
    const char* prf;
    const char* expect;
  } cases[] = {
      {10, 10, 0, 1, "", "     Comparison Made     :   WITH Gate Names                         *"},
      {10, 10, 0, 0, "", "     Comparison Made     :   WITHOUT Gate Names                      *"},
      {20, 20, 0, 1, "", "     Comparison Made     :   WITH Part Names                         *"},
      {10, 20, 1, 0, "X.LIB",
       "     Part Reference File :   X.LIB                                   *"},
      {10, 20, 1, 0, "", "     Part Reference File :                                           *"},
  };
  for (const Case& c : cases) {
    // The fixture's set-up runs once per test, not once per row, so each row clears the shared
    // graph and settings before filling in its own.
    model::reset();
    cpmsg::reset();
    sides(c.f1, c.f2, 1, 1, 0, 0);
    cpmsg::state().settings.mixed = static_cast<int16_t>(c.mixed);
    cpmsg::state().settings.usenames = static_cast<int16_t>(c.usenames);
    // Rewinding does not truncate: each header is written over the one before. That suffices for
    // the box and the names line, which keep their lengths from row to row.
    std::rewind(out_);
    int16_t zero[2] = {0, 0};
    cpreport::cprpthdr(out_, "a.net", "b.net", c.prf, zero, zero);
    std::string t = text();
    // Matching from the newline before "%" to the one after "*" checks the padding of the whole
    // line, not just its wording.
    EXPECT_NE(t.find(std::string("\n%") + c.expect + "\n"), std::string::npos) << c.expect;
    // The names are folded to upper case in the box only.
    EXPECT_NE(t.find("     Netlist1            :   A.NET"), std::string::npos);
    EXPECT_NE(t.find(" Netlist1: a.net"), std::string::npos);
  }
}

TEST_F(HeaderTest, NamesLinePlacesLongNamesOnLinesOfTheirOwn) {
  const std::string s1 = "A.NET", s2 = "B.NET";
  const std::string l1 = "/work/boards/netlists/first/ab.net";   // 34 characters
  const std::string l2 = "/work/boards/netlists/second/xy.net";  // 35 characters
  // pad only fills up: a name as long as the width or longer comes back whole.
  auto pad = [](const std::string& s, std::size_t w) {
    return s.size() >= w ? s : s + std::string(w - s.size(), ' ');
  };
  // The label " Netlist1: " takes 11 characters and its column 29, so 29 + 11 blanks put a lone "
  // Netlist2: " at offset 40, where it also stands when both names share a line. A long second
  // name gets a 40-wide column and starts further left, after 30 blanks, or 29 if the first name
  // is long too.
  const std::string b29(29, ' '), b11(11, ' '), b30(30, ' ');
  struct Case {
    std::string n1, n2, expect;
  } cases[] = {
      {s1, s2, " Netlist1: " + pad(s1, 29) + " Netlist2: " + pad(s2, 29) + "\n\n"},
      {l1, s2, " Netlist1: " + pad(l1, 40) + "\n" + b29 + b11 + " Netlist2: " + pad(s2, 29) + "\n\n"},
      {s1, l2, " Netlist1: " + pad(s1, 29) + "\n" + b30 + "Netlist2: " + pad(l2, 40) + "\n\n"},
      {l1, l2, " Netlist1: " + pad(l1, 40) + "\n" + b29 + "Netlist2: " + pad(l2, 40) + "\n\n"},
      // 29 characters still fit the column; 30 do not.
      {std::string(29, 'n'), s2, " Netlist1: " + std::string(29, 'n') + " Netlist2: " + pad(s2, 29) + "\n\n"},
      {std::string(30, 'n'), s2,
       " Netlist1: " + pad(std::string(30, 'n'), 40) + "\n" + b29 + b11 + " Netlist2: " + pad(s2, 29) + "\n\n"},
  };
  sides(20, 20, 1, 1, 0, 0);
  for (const Case& c : cases) {
    // The expected lines differ in length from row to row, so the file is reopened with "w+",
    // which empties it, rather than rewound.
    std::fclose(out_);
    out_ = platform::open_text("R.KSR", "w+");
    int16_t zero[2] = {0, 0};
    cpreport::cprpthdr(out_, c.n1.c_str(), c.n2.c_str(), "", zero, zero);
    EXPECT_EQ(names_line(), c.expect) << c.n1 << " / " << c.n2;
  }
}

TEST_F(HeaderTest, SummaryTakesCountsOfEachNetlistsSide) {
  cpmsg::RunSettings& s = cpmsg::state().settings;
  model::Graph& g = model::graph();
  // These two are arguments, in the order Netlist1, Netlist2, while the spare and floating counts
  // are read from the graph by side. The second half below depends on that difference.
  int16_t sus[2] = {3, 4}, nets[2] = {5, 6};

  // Two boards: "Parts" on every line, instance counts without the root.
  sides(20, 20, 11, 21, 7, 8);
  g.spare[0] = 1;
  g.spare[1] = 2;
  g.floating[0] = 9;
  g.floating[1] = 10;
  cpreport::cprpthdr(out_, "A.NET", "B.NET", "", sus, nets);
  EXPECT_EQ(summary(),
            " Number of Parts             10          Number of Parts             20    \n"
            " Number of Nets              7           Number of Nets              8     \n"
            " Number of Suspect Parts     3           Number of Suspect Parts     4     \n"
            " Number of Suspect Nets      5           Number of Suspect Nets      6     \n"
            " Number of Spare Parts       1           Number of Spare Parts       2     \n"
            " Number of Floating Nets     9           Number of Floating Nets     10    \n"
            "\n\n");

  // Board Netlist1 against schematic Netlist2: the sides were exchanged, so
  // Netlist1's counts are side 2's; its part count is the one the probe kept.
  std::fclose(out_);
  out_ = platform::open_text("R.KSR", "w+");
  // Netlist2 is now side 1, so its 31 instances less the root give 30 gates. The 99 must not
  // appear anywhere.
  sides(10, 20, 31, 99, 17, 18);  // side 1 schematic, side 2 board (gate total 99)
  s.mixed = 1;
  // The exchange crosses only what is stored by side: nets 17/18 print as 18/17, spares 1/2 as 2/1
  // and floating nets 9/10 as 10/9. The suspect counts stay as passed. The spare and floating
  // values are still those set in the first half.
  s.swapped = 1;
  // This count is printed as it stands, with no root taken off: 40 in, 40 out.
  s.ncmpinv_report[0] = 40;  // Netlist1 as probed: 41 instances
  cpreport::cprpthdr(out_, "BRD.NET", "SCH.NET", "", sus, nets);
  EXPECT_EQ(summary(),
            " Number of Parts             40          Number of Gates             30    \n"
            " Number of Nets              18          Number of Nets              17    \n"
            " Number of Suspect Gates     3           Number of Suspect Gates     4     \n"
            " Number of Suspect Nets      5           Number of Suspect Nets      6     \n"
            " Number of Spare Gates       2           Number of Spare Gates       1     \n"
            " Number of Floating Nets     10          Number of Floating Nets     9     \n"
            "\n\n");
}

}  // namespace
}  // namespace reporttest
