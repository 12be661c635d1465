// KESTO.MSG: the text source covers every key the program raises, the
// builder refuses bad sources, and the built file reads back.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "compare/messages/messages.h"
#include "tests/support/support.h"

namespace {

// Every (routine, messages) pair that the comparison program raises.
struct Raised {
  int routine;
  const char* messages;  // "1-3,5"
};
const Raised kRaised[] = {
    {0, "2-7,9,12-17"}, {2, "1-5"}, {3, "1-15,17-21,23-26"}, {523, "1-2"}, {500, "1"}, {501, "1"},
    {4, "1-3,5"}, {33, "1-7"}, {35, "1-9"}, {39, "1-6"}, {40, "1-6"}, {43, "1-15"},
    {44, "1-7,9-14"}, {45, "1-6"}, {49, "1-7"}, {50, "1-10,12"}, {51, "1-10,12"}, {106, "1-3"},
    {107, "1-5"}, {141, "1-3"}, {143, "1"}, {509, "1-7"}, {510, "1-8"}, {511, "1"}, {513, "1"},
    {514, "1"}, {516, "1"}, {517, "1"}, {515, "1-3"}, {524, "1-12"}, {526, "1"}, {530, "1"},
    {539, "1"}, {529, "1-2"}, {531, "1-2"}, {537, "1-2,4"}, {538, "1-3"}, {544, "1-2,4"},
    {545, "1"}, {546, "1-4"}, {547, "1-2"}, {550, "1-2"}, {560, "1-7,9-12,14,17"}, {563, "1-4"},
    {569, "1-2"}, {571, "1-2"}, {572, "1-3"}, {573, "2"}, {576, "1-3"}, {577, "1-3"},
    {587, "1-10"}, {590, "1-3"}, {591, "1-2"}, {594, "1-2"}, {592, "1"}, {593, "1-5"},
    {596, "1-4"}, {11, "1-2"}, {54, "1"}, {57, "1-7"}, {68, "1-11"}, {69, "1-4"}, {70, "1-5"},
    {71, "1-2"}, {72, "1-2"}, {73, "1-3"}, {75, "1-4"}, {76, "1-5"}, {77, "1-2"}, {105, "1-8"},
    {108, "1-2"}, {519, "1"}, {520, "1"}, {521, "1-3"}, {522, "1-3"}, {551, "1-2"}, {553, "1-2"},
    {552, "1-5"}, {554, "1,3-6"}, {555, "1-5"}, {556, "2-6"}, {558, "1-8"}, {579, "2-5"},
    {583, "1"}, {585, "1"}, {586, "1-2"}, {6, "1-3"}, {502, "1-6,8"}, {503, "1"}, {506, "1"},
    {505, "1-2"}, {561, "1-7,9-16"}, {562, "1-4"}, {564, "1-2"}, {79, "1-6"}, {80, "1-4"},
    {82, "1"}, {83, "1-4"}, {84, "1-4"}, {85, "1-3"}, {142, "1-4"}, {600, "1"},
};

std::vector<int> expand(const char* list) {
  std::vector<int> out;
  std::stringstream s(list);
  std::string part;
  while (std::getline(s, part, ',')) {
    std::size_t dash = part.find('-');
    int a = std::stoi(part.substr(0, dash));
    int b = dash == std::string::npos ? a : std::stoi(part.substr(dash + 1));
    for (int m = a; m <= b; ++m) out.push_back(m);
  }
  return out;
}

// Texts of the source by "routine,message".
std::map<std::string, std::string> source_texts() {
  std::map<std::string, std::string> texts;
  std::stringstream s(testsupport::read_file(testsupport::source_dir() +
                                             "/compare/program/kesto_msg.txt"));
  std::string line;
  while (std::getline(s, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::size_t tab = line.find('\t');
    if (tab != std::string::npos) texts[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return texts;
}

TEST(MessageSource, EveryRaisedKeyHasAPrefixedTextThatFitsTheLine) {
  auto texts = source_texts();
  std::size_t wanted = 0;
  for (const Raised& r : kRaised) {
    for (int m : expand(r.messages)) {
      ++wanted;
      std::string key = std::to_string(r.routine) + "," + std::to_string(m);
      auto it = texts.find(key);
      ASSERT_NE(it, texts.end()) << "no text for " << key;
      EXPECT_LE(it->second.size(), 79u) << key;
      EXPECT_GT(it->second.size(), 3u) << key;
      EXPECT_EQ(it->second[2], ' ') << key << ": three-character prefix";
    }
  }
  EXPECT_EQ(texts.size(), wanted) << "texts for keys that nothing raises";
}

TEST(MessageSource, BuiltFileHoldsEveryText) {
  testsupport::ScratchDir dir;
  cpmsg::reset();
  std::string copy = testsupport::read_file(testsupport::bin_dir() + "/KESTO.MSG");
  ASSERT_FALSE(copy.empty());
  testsupport::write_file("KESTO.MSG", copy);
  cpmsg::MsgFile* h = cpmsg::cpmsgopn("KESTO.MSG");
  ASSERT_NE(h, nullptr);
  auto texts = source_texts();
  EXPECT_EQ(h->count, texts.size());
  for (const auto& [key, text] : texts) {
    std::size_t comma = key.find(',');
    int routine = std::stoi(key.substr(0, comma)), message = std::stoi(key.substr(comma + 1));
    const char* got = cpmsg::cpmsgget(h, static_cast<uint16_t>(routine * 100 + message));
    ASSERT_NE(got, nullptr) << key;
    EXPECT_EQ(text, got) << key;
  }
  cpmsg::cpmsgcls(h);
}

TEST(MessageSource, BuilderRefusesBadSources) {
  testsupport::ScratchDir dir;
  struct Case {
    const char* what;
    std::string source;
    const char* message;
  };
  const Case cases[] = {
      {"duplicate key", "3,17\tE: one\n# comment\n\n3,17\tE: two\n",
       "src.txt:4: duplicate key 317 (routine 3, message 17), first at line 1"},
      {"text over 79 characters", "3,17\tE: " + std::string(77, 'x') + "\n",
       "src.txt:1: text of key 3,17 has 80 characters, at most 79"},
      {"no prefix", "3,17\tbad\n", "src.txt:1: text of key 3,17 lacks its three-character prefix"},
      {"message above 99", "3,100\tE: x\n", "src.txt:1: key 3,100 is out of range"},
      {"no tab", "3,17 E: x\n", "src.txt:1: no tab between key and text"},
  };
  std::string msgc = testsupport::bin_dir() + "/msgc";
  for (const Case& c : cases) {
    testsupport::write_file("src.txt", c.source);
    auto r = testsupport::run(msgc + " src.txt OUT.MSG");
    EXPECT_EQ(r.exit_code, 1) << c.what;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.what << ": " << r.out;
    EXPECT_FALSE(testsupport::exists("OUT.MSG")) << c.what;
  }
  testsupport::write_file("src.txt", "3,17\tE: " + std::string(76, 'x') + "\n0,2\tE: b\n");
  auto r = testsupport::run(msgc + " src.txt OUT.MSG");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  std::string b = testsupport::read_file("OUT.MSG");
  ASSERT_EQ(b.size(), 26u + 16 + 79 + 4);
  EXPECT_EQ(b[0], 2);       // count
  EXPECT_EQ(b[2], 26);      // index offset
  EXPECT_EQ(b[26], 2);      // first key 2 (sorted)
  EXPECT_EQ(b[34], 317 & 0xFF);
}

}  // namespace
