// KiCad import: a design laid out as a netlist file, the way the text
// compiler lays out its statements, with names that fit the record fields.
// Everything is sorted by names, never taken in the order of the file.
#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "formats/netlist.h"
#include "platform/natural_order.h"
#include "tools/kicad.h"
#include "tools/kicad_internal.h"
#include "tools/netlisttext_internal.h"

namespace kicad {

namespace {

using netlisttext::Attr;
using netlisttext::Image;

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

// Sheet paths of a schematic's components, sorted.
std::vector<std::string> sheets_of(const Design& d) {
  std::set<std::string> paths;
  for (const auto& [ref, c] : d.comps) paths.insert(c.sheet);
  return {paths.begin(), paths.end()};
}

// What a short name is made from: the plain name it keeps when that fits,
// and where the readable prefix of a hashed name comes from.
struct Wanted {
  std::string plain, prefix_from;
};

// Short names for the keys of `full`; `field` the size of the name field.
std::map<std::string, std::string> short_names(const std::map<std::string, Wanted>& full,
                                               std::size_t field, bool defname,
                                               std::set<std::string> reserved) {
  std::vector<NameWish> w;
  for (const auto& [name, want] : full) {
    bool fits = defname ? fits_defname(want.plain) : fits_field(want.plain, field);
    w.push_back({name, fits ? want.plain : "", want.prefix_from});
  }
  std::vector<std::string> s = shorten(w, field, std::move(reserved));
  std::map<std::string, std::string> out;
  for (std::size_t i = 0; i < w.size(); ++i) out[w[i].full] = s[i];
  return out;
}

// A definition's pins in pin-number order ("2" before "10"), with their short names.
struct OrderedPin {
  const Pin* pin;
  std::string short_num;
};
std::vector<OrderedPin> ordered_pins(const Definition& d) {
  std::vector<OrderedPin> out;
  for (const auto& [num, p] : d.pins) out.push_back({&p, ""});
  std::sort(out.begin(), out.end(), [](const OrderedPin& a, const OrderedPin& b) {
    return platform::natural_less(a.pin->num, b.pin->num);
  });
  std::vector<NameWish> w;
  for (const OrderedPin& p : out)
    w.push_back({p.pin->num, fits_field(p.pin->num, 8) ? p.pin->num : "", p.pin->num});
  std::vector<std::string> s = shorten(w, 8);
  for (std::size_t k = 0; k < s.size(); ++k) out[k].short_num = s[k];
  return out;
}

// The programs read attribute values of up to this many characters.
constexpr std::size_t kMaxValue = netlist::kMaxAttrValue;

std::string limit_message(const std::string& name, long n, const char* what) {
  // A count belongs to the whole file, not to a place in it.
  return name + ": " + std::to_string(n) + " " + what + ", more than the 32767 a netlist file holds";
}

}  // namespace

std::string check_counts(const Design& d, const std::string& name, bool schematic) {
  std::map<std::string, int> used;
  for (const auto& [ref, c] : d.comps) ++used[c.def];
  long npins = 0, ninst_pins = 0;
  for (const auto& [full, n] : used) npins += static_cast<long>(d.defs.at(full).pins.size());
  for (const auto& [ref, c] : d.comps) ninst_pins += static_cast<long>(d.defs.at(c.def).pins.size());
  const long nsheets = schematic ? static_cast<long>(sheets_of(d).size()) : 0;
  struct Count {
    const char* what;
    long n;
  };
  for (Count k : {Count{"pin definitions", npins},
                  Count{"instances", static_cast<long>(d.comps.size()) + nsheets + 1},
                  Count{"nets", static_cast<long>(d.nets.size())},
                  Count{"definitions", static_cast<long>(used.size()) + 2},
                  Count{"instance pins", ninst_pins}})
    if (k.n > netlisttext::kMaxCount) return limit_message(name, k.n, k.what);
  return "";
}

Names make_names(const std::vector<const Design*>& designs, bool schematic) {
  std::map<std::string, Wanted> defs, insts, nets;
  for (const Design* d : designs) {
    for (const auto& [ref, c] : d->comps) {
      const std::string& from = d->defs.at(c.def).plain_from;
      defs.emplace(c.def, Wanted{from, from});
      insts.emplace(ref, Wanted{ref, ref});
    }
    if (schematic)
      for (const std::string& p : sheets_of(*d)) insts.emplace(p, Wanted{p == "/" ? "TOP" : readable(p, 64), p});
    for (const std::string& n : d->nets) nets.emplace(n, Wanted{n, n});
  }
  Names out;
  out.def = short_names(defs, 12, true, {"ROOT", "SHEET"});
  out.inst = short_names(insts, 8, false, {"ROOT"});
  out.net = short_names(nets, 8, false, {});
  return out;
}

std::string lay_out(const Design& d, const Names& names, bool schematic, const std::string& name,
                    std::string& bytes, Warnings& warnings) {
  Image im;
  // A value longer than the programs read is cut there (a KiCad text of
  // thousands of characters is no name anyone compares).
  auto fitted = [&](std::vector<Attr> attrs, const std::string& owner) {
    for (Attr& a : attrs)
      if (a.value.size() > kMaxValue) {
        warnings.push_back(name + ": the " + a.name + " of " + owner + " is cut to its first " +
                           std::to_string(kMaxValue) + " of " + std::to_string(a.value.size()) + " characters");
        a.value.resize(kMaxValue);
      }
    return attrs;
  };
  im.header.version = 3;
  im.header.format = schematic ? netlist::kSchematicFormat : netlist::kBoardFormat;

  // Definitions: the root, the sheet definition, then those the components use by short name.
  std::map<std::string, int> count;
  for (const auto& [ref, c] : d.comps) ++count[c.def];
  std::vector<const Definition*> dlist;
  for (const auto& [full, n] : count) dlist.push_back(&d.defs.at(full));
  std::sort(dlist.begin(), dlist.end(), [&](const Definition* a, const Definition* b) {
    return platform::natural_less(names.def.at(a->full), names.def.at(b->full));
  });
  std::map<std::string, std::vector<OrderedPin>> pins_of;
  for (const Definition* def : dlist) pins_of[def->full] = ordered_pins(*def);

  const std::vector<std::string> sheets = schematic ? sheets_of(d) : std::vector<std::string>{};
  std::vector<const Component*> clist;
  for (const auto& [ref, c] : d.comps) clist.push_back(&c);
  std::sort(clist.begin(), clist.end(),
            [](const Component* a, const Component* b) { return platform::natural_less(a->ref, b->ref); });
  std::vector<std::string> nlist(d.nets.begin(), d.nets.end());
  std::sort(nlist.begin(), nlist.end(), platform::natural_less);
  std::map<std::string, int> net_id;
  for (std::size_t i = 0; i < nlist.size(); ++i) net_id[nlist[i]] = static_cast<int>(i);

  std::map<std::string, int> def_id;
  auto add_def = [&](const std::string& dname, int cmptype, int numchild, int numcdinv,
                     const std::vector<OrderedPin>& pins, const std::vector<Attr>& attrs) {
    netlisttext::Cdef c;
    c.cmptype = cmptype;
    c.numchild = numchild;
    c.numcdinv = numcdinv;
    c.numpins = static_cast<int>(pins.size());
    c.cdefpins = static_cast<int>(im.pdefs.size());
    netlisttext::append_chain(im, {{"DEFNAME", 0, dname}}, c.extname);
    netlisttext::append_chain(im, fitted(attrs, "'" + dname + "'"), c.cdefpars);
    for (const OrderedPin& op : pins) {
      const Pin& p = *op.pin;
      netlisttext::Pdef r;
      r.name = op.short_num;
      r.electype = p.type;
      std::vector<Attr> pa;
      if (op.short_num != p.num) pa.push_back({kFullNameAttr, 0, p.num});
      if (!p.name.empty() && p.name != "~") pa.push_back({"PINNAME", 0, p.name});
      if (p.passive) pa.push_back({kPinTypeAttr, 0, kPassive});
      netlisttext::append_chain(im, fitted(pa, "pin " + p.num + " of '" + dname + "'"), r.pdefpars);
      im.pdefs.push_back(std::move(r));
    }
    def_id[dname] = static_cast<int>(im.cdefs.size());
    im.cdefs.push_back(c);
  };
  add_def("ROOT", -1, schematic ? 0 : static_cast<int>(clist.size()), 1, {}, {});
  if (schematic) add_def("SHEET", -2, 0, static_cast<int>(sheets.size()), {}, {});
  for (const Definition* def : dlist) {
    const std::string& dname = names.def.at(def->full);
    std::vector<Attr> attrs;
    if (dname != def->full) attrs.push_back({kFullNameAttr, 0, def->full});
    add_def(dname, 1, 0, count[def->full], pins_of[def->full], attrs);
  }

  auto add_inst = [&](const std::string& iname, int cdefid, int parent, const std::vector<int>& pins,
                      const std::vector<Attr>& attrs) {
    netlisttext::Cinv c;
    c.name = iname;
    c.cdefid = cdefid;
    c.parentid = parent;
    if (!pins.empty()) {
      c.cinvpins = static_cast<int>(im.pnods.size());
      im.pnods.insert(im.pnods.end(), pins.begin(), pins.end());
    }
    netlisttext::append_chain(im, fitted(attrs, "'" + iname + "'"), c.cinvpars);
    im.cinvs.push_back(std::move(c));
  };
  add_inst("ROOT", 0, -1, {}, {});
  std::map<std::string, int> sheet_id;
  for (const std::string& p : sheets) {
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
    const std::string& iname = names.inst.at(p);
    std::vector<Attr> attrs = {{"SHEET", 0, p}};
    if (iname != p) attrs.push_back({kFullNameAttr, 0, p});
    add_inst(iname, def_id["SHEET"], parent, {}, attrs);
  }
  for (const Component* c : clist) {
    const std::string& iname = names.inst.at(c->ref);
    std::vector<int> pins;
    std::string pnum;
    for (const OrderedPin& op : pins_of[c->def]) {
      auto it = d.pin_net.find({c->ref, op.pin->num});
      pins.push_back(it == d.pin_net.end() ? -1 : net_id[it->second]);
      pnum += (pnum.empty() ? "" : " ") + op.short_num;
    }
    std::vector<Attr> attrs = {{"PECREFD", 0, iname}, {"PECPNUM", 0, pnum}};
    if (pnum.size() > kMaxValue) {
      // A cut pin list would name wrong pins: the pins go by position.
      warnings.push_back(name + ": the pin numbers of '" + c->ref + "' (" + std::to_string(pins.size()) +
                         " pins) are longer than the " + std::to_string(kMaxValue) +
                         " characters of an attribute: it has no PECPNUM, its pins go by position");
      attrs.pop_back();
    }
    if (!c->value.empty()) attrs.push_back({"VALUE", 0, c->value});
    if (!c->footprint.empty()) attrs.push_back({"FOOTPRNT", 0, c->footprint});
    if (c->resistor && !c->value.empty()) attrs.push_back({"RVALUE", 0, c->value});
    if (iname != c->ref) attrs.push_back({kFullNameAttr, 0, c->ref});
    int parent = schematic ? sheet_id[c->sheet] : 0;
    add_inst(iname, def_id[names.def.at(c->def)], parent, pins, attrs);
  }

  for (const std::string& n : nlist) {
    netlisttext::Node r;
    r.name = names.net.at(n);
    if (schematic) {
      // A net named by a sheet path belongs to that sheet, others to the root.
      std::size_t slash = n.rfind('/');
      r.gnode = 0;
      if (slash != std::string::npos && sheet_id.count(n.substr(0, slash + 1)))
        r.gnode = sheet_id[n.substr(0, slash + 1)];
    }
    std::vector<Attr> attrs;
    if (r.name != n) attrs.push_back({kFullNameAttr, 0, n});
    netlisttext::append_chain(im, fitted(attrs, "net '" + r.name + "'"), r.nodepars);
    im.nodes.push_back(std::move(r));
  }
  if (static_cast<long>(im.parms.size()) > netlisttext::kMaxCount)
    return limit_message(name, static_cast<long>(im.parms.size()), "attributes");
  bytes = netlisttext::encode(im);
  return "";
}

}  // namespace kicad
