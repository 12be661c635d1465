// Waivers (-W FILE): findings an engineer has reviewed and accepted, each
// with its reason. A waived finding is still reported, in a Waived list at
// the end of its rule's section; the summary counts the findings and the
// waived ones per rule, and the waivers that matched nothing are listed at
// the end, so that none outlives the problem it accepted.
//
// A waiver file has one waiver a line:
//
//   RULE NET name # reason
//   RULE PART reference [PIN pin] # reason
//
// Blank lines and lines starting with '#' are comments. Names match without
// regard to case, a '*' at the end matching any ending.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "rules/internal.h"

namespace rules {

// ---- MemText ---------------------------------------------------------------------

MemText& MemText::operator=(MemText&& o) noexcept {
  if (this != &o) {
    reset();
    f_ = o.f_;
    buf_ = o.buf_;
    len_ = o.len_;
    o.f_ = nullptr;
    o.buf_ = nullptr;
    o.len_ = 0;
  }
  return *this;
}

std::FILE* MemText::stream() {
  if (!f_) f_ = open_memstream(&buf_, &len_);
  return f_;
}

std::string MemText::take() {
  std::string text;
  if (f_) {
    std::fclose(f_);
    f_ = nullptr;
    if (buf_) text.assign(buf_, len_);
  }
  reset();
  return text;
}

void MemText::reset() {
  if (f_) std::fclose(f_);
  std::free(buf_);
  f_ = nullptr;
  buf_ = nullptr;
  len_ = 0;
}

// ---- the file --------------------------------------------------------------------

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string upper_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The words of a line up to the reason: a '#' that starts a word starts
// the reason, which runs to the end of the line.
struct Words {
  std::vector<std::string> words;
  bool has_reason = false;
  std::string reason;
};

Words split(const std::string& line) {
  Words w;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && blank(line[i])) ++i;
    if (i >= line.size()) break;
    if (line[i] == '#') {
      w.has_reason = true;
      std::size_t a = i + 1, b = line.size();
      while (a < b && blank(line[a])) ++a;
      while (b > a && blank(line[b - 1])) --b;
      w.reason = line.substr(a, b - a);
      break;
    }
    std::size_t j = i;
    while (j < line.size() && !blank(line[j])) ++j;
    w.words.push_back(line.substr(i, j - i));
    i = j;
  }
  return w;
}

// One waiver line: "" or what is wrong with it.
std::string parse_line(const std::string& line, Waiver& w) {
  if (line.find('\0') != std::string::npos) return "a NUL byte in the line";
  Words ws = split(line);
  const std::vector<std::string>& t = ws.words;
  if (t.empty() || t[0].find_first_not_of("0123456789") != std::string::npos)
    return "a waiver starts with its rule number (1 to 8)";
  long rule = 0;
  for (char c : t[0]) rule = std::min(rule * 10 + (c - '0'), 1000L);
  if (rule == 9) return "rule 9's page connector cross reference cannot be waived";
  if (rule == 10) return "rule 10's attribute sums cannot be waived";
  if (rule < 1 || rule > 8) return "there is no rule " + t[0] + " (rules 1 to 8 can be waived)";
  w.rule = static_cast<int>(rule);
  if (t.size() < 2) return "NET or PART is missing after the rule number";
  const std::string kind = upper_ascii(t[1]);
  if (kind != "NET" && kind != "PART") return "expected NET or PART after the rule number, not '" + t[1] + "'";
  w.net = kind == "NET";
  if (t.size() < 3) return kind + " needs a name";
  if (w.net && (w.rule == 1 || w.rule == 8))
    return "rule " + t[0] + " names no nets: waive its lines with PART";
  std::string name = upper_ascii(t[2]);
  const std::size_t star = name.find('*');
  if (star != std::string::npos && star + 1 != name.size())
    return "a '*' may stand only at the end of a name";
  w.prefix = star != std::string::npos;
  if (w.prefix) name.pop_back();
  w.name = name;
  std::size_t next = 3;
  if (t.size() > next && upper_ascii(t[next]) == "PIN") {
    if (w.net) return "a NET has no PIN: write PART reference PIN pin";
    if (w.rule == 8) return "rule 8 names no pins";
    if (t.size() <= next + 1) return "PIN needs a pin";
    w.pin = upper_ascii(t[next + 1]);
    if (w.pin.find('*') != std::string::npos) return "a pin has no wildcard '*'";
    next += 2;
  }
  if (t.size() > next) return "unexpected '" + t[next] + "' before the reason";
  if (!ws.has_reason) return "no reason: write it after '#'";
  if (ws.reason.empty()) return "the reason after '#' is empty";
  w.reason = ws.reason;
  return "";
}

}  // namespace

std::string parse_waivers(const std::string& text, std::vector<Waiver>& out) {
  out.clear();
  std::size_t pos = 0;
  // A byte order mark an editor put at the start.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
  for (int number = 1; pos <= text.size(); ++number) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    std::size_t a = 0, b = line.size();
    while (a < b && blank(line[a])) ++a;
    while (b > a && blank(line[b - 1])) --b;
    if (a == b || line[a] == '#') continue;
    Waiver w;
    w.line = number;
    w.text = line.substr(a, b - a);
    std::string why = parse_line(line, w);
    if (!why.empty()) {
      out.clear();
      return std::to_string(number) + ": " + why;
    }
    out.push_back(std::move(w));
  }
  return "";
}

namespace {

std::string index_key(int rule, bool net, const std::string& name) {
  return std::to_string(rule) + (net ? "N:" : "P:") + name;
}

}  // namespace

std::string load_waivers() {
  WaiverState& ws = rc().waive;
  const std::string& name = ws.file;
  // Read like every input: a regular file only, never waiting, at most 1 MiB.
  std::string text;
  const std::string problem = platform::read_input(name, text, kMaxWaiverFile);
  if (!problem.empty()) return problem;
  std::string why = parse_waivers(text, ws.list);
  if (!why.empty()) return name + ":" + why;
  ws.exact.clear();
  ws.prefix.clear();
  ws.prefix_lengths.clear();
  for (int i = 0; i < static_cast<int>(ws.list.size()); ++i) {
    const Waiver& w = ws.list[i];
    (w.prefix ? ws.prefix : ws.exact)[index_key(w.rule, w.net, w.name)].push_back(i);
    if (w.prefix) ws.prefix_lengths.push_back(w.name.size());
  }
  std::sort(ws.prefix_lengths.begin(), ws.prefix_lengths.end());
  ws.prefix_lengths.erase(std::unique(ws.prefix_lengths.begin(), ws.prefix_lengths.end()),
                          ws.prefix_lengths.end());
  return "";
}

bool waivers_on() { return !rc().waive.file.empty(); }

void reset_waiver_run() {
  WaiverState& ws = rc().waive;
  ws.used.assign(ws.list.size(), 0);
  for (int k = 0; k <= kNumRules; ++k) {
    ws.findings[k] = ws.waived[k] = 0;
    ws.shown[k] = ws.held[k] = WaiverState::Run{};
    ws.lists[k].reset();
  }
  ws.netnames.clear();
  ws.instnames.clear();
  ws.pins.clear();
}

// ---- matching ---------------------------------------------------------------------

namespace {

// A net's own name and its full name, in upper case.
const std::vector<std::string>& net_names(int net) {
  auto& memo = rc().waive.netnames;
  auto it = memo.find(net);
  if (it != memo.end()) return it->second;
  std::vector<std::string> names;
  netlist::Node rec;
  if (netlist::nlfndnod(net, rec) == 0) names.push_back(upper_ascii(record_name(rec.name)));
  netlist::Parm par;
  for (int r = netlist::nl1stpar(netlist::kParNode, net, par); r == 0;
       r = netlist::nlnxtpar(netlist::kParNode, net, par)) {
    if (netlist::nlnamcmp(par.name, "FULLNAME", 8) != 0) continue;
    std::vector<char> value(kAttrBuf);
    if (netlist::nlgetstr(par.strid, value.data(), value.size()) == 0) names.push_back(upper_ascii(value.data()));
    break;
  }
  return memo[net] = std::move(names);
}

// An instance's names: its own, its reference designator (as the report
// prints it and whole) and its full name, in upper case.
std::vector<std::string> read_inst_names(const netlist::Cinv& inst) {
  std::vector<std::string> names{upper_ascii(record_name(inst.name))};
  std::vector<char> buf(kAttrBuf);
  char* value = buf.data();
  if (netlist::nlgtrefn(inst, value, kAttrBuf) == 0) {
    names.push_back(upper_ascii(record_name(value)));
    std::string whole(value);
    const std::size_t a = whole.find_first_not_of(' '), b = whole.find_last_not_of(' ');
    if (a != std::string::npos) names.push_back(upper_ascii(whole.substr(a, b - a + 1)));
  }
  if (netlist::nlgtrefs(inst, "FULLNAME", value, kAttrBuf) == 0 && value[0] != '\0')
    names.push_back(upper_ascii(value));
  return names;
}

std::vector<std::string> inst_names(const netlist::Cinv& inst, int instid) {
  if (instid < 0) return read_inst_names(inst);
  auto& memo = rc().waive.instnames;
  auto it = memo.find(instid);
  if (it != memo.end()) return it->second;
  return memo[instid] = read_inst_names(inst);
}

// Waivers of the rule and kind whose name matches one of `names`.
void candidates(int rule, bool net, const std::vector<std::string>& names, std::vector<int>& out) {
  const WaiverState& ws = rc().waive;
  for (const std::string& n : names) {
    auto it = ws.exact.find(index_key(rule, net, n));
    if (it != ws.exact.end()) out.insert(out.end(), it->second.begin(), it->second.end());
    for (std::size_t len : ws.prefix_lengths) {
      if (len > n.size()) break;
      auto p = ws.prefix.find(index_key(rule, net, n.substr(0, len)));
      if (p != ws.prefix.end()) out.insert(out.end(), p->second.begin(), p->second.end());
    }
  }
}

// The position of the pin a waiver names on an instance: the first pin
// that prints as the waiver writes it in rule k's lines (its position from
// 1 in a board's net lists, else its name and ":" with its pin number),
// else the first pin with that pin number; -1 when none. The pin numbers
// are cut from the PECPNUM value as the writers' reads cut them, without
// asking for a pin the value has no number for.
int named_pin(int widx, const netlist::Cinv& inst, int instid, int rule) {
  const Waiver& w = rc().waive.list[widx];
  auto key = std::make_pair(widx, instid);
  if (instid >= 0) {
    auto it = rc().waive.pins.find(key);
    if (it != rc().waive.pins.end()) return it->second;
  }
  int found = -1;
  netlist::Cdef def;
  const char* value = nullptr;
  std::string pnum;
  if (netlist::pin_number_value(inst, value) == 0 && value) pnum = value;
  const bool positions = rule >= 2 && rule <= 6 && netlist::nlheader().format != netlist::kSchematicFormat;
  if (netlist::nlgetcdf(inst.cdefid, def) == 0) {
    std::vector<std::string> numbers;
    netlist::PinNumberCursor at;
    for (int pos = 0; pos < def.numpins; ++pos) {
      std::string_view token;
      numbers.push_back(netlist::pin_number_token(pnum, pos, at, token)
                            ? upper_ascii(record_name(std::string(token).c_str()))
                            : std::string());
    }
    for (int pos = 0; pos < def.numpins && found < 0; ++pos) {
      std::string printed;
      if (positions) {
        printed = std::to_string(pos + 1);
      } else {
        netlist::Pdef pin;
        if (netlist::nlgetpin(def.cdefpins + pos, pin) != 0) break;
        printed = upper_ascii(record_name(pin.name));
        if (!numbers[pos].empty()) printed += ":" + numbers[pos];
      }
      if (printed == w.pin) found = pos;
    }
    for (int pos = 0; pos < def.numpins && found < 0; ++pos)
      if (!numbers[pos].empty() && numbers[pos] == w.pin) found = pos;
  }
  if (instid >= 0) rc().waive.pins[key] = found;
  return found;
}

// The first waiver (in file order) that matches the finding, -1 when none;
// every waiver that matches it is used.
int match(const Finding& f) {
  WaiverState& ws = rc().waive;
  if (ws.list.empty() || f.rule < 1 || f.rule > 8) return -1;
  std::vector<int> found;
  if (f.net >= 0) candidates(f.rule, true, net_names(f.net), found);
  if (f.inst) {
    std::vector<int> parts;
    candidates(f.rule, false, inst_names(*f.inst, f.instid), parts);
    for (int i : parts) {
      const Waiver& w = ws.list[i];
      if (w.pin.empty() || (f.pinpos >= 0 && named_pin(i, *f.inst, f.instid, f.rule) == f.pinpos))
        found.push_back(i);
    }
  }
  int first = -1;
  for (int i : found) {
    ws.used[i] = 1;
    if (first < 0 || i < first) first = i;
  }
  return first;
}

// The sub-heading of a rule 8 sub-list in the Waived list.
const char* waived_heading(int sub) {
  switch (sub) {
    case 81: return "\n< Waived Unpacked Components >\n\n";
    case 82: return "\n< Waived Duplicate Reference Designators >\n\n";
    case 83: return "\n< Waived Gate/Part Mismatch >\n\n";
    default: return "";
  }
}

}  // namespace

FindingLine finding_line(const Finding& f, int sub, long key) {
  RunState& s = rc();
  WaiverState& ws = s.waive;
  const int k = f.rule >= 1 && f.rule <= kNumRules ? f.rule : 0;
  ++ws.findings[k];
  const int w = waivers_on() ? match(f) : -1;
  FindingLine line;
  std::FILE* held = w >= 0 ? ws.lists[k].stream() : nullptr;
  if (!held) {
    WaiverState::Run& run = ws.shown[k];
    line.out = s.repf.get();
    line.first = run.sub != sub || run.key != key;
    run = {-1, sub, key};
    return line;
  }
  ++ws.waived[k];
  WaiverState::Run& run = ws.held[k];
  if (run.sub != sub && k == 8) {
    std::fputs(waived_heading(sub), held);
    std::fputs(column_titles(sub), held);
    run.waiver = -1;
  }
  if (run.waiver != w) {
    const Waiver& wv = ws.list[w];
    std::fprintf(held, "Waiver line %d: %s\n", wv.line, wv.reason.c_str());
  }
  line.out = held;
  line.first = run.waiver != w || run.sub != sub || run.key != key;
  run = {w, sub, key};
  return line;
}

void unlisted_finding(const Finding& f) {
  WaiverState& ws = rc().waive;
  const int k = f.rule >= 1 && f.rule <= kNumRules ? f.rule : 0;
  ++ws.findings[k];
  if (waivers_on() && match(f) >= 0) ++ws.waived[k];
}

// ---- report -----------------------------------------------------------------------

namespace {

void write_checked(const std::string& text) {
  std::FILE* out = rc().repf.get();
  if (!out || text.empty()) return;
  std::fwrite(text.data(), 1, text.size(), out);
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::clearerr(out);
    rcmsg(6);
  }
}

}  // namespace

void write_waived(int k) {
  if (k < 1 || k > kNumRules) return;
  const std::string lines = rc().waive.lists[k].take();
  if (lines.empty()) return;
  write_checked(k == 8 ? lines : "\n< Waived >\n" + std::string(column_titles(k)) + lines);
}

void write_stale_waivers() {
  RunState& s = rc();
  const WaiverState& ws = s.waive;
  std::string text;
  for (std::size_t i = 0; i < ws.list.size(); ++i) {
    const Waiver& w = ws.list[i];
    if (!s.rcrule[w.rule] || (i < ws.used.size() && ws.used[i])) continue;
    char num[16];
    std::snprintf(num, sizeof num, "%4d  ", w.line);
    text += num + w.text + "\n";
  }
  if (!text.empty())
    write_checked("\n\n\n[ STALE WAIVERS ]\n\nLine  Waiver\n----  ------\n" + text);
}

namespace {

int stale_count() {
  const RunState& s = rc();
  const WaiverState& ws = s.waive;
  int n = 0;
  for (std::size_t i = 0; i < ws.list.size(); ++i)
    if (s.rcrule[ws.list[i].rule] && !(i < ws.used.size() && ws.used[i])) ++n;
  return n;
}

}  // namespace

void waiver_summary(std::FILE* out) {
  const RunState& s = rc();
  const WaiverState& ws = s.waive;
  std::fprintf(out, "\n%-42s%8s%8s\n", ("Waivers: " + ws.file).c_str(), "Findings", "Waived");
  for (int k = 1; k <= 8; ++k)
    if (s.rcrule[k]) std::fprintf(out, "Rule %-37d%8d%8d\n", k, ws.findings[k], ws.waived[k]);
  std::fprintf(out, "%-50s%8d\n", "Stale waivers", stale_count());
}

int waiver_exit_code() {
  const RunState& s = rc();
  const WaiverState& ws = s.waive;
  for (int k = 1; k <= 8; ++k)
    if (s.rcrule[k] && ws.findings[k] > ws.waived[k]) return 2;
  return stale_count() > 0 ? 3 : 0;
}

}  // namespace rules
