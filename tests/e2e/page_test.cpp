// The pages of kesto --html and vanto --html: opened in a real browser
// (headless Chromium) for the sample runs, the limits of the drawings, and
// the names a page may not take.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/e2e/compare_support.h"
#include "tests/e2e/json_check.h"
#include "tests/support/support.h"

namespace {

using jsoncheck::json;
using testsupport::exists;
using testsupport::occurrences;
using testsupport::read_file;
using testsupport::run;
using testsupport::table_rows;
using testsupport::write_file;

std::string bin() { return std::filesystem::absolute(testsupport::bin_dir()).string(); }
testsupport::RunResult vanto(const std::string& args) { return run(bin() + "/vanto " + args); }

// The pieces of text from each `open` to the next (or the end).
std::vector<std::string> pieces(const std::string& s, const std::string& open) {
  std::vector<std::string> out;
  for (std::size_t p = s.find(open); p != std::string::npos;) {
    std::size_t next = s.find(open, p + 1);
    out.push_back(s.substr(p, next == std::string::npos ? std::string::npos : next - p));
    p = next;
  }
  return out;
}

// The file names no other file or host: the one "http" text is the
// namespace of the drawings, and no document type names one.
void refers_to_nothing(const std::string& page) {
  std::string lower = page;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  const std::size_t ns = occurrences(page, "xmlns=\"http://www.w3.org/2000/svg\"");
  EXPECT_EQ(occurrences(lower, "http:") + occurrences(lower, "https:"), ns);
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_EQ(occurrences(lower, "<!doctype"), 1u);
  for (const char* fetch : {"src=", "<link", "@import", "url("})
    EXPECT_EQ(lower.find(fetch), std::string::npos) << fetch;
}

// ---- in the browser ------------------------------------------------------------

class PageInBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    if (run("command -v chromium").exit_code != 0) {
      if (!platform::getenv("CI").empty()) FAIL() << "chromium is missing (scripts/deps.sh test installs it)";
      GTEST_SKIP() << "chromium is not installed: the pages are not opened in a browser";
    }
  }

  // Chromium on the page with a profile of its own, nothing fetched or
  // started beside the page.
  std::string chromium(const std::string& page, const std::string& what) {
    std::string profile = dir_.path() + "/profile";
    std::filesystem::remove_all(profile);
    std::filesystem::create_directory(profile);
    std::string cmd = "timeout 120 chromium --headless " + std::string(::geteuid() == 0 ? "--no-sandbox " : "") +
                      "--disable-gpu --disable-background-networking --disable-component-update --disable-sync "
                      "--no-first-run --hide-scrollbars --user-data-dir=" + profile + " " + what + " 'file://" +
                      dir_.path() + "/" + page + "' 2>/dev/null";
    return cmd;
  }

  std::string dom(const std::string& page) {
    auto r = run(chromium(page, "--dump-dom"));
    EXPECT_EQ(r.exit_code, 0);
    return r.out;
  }

  // The screenshot of the page's first screen: as wide as the window, not
  // blank, the header across the whole width.
  void screenshot(const std::string& page) {
    auto r = run(chromium(page, "--window-size=1280,900 --screenshot=" + dir_.path() + "/SHOT.PNG"));
    ASSERT_EQ(r.exit_code, 0) << r.out;
    auto c = run("python3 " + testsupport::source_dir() + "/tests/e2e/page_shot.py check SHOT.PNG 1280 40");
    EXPECT_EQ(c.out, "ok\n") << page;
  }

  // A kesto page against its result.
  void kesto_page(const std::string& dom, const json& j) {
    const std::string title = "<h1>kesto: " + j["netlists"][0].get<std::string>() + " against " +
                              j["netlists"][1].get<std::string>() + "</h1>";
    EXPECT_NE(dom.find(title), std::string::npos) << title;
    const json& d = j["differences"];
    EXPECT_EQ(table_rows(dom, "moved-pins"), d["moved_pins"].size());
    EXPECT_EQ(table_rows(dom, "without-counterpart"),
              d["without_counterpart"][0].size() + d["without_counterpart"][1].size());
    for (int n = 0; n < 2; ++n)
      for (const char* list : {"suspect_parts", "suspect_nets", "spare_parts", "floating_nets"})
        EXPECT_EQ(table_rows(dom, std::string(n == 0 ? "n1-" : "n2-") + list), j["lists"][list][n].size()) << list;
    const json& groups = j["suspect_groups"]["groups"];
    std::vector<std::string> svgs = pieces(dom, "<svg class=\"drawing\"");
    ASSERT_EQ(svgs.size(), groups.size());
    for (std::size_t k = 0; k < groups.size(); ++k) {
      std::size_t parts = 0, nets = 0;
      for (const char* side : {"netlist1", "netlist2"}) {
        parts += groups[k][side]["parts"].size();
        nets += groups[k][side]["nets"].size();
      }
      EXPECT_EQ(occurrences(svgs[k], "class=\"node part"), parts) << k;
      EXPECT_EQ(occurrences(svgs[k], "class=\"node net\""), nets) << k;
    }
  }

  void vanto_page(const std::string& dom, const json& j) {
    EXPECT_NE(dom.find("<h1>vanto: rules check of " + j["netlist"].get<std::string>() + "</h1>"), std::string::npos);
    std::map<int, std::size_t> per_rule;
    for (const json& f : j["findings"]) ++per_rule[f["rule"].get<int>()];
    for (auto [rule, n] : per_rule) EXPECT_EQ(table_rows(dom, "rule-" + std::to_string(rule) + "-findings"), n) << rule;
    EXPECT_EQ(table_rows(dom, "message-list"), j["messages"].size());
    EXPECT_EQ(table_rows(dom, "summary-rules"), j["summary"]["rules"].size());
  }

  testsupport::ScratchDir dir_;
};

// The titles of the moved pins' lines of one side of a drawing.
std::vector<std::string> moved_titles(const std::string& side) {
  std::vector<std::string> t;
  for (const std::string& e : pieces(side, "class=\"edge pin moved\"")) {
    std::size_t at = e.find("title=\"");
    if (at != std::string::npos) t.push_back(e.substr(at + 7, e.find('"', at + 7) - at - 7));
  }
  return t;
}

// The sample comparisons (like for like, schematic against board, the
// KiCad revisions) and the sample rules check, each as a page in the browser.
TEST_F(PageInBrowser, SamplePagesOpenInTheBrowser) {
  for (const char* name : {"board", "board2", "mixsch", "mixbrd", "faults"})
    write_file(std::string(name) + ".net", read_file(testsupport::sample_path(name)));
  write_file("mixparts.lib", read_file(testsupport::sample_path("mixparts.lib")));
  for (auto [in, out] : {std::pair{"blinker-r1", "R1.NET"}, std::pair{"blinker-r2", "R2.NET"}}) {
    auto r = run(bin() + "/kicad2nl " + testsupport::source_dir() + "/samples/kicad/" + in + ".net " + out);
    ASSERT_EQ(r.exit_code, 0) << r.out;
  }
  const std::string kesto = "env PATH='" + bin() + "' " + bin() + "/kesto ";
  struct Case {
    std::string command;
    int exit_code;
  } cases[] = {
      {kesto + "board.net board2.net -D D.TXT", 2},
      {kesto + "mixsch.net mixbrd.net -P mixparts.lib -D D.TXT", 0},
      {kesto + "R1.NET R2.NET -N -D D.TXT", 2},
      {bin() + "/vanto faults.net", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    auto r = run(c.command + " -J R.JSON --html PAGE.HTML");
    ASSERT_EQ(r.exit_code, c.exit_code) << r.out;
    const json j = json::parse(read_file("R.JSON"));
    const std::string page = read_file("PAGE.HTML");
    refers_to_nothing(page);
    const std::string d = dom("PAGE.HTML");
    EXPECT_NE(d.find("<header class="), std::string::npos);
    if (j["program"] == "kesto")
      kesto_page(d, j);
    else
      vanto_page(d, j);
    screenshot("PAGE.HTML");
    if (c.command.find("board2") == std::string::npos) continue;
    // U2 pin 1 moved from Q to QN: marked on the line to Q in netlist 1 and
    // to QN in netlist 2.
    std::vector<std::string> svgs = pieces(d, "<svg class=\"drawing\"");
    ASSERT_EQ(svgs.size(), 1u);
    std::size_t two = svgs[0].find("class=\"side netlist2\"");
    ASSERT_NE(two, std::string::npos);
    EXPECT_EQ(moved_titles(svgs[0].substr(0, two)), std::vector<std::string>{"U2 pin 1 on Q"});
    EXPECT_EQ(moved_titles(svgs[0].substr(two)), std::vector<std::string>{"U2 pin 1 on QN"});
  }
}

// ---- the drawings' limits and the page's names ----------------------------------

class PageRuns : public ::testing::Test {
 protected:
  testsupport::ScratchDir dir_;
};

// 125 rings of three resistors (X-A-Y-B-Z-C-X), B's first pin moved from Y
// to X in the second netlist: 500 suspect nets in 125 groups.
std::string rings(bool moved) {
  std::string t = "netlist version 3 format 20\ndef BOARD cmptype -1\ndef RES cmptype 1\n  pin 1 6 1\n"
                  "  pin 2 6 1\ninst BOARD BOARD\n";
  std::string nets;
  for (int i = 0; i < 125; ++i) {
    std::string x = "X" + std::to_string(i), y = "Y" + std::to_string(i), z = "Z" + std::to_string(i);
    for (auto [p, a, b] : {std::tuple{"A", x, y}, std::tuple{"B", moved ? x : y, z}, std::tuple{"C", z, x}})
      t += "inst " + std::string(p) + std::to_string(i) + " RES\n  attr PECPNUM \"1 2\"\n  pins " + a + " " + b + "\n";
    nets += "net " + x + "\nnet " + y + "\nnet " + z + "\n";
  }
  return t + nets;
}

TEST_F(PageRuns, ManySuspectGroupsDrawTheFirstFifty) {
  ASSERT_EQ(testsupport::compile_netlist(rings(false), "G1.NET"), "");
  ASSERT_EQ(testsupport::compile_netlist(rings(true), "G2.NET"), "");
  auto r = cmpe2e::kesto("G1.NET G2.NET -N -J R.JSON --html PAGE.HTML");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const json j = json::parse(read_file("R.JSON"));
  EXPECT_EQ(j["summary"]["suspect_nets"][0].get<int>() + j["summary"]["suspect_nets"][1].get<int>(), 500);
  EXPECT_EQ(j["suspect_groups"]["count"], 125);
  EXPECT_EQ(j["suspect_groups"]["groups"].size(), 50u);
  jsoncheck::check("R.JSON", "G1.KSR");
  const std::string page = read_file("PAGE.HTML");
  EXPECT_EQ(occurrences(page, "<svg class=\"drawing\""), 50u);
  EXPECT_NE(page.find("The first 50 of 125 groups are drawn;"), std::string::npos);
  EXPECT_EQ(table_rows(page, "n1-suspect_nets") + table_rows(page, "n2-suspect_nets"), 500u);
}

// A net of 80 parts: the group is drawn with 60 parts, the net says how
// many pins it has besides, the caption what was left out.
TEST_F(PageRuns, LargeGroupIsCut) {
  auto bus = [](bool moved) {
    std::string t = "netlist version 3 format 20\ndef BOARD cmptype -1\ndef RES cmptype 1\n  pin 1 6 1\n"
                    "  pin 2 6 1\ninst BOARD BOARD\n";
    std::string nets = "net BUS\n";
    for (int i = 0; i < 80; ++i) {
      t += "inst R" + std::to_string(i) + " RES\n  attr PECREFD \"R" + std::to_string(i) + "\"\n  pins " +
           (moved && i == 0 ? "N1" : "BUS") + " N" + std::to_string(i) + "\n";
      nets += "net N" + std::to_string(i) + "\n";
    }
    return t + nets;
  };
  ASSERT_EQ(testsupport::compile_netlist(bus(false), "A.NET"), "");
  ASSERT_EQ(testsupport::compile_netlist(bus(true), "B.NET"), "");
  auto r = cmpe2e::kesto("A.NET B.NET -N -D D.TXT -J R.JSON --html PAGE.HTML");
  ASSERT_EQ(r.exit_code, 2) << r.out;
  const json j = json::parse(read_file("R.JSON"));
  ASSERT_EQ(j["suspect_groups"]["count"], 1);
  const json& g = j["suspect_groups"]["groups"][0];
  EXPECT_EQ(g["netlist1"]["parts"].size() + g["netlist2"]["parts"].size(), 60u);
  EXPECT_EQ(g["netlist1"]["all_parts"], 80);
  std::size_t bus_pins_drawn = 0;
  for (const json& p : g["netlist1"]["parts"])
    for (const json& pin : p["pins"]) bus_pins_drawn += pin["net"] == "BUS" && !pin["drawn"].is_null();
  jsoncheck::check("R.JSON", "A.KSR");
  const std::string page = read_file("PAGE.HTML");
  const std::size_t drawn1 = g["netlist1"]["parts"].size();
  EXPECT_NE(page.find(">and " + std::to_string(80 - bus_pins_drawn) + " more</text>"), std::string::npos);
  EXPECT_NE(page.find("not drawn: 0 more nets and " + std::to_string(80 - drawn1) + " more parts"),
            std::string::npos);
}

// A page named like an input, the report, the JSON result, the differences
// file or a file of the run is refused before anything is written.
TEST_F(PageRuns, PageThatWouldReplaceAFileOfTheRunIsRefused) {
  write_file("A.NET", read_file(testsupport::sample_path("board")));
  write_file("B.NET", read_file(testsupport::sample_path("board2")));
  write_file("DESIGN.XNL", read_file(testsupport::sample_path("faults")));
  for (const char* name : {"a.net", "B.NET", "A.KSR", "R.JSON", "D.TXT", "CPLIB.$VX", "KESTO.ERR", "NODE.WKF"}) {
    auto r = cmpe2e::kesto(std::string("A.NET B.NET -D D.TXT -J R.JSON --html '") + name + "'");
    EXPECT_EQ(r.exit_code, 1) << name;
    EXPECT_NE(r.out.find(std::string("KESTO: the page ") + name + " would replace a file of the run"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(exists("A.KSR") || exists("R.JSON") || exists("D.TXT")) << name;
  }
  for (const char* name : {"design.xnl", "DESIGN.VNO", "R.JSON", "VANTO.$$$", "VANTO1.$$$", "CDEF.WKF"}) {
    auto r = vanto(std::string("DESIGN -J R.JSON --html '") + name + "'");
    EXPECT_EQ(r.exit_code, 1) << name;
    EXPECT_NE(r.out.find(std::string("VANTO: the page ") + name + " would replace a file of the run"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(exists("DESIGN.VNO") || exists("R.JSON")) << name;
  }
  auto r = vanto("DESIGN --html");
  EXPECT_EQ(r.exit_code, 1) << r.out;
  r = cmpe2e::kesto("A.NET B.NET --html");
  EXPECT_EQ(r.exit_code, 1) << r.out;
}

// The page is whole or not there: a page that cannot be written fails the
// run after its report, an earlier page stays, and no result made for the
// page alone is left behind; without nlhtml the run says so.
TEST_F(PageRuns, PageThatCannotBeWrittenFailsTheRun) {
  write_file("A.NET", read_file(testsupport::sample_path("board")));
  write_file("B.NET", read_file(testsupport::sample_path("board2")));
  write_file("PAGE.HTML", "earlier");
  auto r = run("env PCB_FAULTS=full=PAGE.HTML PATH='" + bin() + "' " + bin() + "/kesto A.NET B.NET --html PAGE.HTML");
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("KESTO: the page PAGE.HTML could not be written"), std::string::npos) << r.out;
  EXPECT_EQ(read_file("PAGE.HTML"), "earlier");
  EXPECT_NE(read_file("A.KSR").find(" Number of Floating Nets "), std::string::npos);
  std::filesystem::remove("A.KSR");
  EXPECT_EQ(testsupport::list_dir(), (std::vector<std::string>{"A.NET", "B.NET", "PAGE.HTML"}));

  write_file("DESIGN.XNL", read_file(testsupport::sample_path("faults")));
  std::filesystem::create_directory("DIR.HTML");
  r = vanto("DESIGN --html DIR.HTML");
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("VANTO: the page DIR.HTML could not be written"), std::string::npos) << r.out;
  EXPECT_TRUE(exists("DESIGN.VNO"));

  // A kesto of its own, with its message file and without nlhtml beside it.
  std::filesystem::create_directory("alone");
  std::filesystem::copy_file(bin() + "/kesto", "alone/kesto");
  std::filesystem::copy_file(bin() + "/KESTO.MSG", "alone/KESTO.MSG");
  r = run("env PATH=/nonexistent alone/kesto A.NET B.NET --html NEW.HTML");
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("KESTO: the page NEW.HTML could not be written (no nlhtml beside kesto or on PATH)"),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(exists("NEW.HTML"));
  r = run("env PATH='" + bin() + "' alone/kesto A.NET B.NET --html NEW.HTML");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(exists("NEW.HTML"));
}

}  // namespace
