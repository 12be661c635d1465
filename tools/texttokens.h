// Words and quoted strings of the tools' text forms (text netlists and
// text part-reference files): one lexer and one quoting rule for both.
#pragma once

#include <string>
#include <vector>

namespace texttokens {

struct Token {
  std::string text;
  bool quoted = false;
};

// Splits one line into words and quoted strings ("..." with the escapes
// \" \\ \n \t \xHH); '#' outside a string ends the line. `nul_ok` admits
// \x00 (a NUL byte). False with `what` set on a malformed line.
bool tokenize(const std::string& line, std::vector<Token>& out, std::string& what,
              bool nul_ok = false);

// A string as a quoted token, escaped so that tokenize gives it back.
std::string quoted(const std::string& s);
// A word as is when it reads back as the same word, else quoted.
std::string word(const std::string& s);

}  // namespace texttokens
