// msgc: builds the binary message file KESTO.MSG from its text source.
//
//   msgc SOURCE OUTPUT
//
// Source: one message a line, "routine,message<TAB>text"; '#' lines and
// empty lines are ignored. A text is 4 to 79 characters and begins with a
// three-character prefix such as "E: ". A key is routine x 100 + message
// (message below 100, key below 65536); no key may occur twice.
//
// Output (layout in compare/messages/msgformat.h): the header, the index
// right after it sorted by key, then the texts.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "compare/messages/msgformat.h"
#include "platform/platform.h"
#include "tools/cli.h"

namespace {

using cpmsg::msgformat::kMaxText;
constexpr std::size_t kHeaderSize = cpmsg::msgformat::kHeaderSize;
constexpr std::size_t kEntrySize = cpmsg::msgformat::kEntrySize;

struct Msg {
  uint16_t key = 0;
  std::string text;
  int line = 0;
};

// Accepts one to six digits and no sign. The length limit keeps v at 999999 or below, so routine *
// 100 + message in parse fits even a 32-bit long. After a refusal v may hold a partial value.
bool number(const std::string& s, long& v) {
  if (s.empty() || s.size() > 6) return false;
  v = 0;
  for (char ch : s) {
    if (ch < '0' || ch > '9') return false;
    v = v * 10 + (ch - '0');
  }
  return true;
}

// Parses one source line; "" or the reason it is refused.
std::string parse(const std::string& line, Msg& m) {
  std::size_t tab = line.find('\t');
  if (tab == std::string::npos) return "no tab between key and text";
  std::string key = line.substr(0, tab);
  std::size_t comma = key.find(',');
  long routine = 0, message = 0;
  if (comma == std::string::npos || !number(key.substr(0, comma), routine) ||
      !number(key.substr(comma + 1), message))
    return "key \"" + key + "\" is not routine,message";
  // This must come before the cast to 16 bits. Without the limit of 99, "12,105" and "13,5" would
  // both give key 1305.
  if (message > 99 || routine * 100 + message > 65535)
    return "key " + key + " is out of range (message at most 99, key at most 65535)";
  m.key = static_cast<uint16_t>(routine * 100 + message);
  m.text = line.substr(tab + 1);
  if (m.text.size() > kMaxText)
    return "text of key " + key + " has " + std::to_string(m.text.size()) +
           " characters, at most 79";
  if (m.text.size() < 4 || m.text[2] != ' ')
    return "text of key " + key + " lacks its three-character prefix (e.g. \"E: \")";
  return "";
}


// Builds the message file `out` from the source `source`; the exit code.
int build(const std::string& source, const std::string& output) {
  if (toolcli::output_is_input("msgc", source, output, "the source")) return 1;
  std::string text;
  std::string err = platform::read_input(source, text, platform::kMaxTextInput);
  if (!err.empty()) {
    std::fprintf(stderr, "msgc: %s\n", err.c_str());
    return 1;
  }
  std::vector<Msg> msgs;
  std::string line;
  int lineno = 0, errors = 0;
  auto take = [&]() {
    ++lineno;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') return;
    Msg m;
    m.line = lineno;
    std::string why = parse(line, m);
    if (!why.empty()) {
      std::fprintf(stderr, "%s:%d: %s\n", source.c_str(), lineno, why.c_str());
      ++errors;
      return;
    }
    msgs.push_back(m);
  };
  for (char ch : text) {
    if (ch == '\n') {
      take();
      line.clear();
    } else {
      line += ch;
    }
  }
  if (!line.empty()) take();

  std::stable_sort(msgs.begin(), msgs.end(), [](const Msg& a, const Msg& b) { return a.key < b.key; });
  for (std::size_t i = 1; i < msgs.size(); ++i) {
    if (msgs[i].key == msgs[i - 1].key) {
      std::fprintf(stderr, "%s:%d: duplicate key %d (routine %d, message %d), first at line %d\n",
                   source.c_str(), msgs[i].line, msgs[i].key, msgs[i].key / 100, msgs[i].key % 100,
                   msgs[i - 1].line);
      ++errors;
    }
  }
  if (msgs.size() > 65535) {
    std::fprintf(stderr, "%s: more than 65535 messages\n", source.c_str());
    ++errors;
  }
  if (errors) return 1;

  std::size_t textat = kHeaderSize + kEntrySize * msgs.size();
  std::string out(textat, '\0');
  auto at = [&out](std::size_t offset) { return reinterpret_cast<uint8_t*>(out.data() + offset); };
  cpmsg::msgformat::encode_header({static_cast<uint16_t>(msgs.size()), static_cast<uint32_t>(kHeaderSize)}, at(0));
  for (std::size_t i = 0; i < msgs.size(); ++i) {
    cpmsg::msgformat::Entry e{msgs[i].key, static_cast<uint16_t>(msgs[i].text.size()),
                              static_cast<uint32_t>(out.size())};
    cpmsg::msgformat::encode_entry(e, at(kHeaderSize + kEntrySize * i));
    out += msgs[i].text;
  }
  err = platform::write_output(output, out);
  if (!err.empty()) {
    std::fprintf(stderr, "msgc: %s\n", err.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  if (int code = toolcli::check_arguments(argc, argv, "msgc", "msgc SOURCE OUTPUT", 2, nullptr, nullptr, &files);
      code >= 0)
    return code;
  return toolcli::run("msgc", files[0], [&] { return build(files[0], files[1]); });
}
