// vanto's page: the header of the check, its messages, the summary per rule
// and each rule's findings as a table (rule 9's cross reference and rule
// 10's sums included).
#include <algorithm>

#include "tools/page_internal.h"

namespace page {

namespace {

// Turns a rules check report, read through View values, into one HTML page. vanto_page groups the
// findings by rule and counts open and waived ones, then builds the facts and the verdict and
// appends navigation, messages, summary and one table per rule to a single string that frame wraps
// at the end. Grouping has to come first, since the navigation, the waived counts and the rule
// sections read its maps. Small helpers choose a rule's columns and word problem codes and
// waivers; in a column set, head and keys run in parallel and need the same length and order.
struct Columns {
  std::vector<std::string> head;
  std::vector<const char*> keys;
};

Columns columns(long rule) {
  if (rule == 1) return {{"Pin", "Component", "Path"}, {"pin", "component", "path"}};
  if (rule >= 2 && rule <= 6) return {{"Net", "Pin", "Component", "Path"}, {"net", "pin", "component", "path"}};
  if (rule == 7) return {{"Component", "Net", "Pin", "Path"}, {"component", "net", "pin", "path"}};
  if (rule == 8)
    return {{"Problem", "Reference", "Component", "Path"}, {"problem", "reference", "component", "path"}};
  if (rule == 9)
    return {{"Net", "Source sheet", "Destination sheet"}, {"net", "source_sheet", "destination_sheet"}};
  // Rule 10 ends up here, but so does any number outside 1..10; vanto_page discards this result
  // for those and builds columns from the findings' own fields.
  return {{"Attribute", "Sum"}, {"attribute", "sum"}};
}

// A code without a wording here is returned unchanged, so a new kind of problem still shows up in
// the table.
std::string problem_text(const std::string& p) {
  if (p == "unpacked") return "Unpacked component";
  if (p == "duplicate_reference") return "Duplicate reference designator";
  if (p == "gate_part_mismatch") return "Gate/part mismatch";
  return p;
}

// The reason of a waived finding ("" when it is not waived).
std::string waiver_text(View w) {
  if (!w.present() || (w.raw()->is_boolean() && !w.flag())) return "";
  if (w.is_object()) {
    std::string reason = w["reason"].str();
    std::string line = w["line"].str();
    if (reason.empty()) reason = "waived";
    return line.empty() ? reason : reason + " (line " + line + ")";
  }
  std::string s = w.str();
  return s.empty() || s == "true" ? "waived" : s;
}

}  // namespace

bool vanto_page(View root, const Options& options, std::string& html) {
  // html is assigned only at the end, so a refused report leaves the caller's string as it was.
  if (!root["findings"].is_array() || !root["summary"].is_object()) return false;
  View findings = root["findings"], rules = root["summary"]["rules"], messages = root["messages"];
  std::string out;
  // Rules in the summary's order, then any other rule that has findings.
  std::vector<long> order;
  std::map<long, std::string> titles;
  std::map<long, long> counts;
  for (std::size_t i = 0; i < rules.size(); ++i) {
    long k = rules[i]["rule"].num(-1);
    // The first entry of a repeated rule supplies title and count; a second would otherwise add
    // another section with the same id.
    if (titles.count(k)) continue;
    order.push_back(k);
    titles[k] = rules[i]["title"].str();
    counts[k] = rules[i]["count"].num();
  }
  std::map<long, std::vector<std::size_t>> by_rule;
  long waived = 0, open = 0;
  for (std::size_t i = 0; i < findings.size(); ++i) {
    long k = findings[i]["rule"].num(-1);
    if (!titles.count(k)) {
      order.push_back(k);
      titles[k] = "Rule " + std::to_string(k);
    }
    // Stored before rules 9 and 10 are skipped below, because their sections need the indexes too.
    by_rule[k].push_back(i);
    bool w = !waiver_text(findings[i]["waived"]).empty();
    // Rule 9's cross reference and rule 10's sums are listings, not findings.
    if (k == 9 || k == 10) continue;
    (w ? waived : open)++;
  }

  std::vector<Fact> facts;
  facts.push_back({"Netlist", esc(root["netlist"].str())});
  facts.push_back({"Report", esc(root["report"].str())});
  std::string date = root["date"].str();
  facts.push_back({"Date", esc(date.empty() ? options.fallback_date : date)});
  View stale = root["stale_waivers"];
  std::string verdict = open == 0 ? "No finding" : count_of(open, "finding", "findings");
  if (open == 0 && waived > 0) verdict = "No finding that is not waived";
  if (waived > 0) verdict += " (" + std::to_string(waived) + " waived)";
  if (stale.size() > 0) verdict += ", " + count_of(static_cast<long>(stale.size()), "stale waiver", "stale waivers");
  facts.push_back({"Findings", "<span class=\"verdict\">" + esc(verdict) + "</span>"});
  if (messages.size() > 0) facts.push_back({"Messages", std::to_string(messages.size())});
  // Open findings outrank stale waivers, and waived findings alone still give 'same'.
  std::string verdict_class = open > 0 ? "differ" : stale.size() > 0 ? "doubt" : "same";

  out += "<nav><a href=\"#summary\">Summary</a>";
  if (messages.size() > 0) out += "<a href=\"#messages\">Messages</a>";
  for (long k : order)
    out += "<a href=\"#rule-" + std::to_string(k) + "\">Rule " + std::to_string(k) + "</a>";
  // Tests for an array, not for entries: an empty list still gets its link and its section, which
  // then says that every waiver matched.
  if (stale.is_array()) out += "<a href=\"#stale-waivers\">Stale waivers</a>";
  out += "</nav>\n<main>\n";

  if (messages.size() > 0) {
    out += "<h2 id=\"messages\">Messages</h2>\n";
    Table t;
    t.id = "message-list";
    t.head = {"Number", "Message", "In"};
    for (std::size_t i = 0; i < messages.size(); ++i)
      t.rows.push_back({"", {messages[i]["number"].str(), esc(messages[i]["text"].str()),
                             esc(messages[i]["in"].str())}});
    write_table(out, t);
  }

  out += "<h2 id=\"summary\">Summary</h2>\n";
  Table sum;
  sum.id = "summary-rules";
  sum.filtered = false;
  sum.head = {"Rule", "Title", "Count"};
  // The extra heading and the extra cell in each row hang on this one flag, so rows stay as wide
  // as the head.
  bool any_waived = waived > 0;
  if (any_waived) sum.head.push_back("Waived");
  for (std::size_t i = 0; i < rules.size(); ++i) {
    long k = rules[i]["rule"].num(-1);
    Table::Row r;
    r.cells = {linked("rule-" + std::to_string(k), std::to_string(k)), esc(rules[i]["title"].str()),
               rules[i]["count"].str()};
    if (any_waived) {
      long w = 0;
      for (std::size_t f : by_rule[k]) w += waiver_text(findings[f]["waived"]).empty() ? 0 : 1;
      r.cells.push_back(std::to_string(w));
    }
    sum.rows.push_back(r);
  }
  sum.empty_text = "No rule was on.";
  write_table(out, sum);
  Table c;
  c.id = "summary-counts";
  c.filtered = false;
  c.head = {"Number of", "Count"};
  View cnt = root["summary"]["counts"];
  for (const std::string& key : cnt.keys()) {
    // As the report words them: "floating I/O pins", "gate/part mismatches".
    std::string w = " " + words(key) + " ";
    for (auto [from, to] : {std::pair{" i o ", " I/O "}, {" oc ", " OC "}, {"Gate part ", "Gate/part "}})
      if (std::size_t at = w.find(from); at != std::string::npos) w.replace(at, std::string(from).size(), to);
    w = w.substr(1, w.size() - 2);
    c.rows.push_back({"", {esc(w), cnt[key.c_str()].str()}});
  }
  write_table(out, c);

  for (long k : order) {
    out += "<h2 id=\"rule-" + std::to_string(k) + "\">" + esc(std::to_string(k) + ". " + titles[k]) + "</h2>\n";
    const std::vector<std::size_t>& list = by_rule[k];
    if (k == 10 && counts.count(k))
      out += "<p class=\"note\">" + esc(count_of(counts[k], "keyword", "keywords")) + " summed.</p>\n";
    Columns cols = columns(k);
    std::vector<std::string> other;  // the fields of a rule the page does not know
    if (k < 1 || k > 10) {
      cols = {};
      for (std::size_t f : list)
        for (const std::string& key : findings[f].keys())
          if (key != "rule" && key != "waived" && std::find(other.begin(), other.end(), key) == other.end())
            other.push_back(key);
      // Pointers into the strings are taken only once the list is complete, because a growing
      // vector may move its strings and leave earlier pointers dangling. For the same reason the
      // list is declared outside this block: the row loop below still reads the keys.
      for (const std::string& key : other) {
        cols.head.push_back(words(key));
        cols.keys.push_back(key.c_str());
      }
    }
    bool with_waivers = false;
    for (std::size_t f : list) with_waivers = with_waivers || !waiver_text(findings[f]["waived"]).empty();
    Table t;
    t.id = "rule-" + std::to_string(k) + "-findings";
    t.head = cols.head;
    if (with_waivers) t.head.push_back("Waived");
    t.empty_text = k == 9 || k == 10 ? "Nothing to list." : "No finding.";
    for (std::size_t f : list) {
      View e = findings[f];
      Table::Row r;
      // Numbered by position in the whole findings array, not within the rule, which keeps ids
      // unique across the tables: index 4 gives finding-5.
      r.id = "finding-" + std::to_string(f + 1);
      for (const char* key : cols.keys) {
        std::string v = e[key].str();
        r.cells.push_back(esc(std::string(key) == "problem" ? problem_text(v) : v));
      }
      if (with_waivers) r.cells.push_back(esc(waiver_text(e["waived"])));
      t.rows.push_back(r);
    }
    write_table(out, t);
  }

  if (stale.is_array()) {
    out += "<h2 id=\"stale-waivers\">Stale waivers</h2>\n";
    Table t = generic_table("stale-waiver-list", stale);
    t.empty_text = "Every waiver matched a finding.";
    write_table(out, t);
  }
  out += "</main>\n";
  html = frame("vanto: rules check of " + root["netlist"].str(), verdict_class, facts, out);
  return true;
}

}  // namespace page
