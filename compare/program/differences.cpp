// The differences file (-D FILE) and the "differences" and "packaging" of
// the JSON result, from the explanation of the run (explain.h).
//
// Before the total: the moved pins, the components without counterpart
// and the changed attributes, each counted in it. After it, and no
// differences: the pins exchanged within groups of alike pins, the board
// gates of no schematic gate and the parts the comparison leaves out, and
// the packaging the board uses (a schematic against a board).
#include <algorithm>
#include <array>
#include <cctype>
#include <deque>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "compare/messages/messages.h"
#include "compare/model/model.h"
#include "compare/program/checks.h"
#include "compare/program/explain.h"
#include "compare/program/report/json_text.h"
#include "compare/program/report/report.h"
#include "compare/program/report/result.h"
#include "platform/natural_order.h"
#include "platform/platform.h"

namespace cpcheck {

namespace {

using model::Edge;
using cpreport::JsonText;

// Indexed by Changed::what, so the order here must match those values.
constexpr std::string_view kAttributeNames[cpexplain::kAttributes] = {"reference", "value", "footprint", "rvalue",
                                                                      "part type"};

// Works on fixed fields that may have no terminator. A field of blanks gives an empty string,
// which shown and gate_pin take to mean that there is no name.
std::string trimmed(const char* s, std::size_t n) {
  std::string t(s, strnlen(s, n));
  while (!t.empty() && t.back() == ' ') t.pop_back();
  std::size_t b = t.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : t.substr(b);
}

// The vertices of both netlists share one numbering; those from secbase on belong to graph side 1.
int side_of(int v) { return v >= model::graph().secbase ? 1 : 0; }


// Turns the explanation into sorted lines, one method per kind of difference. It keeps only
// references to the explanation and the full names, and the lines keep views into both and into
// its own names, so all of these must outlive the lines.
struct Writer {
  Writer(const cpexplain::Explanation& e, const cpresult::FullNames* d, bool j) : x(e), data(d), json(j) {}
  const cpexplain::Explanation& x;
  const cpresult::FullNames* data;
  const bool json;  // the JSON objects are wanted too
  const bool mixed = cpmsg::settings().mixed != 0;
  // Two ways of counting meet in this struct: a side is the graph's, an idx is the user's netlist.
  // first converts between them: with swapped netlists, idx 0 is side 1.
  const int first = cpmsg::settings().swapped ? 1 : 0;  // graph side of Netlist1
  mutable std::vector<std::string_view> names;          // of components, once made
  mutable std::vector<char> named;
  // A deque leaves its elements in place when it grows. In a vector the strings would move, and
  // the views in names and in the sort keys would dangle.
  mutable std::deque<std::string> made;                  // names composed here (never moved)

  // rows[v].edges is where the vertex's edges start in the common store. slot is not checked, so
  // callers must rule out -1 first.
  const Edge& edge(int v, int slot) const {
    return model::graph().edgestore[model::graph().rows[v].edges + slot];
  }
  std::string_view name(int v) const {
    // Like for like: the explanation's references, as they are.
    if (!mixed && v < static_cast<int>(x.refs.size()) && !x.refs[v].empty()) return x.refs[v];
    // Made on first use only: a like-for-like run that finds its names in x.refs never needs the
    // two tables.
    if (names.empty()) {
      names.resize(static_cast<std::size_t>(model::graph().numvtx));
      named.assign(names.size(), 0);
    }
    if (!named[v]) {
      // component_name builds a new string, which needs a lasting home in made. reference_view
      // already gives a view, so nothing has to be kept for it.
      if (mixed) names[v] = made.emplace_back(cpexplain::component_name(v, data));
      else names[v] = cpexplain::reference_view(v, data);
      // A separate flag, because a name may really be empty and would otherwise be worked out
      // again on each call.
      named[v] = 1;
    }
    return names[v];
  }

  // The pin number of a pin, its name as the report gives it, and what the
  // lines show: the number, else the name, else the position from 1.
  std::string number(int v, int slot) const { return cpreport::pinnum(edge(v, slot)); }
  std::string pin_name(int v, int slot) const {
    model::Vtx rec;
    model::get_vertex_names(v, rec);
    char buf[16] = {};
    const Edge& e = edge(v, slot);
    // Mode 0 serves graph side 0. Side 1 gets mode 1 in a like-for-like run; in a mixed run it is
    // the board and gets mode 2 with its index in the part table, which is -1 when the part is not
    // found.
    int mode = !mixed && side_of(v) == 1 ? 1 : 0, part = -1;
    if (mixed && side_of(v) == 1) mode = 2, part = model::ncprtfnd(rec.defname);
    cpreport::cprptpin(rec.defname, model::pinpos(e), buf, sizeof buf, mode, part, e.pinid);
    return trimmed(buf, sizeof buf);
  }
  std::string shown(int v, int slot) const {
    std::string n = number(v, slot);
    if (!n.empty()) return n;
    n = pin_name(v, slot);
    // Last resort, so that a line always has something to show: position 0 becomes "1".
    return n.empty() ? std::to_string(model::pinpos(edge(v, slot)) + 1) : n;
  }
  // A schematic gate's pin by its logical name, a board pin by its number.
  std::string gate_pin(int v, int slot) const {
    std::string n = pin_name(v, slot);
    return n.empty() ? shown(v, slot) : n;
  }

  std::string net(int n) const { return cpexplain::net_name(n, data); }
  std::string where(const cpexplain::Moved& m, int idx) const {
    const int side = idx == 0 ? first : 1 - first;
    const char* which = idx == 0 ? "netlist1" : "netlist2";
    // The slot is tested before the net: a pin that does not exist is reported differently from
    // one that exists without a net.
    if (m.slot[side] < 0) return std::string("no such pin in ") + which;
    if (m.net[side] < 0) return std::string("unconnected in ") + which;
    return "on " + net(m.net[side]) + " in " + which;
  }

  static std::string listed(const std::vector<std::string>& items) {
    std::string t;
    // Three items give "1, 2 and 3", two give "1 and 2".
    for (std::size_t i = 0; i < items.size(); ++i)
      t += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return t;
  }
  static std::string joined(const std::vector<std::string>& items) {
    std::string t;
    for (const std::string& i : items) t += (t.empty() ? "" : " ") + i;
    return t;
  }

  struct Line {
    std::string_view key;  // sort key: a component's name (in `names` or the explanation)
    int order = 0;         // then this
    std::string text;      // the line, or from `changed`
    const cpexplain::Changed* changed = nullptr;
    std::string json;      // its JSON object (at depth 0), made only where wanted
  };
  // A name of letters (and other characters above the digits) followed by
  // digits sorts by that stem and that number, as the natural order does;
  // a stem of up to 4 characters and a number below 2^32 pack into one word.
  static bool packed_key(std::string_view name, uint64_t& key) {
    // The stem ends at the first character not above '9', so blanks, signs and digits all end it.
    // Anything but digits after it, as in "U1A", is refused further down.
    std::size_t d = 0;
    while (d < name.size() && static_cast<unsigned char>(name[d]) > '9') ++d;
    // Refuses stems over 4 characters, names without digits and more than 9 characters after the
    // stem. Nine digits reach 999999999 at most, which fits the lower 32 bits.
    if (d > 4 || d == name.size() || name.size() - d > 9) return false;
    // Numbers with leading zeros ("R01" before "R1"): the natural order decides.
    if (name[d] == '0' && name.size() - d > 1) return false;
    uint64_t number = 0;
    for (std::size_t i = d; i < name.size(); ++i) {
      if (name[i] < '0' || name[i] > '9') return false;
      number = number * 10 + static_cast<uint64_t>(name[i] - '0');
    }
    uint64_t stem = 0;
    // Short stems are filled with zero bytes on the right, so they sort before longer stems that
    // begin alike. "R12" gives the stem 0x52000000 and the key 0x520000000000000C.
    for (std::size_t i = 0; i < 4; ++i) stem = stem << 8 | (i < d ? static_cast<unsigned char>(name[i]) : 0u);
    key = stem << 32 | number;
    return number < (uint64_t{1} << 32);
  }
  // Lines in the order of the file: the lines as made and that order.
  struct Lines {
    // The lines stay where they were made; only the indices in at are put in order. Iterating goes
    // through at and so yields the sorted order.
    std::vector<Line> all;
    std::vector<uint32_t> at;
    struct Iter {
      const Lines* of;
      std::size_t i;
      const Line& operator*() const { return of->all[of->at[i]]; }
      Iter& operator++() {
        ++i;
        return *this;
      }
      bool operator!=(const Iter& o) const { return i != o.i; }
    };
    Iter begin() const { return {this, 0}; }
    Iter end() const { return {this, at.size()}; }
    std::size_t size() const { return at.size(); }
    bool empty() const { return at.empty(); }
  };
  static Lines sort(std::vector<Line>&& lines) {
    Lines out;
    out.all = std::move(lines);
    const std::vector<Line>& all = out.all;
    std::vector<uint32_t>& at = out.at;
    at.resize(all.size());
    // Names that pack into a word (nearly all) sort as words, then by
    // order, then as made (a stable radix sort, bytes all alike skipped);
    // the others by the natural order itself.
    struct Item {
      uint64_t key;
      uint32_t order, i;
    };
    std::vector<Item> items(all.size()), spare(all.size());
    // One name that does not pack sends the whole list to the comparison sort, since packed and
    // unpacked names cannot be compared with each other. The loop stops at that name, as the items
    // are then no longer needed.
    bool packed = true;
    for (std::size_t i = 0; i < all.size() && packed; ++i) {
      packed = packed_key(all[i].key, items[i].key);
      // The order must not be negative: as an unsigned number it would sort last here, but first
      // in the comparison sort below.
      items[i].order = static_cast<uint32_t>(all[i].order);
      items[i].i = static_cast<uint32_t>(i);
    }
    if (packed) {
      // Bytes 0-3 of the order, then 4-11 of the name, least first; every
      // byte's counts in one reading.
      auto byte = [](const Item& it, int b) {
        return static_cast<std::size_t>(b < 4 ? (it.order >> (8 * b)) & 0xFF : (it.key >> (8 * (b - 4))) & 0xFF);
      };
      std::vector<std::array<uint32_t, 256>> count(12);
      for (auto& c : count) c.fill(0);
      // The counts can be taken once for all passes, because a pass only rearranges the items and
      // never changes them.
      for (const Item& it : items)
        for (int b = 0; b < 12; ++b) ++count[b][byte(it, b)];
      for (int b = 0; b < 12; ++b) {
        std::array<uint32_t, 256>& c = count[b];
        // When one value accounts for all items, the pass would change nothing. An empty list
        // skips every pass this way too, since all its counts equal its size of 0.
        if (std::find(c.begin(), c.end(), static_cast<uint32_t>(items.size())) != c.end()) continue;  // one value
        uint32_t sum = 0;
        // Turns the counts into start positions: counts of 2, 0 and 3 become 0, 2 and 2.
        for (uint32_t& n : c) {
          const uint32_t here = n;
          n = sum;
          sum += here;
        }
        // Items are read in their present order and placed one after another, so equal bytes keep
        // the order of the earlier passes. The whole sort depends on this.
        for (const Item& it : items) spare[c[byte(it, b)]++] = it;
        // After each pass the newest order is in items again, however many passes were skipped.
        items.swap(spare);
      }
      for (std::size_t k = 0; k < items.size(); ++k) at[k] = items[k].i;
      return out;
    }
    for (std::size_t i = 0; i < at.size(); ++i) at[i] = static_cast<uint32_t>(i);
    // The slower way, with the same rules: the name, then the order, then as made. Only names that
    // differ go to natural_less, which takes strings, so the views are copied for each such
    // comparison.
    std::stable_sort(at.begin(), at.end(), [&](uint32_t a, uint32_t b) {
      const Line& p = all[a];
      const Line& q = all[b];
      if (p.key != q.key) return platform::natural_less(std::string(p.key), std::string(q.key));
      return p.order < q.order;
    });
    return out;
  }

  Lines moved() const {
    std::vector<Line> lines;
    for (const cpexplain::Moved& m : x.moved) {
      Line l;
      // A moved pin may exist on one side only; graph side 0 is preferred. At least one slot must
      // be valid, because the like-for-like branch reads the edge at it.
      const int own = m.slot[0] >= 0 ? 0 : 1;  // graph side whose pin names the line
      const int v = m.comp[own], slot = m.slot[own];
      std::string jpart, jpin, jname, jcounterpart, jcounterpart_pin;
      if (mixed) {
        // A gate's pin, and the board pin that is its counterpart.
        const int gate = m.comp[0], board = m.comp[1];
        // In a mixed run the gate is always graph side 0 and the board side 1, whatever the user's
        // order. Only the texts about netlist1 and netlist2 follow first.
        std::string gname(name(gate)), gpin = m.slot[0] >= 0 ? gate_pin(gate, m.slot[0]) : "";
        std::string bpin = m.slot[1] >= 0 ? shown(board, m.slot[1]) : "";
        l.key = name(gate);
        // When the gate lacks the pin, the board's pin stands in, so the line still names one.
        l.text = gname + " pin " + (gpin.empty() ? bpin : gpin);
        cpexplain::Section sec = cpexplain::section_of(board, data);
        // The board pin is added in brackets only when both pins exist. It goes by the part that
        // section_of finds, or else by the board component's own name.
        if (!gpin.empty() && !bpin.empty()) l.text += " (" + (sec.found ? sec.part : std::string(name(board))) + " pin " + bpin + ")";
        jpart = gname;
        jpin = gpin.empty() ? bpin : gpin;
        jname = m.slot[0] >= 0 ? pin_name(gate, m.slot[0]) : "";
        jcounterpart = name(board);
        jcounterpart_pin = bpin;
      } else {
        // Like for like, the line is named and sorted by the component of the user's Netlist1.
        const int c1 = m.comp[first], c2 = m.comp[1 - first];
        std::string num = shown(v, slot), nm = pin_name(v, slot);
        l.key = name(c1);
        l.text = std::string(l.key) + " pin " + num;
        // The name is added only when it says more than the number, as in "U1 pin 3 (CLK)". Where
        // shown already fell back to the name, it would appear twice.
        if (!nm.empty() && nm != num) l.text += " (" + nm + ")";
        jpart = std::string(l.key);
        jpin = num;
        jname = nm;
        jcounterpart = name(c2);
        jcounterpart_pin = m.slot[1 - first] >= 0 ? shown(c2, m.slot[1 - first]) : num;
      }
      // Lines of one part follow Netlist1's pins, and pins found only in Netlist2 come after them:
      // slot 4 sorts as 4, while a pin with only slot 2 on the other side sorts as 100002.
      l.order = m.slot[first] >= 0 ? m.slot[first] : 100000 + m.slot[1 - first];
      l.text += ": " + where(m, 0) + ", " + where(m, 1);
      if (json) {
        JsonText d(l.json);
        d.open_object();
        d.key("part").string(jpart);
        d.key("pin").string(jpin);
        d.key("name").string(jname);
        d.key("counterpart").string(jcounterpart);
        d.key("counterpart_pin").string(jcounterpart_pin);
        for (int idx = 0; idx < 2; ++idx) {
          const int side = idx == 0 ? first : 1 - first;
          // Keeps two cases apart in the JSON: a pin that does not exist has "pin" false, an
          // unconnected one has it true, and "net" is null for both.
          const bool there = m.slot[side] >= 0;
          d.key(idx == 0 ? "netlist1" : "netlist2").open_object();
          d.key("pin").boolean(there);
          d.key("net");
          if (there && m.net[side] >= 0) d.string(net(m.net[side]));
          else d.null();
          d.close_object();
        }
        d.close_object();
      }
      lines.push_back(std::move(l));
    }
    return sort(std::move(lines));
  }

  // Per netlist, the components without counterpart.
  Lines alone(int idx) const {
    std::vector<Line> lines;
    const int side = idx == 0 ? first : 1 - first;
    for (int v : x.alone)
      if (side_of(v) == side) {
        Line l;
        l.key = name(v);
        // idx is the netlist that has the component, so the text names the other one.
        l.text = std::string(l.key) + ": no counterpart in " + (idx == 0 ? "netlist2" : "netlist1");
        lines.push_back(std::move(l));
      }
    return sort(std::move(lines));
  }

  Lines changed() const {
    std::vector<Line> lines;
    lines.reserve(x.changed.size());
    for (const cpexplain::Changed& c : x.changed) {
      Line l;
      l.key = name(c.comp[first]);
      // Several changes of one part follow each other in the order of kAttributeNames.
      l.order = c.what;
      // Points into the explanation. The set pointer also tells print and the JSON writer that
      // text and json are empty and the line has to be composed from the change.
      l.changed = &c;  // its JSON object written where it goes (changed_json)
      lines.push_back(std::move(l));
    }
    return sort(std::move(lines));
  }
  // The JSON object of a changed attribute, as the next value of d.
  void changed_json(JsonText& d, const Line& l) const {
    const cpexplain::Changed& c = *l.changed;
    d.open_object();
    d.key("part").string(l.key);
    d.key("attribute").string(kAttributeNames[c.what]);
    // value is indexed by graph side, so first picks the one of the user's Netlist1.
    d.key("netlist1").string(c.value[first]);
    d.key("netlist2").string(c.value[1 - first]);
    d.close_object();
  }
  // Appends a line to the text of the file.
  void print(std::string& out, const Line& l) const {
    if (!l.changed) {
      out.append(l.text).push_back('\n');
      return;
    }
    using namespace std::string_view_literals;
    const std::string_view a = l.changed->value[first];
    const std::string_view b = l.changed->value[1 - first];
    // Thousands of these on a renumbered copy: the pieces copied in place.
    const std::string_view piece[] = {l.key, " "sv, kAttributeNames[l.changed->what], ": "sv,
                                      a.empty() ? "none"sv : a, " in netlist1, "sv, b.empty() ? "none"sv : b,
                                      " in netlist2\n"sv};
    std::size_t n = 0;
    for (std::string_view p : piece) n += p.size();
    std::size_t at = out.size();
    // The total length is known by now, so the text grows once for the whole line and the pieces
    // are copied into the new space.
    out.resize(at + n);
    for (std::string_view p : piece) {
      // An empty view may hold a null pointer, which memcpy must not be given even for a length of
      // 0.
      if (!p.empty()) std::memcpy(out.data() + at, p.data(), p.size());
      at += p.size();
    }
  }

  static std::string exchange_json(std::string_view part, const std::vector<std::string>& pins,
                                   std::string_view counterpart, const std::vector<std::string>& theirs, int leq) {
    std::string t;
    JsonText d(t);
    d.open_object();
    d.key("part").string(part);
    d.key("pins").strings(pins);
    d.key("counterpart").string(counterpart);
    d.key("counterpart_pins").strings(theirs);
    d.key("leq").number(leq);
    d.close_object();
    d.done();
    return t;
  }

  Lines exchanges() const {
    std::vector<Line> lines;
    for (const cpexplain::Exchange& e : x.exchanges) {
      Line l;
      std::vector<std::string> mine, theirs;
      if (mixed) {
        const int gate = e.comp[0], board = e.comp[1];
        // The gate's pins go by their logical names and the board's by their numbers, as in the
        // lines of moved pins.
        for (int slot : e.slot[0]) mine.push_back(gate_pin(gate, slot));
        for (int slot : e.slot[1]) theirs.push_back(shown(board, slot));
        cpexplain::Section sec = cpexplain::section_of(board, data);
        const std::string part = sec.found ? sec.part : std::string(name(board));
        l.key = name(gate);
        l.text = std::string(l.key) + " pins " + listed(mine) + " on " + part + " pins " + listed(theirs) + " (LEQ " +
                 std::to_string(e.leq) + ")";
        if (json) l.json = exchange_json(l.key, mine, name(board), theirs, e.leq);
      } else {
        const int c1 = e.comp[first], c2 = e.comp[1 - first];
        for (int slot : e.slot[first]) mine.push_back(shown(c1, slot));
        for (int slot : e.slot[1 - first]) theirs.push_back(shown(c2, slot));
        l.key = name(c1);
        // Like for like, the text lists the pins of Netlist1's component only; those of the
        // counterpart are given in the JSON object.
        l.text = std::string(l.key) + " pins " + listed(mine) + " exchanged (LEQ " + std::to_string(e.leq) + ")";
        if (json) l.json = exchange_json(l.key, mine, name(c2), theirs, e.leq);
      }
      lines.push_back(std::move(l));
    }
    return sort(std::move(lines));
  }

  // A spare part's or gate's pins as the report's spare list gives them:
  // by position, the highest first.
  std::vector<std::string> spare_pins(int v, const cpexplain::Section* sec) const {
    const model::VtxRow& r = model::graph().rows[v];
    std::vector<std::pair<int, std::string>> pins;
    for (int k = 0; k < r.numedges; ++k) {
      const Edge& e = edge(v, k);
      // The section's own pin list comes first as far as it reaches, then the pin number of the
      // edge, and the line below falls back to the position from 1.
      std::string p = sec && k < static_cast<int>(sec->pins.size()) ? sec->pins[k] : cpreport::pinnum(e);
      if (p.empty()) p = std::to_string(model::pinpos(e) + 1);
      pins.emplace_back(model::pinpos(e), p);
    }
    // Pins at the same position keep the order of their slots.
    std::stable_sort(pins.begin(), pins.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> out;
    for (auto& [pos, p] : pins) out.push_back(p);
    return out;
  }

  // Puts two kinds of line into one sorted list. The JSON objects go to separate vectors, since
  // the result has an array for each kind.
  Lines unused(std::vector<std::string>& sections, std::vector<std::string>& parts) const {
    std::vector<Line> lines;
    for (int v : x.unused) {
      cpexplain::Section sec = cpexplain::section_of(v, data);
      Line l;
      std::vector<std::string> pins = spare_pins(v, sec.found ? &sec : nullptr);
      l.key = name(v);
      l.text = std::string(l.key) + " (pins " + joined(pins) + "): unused";
      if (json) {
        JsonText d(l.json);
        d.open_object();
        d.key("part").string(sec.found ? std::string_view(sec.part) : l.key);
        d.key("section").string_or_null(sec.label);
        d.key("pins").strings(pins);
        d.close_object();
      }
      lines.push_back(std::move(l));
    }
    for (int v : x.notcompared) {
      Line l;
      const int inst = cpresult::instance_of(v);
      // The full names are stored by the user's netlist, so the graph side has to be translated
      // before indexing.
      const cpresult::FullNames& d = data[side_of(v) == first ? 0 : 1];
      // A vertex without an instance, or one beyond the loaded values, counts as having no COMPARE
      // value and is then reported as a jumper.
      std::string cmp = inst >= 0 && inst < static_cast<int>(d.compare.size()) ? d.compare[inst] : "";
      cmp = trimmed(cmp.c_str(), cmp.size());
      // toupper is undefined for negative values, which a plain char may hold, hence the unsigned
      // char. Any spelling of "mech" matches afterwards.
      std::transform(cmp.begin(), cmp.end(), cmp.begin(), [](unsigned char c) { return std::toupper(c); });
      const bool mech = cmp == "MECH";
      cpexplain::Section sec = cpexplain::section_of(v, data);
      std::vector<std::string> pins = spare_pins(v, sec.found ? &sec : nullptr);
      l.key = name(v);
      // Unused sections keep the order 0. This puts them first among equal names and tells the two
      // kinds apart after the sort.
      l.order = 1;
      const char* why = mech ? "COMPARE=MECH" : "jumper";
      l.text = std::string(l.key) + " (pins " + joined(pins) + "): " + why;
      if (json) {
        JsonText d(l.json);
        d.open_object();
        d.key("part").string(l.key);
        d.key("pins").strings(pins);
        d.key("reason").string(why);
        d.close_object();
      }
      lines.push_back(std::move(l));
    }
    Lines sorted = sort(std::move(lines));
    // Divided only after sorting, so both arrays keep the order of the file. Without JSON the
    // strings are empty and write_differences does not read them.
    for (const Line& l : sorted) (l.order == 0 ? sections : parts).push_back(l.json);
    return sorted;
  }

  // For each schematic gate, the board gate that implements it and the
  // board pins of its pins in its pin order.
  Lines packaging() const {
    std::vector<Line> lines;
    const model::Graph& g = model::graph();
    // Both counts limit the loop, so no vertex is read that is not stored.
    const int nv = std::min<int>(g.numvtx, g.vtxstored);
    for (int a = 0; a < g.secbase && a < nv; ++a) {
      // Leaves out nets, gates without a counterpart and gates without a pin map. The later lines
      // index with cp and pinmap_at and rely on these tests.
      if (g.rows[a].kind != model::kComponent || x.cp[a] < 0 || x.pinmap_at[a] < 0) continue;
      const int b = x.cp[a];
      cpexplain::Section sec = cpexplain::section_of(b, data);
      std::vector<std::string> pins;
      for (int k = 0; k < g.rows[a].numedges; ++k) {
        // A dropped edge has a negative position and is no pin of the gate.
        if (model::pinpos(edge(a, k)) < 0) continue;
        // All gates share one flat map; the part of gate a begins at pinmap_at[a] and has one
        // entry per slot.
        const int j = x.pinmap[x.pinmap_at[a] + k];
        // A pin without a board pin becomes "-", so the later pins keep their places in the list.
        pins.push_back(j < 0 ? "-" : sec.found && j < static_cast<int>(sec.pins.size()) ? sec.pins[j] : shown(b, j));
      }
      Line l;
      l.key = name(a);
      const std::string part = sec.found ? sec.part : std::string(name(b));
      l.text = std::string(l.key) + ": " + part + (sec.label.empty() ? "" : " section " + sec.label) + ", pins " + joined(pins);
      if (json) {
        JsonText d(l.json);
        d.open_object();
        d.key("gate").string(l.key);
        d.key("part").string(part);
        d.key("section").string_or_null(sec.label);
        d.key("pins").strings(pins);
        d.close_object();
      }
      lines.push_back(std::move(l));
    }
    return sort(std::move(lines));
  }
};

}  // namespace

void write_differences(std::FILE* out, const cpexplain::Explanation& x, const cpresult::FullNames data[2],
                       std::string* json, std::string* packaging) {
  // The JSON objects are made when either of the two texts is wanted, and not for the file alone.
  Writer w(x, data, json != nullptr || packaging != nullptr);
  // All lines are made before anything is written, because the file and the JSON draw on the same
  // lists. w has to live as long as they do, since the sort keys may point into its names.
  Writer::Lines moved = w.moved(), alone[2] = {w.alone(0), w.alone(1)}, changed = w.changed(),
                            exchanges = w.exchanges();
  std::vector<std::string> jsections, jparts;
  Writer::Lines unused = w.unused(jsections, jparts);
  Writer::Lines pack = w.mixed ? w.packaging() : Writer::Lines();
  const std::size_t nalone = alone[0].size() + alone[1].size();
  if (out) {
    std::string text;
    text.reserve(64 * (moved.size() + nalone + changed.size() + exchanges.size() + unused.size() + pack.size()) + 256);
    // These four lists are the ones the total counts; the sections after it carry no difference.
    for (const auto* list : {&moved, &alone[0], &alone[1], &changed})
      for (const Writer::Line& l : *list) w.print(text, l);
    char total[160];
    std::snprintf(total, sizeof total,
                  "Total: %zu moved pin%s, %zu component%s without counterpart, %zu changed attribute%s\n",
                  moved.size(), moved.size() == 1 ? "" : "s", nalone, nalone == 1 ? "" : "s", changed.size(),
                  changed.size() == 1 ? "" : "s");
    text += total;
    auto section = [&](const char* title, const Writer::Lines& lines) {
      // A section without lines is left out together with its title.
      if (lines.empty()) return;
      text.append("\n").append(title).append("\n");
      for (const Writer::Line& l : lines) w.print(text, l);
    };
    section("Exchanged pins:", exchanges);
    section("Unused sections and parts not compared:", unused);
    section("Packaging the board uses:", pack);
    // The result is not tested here; after_report finds a failed write through fflush and ferror.
    std::fwrite(text.data(), 1, text.size(), out);
  }
  auto list = [&w](JsonText& d, const Writer::Lines& lines) {
    d.open_array();
    for (const Writer::Line& l : lines) {
      // Changed attributes are written straight into the result, as there may be thousands. The
      // other lines carry finished JSON text.
      if (l.changed) w.changed_json(d.element(), l);
      else d.element().text(l.json);
    }
    d.close_array();
  };
  auto texts = [](JsonText& d, const std::vector<std::string>& items) {
    d.open_array();
    for (const std::string& t : items) d.element().text(t);
    d.close_array();
  };
  if (json) {
    json->clear();
    json->reserve(200 * (moved.size() + changed.size() + exchanges.size()) + 64 * nalone + 256);
    JsonText d(*json, 1);
    d.open_object();
    list(d.key("moved_pins"), moved);
    d.key("without_counterpart").open_array();
    // Gives two inner arrays, netlist1's components and then netlist2's, each present even when
    // empty: one unmatched R1 in netlist1 gives [["R1"],[]].
    for (const auto& side : alone) {
      d.element().open_array();
      for (const Writer::Line& l : side) d.element().string(l.key);
      d.close_array();
    }
    d.close_array();
    list(d.key("changed_attributes"), changed);
    list(d.key("exchanged_pins"), exchanges);
    texts(d.key("unused_sections"), jsections);
    texts(d.key("not_compared"), jparts);
    d.close_object();
  }
  if (packaging) {
    packaging->clear();
    JsonText d(*packaging, 1);
    // The packaging text is the array itself, without an object around it. It is empty in a run
    // that is not mixed, because pack then has no lines.
    list(d, pack);
  }
}

}  // namespace cpcheck
