// A recursive-descent reader for the S-expressions of KiCad netlist
// exports: lists in parentheses, bare atoms, and quoted strings with the
// escapes \" \\ \n \t \r (any other escaped character stands for itself).
// A UTF-8 byte-order mark before the first list is skipped.
#include "tools/kicad_internal.h"

#include <string_view>

namespace kicad {

namespace {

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

  bool quoted(Sexp& out) {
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
      out.atom += c;
      advance();
    }
  }

  bool element(Sexp& out, int depth) {
    out.line = line;
    out.col = col;
    char c = peek();
    if (c == ')') return fail(line, col, "')' without an opening '('");
    if (c == '"') return quoted(out);
    if (c != '(') {
      while (!at_end() && !ends_atom(peek())) {
        if (peek() == '\0') return fail(line, col, "NUL character");
        out.atom += peek();
        advance();
      }
      return true;
    }
    if (depth >= kMaxDepth)
      return fail(line, col, "lists nested deeper than " + std::to_string(kMaxDepth) + " levels");
    out.is_list = true;
    advance();
    while (true) {
      skip_blanks();
      if (at_end()) return fail(out.line, out.col, "list is not closed (the file is cut short)");
      if (peek() == ')') {
        advance();
        return true;
      }
      out.items.emplace_back();
      if (!element(out.items.back(), depth + 1)) return false;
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
