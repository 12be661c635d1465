// A recursive-descent reader for the S-expressions of KiCad netlist
// exports: lists in parentheses, bare atoms, and quoted strings with the
// escapes \" \\ \n \t \r (any other escaped character stands for itself).
// A UTF-8 byte-order mark before the first list is skipped.
//
// The drawing of a board (tracks, vias, zones with their filled areas,
// graphics, 3D models) is most of a board file and tells nothing about its
// connections: those lists are read for their syntax only and kept with
// their first atom alone, so that a board costs memory for its footprints
// and nets, not for its copper.
#include "tools/kicad_internal.h"

#include <algorithm>
#include <string_view>

namespace kicad {

namespace {

// Lists whose contents no reader looks at (sorted: searched by halves).
constexpr std::string_view kHollow[] = {
    "arc",        "dimension", "embedded_files", "fp_arc",    "fp_circle", "fp_curve", "fp_line",
    "fp_poly",    "fp_rect",   "fp_text_box",    "gr_arc",    "gr_bbox",   "gr_circle", "gr_curve",
    "gr_line",    "gr_poly",   "gr_rect",        "gr_text",   "gr_text_box", "group",  "image",
    "model",      "primitives", "segment",       "table",     "target",    "via",       "zone"};

bool hollow(const std::string& key) {
  return std::binary_search(std::begin(kHollow), std::end(kHollow), std::string_view(key));
}

struct Reader {
  const std::string& text;
  const std::string& name;
  std::size_t pos = 0;
  int line = 1, col = 1;
  std::string error;
  // The first string that ran past the end of its line (KiCad writes line
  // ends in strings as \n): where a file that fails later most likely
  // lost a closing quote. Line 0: none.
  int open_line = 0, open_col = 0;

  bool at_end() const { return pos >= text.size(); }
  char peek() const { return text[pos]; }
  // Moves pos together with line and col, so messages stay accurate; columns count bytes. Callers
  // check at_end() first.
  void advance() {
    if (text[pos] == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
    ++pos;
  }
  bool fail(int l, int c, const std::string& what) {
    error = name + ":" + std::to_string(l) + ":" + std::to_string(c) + ": " + what;
    return false;
  }
  void skip_blanks() {
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
      advance();
  }
  static bool ends_atom(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '(' || c == ')' || c == '"';
  }

  // keep false: the text is read and checked, not stored.
  bool quoted(Sexp& out, bool keep) {
    advance();  // the opening quote
    while (true) {
      if (at_end()) return fail(out.line, out.col, "string is not closed");
      char c = peek();
      if (c == '"') {
        advance();
        return true;
      }
      if (c == '\\') {
        advance();
        if (at_end()) return fail(out.line, out.col, "string is not closed");
        c = peek();
        if (c == 'n') c = '\n';
        else if (c == 't') c = '\t';
        else if (c == 'r') c = '\r';
      }
      if (c == '\0') return fail(line, col, "NUL character in a string");
      if (c == '\n' && open_line == 0) {
        open_line = out.line;
        open_col = out.col;
      }
      if (keep) out.atom += c;
      advance();
    }
  }

  // keep false: the element is read and checked, not stored.
  bool element(Sexp& out, int depth, bool keep = true) {
    out.line = line;
    out.col = col;
    char c = peek();
    if (c == ')') return fail(line, col, "')' without an opening '('");
    if (c == '"') return quoted(out, keep);
    if (c != '(') {
      while (!at_end() && !ends_atom(peek())) {
        if (peek() == '\0') return fail(line, col, "NUL character");
        if (keep) out.atom += peek();
        advance();
      }
      return true;
    }
    if (depth >= kMaxDepth)
      return fail(line, col, "lists nested deeper than " + std::to_string(kMaxDepth) + " levels");
    out.is_list = true;
    advance();
    Sexp dropped;  // the elements of a list not kept
    while (true) {
      skip_blanks();
      if (at_end()) return fail(out.line, out.col, "list is not closed (the file is cut short)");
      if (peek() == ')') {
        advance();
        return true;
      }
      // A list below the top whose first atom names a drawing keeps that atom only.
      const bool store = keep && !(depth > 0 && out.items.size() == 1 && !out.items[0].is_list &&
                                   hollow(out.items[0].atom));
      if (store) {
        out.items.emplace_back();
        if (!element(out.items.back(), depth + 1)) return false;
      } else if (!element(dropped, depth + 1, false)) {
        return false;
      }
    }
  }
};

}  // namespace

std::string read_sexp(const std::string& text, const std::string& name, Sexp& out) {
  Reader r{text, name, 0, 1, 1, {}, 0, 0};
  out = Sexp{};
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (std::string_view(text).substr(0, kByteOrderMark.size()) == kByteOrderMark) r.pos = kByteOrderMark.size();
  r.skip_blanks();
  if (r.at_end()) return name + ":1:1: empty file, not a KiCad netlist";
  if (r.peek() != '(') {
    r.fail(r.line, r.col, "not a KiCad netlist (no '(' at the start)");
    return r.error;
  }
  // A failure after a string that ran past its line is that string's.
  auto failed = [&r, &name]() {
    if (r.open_line == 0) return r.error;
    return name + ":" + std::to_string(r.open_line) + ":" + std::to_string(r.open_col) +
           ": string is not closed on its line";
  };
  if (!r.element(out, 0)) return failed();
  r.skip_blanks();
  if (!r.at_end()) {
    r.fail(r.line, r.col, "text after the end of the netlist");
    return failed();
  }
  return "";
}

}  // namespace kicad
