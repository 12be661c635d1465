// KESTO.MSG: the text source holds exactly the keys the program raises, the
// builder refuses bad sources, and the built file reads back.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "compare/messages/messages.h"
#include "tests/support/support.h"

namespace {

// Keys of the message file that no code raises: the failures they name do
// not arise in this program (memory and work arrays are released by their
// owners, vertex and detail records stay in memory, builders do in one step
// what they name apart). They stay so that KESTO.MSG keeps its texts.
const char* const kKept[] = {
    "kBoardCheckDefinitionListFree", "kBoardCheckLEQWorkArrayFree", "kBoardCheckSymbolListFree",
    "kBrdGatePinsWorkArrayFree", "kBrdNetPinsWorkArrayFree", "kDropEdgesEdgeWorkArrayFree", "kDumpEdgeWorkArrayFree",
    "kFreeBlocksBlockFree", "kFreeBlocksBlockMemberFree", "kFreeMemberBlockMemberFree", "kGraphFreeEdgeLEQTableFree",
    "kGraphFreeEdgeVertexPinFree", "kGraphFreeFirstEdgeTableFree", "kGraphFreeJumperFlagsDefinitionsFree",
    "kGraphFreeLEQValuesDefinitionFree", "kGraphFreeNamesDefinitionDefinitionFree", "kGraphFreePinNumberStringFree",
    "kGraphFreeVertexTableFree", "kGroupPinsWorkArrayFree", "kInstPinsWorkArrayFree", "kLeqNormPinWorkFlagsFree",
    "kLeqNormWorkArrayFree", "kMechEdgeWorkArrayFree", "kNetPinsWorkArrayFree", "kNetSignatureEdgeArrayFree",
    "kNetSignaturePairArrayFree", "kPartrefPartReferenceRecordsRelease", "kPecpkgPinUsageCountersRelease",
    "kPropagateEdgeWorkArrayFree", "kRemoveMemberEmptyBlockFree", "kReportFreeReportListNodeFree",
    "kReportListEdgeWorkArrayFree", "kRunFirstGateTableFree", "kRunNoPackagingListsFree", "kRunPartReferenceTableFree",
    "kRunPartrefBlockFree", "kRunPinAssignmentListFree", "kRunPinNetListFree", "kSchGatePinsPinNameArrayFree",
    "kSchGatePinsPinWorkArrayFree", "kSchGatePinsWorkArrayFree", "kSharedCleanupEdgeWorkArrayFree",
    "kSparesEdgeWorkArrayFree", "kSuspectsEdgeWorkArrayFree", "kWorkArrayFree",
    "kBalancedMemberVertexBackWrite", "kDropEdgesNetDroppedPinsWrite", "kFirstPassVertexBackWrite",
    "kMemberStatusMemberVertexBackWrite", "kRecolourCompsComponentBackWrite", "kRecolourNetsNetBackWrite",
    "kRestoreMembersMemberVertexBackWrite", "kSplitVertexBackWrite", "kVxFileCutShort", "kVxFileRead", "kVxFileSeek",
    "kWriteDetailWrite",
    "kBoardCheckDefinitionCompare", "kBoardCheckNoMemListSchematicDefinitions", "kBoardCheckNoMemListSchematicSymbols",
    "kBktrkDeeperLevelFailed", "kBrdGatePinsPinsBoardPartWalk", "kBrdNetPinsPinEdgesBoardAdd",
    "kBrdNetPinsPinsBoardNetWalk", "kBrdNetPinsSharedPinsCount", "kBrdPinNetNetNameBoardRead",
    "kBrdPinsFirstPinBoardRead", "kBrdPinsNextPinBoardRead", "kGroupPinsPinsBoardPartWalk", "kInternalFailed",
    "kInternalVertexFailed", "kLeqNormNoMemWorkArray", "kMixCompsComponentInstanceBuild", "kNetPinsPinsNetWalk",
    "kNetSignatureNeighbourVertexRead", "kPinToGatePinNameBoardFind", "kSchGatePinsNoMemPinNamesSchematic",
    "kSchGatePinsNoMemPinWorkArrays", "kSchNetPinsNoMemPinEdgesSchematic", "kSchNetPinsPinEdgesSchematicAdd",
    "kSchNetPinsPinsSchematicNetWalk", "kSchNetPinsWorkArrayFree", "kSharedPinInstDefinitionBoardPartRead", "kSharedPinInstInstanceBoardPinRead",
    "kSharedPinInstPinNameBoardFind", "kSharedPinsPartPinBoardRead", "kSharedPinsPinBoardNetRead",
    "kSharedPinsShareCountPinFind", "kSpareGatePinNamePartFind", "kSymbolEntryNotFound", "kSymbolEntryNotLogicalPin",
    "kWorkArrayNoMem",
};

// One line of the message source, without its key name, which is the map key in source_keys().
struct SourceKey {
  // Kept as text, such as "3,17", and split into two numbers only where a lookup needs them.
  std::string key;  // "routine,message"
  std::string text;
};

// The message source by key name.
std::map<std::string, SourceKey> source_keys() {
  // Indexed by name, so if two lines had the same name the later would replace the earlier; msgc
  // --keys refuses such a source.
  std::map<std::string, SourceKey> keys;
  std::stringstream s(testsupport::read_file(testsupport::source_dir() + "/compare/program/kesto_msg.txt"));
  std::string line;
  while (std::getline(s, line)) {
    if (line.empty() || line[0] == '#') continue;
    // A full line reads "3,17 kLong", a tab, then the text. Here blank is 4 and tab is 10, so the
    // name is the 5 characters from position 5, the key is the first 4 characters, and the text
    // starts at 11.
    std::size_t blank = line.find(' '), tab = line.find('\t');
    // The blank must come before the tab. In a line without a name the first blank lies in the
    // text, after the tab, and the line is reported instead of being split in the wrong place.
    // With no blank at all, find gives npos, which is never below tab; the second test covers a
    // missing tab.
    if (blank < tab && tab != std::string::npos)
      keys[line.substr(blank + 1, tab - blank - 1)] = {line.substr(0, blank), line.substr(tab + 1)};
    else
      ADD_FAILURE() << "no key name: " << line;
  }
  return keys;
}

// Texts of the source by "routine,message".
std::map<std::string, std::string> source_texts() {
  std::map<std::string, std::string> texts;
  // Going from names to numbers merges entries: two names with the same "routine,message" would
  // leave one text here, the one whose name sorts last.
  for (const auto& [name, k] : source_keys()) texts[k.key] = k.text;
  return texts;
}

// The key names the program's code raises: every msgkey:: name outside
// comments, with the file that names it first.
std::map<std::string, std::string> raised_keys() {
  std::map<std::string, std::string> raised;
  // Matches by spelling alone, so a key counts as raised when its qualified name stands in the
  // code, whether or not that code ever runs. A name brought in without msgkey:: in front is not
  // seen.
  const std::regex use(R"(msgkey::(\w+))");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(testsupport::source_dir() + "/compare")) {
    const std::string ext = entry.path().extension().string();
    // Only .cpp and .h files are scanned; the message source itself is a .txt in the same tree and
    // does not count as a use.
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    std::stringstream s(testsupport::read_file(entry.path().string()));
    std::string line;
    while (std::getline(s, line)) {
      // Without "//" find returns npos, and substr then keeps the whole line.
      line = line.substr(0, line.find("//"));
      // The iterator refers to the characters of line, which must not change inside this loop. One
      // line may name several keys; emplace keeps the file that was visited first for each.
      for (std::sregex_iterator it(line.begin(), line.end(), use), end; it != end; ++it)
        raised.emplace((*it)[1].str(), entry.path().filename().string());
    }
  }
  return raised;
}

// Three sets are held against each other: names used in the code, names in the source, and kKept.
// The source must equal the union of the other two, and those two must not overlap. A newly raised
// key therefore needs a source line and must leave kKept; a key no longer raised must leave the
// source or enter kKept.
TEST(MessageSource, TheCodeRaisesExactlyTheKeysOfTheSource) {
  const auto keys = source_keys();
  const auto raised = raised_keys();
  // A scan that met few files would let the first loop pass with little checked, so a low count
  // stops the test here.
  ASSERT_GT(raised.size(), 300u);
  const std::set<std::string> kept(std::begin(kKept), std::end(kKept));
  for (const auto& [name, file] : raised) {
    EXPECT_TRUE(keys.count(name)) << file << " raises " << name << ", which the message source lacks";
    EXPECT_FALSE(kept.count(name)) << name << " is raised in " << file << ": not kept, raised";
  }
  for (const auto& [name, k] : keys)
    EXPECT_TRUE(raised.count(name) || kept.count(name)) << k.key << " " << name << ": nothing raises it";
  for (const std::string& name : kept) EXPECT_TRUE(keys.count(name)) << name << " is kept but not in the source";
}

// The shortest text allowed is a prefix such as "E: " and one more character, 4 in all; the
// longest is 79.
TEST(MessageSource, EveryTextHasItsPrefixAndFitsTheLine) {
  for (const auto& [key, text] : source_texts()) {
    EXPECT_LE(text.size(), 79u) << key;
    EXPECT_GT(text.size(), 3u) << key;
    EXPECT_EQ(text[2], ' ') << key << ": three-character prefix";
  }
}

TEST(MessageSource, BuiltFileHoldsEveryText) {
  testsupport::ScratchDir dir;
  cpmsg::reset();
  // Works on a copy of the built file in the scratch directory, opened there by its bare name.
  std::string copy = testsupport::read_file(testsupport::bin_dir() + "/KESTO.MSG");
  ASSERT_FALSE(copy.empty());
  testsupport::write_file("KESTO.MSG", copy);
  std::unique_ptr<cpmsg::MsgFile> h = cpmsg::cpmsgopn("KESTO.MSG");
  ASSERT_NE(h, nullptr);
  auto texts = source_texts();
  // Together with the lookups below, equal counts mean that the file holds no entry beyond those
  // of the source.
  EXPECT_EQ(h->count, texts.size());
  for (const auto& [key, text] : texts) {
    std::size_t comma = key.find(',');
    int routine = std::stoi(key.substr(0, comma)), message = std::stoi(key.substr(comma + 1));
    // The file knows a key as one number, routine * 100 + message: "3,17" is looked up as 317.
    // This is unique only while message stays below 100, which is why the builder refuses 3,100.
    const char* got = cpmsg::cpmsgget(h.get(), static_cast<uint16_t>(routine * 100 + message));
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
      {"name not an identifier", "3,17 2nd\tE: x\n", "src.txt:1: name \"2nd\" of key 3,17 is not an identifier"},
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
    // A refused source must leave no output behind, not even a partial one.
    EXPECT_FALSE(testsupport::exists("OUT.MSG")) << c.what;
  }
  // The header of named keys wants a name on every line, each once.
  const Case header_cases[] = {
      {"no name", "3,17 kA\tE: a\n0,2\tE: b\n", "src.txt:2: key 0,2 has no name"},
      {"duplicate name", "3,17 kA\tE: a\n0,2 kA\tE: b\n", "src.txt:2: duplicate name kA, first at line 1"},
  };
  for (const Case& c : header_cases) {
    testsupport::write_file("src.txt", c.source);
    auto r = testsupport::run(msgc + " --keys src.txt OUT.H");
    EXPECT_EQ(r.exit_code, 1) << c.what;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.what << ": " << r.out;
    EXPECT_FALSE(testsupport::exists("OUT.H")) << c.what;
  }
  // "E: " plus 76 characters is exactly 79, the longest text accepted. The higher key comes first
  // in the source so that the checks below show the sorting.
  testsupport::write_file("src.txt", "3,17 kLong\tE: " + std::string(76, 'x') + "\n0,2 kB\tE: b\n");
  auto h = testsupport::run(msgc + " --keys src.txt OUT.H");
  EXPECT_EQ(h.exit_code, 0) << h.out;
  const std::string header = testsupport::read_file("OUT.H");
  // The text stands as a comment above its constant.
  EXPECT_NE(header.find("// E: b\ninline constexpr cpmsg::Key kB{0, 2};\n"), std::string::npos) << header;
  EXPECT_NE(header.find("inline constexpr cpmsg::Key kLong{3, 17};\n"), std::string::npos) << header;
  auto r = testsupport::run(msgc + " src.txt OUT.MSG");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  std::string b = testsupport::read_file("OUT.MSG");
  // The 26 bytes before the index, two index entries of 8 bytes, then the texts of 79 and 4
  // characters with no terminator between or after them: 125 bytes.
  ASSERT_EQ(b.size(), 26u + 16 + 79 + 4);
  EXPECT_EQ(b[0], 2);       // count
  EXPECT_EQ(b[2], 26);      // index offset
  // Key 0,2 is the number 2 and precedes 317, although the source lists it second.
  EXPECT_EQ(b[26], 2);      // first key 2 (sorted)
  // The second entry starts at 26 + 8. Numbers are stored low byte first, so 317 (0x13D) shows
  // 0x3D, or 61, here.
  EXPECT_EQ(b[34], 317 & 0xFF);
}

}  // namespace
