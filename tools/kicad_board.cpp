// KiCad import: the footprints and pads of a board file (.kicad_pcb) of
// KiCad 4 to 8 as a design. A footprint is `module` (KiCad 4 and 5) or
// `footprint` (KiCad 6 on); its reference and value are `fp_text
// reference` and `fp_text value` (up to KiCad 7) or the properties
// "Reference" and "Value" (KiCad 8); a pad is (pad NUMBER TYPE SHAPE ...)
// with its net as (net CODE NAME) and, from KiCad 6 on, its pin type as
// (pintype TYPE).
#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "platform/natural_order.h"
#include "tools/kicad_internal.h"

namespace kicad {

namespace {

// Board file versions: 3 and 4 (KiCad 4), then dates; 20171130 is KiCad 5's,
// 20240108 KiCad 8's.
constexpr long kFirstDate = 20171130;
constexpr long kLastKnownDate = 20240108;

// A pad as read: its number, net ("" none) and type.
struct Pad {
  std::string num, net;
  Pin type;  // num unused
};

struct Footprint {
  std::string name, ref, value;
  bool board_only = false;
  std::vector<Pad> pads;  // numbered pads only
  Where at;
};

struct BoardReader {
  std::string name;
  std::string error;
  Warnings* warnings = nullptr;
  std::string version;
  bool newer = false;  // a date after KiCad 8's: read where its syntax is known
  std::map<std::string, std::string> net_names;  // code -> name

  static Where at(const Sexp& s) { return Where{s.line, s.col}; }
  std::string where(const Where& w) const {
    return name + ":" + std::to_string(w.line) + ":" + std::to_string(w.col) + ": ";
  }
  bool fail(const Where& w, const std::string& what) {
    error = where(w) + what;
    return false;
  }
  // A form this reader does not know: in a newer file, its version is why.
  bool unreadable(const Where& w, const std::string& what) {
    if (newer)
      return fail(w, "board file version " + version + " is newer than KiCad 8's and not read: " + what);
    return fail(w, what);
  }

  static bool atom_at(const Sexp& s, std::size_t i) { return i < s.items.size() && !s.items[i].is_list; }

  bool read_version(const Sexp& root) {
    const Sexp* v = child(root, "version");
    if (v == nullptr) return fail(at(root), "not a KiCad board file (no 'version')");
    if (!atom_at(*v, 1) || v->items.size() != 2)
      return fail(at(*v), "'version' holds no single version");
    version = v->items[1].atom;
    bool digits = !version.empty() && version.size() <= 8;
    for (char c : version) digits = digits && c >= '0' && c <= '9';
    const long n = digits ? std::stol(version) : -1;
    if (n == 3 || n == 4 || (version.size() == 8 && n >= kFirstDate)) {
      newer = n > kLastKnownDate;
      return true;
    }
    return fail(at(v->items[1]), "board file version '" + version +
                                     "' is not one of KiCad 4 to 8 (3, 4, or a date from " +
                                     std::to_string(kFirstDate) + " on)");
  }

  bool read_net_table(const Sexp& root) {
    for (std::size_t i = 1; i < root.items.size(); ++i) {
      const Sexp& s = root.items[i];
      if (!is(s, "net")) continue;
      if (!atom_at(s, 1) || !atom_at(s, 2) || s.items.size() != 3)
        return unreadable(at(s), "a net of the board is not (net CODE NAME)");
      if (!net_names.emplace(s.items[1].atom, s.items[2].atom).second)
        return fail(at(s), "net code " + s.items[1].atom + " is declared twice");
    }
    return true;
  }

  // The pad's net name, "" for none: (net CODE NAME), or (net CODE) of a
  // net the board declares (net 0 "" is no net).
  bool pad_net(const Sexp& pad, std::string& net) {
    net.clear();
    const Sexp* n = child(pad, "net");
    if (n == nullptr) return true;
    if (atom_at(*n, 1) && atom_at(*n, 2) && n->items.size() == 3) {
      net = n->items[2].atom;
      return true;
    }
    if (atom_at(*n, 1) && n->items.size() == 2) {
      auto it = net_names.find(n->items[1].atom);
      if (it != net_names.end()) {
        net = it->second;
        return true;
      }
    }
    return unreadable(at(*n), "a pad's 'net' is not (net CODE NAME)");
  }

  bool read_footprint(const Sexp& s, Footprint& f) {
    f.at = at(s);
    if (!atom_at(s, 1)) return unreadable(at(s), "'" + s.items[0].atom + "' has no footprint name");
    f.name = s.items[1].atom;
    // The properties of KiCad 8 before the texts of earlier versions; the
    // first of each counts.
    const std::string* text[2][2] = {};  // [property?][value?]
    for (std::size_t i = 2; i < s.items.size(); ++i) {
      const Sexp& c = s.items[i];
      if (is(c, "attr")) {
        for (std::size_t k = 1; k < c.items.size(); ++k)
          if (!c.items[k].is_list && c.items[k].atom == "board_only") f.board_only = true;
      } else if (is(c, "fp_text") || is(c, "property")) {
        if (!atom_at(c, 1) || !atom_at(c, 2))
          return unreadable(at(c), "'" + c.items[0].atom + "' holds no kind and text");
        const bool property = c.items[0].atom == "property";
        const std::string& kind = c.items[1].atom;
        for (int value = 0; value < 2; ++value)
          if (kind == (property ? (value ? "Value" : "Reference") : (value ? "value" : "reference")) &&
              text[property][value] == nullptr)
            text[property][value] = &c.items[2].atom;
      } else if (is(c, "pad")) {
        if (!atom_at(c, 1)) return unreadable(at(c), "a pad has no number");
        Pad p;
        p.num = c.items[1].atom;
        if (!pad_net(c, p.net)) return false;
        if (const Sexp* t = child(c, "pintype")) {
          if (!atom_at(*t, 1)) return unreadable(at(*t), "'pintype' holds no type");
          p.type.type = pin_type_code(t->items[1].atom);
          p.type.passive = passive_type(t->items[1].atom);
          p.type.typed = true;
        }
        if (!p.num.empty()) f.pads.push_back(std::move(p));  // no number: a hole, no pin
      }
    }
    for (int value = 0; value < 2; ++value) {
      const std::string* t = text[1][value] ? text[1][value] : text[0][value];
      if (t) (value ? f.value : f.ref) = *t;
    }
    return true;
  }

  // A pin of several pads (a thermal pad drawn in parts) is one pin: on
  // the net whose name sorts first, with a warning when they differ.
  void add_pins(const Footprint& f, Design& d, FootprintPins& defs) {
    std::map<std::string, std::set<std::string>> nets;  // number -> nets of its pads
    for (const Pad& p : f.pads) {
      std::set<std::string>& on = nets[p.num];
      if (!p.net.empty()) on.insert(p.net);
      Pin pin = p.type;
      pin.num = p.num;
      defs.add(f.name, pin);
    }
    for (const auto& [num, on] : nets) {
      if (on.empty()) continue;
      d.pin_net[{f.ref, num}] = *on.begin();
      d.nets.insert(*on.begin());
      if (on.size() < 2) continue;
      std::string list;
      for (const std::string& n : on) list += (list.empty() ? "'" : ", '") + n + "'";
      warnings->push_back(where(f.at) + "pads " + num + " of '" + f.ref + "' lie on " +
                          std::to_string(on.size()) + " nets, " + list + ": the pin is on '" +
                          *on.begin() + "'");
    }
  }

  bool read(const Sexp& root, Design& d) {
    if (!read_version(root) || !read_net_table(root)) return false;
    std::vector<Footprint> kept;
    std::vector<std::string> left_out;
    std::map<std::string, Where> refs;
    for (std::size_t i = 1; i < root.items.size(); ++i) {
      const Sexp& s = root.items[i];
      if (!is(s, "module") && !is(s, "footprint")) continue;
      Footprint f;
      if (!read_footprint(s, f)) return false;
      if (f.board_only || f.pads.empty()) {
        left_out.push_back(f.ref.empty() ? "(" + f.name + ")" : f.ref);
        continue;
      }
      if (f.ref.empty()) return fail(f.at, "footprint '" + f.name + "' has no reference");
      if (!refs.emplace(f.ref, f.at).second) return fail(f.at, "footprint '" + f.ref + "' is listed twice");
      kept.push_back(std::move(f));
    }
    FootprintPins defs;
    for (const Footprint& f : kept) {
      Component c;
      c.ref = f.ref;
      c.value = f.value;
      c.footprint = f.name;
      c.def = FootprintPins::full_name(f.name);
      c.resistor = resistor_by_reference(f.ref, f.value);
      c.at = f.at;
      add_pins(f, d, defs);
      d.comps.emplace(c.ref, std::move(c));
    }
    d.defs = defs.definitions();
    drop_automatic_nets(d);
    if (!left_out.empty()) {
      std::sort(left_out.begin(), left_out.end(), platform::natural_less);
      std::string line = name + ": " + std::to_string(left_out.size()) + " footprint" +
                         (left_out.size() == 1 ? "" : "s") + " left out (board only, or without a numbered pad):";
      for (const std::string& r : left_out) line += " " + r;
      warnings->push_back(line);
    }
    return true;
  }
};

}  // namespace

std::string FootprintPins::full_name(const std::string& footprint) {
  return footprint.empty() ? "(no footprint)" : footprint;
}

void FootprintPins::add(const std::string& footprint, const Pin& pin) {
  Votes& v = pins_[footprint][pin.num];
  if (pin.typed) v.types.insert({pin.type, pin.passive});
  if (!pin.name.empty() && pin.name != "~") v.names.insert(pin.name);
}

std::map<std::string, Definition> FootprintPins::definitions() const {
  std::map<std::string, Definition> out;
  for (const auto& [fp, numbers] : pins_) {
    Definition& def = out[full_name(fp)];
    const std::size_t colon = fp.rfind(':');
    def.full = full_name(fp);
    def.plain_from = fp.empty() ? "NOFOOTPRINT" : colon == std::string::npos ? fp : fp.substr(colon + 1);
    for (const auto& [num, v] : numbers) {
      Pin p;
      p.num = num;
      p.typed = v.types.size() == 1;
      if (p.typed) std::tie(p.type, p.passive) = *v.types.begin();
      if (v.names.size() == 1) p.name = *v.names.begin();
      def.pins.emplace(num, p);
    }
  }
  return out;
}

std::string read_board(const Sexp& root, const std::string& name, Design& d, Warnings& warnings) {
  BoardReader r;
  r.name = name;
  r.warnings = &warnings;
  if (!r.read(root, d)) return r.error;
  return "";
}

}  // namespace kicad
