// Checks of the JSON results (-J) of the end-to-end runs: each result is
// valid against docs/json-results.schema.json and says what its text
// report says (the counts, and every listed name in its report section).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace jsoncheck {

using json = nlohmann::json;

// Whether a result, written piece by piece, is the dump of its own tree.
inline bool own_dump(const std::string& text) {
  const nlohmann::ordered_json tree = nlohmann::ordered_json::parse(text, nullptr, false);
  return !tree.is_discarded() &&
         tree.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n" == text;
}

// "" or the schema validator's complaints.
inline std::string validate(const std::string& path) {
  auto r = testsupport::run("python3 " + testsupport::source_dir() + "/tests/e2e/validate_json.py " +
                            testsupport::source_dir() + "/docs/json-results.schema.json " + path);
  return r.exit_code == 0 ? "" : r.out + " (exit " + std::to_string(r.exit_code) + ")";
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) out.push_back(l);
  return out;
}

// Lines of each report section of netlist 1 and 2 whose heading matches
// `heading` (with the netlist number as its last group); a section ends at
// the next heading of any list or a rule line.
inline std::vector<std::string> section(const std::vector<std::string>& lines, const std::string& heading,
                                        int netlist) {
  static const std::regex any(R"(^ *(Suspect )?(Parts|Gates|Nets) from (Netlist[12]|PCB Netlist|Schematic Netlist):)");
  std::regex want(heading);
  std::vector<std::string> out;
  bool in = false;
  for (const std::string& l : lines) {
    std::smatch m;
    if (std::regex_search(l, m, want)) {
      in = std::stoi(m[m.size() - 1]) == netlist;
      continue;
    }
    if (std::regex_search(l, any) || l.rfind("=====", 0) == 0) in = false;
    if (in) out.push_back(l);
  }
  return out;
}

// A kesto result against its report.
inline void kesto_agrees(const json& j, const std::string& report) {
  const std::vector<std::string> lines = lines_of(report);
  // Summary lines: " Number of <what>  n1   Number of <what>  n2".
  std::map<std::string, std::vector<int>> counts;
  static const std::regex row(R"(^ Number of ([A-Za-z ]+?) +(\d+) +Number of [A-Za-z ]+? +(\d+) *$)");
  for (const std::string& l : lines) {
    std::smatch m;
    if (!std::regex_match(l, m, row)) continue;
    std::string what = std::regex_replace(m[1].str(), std::regex("Gates"), "Parts");
    counts[what] = {std::stoi(m[2]), std::stoi(m[3])};
  }
  const std::pair<const char*, const char*> keys[] = {
      {"parts", "Parts"}, {"nets", "Nets"}, {"suspect_parts", "Suspect Parts"},
      {"suspect_nets", "Suspect Nets"}, {"spare_parts", "Spare Parts"},
      {"floating_nets", "Floating Nets"}};
  for (auto [key, what] : keys)
    EXPECT_EQ(j["summary"][key].get<std::vector<int>>(), counts[what]) << key;
  const json& l = j["lists"];
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(l["suspect_parts"][i].size(), j["summary"]["suspect_parts"][i].get<std::size_t>());
    EXPECT_EQ(l["suspect_nets"][i].size(), j["summary"]["suspect_nets"][i].get<std::size_t>());
    EXPECT_EQ(l["spare_parts"][i].size(), j["summary"]["spare_parts"][i].get<std::size_t>());
    EXPECT_EQ(l["floating_nets"][i].size(), j["summary"]["floating_nets"][i].get<std::size_t>());
  }
  // Every net is matched, suspect or floating; so is every part of a board
  // (a schematic also counts its sheets and macros, which are never compared).
  if (!j["mixed"].get<bool>()) {
    int matched_parts[2] = {0, 0}, matched_nets[2] = {0, 0};
    for (const json& b : j["matched"]) {
      EXPECT_EQ(b["netlist1"].size(), b["netlist2"].size()) << b.dump();
      for (int i = 0; i < 2; ++i)
        (b["kind"] == "net" ? matched_nets : matched_parts)[i] +=
            static_cast<int>(b[i == 0 ? "netlist1" : "netlist2"].size());
    }
    const json& sm = j["summary"];
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(matched_nets[i] + sm["suspect_nets"][i].get<int>() + sm["floating_nets"][i].get<int>(),
                sm["nets"][i].get<int>())
          << i;
      if (report.find("From sheet/macro") == std::string::npos &&
          report.find("Number of Gates") == std::string::npos) {
        EXPECT_EQ(matched_parts[i] + sm["suspect_parts"][i].get<int>() + sm["spare_parts"][i].get<int>(),
                  sm["parts"][i].get<int>())
            << i;
      }
    }
  }
  // Equivalent: no difference told (what the report lists as suspect may be
  // explained without one, such as a pin alone on its net against an
  // unconnected pin, or pins exchanged within a group of alike pins).
  if (j["equivalent"].get<bool>()) {
    const json& d = j["differences"];
    EXPECT_EQ(d["moved_pins"].size() + d["without_counterpart"][0].size() + d["without_counterpart"][1].size() +
                  d["changed_attributes"].size(),
              0u)
        << d.dump();
  }
  // Every listed name in its section: components as "definition:name",
  // nets at the start of a line. The report cuts long suspect lists.
  struct List {
    const char* key;
    const char* heading;
    bool component;
  } lists[] = {{"suspect_parts", R"(^ Suspect (Parts|Gates) from Netlist([12]):)", true},
               {"suspect_nets", R"(^ Suspect Nets from Netlist([12]):)", false},
               {"spare_parts", R"(^ *(Parts|Gates) from Netlist([12]):)", true},
               {"floating_nets", R"(^ Nets from Netlist([12]):)", false}};
  for (const List& ls : lists) {
    for (int i = 0; i < 2; ++i) {
      std::vector<std::string> sec = section(lines, ls.heading, i + 1);
      std::string text;
      for (const std::string& s : sec) text += s + "\n";
      std::size_t shown = 0;
      for (const json& e : l[ls.key][i]) {
        std::string name = e["name"];
        bool found = false;
        for (const std::string& s : sec) {
          if (ls.component ? s.find(":" + name) != std::string::npos
                           : s.rfind("   " + name + " ", 0) == 0 || s == "   " + name)
            found = true;
        }
        shown += found;
        if (std::string(ls.key).rfind("suspect", 0) != 0) {
          EXPECT_TRUE(found) << ls.key << " " << i << " " << name << "\n" << text;
        }
      }
      // Suspect lists may be cut in the report; what is shown is listed.
      if (report.find("Too many Suspect Components and Nets") == std::string::npos) {
        EXPECT_EQ(shown, l[ls.key][i].size()) << ls.key << " " << i << "\n" << text;
      }
    }
  }
}

// A vanto result against its report.
inline void vanto_agrees(const json& j, const std::string& report) {
  const std::vector<std::string> lines = lines_of(report);
  std::map<int, int> rule_count;
  std::map<std::string, int> counts;
  bool in_summary = false;
  static const std::regex rule(R"(^(\d+)\. .*?(\d+)$)");
  static const std::regex number(R"(^Number of (.*?) +(\d+)$)");
  for (const std::string& l : lines) {
    if (l == "[ REPORT SUMMARY ]") {
      in_summary = true;
      continue;
    }
    if (in_summary && !l.empty() && l[0] == '[') in_summary = false;
    std::smatch m;
    if (in_summary && std::regex_match(l, m, rule)) rule_count[std::stoi(m[1])] = std::stoi(m[2]);
    if (in_summary && std::regex_match(l, m, number)) counts[m[1]] = std::stoi(m[2]);
  }
  std::map<int, int> json_rules;
  for (const json& r : j["summary"]["rules"]) json_rules[r["rule"].get<int>()] = r["count"].get<int>();
  EXPECT_EQ(json_rules, rule_count);
  EXPECT_EQ(j["summary"]["counts"].size(), counts.size());
  // Findings: rule 1 one per pin; rules 2 to 6 one net each; rule 7 one
  // component each; rule 10 one attribute each.
  std::map<int, std::set<std::string>> items;
  std::map<int, int> pins;
  for (const json& f : j["findings"]) {
    int k = f["rule"];
    if (k == 1) ++pins[k];
    if (k >= 2 && k <= 6) items[k].insert(f["net"].get<std::string>());
    if (k == 7) items[k].insert(f["component"].get<std::string>());
    if (k == 10) items[k].insert(f["attribute"].get<std::string>());
    for (const char* field : {"pin", "component", "net", "reference", "attribute"})
      if (f.contains(field) && f[field].is_string()) {
        EXPECT_NE(report.find(f[field].get<std::string>()), std::string::npos) << f.dump();
      }
  }
  if (rule_count.count(1)) {
    EXPECT_EQ(pins[1], rule_count[1]);
  }
  for (int k : {2, 3, 4, 5, 6, 7, 10}) {
    if (rule_count.count(k)) {
      EXPECT_EQ(static_cast<int>(items[k].size()), rule_count[k]) << "rule " << k;
    }
  }
}

// Validates the result file and checks it against the report file; the
// result file is removed afterwards, so that a test sees the files of a
// run without -J.
inline void check(const std::string& json_path, const std::string& report_path) {
  ASSERT_TRUE(testsupport::exists(json_path)) << json_path;
  EXPECT_EQ(validate(json_path), "");
  const std::string text = testsupport::read_file(json_path);
  json j = json::parse(text, nullptr, false);
  ASSERT_FALSE(j.is_discarded()) << json_path;
  EXPECT_TRUE(own_dump(text)) << json_path;
  const std::string report = testsupport::read_file(report_path);
  if (j["program"] == "kesto")
    kesto_agrees(j, report);
  else
    vanto_agrees(j, report);
  std::remove(json_path.c_str());
}

// The result of a run of `command` with "-J RESULT.JSON" added, checked
// against `report` when the run wrote it.
inline testsupport::RunResult run_checked(const std::string& command, const std::string& report) {
  testsupport::RunResult r = testsupport::run(command + " -J RESULT.JSON");
  if (testsupport::exists("RESULT.JSON")) check("RESULT.JSON", report);
  return r;
}

}  // namespace jsoncheck
