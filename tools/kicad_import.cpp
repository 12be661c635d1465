// KiCad netlist import: reads the components, library parts and nets of an
// export, builds definitions, instances and nets in an order of their own
// (sorted names, never the order of the export) and lays them out as a
// netlist file, the way the text compiler lays out its statements.
#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "platform/natural_order.h"
#include "tools/kicad.h"
#include "tools/kicad_internal.h"
#include "tools/netlisttext_internal.h"

namespace kicad {

namespace {

using netlisttext::Attr;
using netlisttext::Image;

// ---- names -----------------------------------------------------------------


// A name field holds printable characters without blanks.
bool fits_field(const std::string& s, std::size_t limit) {
  if (s.empty() || s.size() > limit) return false;
  for (char c : s)
    if (c <= ' ' || c > '~') return false;
  return true;
}

// Definition names are also cut at ':', '\' and '"' by the comparison.
bool fits_defname(const std::string& s) {
  return fits_field(s, 12) && s.find_first_of(":\\\"") == std::string::npos;
}

uint32_t fnv1a(const std::string& s) {
  uint32_t h = 2166136261u;
  for (char c : s) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return h;
}

// The readable part of a shortened name: the last element of a sheet path,
// without KiCad's "Net-(...)" or "unconnected-(...)" wrapping, in
// characters every field takes.
std::string readable(std::string s, std::size_t len) {
  for (const char* wrap : {"unconnected-(", "Net-("}) {
    std::string w = wrap;
    if (s.rfind(w, 0) == 0) {
      s = s.substr(w.size());
      if (!s.empty() && s.back() == ')') s.pop_back();
    }
  }
  while (!s.empty() && s.back() == '/') s.pop_back();
  std::size_t slash = s.rfind('/');
  if (slash != std::string::npos) s = s.substr(slash + 1);
  std::string out;
  for (char c : s) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '+' || c == '-' || c == '.' || c == '~';
    if (ok && out.size() < len) out += c;
  }
  return out.empty() ? "N" : out;
}

// Readable prefix and four hex digits of a hash of the full name (and of
// the attempt number, when an earlier attempt was taken).
std::string hashed(const std::string& prefix_from, const std::string& full, std::size_t limit,
                   int attempt) {
  std::string key = attempt == 0 ? full : full + "#" + std::to_string(attempt);
  uint32_t h = fnv1a(key);
  h = (h ^ (h >> 16)) & 0xffffu;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string tail;
  for (int shift = 12; shift >= 0; shift -= 4) tail += kHex[(h >> shift) & 0xf];
  return readable(prefix_from, limit - 4) + tail;
}

// One name to shorten: the full name, the plain short name it keeps when
// that fits, and where its readable prefix comes from.
struct NameWish {
  std::string full;
  std::string plain;  // empty when the name must be hashed
  std::string prefix_from;
};

// Short unique names for `wishes`, in the same order. Plain names are given
// first, in sorted full-name order; the others get hashed names, again in
// sorted order, the first free attempt each. `taken` holds names already in use.
std::vector<std::string> shorten(const std::vector<NameWish>& wishes, std::size_t limit,
                                 std::set<std::string> taken = {}) {
  std::vector<std::size_t> order(wishes.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return wishes[a].full < wishes[b].full; });
  std::vector<std::string> out(wishes.size());
  for (std::size_t i : order)
    if (!wishes[i].plain.empty() && taken.insert(wishes[i].plain).second) out[i] = wishes[i].plain;
  for (std::size_t i : order) {
    if (!out[i].empty()) continue;
    for (int attempt = 0;; ++attempt) {
      std::string s = hashed(wishes[i].prefix_from, wishes[i].full, limit, attempt);
      if (taken.insert(s).second) {
        out[i] = s;
        break;
      }
    }
  }
  return out;
}

// ---- pin types -------------------------------------------------------------

// KiCad's pin types (the names of KiCad 6 and later, and of KiCad 4 and 5)
// as pin type codes: only what drives a net drives; passive, power input,
// unspecified, free and not-connected pins count as inputs, so that a
// resistor on an output's net is never a second driver.
int pin_type_code(std::string t) {
  std::size_t plus = t.find('+');  // "passive+no_connect" and the like
  if (plus != std::string::npos) t = t.substr(0, plus);
  for (char& c : t) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (t == "output") return 1;
  if (t == "bidirectional" || t == "bidi") return 2;
  if (t == "open_collector" || t == "opencol" || t == "open_emitter" || t == "openemi" ||
      t == "openem")
    return 3;
  if (t == "power_out") return 4;
  if (t == "tri_state" || t == "3state") return 5;
  return 0;  // input, power_in, passive, unspecified, free, no_connect
}

// ---- the export ------------------------------------------------------------

struct Where {
  int line = 1, col = 1;
};

struct Comp {
  std::string ref, value, footprint, lib, part, sheet = "/";
  Where at;
  std::string def;  // full name of the component's definition
};

struct Pin {
  std::string num, name;
  int type = 0;
  std::string short_num;
};

struct LibPart {
  std::string lib, part;
  std::map<std::string, Pin> pins;  // by number
  Where at;
};

struct NodeRef {
  std::string ref, pin, pintype;
  Where at;
};

struct Net {
  std::string name;
  std::vector<NodeRef> nodes;
  Where at;
};

struct Def {
  std::string full, plain_from;  // full name; what the short name is made from
  bool from_libpart = false;
  std::map<std::string, Pin> pins;
  std::vector<Pin> ordered;  // pins in their order in the netlist
  std::string short_name;
  int count = 0;
};

const Sexp* child(const Sexp& s, const std::string& key) {
  for (const Sexp& c : s.items)
    if (c.is_list && !c.items.empty() && !c.items[0].is_list && c.items[0].atom == key) return &c;
  return nullptr;
}
bool is(const Sexp& s, const std::string& key) {
  return s.is_list && !s.items.empty() && !s.items[0].is_list && s.items[0].atom == key;
}

struct Importer {
  std::string name;
  bool schematic = false;
  std::string error;
  std::vector<std::string> notes;  // what was left out, one line each

  std::map<std::string, Comp> comps;       // by reference
  std::map<std::string, LibPart> libparts;  // by "lib:part"
  std::map<std::string, std::string> aliases;
  std::map<std::string, Net> nets;  // by name
  std::map<std::string, Def> defs;  // by full name
  std::vector<std::string> sheets;   // sheet paths of a schematic, sorted

  bool fail(const Where& w, const std::string& what) {
    error = name + ":" + std::to_string(w.line) + ":" + std::to_string(w.col) + ": " + what;
    return false;
  }
  static Where at(const Sexp& s) { return Where{s.line, s.col}; }

  // The atom of (key ATOM) under `s`; "" when absent. A list in place of
  // the atom is an error.
  bool text_of(const Sexp& s, const std::string& key, std::string& out, bool required) {
    out.clear();
    const Sexp* c = child(s, key);
    if (c == nullptr) {
      if (required) return fail(at(s), "'" + s.items[0].atom + "' has no '" + key + "'");
      return true;
    }
    if (c->items.size() > 2) return fail(at(*c), "'" + key + "' holds more than one value");
    if (c->items.size() == 2) {
      if (c->items[1].is_list) return fail(at(c->items[1]), "'" + key + "' holds a list, not a value");
      out = c->items[1].atom;
    }
    if (required && out.empty()) return fail(at(*c), "'" + key + "' is empty");
    return true;
  }

  bool read_components(const Sexp& list) {
    for (std::size_t i = 1; i < list.items.size(); ++i) {
      const Sexp& s = list.items[i];
      if (!is(s, "comp")) return fail(at(s), "'components' holds something other than 'comp'");
      Comp c;
      c.at = at(s);
      if (!text_of(s, "ref", c.ref, true) || !text_of(s, "value", c.value, false) ||
          !text_of(s, "footprint", c.footprint, false))
        return false;
      if (const Sexp* src = child(s, "libsource"))
        if (!text_of(*src, "lib", c.lib, false) || !text_of(*src, "part", c.part, false)) return false;
      if (const Sexp* sp = child(s, "sheetpath")) {
        if (!text_of(*sp, "names", c.sheet, false)) return false;
        if (c.sheet.empty()) c.sheet = "/";
      }
      if (comps.count(c.ref)) return fail(c.at, "component '" + c.ref + "' is listed twice");
      comps.emplace(c.ref, std::move(c));
    }
    return true;
  }

  bool read_libparts(const Sexp& list) {
    for (std::size_t i = 1; i < list.items.size(); ++i) {
      const Sexp& s = list.items[i];
      if (!is(s, "libpart")) return fail(at(s), "'libparts' holds something other than 'libpart'");
      LibPart lp;
      lp.at = at(s);
      if (!text_of(s, "lib", lp.lib, false) || !text_of(s, "part", lp.part, true)) return false;
      if (const Sexp* pins = child(s, "pins")) {
        for (std::size_t k = 1; k < pins->items.size(); ++k) {
          const Sexp& p = pins->items[k];
          if (!is(p, "pin")) return fail(at(p), "'pins' holds something other than 'pin'");
          Pin pin;
          std::string type;
          if (!text_of(p, "num", pin.num, true) || !text_of(p, "name", pin.name, false) ||
              !text_of(p, "type", type, false))
            return false;
          pin.type = pin_type_code(type);
          // Stacked pins share a number: keep one, the same whatever the order.
          auto it = lp.pins.find(pin.num);
          if (it == lp.pins.end() ||
              std::tie(pin.name, pin.type) < std::tie(it->second.name, it->second.type))
            lp.pins[pin.num] = pin;
        }
      }
      std::string key = lp.lib + ":" + lp.part;
      if (libparts.count(key)) return fail(lp.at, "library part '" + key + "' is listed twice");
      if (const Sexp* al = child(s, "aliases"))
        for (std::size_t k = 1; k < al->items.size(); ++k) {
          std::string a;
          if (!is(al->items[k], "alias")) continue;
          if (al->items[k].items.size() == 2 && !al->items[k].items[1].is_list)
            a = al->items[k].items[1].atom;
          if (!a.empty()) {
            auto [it, fresh] = aliases.emplace(lp.lib + ":" + a, key);
            if (!fresh && it->second > key) it->second = key;
          }
        }
      libparts.emplace(key, std::move(lp));
    }
    return true;
  }

  bool read_nets(const Sexp& list) {
    for (std::size_t i = 1; i < list.items.size(); ++i) {
      const Sexp& s = list.items[i];
      if (!is(s, "net")) return fail(at(s), "'nets' holds something other than 'net'");
      Net n;
      n.at = at(s);
      std::string code;
      if (!text_of(s, "code", code, false) || !text_of(s, "name", n.name, false)) return false;
      if (n.name.empty()) n.name = "Net-" + code;  // KiCad 4 names every net but code 0
      for (std::size_t k = 1; k < s.items.size(); ++k) {
        const Sexp& nd = s.items[k];
        if (!is(nd, "node")) continue;
        NodeRef r;
        r.at = at(nd);
        if (!text_of(nd, "ref", r.ref, true) || !text_of(nd, "pin", r.pin, true) ||
            !text_of(nd, "pintype", r.pintype, false))
          return false;
        n.nodes.push_back(std::move(r));
      }
      if (nets.count(n.name)) return fail(n.at, "net '" + n.name + "' is listed twice");
      nets.emplace(n.name, std::move(n));
    }
    return true;
  }

  bool read(const Sexp& root) {
    if (!is(root, "export")) return fail(at(root), "not a KiCad netlist (it does not begin with '(export')");
    if (child(root, "version") == nullptr) return fail(at(root), "not a KiCad netlist (no 'version')");
    for (std::size_t i = 1; i < root.items.size(); ++i) {
      const Sexp& s = root.items[i];
      if (is(s, "components") && !read_components(s)) return false;
      if (is(s, "libparts") && !read_libparts(s)) return false;
      if (is(s, "nets") && !read_nets(s)) return false;
    }
    return true;
  }

  // ---- building ------------------------------------------------------------

  // Pin numbers each component uses on a net; every pin is on one net at most.
  std::map<std::pair<std::string, std::string>, std::string> pin_net;  // (ref, pin) -> net
  std::map<std::pair<std::string, std::string>, int> pin_type_seen;     // from the nodes
  std::set<std::pair<std::string, std::string>> used_pins;  // also those left unconnected

  bool connect() {
    for (auto& [net_name, net] : nets) {
      for (const NodeRef& r : net.nodes) {
        if (!comps.count(r.ref))
          return fail(r.at, "net '" + net_name + "' connects the unknown component '" + r.ref + "'");
        auto key = std::make_pair(r.ref, r.pin);
        used_pins.insert(key);
        auto [it, fresh] = pin_net.emplace(key, net_name);
        if (!fresh && it->second != net_name) {
          std::string a = std::min(it->second, net_name), b = std::max(it->second, net_name);
          return fail(r.at, "pin " + r.pin + " of '" + r.ref + "' is on two nets, '" + a + "' and '" +
                                b + "'");
        }
        int code = r.pintype.empty() ? 0 : pin_type_code(r.pintype);
        auto [t, tfresh] = pin_type_seen.emplace(key, code);
        if (!tfresh) t->second = std::min(t->second, code);
      }
    }
    // One-pin "unconnected-(...)" nets only say that the pin is not connected.
    for (auto it = nets.begin(); it != nets.end();) {
      std::set<std::pair<std::string, std::string>> pins;
      for (const NodeRef& r : it->second.nodes) pins.insert({r.ref, r.pin});
      if (it->first.rfind("unconnected-(", 0) == 0 && pins.size() == 1) {
        pin_net.erase(*pins.begin());
        it = nets.erase(it);
      } else {
        ++it;
      }
    }
    return true;
  }

  bool make_definitions() {
    for (auto& [ref, c] : comps) {
      std::string key = c.lib + ":" + c.part;
      if (!libparts.count(key) && aliases.count(key)) key = aliases[key];
      std::string full;
      if (!c.part.empty() && libparts.count(key)) {
        const LibPart& lp = libparts[key];
        full = key;
        auto [it, fresh] = defs.emplace(full, Def{});
        if (fresh) {
          it->second.full = full;
          it->second.plain_from = lp.part;
          it->second.from_libpart = true;
          it->second.pins = lp.pins;
        }
      } else {
        // Without a library part: a definition per footprint and value.
        std::string fp = c.footprint;
        std::size_t colon = fp.rfind(':');
        full = c.footprint + "/" + c.value;
        auto [it, fresh] = defs.emplace(full, Def{});
        if (fresh) {
          it->second.full = full;
          std::string from = colon == std::string::npos ? fp : fp.substr(colon + 1);
          if (!c.value.empty()) from += (from.empty() ? "" : "/") + c.value;
          it->second.plain_from = from.empty() ? "NOPART" : from;
        }
      }
      ++defs[full].count;
      c.def = full;
    }
    // Pins the nets use that the definition does not list.
    for (const auto& key : used_pins) {
      Def& d = defs[comps[key.first].def];
      if (!d.pins.count(key.second)) {
        Pin p;
        p.num = key.second;
        p.type = pin_type_seen.count(key) ? pin_type_seen[key] : 0;
        d.pins.emplace(p.num, p);
      }
    }
    // Sheets of a schematic, by path: instances of their own.
    if (schematic) {
      std::set<std::string> paths;
      for (const auto& [ref, c] : comps) paths.insert(c.sheet);
      sheets.assign(paths.begin(), paths.end());
    }
    // Counts the format holds, before any short name is sought: the search
    // only ever runs among at most 32767 names.
    long npins = 0, ninst_pins = 0;
    for (const auto& [full, d] : defs) npins += static_cast<long>(d.pins.size());
    for (const auto& [ref, c] : comps) ninst_pins += static_cast<long>(defs.at(c.def).pins.size());
    struct Count {
      const char* what;
      long n;
    };
    for (Count k : {Count{"pin definitions", npins},
                    Count{"instances", static_cast<long>(comps.size() + sheets.size()) + 1},
                    Count{"nets", static_cast<long>(nets.size())},
                    Count{"definitions", static_cast<long>(defs.size()) + 2},
                    Count{"instance pins", ninst_pins}})
      if (!within_limit(k.what, k.n)) return false;
    for (auto& [full, d] : defs) {
      (void)full;
      for (auto& [num, p] : d.pins) {
        (void)num;
        d.ordered.push_back(p);
      }
      std::sort(d.ordered.begin(), d.ordered.end(),
                [](const Pin& a, const Pin& b) { return platform::natural_less(a.num, b.num); });
      std::vector<NameWish> w;
      for (const Pin& p : d.ordered) w.push_back({p.num, fits_field(p.num, 8) ? p.num : "", p.num});
      std::vector<std::string> s = shorten(w, 8);
      for (std::size_t k = 0; k < s.size(); ++k) d.ordered[k].short_num = s[k];
    }
    return true;
  }

  bool within_limit(const char* what, long n) {
    if (n <= netlisttext::kMaxCount) return true;
    // A count belongs to the whole file, not to a place in it.
    error = name + ": " + std::to_string(n) + " " + what + ", more than the 32767 a netlist file holds";
    return false;
  }

  bool resistor(const Comp& c) const {
    if (c.value.empty()) return false;
    const Def& d = defs.at(c.def);
    if (d.from_libpart && (d.plain_from == "R" || d.plain_from.rfind("R_", 0) == 0)) return true;
    if (c.ref.size() < 2 || c.ref[0] != 'R') return false;
    for (std::size_t i = 1; i < c.ref.size(); ++i)
      if (c.ref[i] < '0' || c.ref[i] > '9') return false;
    return true;
  }

  bool build(Image& im) {
    im.header.version = 3;
    im.header.format = schematic ? 10 : 20;

    // Definitions: the root, the sheet definition, then the components' by short name.
    std::vector<Def*> dlist;
    std::vector<NameWish> dw;
    for (auto& [full, d] : defs) {
      dlist.push_back(&d);
      dw.push_back({full, fits_defname(d.plain_from) ? d.plain_from : "", d.plain_from});
    }
    std::set<std::string> reserved_defs = {"ROOT", "SHEET"};
    std::vector<std::string> dnames = shorten(dw, 12, reserved_defs);
    for (std::size_t i = 0; i < dlist.size(); ++i) dlist[i]->short_name = dnames[i];
    std::sort(dlist.begin(), dlist.end(),
              [](const Def* a, const Def* b) { return platform::natural_less(a->short_name, b->short_name); });

    // Instance names: sheets and components share one name space with the root.
    std::vector<NameWish> iw;
    for (const std::string& p : sheets) {
      std::string plain = p == "/" ? "TOP" : readable(p, 64);
      iw.push_back({p, fits_field(plain, 8) ? plain : "", p});
    }
    std::vector<const Comp*> clist;
    for (const auto& [ref, c] : comps) clist.push_back(&c);
    std::sort(clist.begin(), clist.end(),
              [](const Comp* a, const Comp* b) { return platform::natural_less(a->ref, b->ref); });
    for (const Comp* c : clist) iw.push_back({c->ref, fits_field(c->ref, 8) ? c->ref : "", c->ref});
    std::vector<std::string> inames = shorten(iw, 8, {"ROOT"});

    std::vector<const Net*> nlist;
    std::vector<NameWish> nw;
    for (const auto& [n, net] : nets) nlist.push_back(&net);
    std::sort(nlist.begin(), nlist.end(),
              [](const Net* a, const Net* b) { return platform::natural_less(a->name, b->name); });
    for (const Net* n : nlist) nw.push_back({n->name, fits_field(n->name, 8) ? n->name : "", n->name});
    std::vector<std::string> nnames = shorten(nw, 8);
    std::map<std::string, int> net_id;
    for (std::size_t i = 0; i < nlist.size(); ++i) net_id[nlist[i]->name] = static_cast<int>(i);

    // Laid out as the text compiler lays out its statements.
    std::map<std::string, int> def_id;
    auto add_def = [&](const std::string& dname, int cmptype, int numchild, int numcdinv,
                       const std::vector<Pin>& pins, const std::vector<Attr>& attrs) {
      netlisttext::Cdef c;
      c.cmptype = cmptype;
      c.numchild = numchild;
      c.numcdinv = numcdinv;
      c.numpins = static_cast<int>(pins.size());
      c.cdefpins = static_cast<int>(im.pdefs.size());
      netlisttext::append_chain(im, {{"DEFNAME", 0, dname}}, c.extname);
      netlisttext::append_chain(im, attrs, c.cdefpars);
      for (const Pin& p : pins) {
        netlisttext::Pdef r;
        r.name = p.short_num;
        r.electype = p.type;
        std::vector<Attr> pa;
        if (p.short_num != p.num) pa.push_back({kFullNameAttr, 0, p.num});
        if (!p.name.empty() && p.name != "~") pa.push_back({"PINNAME", 0, p.name});
        netlisttext::append_chain(im, pa, r.pdefpars);
        im.pdefs.push_back(std::move(r));
      }
      def_id[dname] = static_cast<int>(im.cdefs.size());
      im.cdefs.push_back(c);
    };
    const int root_children = static_cast<int>(schematic ? 0 : clist.size());
    add_def("ROOT", -1, root_children, 1, {}, {});
    if (schematic) add_def("SHEET", -2, 0, static_cast<int>(sheets.size()), {}, {});
    for (const Def* d : dlist) {
      std::vector<Attr> attrs;
      if (d->short_name != d->full) attrs.push_back({kFullNameAttr, 0, d->full});
      add_def(d->short_name, 1, 0, d->count, d->ordered, attrs);
    }

    auto add_inst = [&](const std::string& iname, int cdefid, int parent, std::vector<int> pins,
                        const std::vector<Attr>& attrs) {
      netlisttext::Cinv c;
      c.name = iname;
      c.cdefid = cdefid;
      c.parentid = parent;
      if (!pins.empty()) {
        c.cinvpins = static_cast<int>(im.pnods.size());
        im.pnods.insert(im.pnods.end(), pins.begin(), pins.end());
      }
      netlisttext::append_chain(im, attrs, c.cinvpars);
      im.cinvs.push_back(std::move(c));
    };
    add_inst("ROOT", 0, -1, {}, {});
    std::map<std::string, int> sheet_id;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
      const std::string& p = sheets[i];
      // The enclosing sheet: the longest listed path that begins this one
      // (sorted paths list it before this one).
      int parent = 0;
      std::string up = p;
      while (up.size() > 1) {
        up.pop_back();
        up = up.substr(0, up.rfind('/') + 1);
        if (sheet_id.count(up)) {
          parent = sheet_id[up];
          break;
        }
      }
      sheet_id[p] = static_cast<int>(im.cinvs.size());
      std::vector<Attr> attrs = {{"SHEET", 0, p}};
      if (inames[i] != p) attrs.push_back({kFullNameAttr, 0, p});
      add_inst(inames[i], def_id["SHEET"], parent, {}, attrs);
    }
    for (std::size_t i = 0; i < clist.size(); ++i) {
      const Comp& c = *clist[i];
      const std::string& iname = inames[sheets.size() + i];
      const Def& d = defs.at(c.def);
      std::vector<int> pins;
      std::string pnum;
      for (const Pin& p : d.ordered) {
        auto it = pin_net.find({c.ref, p.num});
        pins.push_back(it == pin_net.end() ? -1 : net_id[it->second]);
        pnum += (pnum.empty() ? "" : " ") + p.short_num;
      }
      std::vector<Attr> attrs = {{"PECREFD", 0, iname}};
      // A value longer than the programs read is left out: the pins then go by position.
      if (pnum.size() <= static_cast<std::size_t>(netlist::kMaxAttrValue))
        attrs.push_back({"PECPNUM", 0, pnum});
      else
        notes.push_back(name + ": " + c.ref + ": no PECPNUM, its pin numbers take " +
                        std::to_string(pnum.size()) + " characters (at most " +
                        std::to_string(netlist::kMaxAttrValue) + "); its pins go by position");
      if (!c.value.empty()) attrs.push_back({"VALUE", 0, c.value});
      if (!c.footprint.empty()) attrs.push_back({"FOOTPRNT", 0, c.footprint});
      if (resistor(c)) attrs.push_back({"RVALUE", 0, c.value});
      if (iname != c.ref) attrs.push_back({kFullNameAttr, 0, c.ref});
      int parent = schematic ? sheet_id[c.sheet] : 0;
      add_inst(iname, def_id[d.short_name], parent, pins, attrs);
    }

    for (std::size_t i = 0; i < nlist.size(); ++i) {
      netlisttext::Node r;
      r.name = nnames[i];
      if (schematic) {
        // A net named by a sheet path belongs to that sheet, others to the root.
        const std::string& n = nlist[i]->name;
        std::size_t slash = n.rfind('/');
        r.gnode = 0;
        if (slash != std::string::npos && sheet_id.count(n.substr(0, slash + 1)))
          r.gnode = sheet_id[n.substr(0, slash + 1)];
      }
      std::vector<Attr> attrs;
      if (nnames[i] != nlist[i]->name) attrs.push_back({kFullNameAttr, 0, nlist[i]->name});
      netlisttext::append_chain(im, attrs, r.nodepars);
      im.nodes.push_back(std::move(r));
    }
    return within_limit("attributes", static_cast<long>(im.parms.size()));
  }
};

}  // namespace

std::string import(const std::string& text, const std::string& name, bool schematic,
                   std::string& bytes, std::vector<std::string>* notes) {
  Sexp root;
  std::string err = read_sexp(text, name, root);
  if (!err.empty()) return err;
  Importer imp;
  imp.name = name;
  imp.schematic = schematic;
  Image im;
  if (!imp.read(root) || !imp.connect() || !imp.make_definitions() || !imp.build(im))
    return imp.error;
  bytes = netlisttext::encode(im);
  if (notes) *notes = imp.notes;
  return "";
}

std::string import_file(const std::string& in_path, const std::string& out_path, bool schematic,
                        std::vector<std::string>* notes) {
  std::string text;
  std::string err = netlisttext::read_whole(in_path, text);
  if (!err.empty()) return err;
  std::string bytes;
  err = import(text, in_path, schematic, bytes, notes);
  if (!err.empty()) return err;
  return netlisttext::write_whole(out_path, bytes);
}

}  // namespace kicad
