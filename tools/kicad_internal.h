// KiCad import: the S-expression tree and its reader, the design that the
// readers of exports and board files make of a file, and its layout as a
// netlist file; shared by the importer and its tests.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kicad {

// One element of an S-expression: an atom (bare or quoted) or a list. Line
// and column (from 1) of its first character, for messages.
struct Sexp {
  bool is_list = false;
  std::string atom;  // atoms: the text, escapes resolved
  std::vector<Sexp> items;
  int line = 1, col = 1;
};

// Lists may nest at most this deep; KiCad writes fewer than ten levels.
constexpr int kMaxDepth = 64;

// Reads one top-level list from `text`. Returns "" or "name:line:col: what".
std::string read_sexp(const std::string& text, const std::string& name, Sexp& out);

// The list (key ...) among the items of `s`, or null.
const Sexp* child(const Sexp& s, const std::string& key);
// True when `s` is a list that begins with the atom `key`.
bool is(const Sexp& s, const std::string& key);

// ---- the design a file describes -------------------------------------------

struct Where {
  int line = 1, col = 1;
};

// A pin of a definition, named by its number.
struct Pin {
  std::string num, name;  // the number; KiCad's pin name, "" when none
  int type = 0;           // pin type code
  bool passive = false;   // KiCad's type is passive
  bool typed = false;     // the file gave a type (else input is assumed)
};

struct Component {
  std::string ref, value, footprint;
  std::string def;  // full name of its definition
  std::string sheet = "/";
  bool resistor = false;   // carries its value as RVALUE
  bool off_board = false;  // a symbol excluded from the board
  Where at;
};

struct Definition {
  std::string full;        // FULLNAME when it differs from the short name
  std::string plain_from;  // what the short name is made from
  std::map<std::string, Pin> pins;  // by number
};

// Components, their definitions and nets, in no order of the file's.
struct Design {
  std::map<std::string, Component> comps;  // by reference
  std::map<std::string, Definition> defs;  // by full name
  std::map<std::pair<std::string, std::string>, std::string> pin_net;  // (reference, pin) -> net
  std::set<std::string> nets;  // also those without pins
};

// Footprints as definitions, gathered from the parts that use them: every
// pin number any of them uses; a type and a pin name kept where every part
// that gives one gives the same. A footprint's definition is named by its
// name without the library; its full name is the footprint's.
class FootprintPins {
 public:
  static std::string full_name(const std::string& footprint);  // "(no footprint)" for ""
  void add(const std::string& footprint) { pins_[footprint]; }  // also without pins
  void add(const std::string& footprint, const Pin& pin);
  std::map<std::string, Definition> definitions() const;  // by full name

 private:
  struct Votes {
    std::set<std::pair<int, bool>> types;  // (type, passive)
    std::set<std::string> names;
  };
  std::map<std::string, std::map<std::string, Votes>> pins_;  // footprint -> number -> votes
};

// What a reader found worth a line on standard error, in the order found.
using Warnings = std::vector<std::string>;

// The readers: "" or "name:line:col: what" (a count beyond the format:
// "name: what"). A reader keeps only what the file says; the automatic
// one-pin nets are already unconnected pins.
std::string read_export(const Sexp& root, const std::string& name, Design& d, Warnings& warnings);
std::string read_board(const Sexp& root, const std::string& name, Design& d, Warnings& warnings);

// KiCad's pin type names (of KiCad 6 and later, and of KiCad 4 and 5) as
// pin type codes, and whether the type is passive.
int pin_type_code(std::string type);
bool passive_type(std::string type);
// A reference R followed by digits, with a value: a resistor whatever its part.
bool resistor_by_reference(const std::string& ref, const std::string& value);
// True when `net`, holding one pin of `ref` alone, bears a name KiCad gives
// such a net by itself: "unconnected-(...)", "Net-(REF-...)" or "N-0..."
// (digits).
bool automatic_name(const std::string& net, const std::string& ref);
// Drops the nets of one pin that bear an automatic name: their pins become
// unconnected pins.
void drop_automatic_nets(Design& d);

// ---- layout ------------------------------------------------------------------

// Short names (8 characters; definitions 12) of the definitions,
// instances and nets of one or more designs, given from the full names of
// all of them, so that designs laid out together call a thing alike.
struct Names {
  std::map<std::string, std::string> def, inst, net;  // full name -> short name
};

// "" or "name: N what, more than the 32767 a netlist file holds".
std::string check_counts(const Design& d, const std::string& name, bool schematic);
Names make_names(const std::vector<const Design*>& designs, bool schematic);
// The bytes of the netlist file of `d`: a schematic (format 10, a sheet
// instance per sheet path) or a board (format 20). Only the definitions
// that components use are written. An attribute value longer than the
// programs read is cut, a pin list that long left out (warnings say so).
// "" or the count refused.
std::string lay_out(const Design& d, const Names& names, bool schematic, const std::string& name,
                    std::string& bytes, Warnings& warnings);

}  // namespace kicad
