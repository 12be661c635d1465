// Lexer and quoting of the tools' text forms.
#include "tools/texttokens.h"

#include <cctype>

namespace texttokens {

namespace {

// Splits a line of text into tokens and, in the other direction, writes strings so that they split
// back into the same text. tokenize walks the line once, decoding escapes as it goes, while word
// leaves a string bare if bare_ok accepts it and otherwise passes it to quoted. The escapes
// written by quoted must stay within those tokenize understands. Here a character that is no hex
// digit gives -1.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The mask keeps the low four bits, so callers may pass a whole byte.
char hex(int v) { return "0123456789abcdef"[v & 15]; }

// A word that reads back as itself: not empty, no blank, quote, comment
// sign or control character, and not starting like an id or a negative number.
bool bare_ok(const std::string& s) {
  if (s.empty() || s[0] == '@' || s[0] == '-') return false;
  for (unsigned char c : s)
    if (c <= ' ' || c >= 0x7f || c == '"' || c == '#') return false;
  return true;
}

}  // namespace

// Tokens are appended to `out`, which is not cleared, and those found before an error stay in it.
bool tokenize(const std::string& s, std::vector<Token>& out, std::string& what, bool nul_ok) {
  std::size_t i = 0;
  auto fail = [&](const std::string& w) {
    what = w;
    return false;
  };
  while (i < s.size()) {
    char c = s[i];
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    if (c == '#') break;
    Token t;
    if (c == '"') {
      t.quoted = true;
      ++i;
      bool closed = false;
      while (i < s.size()) {
        char d = s[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        if (d != '\\') {
          t.text += d;
          continue;
        }
        // A backslash as the last character leaves `closed` false and is reported as an
        // unterminated string.
        if (i >= s.size()) break;
        char e = s[i++];
        if (e == '"' || e == '\\') {
          t.text += e;
        } else if (e == 'n') {
          t.text += '\n';
        } else if (e == 't') {
          t.text += '\t';
        } else if (e == 'x') {
          // Both digits must exist before they are read; \x41 gives 4 * 16 + 1 = 65, the letter A.
          int h = i + 1 < s.size() ? hex_digit(s[i]) : -1;
          int l = h >= 0 ? hex_digit(s[i + 1]) : -1;
          if (l < 0) return fail("'\\x' needs two hex digits");
          if (h == 0 && l == 0 && !nul_ok)
            return fail("'\\x00' is not allowed (strings end at a NUL)");
          t.text += static_cast<char>(h * 16 + l);
          i += 2;
        } else {
          return fail(std::string("unknown escape '\\") + e + "'");
        }
      }
      if (!closed) return fail("unterminated quoted string");
      if (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != '#')
        return fail("blank expected after a quoted string");
    } else {
      while (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != '#') {
        if (s[i] == '"') return fail("unexpected '\"' inside a word");
        t.text += s[i++];
      }
    }
    // A NUL would end a name or a value string early in the file.
    if (!nul_ok && t.text.find('\0') != std::string::npos)
      return fail("NUL byte in a word or string");
    out.push_back(std::move(t));
  }
  return true;
}

std::string quoted(const std::string& s) {
  std::string q = "\"";
  // Unsigned, so that bytes from 0x80 up compare as large values and are escaped: 0xe9 becomes
  // \xe9.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      q += '\\';
      q += static_cast<char>(c);
    } else if (c == '\n') {
      q += "\\n";
    } else if (c == '\t') {
      q += "\\t";
    } else if (c < ' ' || c >= 0x7f) {
      q += "\\x";
      q += hex(c >> 4);
      q += hex(c);
    } else {
      q += static_cast<char>(c);
    }
  }
  return q + "\"";
}

std::string word(const std::string& s) { return bare_ok(s) ? s : quoted(s); }

}  // namespace texttokens
