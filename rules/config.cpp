// The configuration file: one line "VNO1", ten rule switches, the keyword
// count and the keywords.
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "rules/internal.h"

namespace rules {

namespace {

// A save is written under this suffix beside the file and then renamed over
// it, so that a save that fails part-way leaves the previous file whole.
constexpr const char* kSaveSuffix = ".$$$";

bool read_int(const std::string& word, long& value) {
  if (word.empty()) return false;
  char* end = nullptr;
  value = std::strtol(word.c_str(), &end, 10);
  return end && *end == '\0';
}

}  // namespace

std::string rcrdcfg() {
  RunState& s = rc();
  std::string text;
  std::string why = platform::read_input(s.cfgname, text, platform::kMaxTextInput);
  if (!why.empty()) return why.substr(why.find(": ") + 2);
  // Words up to the most a configuration holds: the tag, ten switches, the
  // count and 100 keywords; anything after them is not read.
  constexpr std::size_t kMostWords = 12 + kMaxKeywords;
  std::vector<std::string> words;
  std::string word;
  for (char ch : text) {
    if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v') {
      if (!word.empty()) words.push_back(word);
      word.clear();
      if (words.size() == kMostWords) break;
    } else {
      word += ch;
    }
  }
  if (!word.empty() && words.size() < kMostWords) words.push_back(word);

  // The file is taken whole or not at all: a bad count, switch or keyword
  // leaves every value as it was.
  if (words.empty() || words[0] != "VNO1") return "is not a configuration file (no VNO1 at its start)";
  if (words.size() < 12) return "is cut short (fewer than ten rule switches and a keyword count)";
  int16_t rule[kNumRules + 1] = {};
  for (int k = 1; k <= kNumRules; ++k) {
    long v;
    if (!read_int(words[k], v) || (v != 0 && v != 1))
      return "is damaged (the switch of rule " + std::to_string(k) + " is not 0 or 1)";
    rule[k] = static_cast<int16_t>(v);
  }
  long count;
  if (!read_int(words[11], count) || count < 0 || count > kMaxKeywords)
    return "is damaged (the keyword count is not 0 to " + std::to_string(kMaxKeywords) + ")";
  if (words.size() < 12 + static_cast<std::size_t>(count)) return "is cut short (fewer keywords than its count)";
  for (long k = 0; k < count; ++k)
    if (words[12 + k].size() > static_cast<std::size_t>(kKeywordLen) ||
        words[12 + k].find('\0') != std::string::npos)
      return "is damaged (keyword " + std::to_string(k + 1) + " is longer than " + std::to_string(kKeywordLen) +
             " characters)";

  for (int k = 1; k <= kNumRules; ++k) s.rcrule[k] = rule[k];
  s.rcnkeywd = static_cast<int16_t>(count);
  for (long k = 0; k < count; ++k) std::strcpy(s.rckeywd[k], words[12 + k].c_str());
  return "";
}

int rcwrcfg() {
  RunState& s = rc();
  if (platform::is_dir(s.cfgname)) return -1;
  const std::string temp = s.cfgname + kSaveSuffix;
  std::FILE* f = platform::open_text(temp, "w");
  if (!f) return -1;
  const int16_t* r = s.rcrule;
  std::fprintf(f, "%s %d %d %d %d %d %d %d %d %d %d %d", "VNO1", r[1], r[2], r[3], r[4], r[5], r[6],
               r[7], r[8], r[9], r[10], s.rcnkeywd);
  int n = s.rcnkeywd < 0 ? 0 : (s.rcnkeywd > kMaxKeywords ? kMaxKeywords : s.rcnkeywd);
  for (int k = 0; k < n; ++k) std::fprintf(f, " %.8s", s.rckeywd[k]);
  bool full = std::fflush(f) != 0 || std::ferror(f);
  if (std::fclose(f) != 0) full = true;
  if (full) {
    platform::remove(temp);
    return 1;
  }
  if (platform::rename(temp, s.cfgname) != 0) {
    platform::remove(temp);
    return -1;
  }
  return 0;
}

}  // namespace rules
