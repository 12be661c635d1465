// KiCad import: reads the components, library parts and nets of an export
// into a design, tells an export from a board file, and imports an export
// and a board file together with shared footprint definitions.
#include <algorithm>
#include <map>
#include <set>
#include <cstdio>
#include <tuple>
#include <vector>

#include "platform/platform.h"
#include "tools/kicad.h"
#include "tools/kicad_internal.h"
#include "tools/netlisttext_internal.h"

namespace kicad {

const Sexp* child(const Sexp& s, const std::string& key) {
  for (const Sexp& c : s.items)
    if (c.is_list && !c.items.empty() && !c.items[0].is_list && c.items[0].atom == key) return &c;
  return nullptr;
}
bool is(const Sexp& s, const std::string& key) {
  return s.is_list && !s.items.empty() && !s.items[0].is_list && s.items[0].atom == key;
}

namespace {

// "passive+no_connect" and the like name the type before the '+', in any case.
std::string base_type(std::string t) {
  std::size_t plus = t.find('+');
  if (plus != std::string::npos) t = t.substr(0, plus);
  for (char& c : t) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return t;
}

}  // namespace

// Only what drives a net drives; passive, power input, unspecified, free
// and not-connected pins count as inputs, so that a resistor on an
// output's net is never a second driver.
int pin_type_code(std::string type) {
  const std::string t = base_type(std::move(type));
  if (t == "output") return 1;
  if (t == "bidirectional" || t == "bidi") return 2;
  if (t == "open_collector" || t == "opencol" || t == "open_emitter" || t == "openemi" ||
      t == "openem")
    return 3;
  if (t == "power_out") return 4;
  if (t == "tri_state" || t == "3state") return 5;
  return 0;  // input, power_in, passive, unspecified, free, no_connect
}

bool passive_type(std::string type) { return base_type(std::move(type)) == "passive"; }

bool resistor_by_reference(const std::string& ref, const std::string& value) {
  if (value.empty() || ref.size() < 2 || ref[0] != 'R') return false;
  for (std::size_t i = 1; i < ref.size(); ++i)
    if (ref[i] < '0' || ref[i] > '9') return false;
  return true;
}

bool automatic_name(const std::string& name, const std::string& ref) {
  // In a sheet the name may follow the sheet's path.
  std::string net = name;
  for (const char* wrap : {"/unconnected-(", "/Net-("})
    if (net.size() > 1 && net[0] == '/' && net.find(wrap) != std::string::npos) net = net.substr(net.find(wrap) + 1);
  if (net.rfind("unconnected-(", 0) == 0) return true;
  const std::string mine = "Net-(" + ref + "-";
  if (net.size() > mine.size() && net.rfind(mine, 0) == 0 && net.back() == ')') return true;
  if (net.size() < 4 || net.rfind("N-0", 0) != 0) return false;
  for (std::size_t i = 3; i < net.size(); ++i)
    if (net[i] < '0' || net[i] > '9') return false;
  return true;
}

void drop_automatic_nets(Design& d) {
  std::map<std::string, std::set<std::pair<std::string, std::string>>> pins;  // net -> its pins
  for (const auto& [key, net] : d.pin_net) pins[net].insert(key);
  for (const auto& [net, on] : pins) {
    if (on.size() != 1) continue;
    if (!automatic_name(net, on.begin()->first)) continue;
    d.pin_net.erase(*on.begin());
    d.nets.erase(net);
  }
}

namespace {

// ---- the export ------------------------------------------------------------

struct Comp {
  std::string ref, value, footprint, lib, part, sheet = "/";
  bool off_board = false;  // the symbol is excluded from the board
  Where at;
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

struct Importer {
  std::string name;
  std::string error;
  Warnings* warnings = nullptr;

  std::map<std::string, Comp> comps;        // by reference
  std::map<std::string, LibPart> libparts;  // by "lib:part"
  std::map<std::string, std::string> aliases;
  std::map<std::string, Net> nets;  // by name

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
      for (const Sexp& p : s.items) {
        const Sexp* n = is(p, "property") ? child(p, "name") : nullptr;
        if (n && n->items.size() == 2 && !n->items[1].is_list && n->items[1].atom == "exclude_from_board")
          c.off_board = true;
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
          pin.passive = passive_type(type);
          pin.typed = !type.empty();
          // Stacked pins share a number: keep one, the same whatever the order.
          auto it = lp.pins.find(pin.num);
          if (it == lp.pins.end() || std::tie(pin.name, pin.type, pin.passive) <
                                         std::tie(it->second.name, it->second.type, it->second.passive))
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
    if (child(root, "version") == nullptr) return fail(at(root), "not a KiCad netlist (no 'version')");
    for (std::size_t i = 1; i < root.items.size(); ++i) {
      const Sexp& s = root.items[i];
      if (is(s, "components") && !read_components(s)) return false;
      if (is(s, "libparts") && !read_libparts(s)) return false;
      if (is(s, "nets") && !read_nets(s)) return false;
    }
    return true;
  }

  // ---- into the design -----------------------------------------------------

  // A pin on several nets (a symbol that numbers two pins alike): the net
  // whose name sorts first keeps it, each other net gets a pin of its own,
  // "4~2", "4~3", ..., named after where it came from.
  bool split_pins() {
    std::map<std::pair<std::string, std::string>, std::set<std::string>> on;  // pin -> its nets
    std::map<std::string, std::set<std::string>> numbers;                    // ref -> pins named
    for (auto& [net_name, net] : nets)
      for (const NodeRef& r : net.nodes) {
        if (!comps.count(r.ref))
          return fail(r.at, "net '" + net_name + "' connects the unknown component '" + r.ref + "'");
        on[{r.ref, r.pin}].insert(net_name);
        numbers[r.ref].insert(r.pin);
      }
    for (const auto& [key, where] : on) {
      if (where.size() < 2) continue;
      const auto& [ref, pin] = key;
      std::set<std::string>& taken = numbers[ref];
      const Comp& c = comps[ref];
      if (const LibPart* lp = libpart_of(c))
        for (const auto& [num, p] : lp->pins) taken.insert(num);
      std::string moved;
      Where first_moved;
      int k = 2;
      for (auto n = std::next(where.begin()); n != where.end(); ++n) {
        std::string fresh;
        do fresh = pin + "~" + std::to_string(k++);
        while (taken.count(fresh));
        taken.insert(fresh);
        for (NodeRef& r : nets[*n].nodes)
          if (r.ref == ref && r.pin == pin) {
            if (moved.empty()) first_moved = r.at;
            r.pin = fresh;
          }
        moved += (moved.empty() ? "" : ", ") + ("'" + *n + "' gets pin " + fresh);
      }
      warnings->push_back(name + ":" + std::to_string(first_moved.line) + ":" +
                          std::to_string(first_moved.col) + ": pin " + pin + " of '" + ref + "' is on " +
                          std::to_string(where.size()) + " nets: it stays on '" + *where.begin() + "', " +
                          moved);
    }
    return true;
  }

  const LibPart* libpart_of(const Comp& c) const {
    if (c.part.empty()) return nullptr;
    std::string key = c.lib + ":" + c.part;
    if (!libparts.count(key) && aliases.count(key)) key = aliases.at(key);
    auto it = libparts.find(key);
    return it == libparts.end() ? nullptr : &it->second;
  }

  void make_design(Design& d) {
    // Pin numbers each component uses on a net; a pin is on one net at most now.
    std::map<std::pair<std::string, std::string>, Pin> seen;  // pins the nodes name, typed by them
    for (auto& [net_name, net] : nets) {
      d.nets.insert(net_name);
      for (const NodeRef& r : net.nodes) {
        auto key = std::make_pair(r.ref, r.pin);
        d.pin_net[key] = net_name;
        Pin p;
        p.num = r.pin;
        p.type = r.pintype.empty() ? 0 : pin_type_code(r.pintype);
        p.passive = passive_type(r.pintype);
        p.typed = !r.pintype.empty();
        auto [t, fresh] = seen.emplace(key, p);
        if (!fresh) {
          t->second.type = std::min(t->second.type, p.type);
          t->second.passive = t->second.passive && p.passive;
          t->second.typed = t->second.typed || p.typed;
        }
      }
    }
    for (auto& [ref, c] : comps) {
      Component out;
      out.ref = c.ref;
      out.value = c.value;
      out.footprint = c.footprint;
      out.sheet = c.sheet;
      out.off_board = c.off_board;
      out.at = c.at;
      const LibPart* lp = libpart_of(c);
      if (lp) {
        out.def = lp->lib + ":" + lp->part;
        auto [it, fresh] = d.defs.emplace(out.def, Definition{});
        if (fresh) {
          it->second.full = out.def;
          it->second.plain_from = lp->part;
          it->second.pins = lp->pins;
        }
        out.resistor = !c.value.empty() && (lp->part == "R" || lp->part.rfind("R_", 0) == 0);
      } else {
        // Without a library part: a definition per footprint and value.
        const std::string& fp = c.footprint;
        std::size_t colon = fp.rfind(':');
        out.def = c.footprint + "/" + c.value;
        auto [it, fresh] = d.defs.emplace(out.def, Definition{});
        if (fresh) {
          it->second.full = out.def;
          std::string from = colon == std::string::npos ? fp : fp.substr(colon + 1);
          if (!c.value.empty()) from += (from.empty() ? "" : "/") + c.value;
          it->second.plain_from = from.empty() ? "NOPART" : from;
        }
      }
      out.resistor = out.resistor || resistor_by_reference(c.ref, c.value);
      d.comps.emplace(ref, std::move(out));
    }
    // Pins the nets use that the definition does not list.
    for (const auto& [key, p] : seen) d.defs[d.comps[key.first].def].pins.emplace(p.num, p);
    drop_automatic_nets(d);
  }
};

std::string read_file_text(const std::string& path, std::string& text) {
  return platform::read_input(path, text, platform::kMaxTextInput);
}

}  // namespace

std::string read_export(const Sexp& root, const std::string& name, Design& d, Warnings& warnings) {
  Importer imp;
  imp.name = name;
  imp.warnings = &warnings;
  if (!imp.read(root) || !imp.split_pins()) return imp.error;
  imp.make_design(d);
  return "";
}

namespace {

// Reads an export or a board file, whichever `text` holds.
std::string read_any(const std::string& text, const std::string& name, Design& d, Warnings& warnings,
                     bool& board) {
  Sexp root;
  std::string err = read_sexp(text, name, root);
  if (!err.empty()) return err;
  board = is(root, "kicad_pcb");
  if (board) return read_board(root, name, d, warnings);
  if (!is(root, "export"))
    return name + ":" + std::to_string(root.line) + ":" + std::to_string(root.col) +
           ": not a KiCad netlist or board file (it begins with neither '(export' nor '(kicad_pcb')";
  return read_export(root, name, d, warnings);
}

void give(Warnings& got, std::vector<std::string>* warnings) {
  if (warnings) warnings->insert(warnings->end(), got.begin(), got.end());
}

}  // namespace

std::string import(const std::string& text, const std::string& name, bool schematic,
                   std::string& bytes, std::vector<std::string>* warnings) {
  Design d;
  Warnings w;
  bool board = false;
  std::string err = read_any(text, name, d, w, board);
  if (err.empty() && board && schematic)
    err = name + ": a board file makes a board netlist, not a schematic (--schematic)";
  if (err.empty()) err = check_counts(d, name, schematic);
  if (err.empty()) err = lay_out(d, make_names({&d}, schematic), schematic, name, bytes, w);
  if (err.empty()) give(w, warnings);
  return err;
}

std::string import_file(const std::string& in_path, const std::string& out_path, bool schematic,
                        std::vector<std::string>* warnings) {
  std::string text;
  std::string err = read_file_text(in_path, text);
  if (!err.empty()) return err;
  std::string bytes;
  err = import(text, in_path, schematic, bytes, warnings);
  if (!err.empty()) return err;
  return platform::write_output(out_path, bytes);
}

// ---- schematic against layout ------------------------------------------------

namespace {

// The footprints as definitions of both designs: a component's definition
// becomes its footprint's, with every pin number either file uses for it.
void share_footprints(Design& sch, Design& pcb) {
  FootprintPins fp;
  for (Design* d : {&sch, &pcb})
    for (const auto& [ref, c] : d->comps) {
      fp.add(c.footprint);
      for (const auto& [num, p] : d->defs.at(c.def).pins) fp.add(c.footprint, p);
    }
  const std::map<std::string, Definition> defs = fp.definitions();
  for (Design* d : {&sch, &pcb}) {
    d->defs.clear();
    for (auto& [ref, c] : d->comps) {
      c.def = FootprintPins::full_name(c.footprint);
      d->defs.emplace(c.def, defs.at(c.def));
    }
  }
  // A part is a resistor to both files as the schematic says.
  for (auto& [ref, c] : pcb.comps) {
    auto it = sch.comps.find(ref);
    if (it != sch.comps.end()) c.resistor = it->second.resistor;
  }
}

// Leaves out the schematic's components that the layout leaves out: those
// excluded from the board, and those whose footprint has no pin in either
// file (a mounting hole).
std::vector<std::string> leave_out_pinless(Design& sch) {
  std::vector<std::string> gone;
  for (auto it = sch.comps.begin(); it != sch.comps.end();) {
    if (it->second.off_board || sch.defs.at(it->second.def).pins.empty()) {
      gone.push_back(it->first);
      it = sch.comps.erase(it);
    } else {
      ++it;
    }
  }
  return gone;
}

}  // namespace

std::string import_pair(const std::string& export_text, const std::string& export_name,
                        const std::string& board_text, const std::string& board_name,
                        std::string& schematic_bytes, std::string& board_bytes,
                        std::vector<std::string>* warnings) {
  Design sch, pcb;
  Warnings w;
  bool board = false;
  std::string err = read_any(export_text, export_name, sch, w, board);
  if (err.empty() && board) err = export_name + ": is a board file, not a netlist export";
  if (!err.empty()) return err;
  err = read_any(board_text, board_name, pcb, w, board);
  if (err.empty() && !board) err = board_name + ": is a netlist export, not a board file";
  if (!err.empty()) return err;
  share_footprints(sch, pcb);
  std::vector<std::string> gone = leave_out_pinless(sch);
  if (!gone.empty()) {
    std::string line = export_name + ": " + std::to_string(gone.size()) + " component" +
                       (gone.size() == 1 ? "" : "s") + " left out (excluded from the board, or without pins):";
    for (const std::string& r : gone) line += " " + r;
    w.push_back(line);
  }
  if (err.empty()) err = check_counts(sch, export_name, false);
  if (err.empty()) err = check_counts(pcb, board_name, false);
  if (!err.empty()) return err;
  const Names names = make_names({&sch, &pcb}, false);
  std::string a, b;
  err = lay_out(sch, names, false, export_name, a, w);
  if (err.empty()) err = lay_out(pcb, names, false, board_name, b, w);
  if (!err.empty()) return err;
  schematic_bytes = std::move(a);
  board_bytes = std::move(b);
  give(w, warnings);
  return "";
}

std::string import_pair_files(const std::string& export_path, const std::string& board_path,
                              const std::string& schematic_out, const std::string& board_out,
                              std::vector<std::string>* warnings) {
  std::string et, bt, sb, bb;
  std::string err = read_file_text(export_path, et);
  if (err.empty()) err = read_file_text(board_path, bt);
  if (err.empty()) err = import_pair(et, export_path, bt, board_path, sb, bb, warnings);
  if (!err.empty()) return err;
  // Both files whole or neither: each is written under its temporary name,
  // and only when both are there are they put in place.
  platform::Output outs[2];
  const std::string* names[2] = {&schematic_out, &board_out};
  const std::string* bytes[2] = {&sb, &bb};
  for (int i = 0; i < 2; ++i) {
    std::string why;
    if (!outs[i].start(*names[i], platform::Naming::typed, &why)) return why;
    const bool written =
        std::fwrite(bytes[i]->data(), 1, bytes[i]->size(), outs[i].stream()) == bytes[i]->size();
    if (!written || outs[i].close_stream() != 0) {
      const std::string cause = platform::first_file_failure();
      return cause.empty() ? *names[i] + ": cannot be written" : cause;
    }
  }
  for (int i = 0; i < 2; ++i)
    if (outs[i].commit() != 0) {
      const std::string cause = platform::first_file_failure();
      return cause.empty() ? *names[i] + ": cannot be written" : cause;
    }
  return "";
}

}  // namespace kicad
