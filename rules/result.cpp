// vanto's JSON result (-J FILE): the finished report read back section by
// section, so that the result says exactly what the report says, in its
// order. Each section has fixed columns, the ones its writer uses.
#include "rules/result.h"

#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace rules {

namespace {

using json = nlohmann::ordered_json;

std::string trim(const std::string& s) {
  std::size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  std::size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

// Columns [from, to) of a line, without the blanks around them.
std::string col(const std::string& line, std::size_t from, std::size_t to = std::string::npos) {
  if (from >= line.size()) return "";
  return trim(line.substr(from, to == std::string::npos ? std::string::npos : to - from));
}

json text_or_null(const std::string& s) { return s.empty() ? json(nullptr) : json(s); }

// "Number of components processed   16" -> ("components_processed", 16).
bool count_line(const std::string& line, std::string& key, long& value) {
  std::size_t end = line.find_last_not_of(' ');
  if (end == std::string::npos) return false;
  std::size_t start = line.find_last_of(' ', end);
  if (start == std::string::npos) return false;
  std::string number = line.substr(start + 1, end - start);
  if (number.find_first_not_of("0123456789") != std::string::npos) return false;
  std::string words = trim(line.substr(0, start));
  value = std::stol(number);
  key.clear();
  for (char c : words) {
    char l = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    bool word_char = (l >= 'a' && l <= 'z') || (l >= '0' && l <= '9');
    if (word_char) key += l;
    else if (!key.empty() && key.back() != '_') key += '_';
  }
  while (!key.empty() && key.back() == '_') key.pop_back();
  return !key.empty();
}

// The problem of a rule 8 sub-list by its sub-heading.
std::string problem(const std::string& heading) {
  return heading == "Unpacked Components" ? "unpacked"
         : heading == "Duplicate Reference Designators" ? "duplicate_reference"
         : heading == "Gate/Part Mismatch" ? "gate_part_mismatch"
                                           : heading;
}

// "Waiver line N: reason", the line that heads the waived findings of one
// waiver: N and the reason.
bool waiver_line(const std::string& l, int& number, std::string& reason) {
  static const std::string kHead = "Waiver line ";
  if (l.rfind(kHead, 0) != 0) return false;
  std::size_t colon = l.find(": ", kHead.size());
  if (colon == std::string::npos || colon == kHead.size()) return false;
  const std::string n = l.substr(kHead.size(), colon - kHead.size());
  if (n.size() > 9 || n.find_first_not_of("0123456789") != std::string::npos) return false;
  number = std::stoi(n);
  reason = l.substr(colon + 2);
  return true;
}

struct Reader {
  std::vector<std::string> lines;
  json findings = json::array();
  json messages = json::array();
  json rules = json::array();
  json counts = json::object();
  // With waivers: the summary's findings and waived per rule, and the
  // waivers that matched nothing.
  bool waivers = false;
  json stale = json::array();

  // Section k: the lines after its heading and its column titles; at the
  // end its Waived list, a waiver's reason line before its findings.
  void section(int k, std::size_t from, std::size_t to) {
    std::string net, component, path, sub, reference, source;
    bool titles = true;  // column titles, up to their line of dashes
    bool held = false;   // in the Waived list
    int wline = 0;
    std::string reason;
    for (std::size_t i = from; i < to; ++i) {
      const std::string& l = lines[i];
      if (trim(l).empty()) continue;
      if (waivers && l.rfind("< Waived", 0) == 0 && l.back() == '>') {
        held = true;
        titles = true;
        if (k == 8) sub = problem(trim(l.substr(8, l.size() - 9)));
        continue;
      }
      if (k == 8 && l[0] == '<') {  // "< Unpacked Components >" and the others
        sub = problem(trim(l.substr(1, l.size() > 2 ? l.size() - 2 : 0)));
        titles = true;
        continue;
      }
      if (titles) {
        titles = l.rfind("---", 0) != 0;
        continue;
      }
      if (held && waiver_line(l, wline, reason)) continue;
      json f;
      f["rule"] = k;
      if (k == 1) {  // pin, component (kept from the line above), path
        if (!col(l, 18, 45).empty()) {
          component = col(l, 18, 45);
          path = col(l, 45);
        }
        f["pin"] = col(l, 0, 18);
        f["component"] = component;
        f["path"] = path;
      } else if (k >= 2 && k <= 6) {  // net (kept from the line above), pin, component, path
        if (!col(l, 0, 9).empty()) net = col(l, 0, 9);
        f["net"] = net;
        f["pin"] = text_or_null(col(l, 9, 27));
        f["component"] = text_or_null(col(l, 27, 54));
        f["path"] = col(l, 54);
      } else if (k == 7) {  // a path line, then component, net and one pin per line
        if (l[0] == '<') {
          path = l;
          continue;
        }
        if (!col(l, 0, 27).empty()) {
          component = col(l, 0, 27);
          net = col(l, 27, 36);
        }
        f["component"] = component;
        f["net"] = net;
        f["pin"] = col(l, 36);
        f["path"] = path;
      } else if (k == 8) {
        f["problem"] = sub;
        if (sub == "unpacked") {
          f["component"] = col(l, 0, 27);
          f["path"] = col(l, 27);
        } else {
          if (!col(l, 0, 12).empty()) reference = col(l, 0, 12);
          f["reference"] = reference;
          f["component"] = col(l, 12, 39);
          f["path"] = col(l, 39);
        }
      } else if (k == 9) {  // net, source sheet, one destination sheet per line
        if (!col(l, 0, 13).empty()) {
          net = col(l, 0, 13);
          source = col(l, 13, 30);
        }
        f["net"] = net;
        f["source_sheet"] = text_or_null(source);
        f["destination_sheet"] = text_or_null(col(l, 30));
      } else if (k == 10) {  // attribute and its sum
        f["attribute"] = col(l, 0, 16);
        f["sum"] = col(l, 16);
      }
      if (waivers && k <= 8) {
        f["waived"] = held ? json(reason) : json(nullptr);
        if (held) f["waiver_line"] = wline;
      }
      findings.push_back(f);
    }
  }

  // "Waivers: FILE" and its lines: "Rule k  findings  waived", "Stale waivers  n".
  bool waiver_summary(const std::string& l) {
    if (l.rfind("Waivers: ", 0) == 0) {
      waivers = true;
      return true;
    }
    if (!waivers || l.rfind("Rule ", 0) != 0) return false;
    int k = 0;
    long found = 0, waived = 0;
    if (std::sscanf(l.c_str(), "Rule %d %ld %ld", &k, &found, &waived) != 3) return false;
    for (json& r : rules)
      if (r["rule"] == k) {
        r["findings"] = found;
        r["waived"] = waived;
      }
    return true;
  }

  // "  12  4 NET X # reason": the line number and the waiver.
  void stale_lines(std::size_t from, std::size_t to) {
    bool titles = true;
    for (std::size_t i = from; i < to; ++i) {
      const std::string& l = lines[i];
      if (trim(l).empty()) continue;
      if (titles) {
        titles = l.rfind("---", 0) != 0;
        continue;
      }
      json w;
      w["line"] = std::atoi(l.substr(0, 4).c_str());
      w["waiver"] = l.size() > 6 ? l.substr(6) : "";
      stale.push_back(w);
    }
  }

  void summary(std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      const std::string& l = lines[i];
      if (waiver_summary(l)) continue;
      std::string key;
      long value = 0;
      if (!count_line(l, key, value)) continue;
      std::size_t dot = l.find(". ");
      if (dot != std::string::npos && dot <= 2 && l.find_first_not_of("0123456789") == dot) {
        json r;
        r["rule"] = std::stoi(l.substr(0, dot));
        r["title"] = trim(l.substr(dot + 2, l.find_last_of(' ', l.find_last_not_of(' ')) - dot - 2));
        r["count"] = value;
        rules.push_back(r);
      } else if (l.rfind("Number of ", 0) == 0) {
        counts[key.substr(std::string("number_of_").size())] = value;
      }
    }
  }

  // "***** Error in <...>" then "[ nn] text".
  void message_lines(std::size_t from, std::size_t to) {
    std::string where;
    for (std::size_t i = from; i < to; ++i) {
      const std::string& l = lines[i];
      if (l.rfind("***** Error in ", 0) == 0) {
        where = l.substr(15);
      } else if (l.size() > 5 && l[0] == '[' && l[4] == ']') {
        json m;
        m["number"] = std::atoi(l.substr(1, 3).c_str());
        m["text"] = trim(l.substr(5));
        if (!where.empty()) m["in"] = where;
        messages.push_back(m);
        where.clear();
      }
    }
  }
};

// Heading "[k. Title ]" of rule section k, else 0.
int rule_heading(const std::string& l) {
  if (l.size() < 4 || l[0] != '[' || l.back() != ']') return 0;
  std::size_t dot = l.find('.');
  if (dot == std::string::npos || dot < 2 || dot > 3) return 0;
  std::string n = l.substr(1, dot - 1);
  if (n.find_first_not_of("0123456789") != std::string::npos) return 0;
  int k = std::stoi(n);
  return k >= 1 && k <= 10 ? k : 0;
}

}  // namespace

std::string report_json(const std::string& report_text, const std::string& netlist,
                      const std::string& report) {
  Reader r;
  std::size_t pos = 0;
  while (pos < report_text.size()) {
    std::size_t end = report_text.find('\n', pos);
    if (end == std::string::npos) end = report_text.size();
    r.lines.push_back(report_text.substr(pos, end - pos));
    pos = end + 1;
  }
  // Section starts: messages, summary and the rules, in the report's order.
  struct Mark {
    std::size_t line;
    int kind;  // -3 stale waivers, -2 messages, -1 summary, 1..10 a rule
  };
  std::vector<Mark> marks;
  for (std::size_t i = 0; i < r.lines.size(); ++i) {
    const std::string& l = r.lines[i];
    if (l == "[ MESSAGES ]") marks.push_back({i, -2});
    else if (l == "[ REPORT SUMMARY ]") marks.push_back({i, -1});
    else if (l == "[ STALE WAIVERS ]") marks.push_back({i, -3});
    else if (int k = rule_heading(l)) marks.push_back({i, k});
  }
  for (std::size_t m = 0; m < marks.size(); ++m) {
    std::size_t from = marks[m].line + 1;
    std::size_t to = m + 1 < marks.size() ? marks[m + 1].line : r.lines.size();
    if (marks[m].kind == -3) r.stale_lines(from, to);
    else if (marks[m].kind == -2) r.message_lines(from, to);
    else if (marks[m].kind == -1) r.summary(from, to);
    else r.section(marks[m].kind, from, to);
  }
  json j;
  j["program"] = "vanto";
  j["schema_version"] = kJsonSchemaVersion;
  j["netlist"] = netlist;
  j["report"] = report;
  j["messages"] = r.messages;
  j["findings"] = r.findings;
  if (r.waivers) j["stale_waivers"] = r.stale;
  json sum;
  sum["rules"] = r.rules;
  sum["counts"] = r.counts;
  j["summary"] = sum;
  // The report's bytes need not be UTF-8 (names are 8-byte fields): such
  // text is written with replacement characters rather than ending the run.
  return j.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

int write_report_json(const std::string& report_path, const std::string& netlist, platform::Output& json) {
  // The report was just written by this run: no limit but the platform's.
  std::string text;
  if (!platform::read_input(report_path, text, std::numeric_limits<long>::max() / 2).empty() || !json.stream())
    return -1;
  const std::string out = report_json(text, netlist, report_path);
  bool ok = std::fwrite(out.data(), 1, out.size(), json.stream()) == out.size();
  ok = json.close_stream() == 0 && ok;
  if (!ok) {
    json.abandon();
    return -1;
  }
  return json.commit();
}

}  // namespace rules
