// KiCad netlist import: the S-expression tree and its reader, shared by the
// importer and its tests.
#pragma once

#include <string>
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

}  // namespace kicad
