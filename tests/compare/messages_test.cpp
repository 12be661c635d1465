// Message file lookup, the PATH search, cpfatmsg's forms and the error file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "compare/messages/messages.h"
#include "formats/msgfile.h"
#include "platform/bytes.h"
#include "platform/platform.h"
#include "tests/console/memory_screen.h"
#include "tests/support/support.h"

namespace {

using testsupport::read_file;
using testsupport::write_file;

namespace fmt = cpmsg::msgformat;

// The pointer goes stale as soon as the string grows, so callers fetch it anew for each write
// instead of keeping it across an append.
uint8_t* byte_at(std::string& b, std::size_t at) { return reinterpret_cast<uint8_t*>(b.data() + at); }

// Bytes of a message file: header, index right after it, texts after that.
std::string msgbytes(const std::vector<std::pair<uint16_t, std::string>>& msgs) {
  // Header and index get their full size before any text is appended. From then on b.size() is the
  // file offset at which the next text will start.
  std::string b(fmt::kHeaderSize + fmt::kEntrySize * msgs.size(), '\0');
  fmt::encode_header({static_cast<uint16_t>(msgs.size()), fmt::kHeaderSize}, byte_at(b, 0));
  for (std::size_t i = 0; i < msgs.size(); ++i) {
    // The entry must be built before its text is appended, because it takes the current size as
    // the text offset. Entries keep the order of msgs and nothing is sorted here, so a caller must
    // list its keys in ascending order for the search by halving to work.
    fmt::Entry e{msgs[i].first, static_cast<uint16_t>(msgs[i].second.size()), static_cast<uint32_t>(b.size())};
    fmt::encode_entry(e, byte_at(b, fmt::kHeaderSize + fmt::kEntrySize * i));
    b += msgs[i].second;
  }
  return b;
}

// PATH for the life of the object.
class PathVar {
 public:
  // A null value removes PATH altogether, which the search treats differently from an empty one.
  // The old value is copied at once, as the pointer from getenv may not survive the setenv that
  // follows.
  explicit PathVar(const char* value) {
    const char* old = std::getenv("PATH");
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value) setenv("PATH", value, 1);
    else unsetenv("PATH");
  }
  ~PathVar() {
    if (had_) setenv("PATH", old_.c_str(), 1);
    else unsetenv("PATH");
  }

 private:
  // Tells an unset PATH from an empty one, so that the destructor restores the right one of the
  // two.
  bool had_ = false;
  std::string old_;
};

class Messages : public ::testing::Test {
 protected:
  void SetUp() override {
    cpmsg::reset();
    cpmsg::state().screen = &screen_;
  }
  void TearDown() override { cpmsg::reset(); }

  // Opens a message file with these bytes from the current directory.
  cpmsg::MsgFile* open(const std::string& bytes) {
    // PATH names a directory that does not exist, so only the file just written can be found. The
    // message state owns the opened file; the returned pointer is borrowed and dies with the next
    // reset or open.
    write_file("KESTO.MSG", bytes);
    PathVar p("/nonexistent-dir");
    cpmsg::state().msg = cpmsg::cpmsgopn("KESTO.MSG");
    return cpmsg::state().msg.get();
  }

  // Raises a message and returns the screen lines it wrote.
  std::string raise(cpmsg::Key key, int severity) {
    // The sink is set again on each call, because a test may have reset the state or pointed it
    // elsewhere since SetUp. Clearing the recorder first keeps output of earlier calls out of the
    // result.
    cpmsg::state().screen = &screen_;
    screen_.clear();
    cpmsg::cpfatmsg(key, severity);
    return screen_.take();
  }
  // The same without a sink: what standard output receives, cursor moves
  // of the interactive message row included.
  std::string raise_on_stdout(cpmsg::Key key, int severity) {
    cpmsg::state().screen = nullptr;
    testing::internal::CaptureStdout();
    cpmsg::cpfatmsg(key, severity);
    return testing::internal::GetCapturedStdout();
  }

  testsupport::ScratchDir dir_;
  testsupport::ScreenRecorder screen_;
};

// The keys include both ends of the table, neighbours (317 and 318) and values above 32767, which
// a signed 16-bit comparison would put in the wrong order. The absent keys lie below the first
// entry and in the gaps right beside existing ones.
TEST_F(Messages, SearchByHalvingFindsEveryKeyAndNoOther) {
  std::vector<std::pair<uint16_t, std::string>> msgs;
  for (uint16_t k : {1, 2, 317, 318, 4000, 56011, 65535}) msgs.push_back({k, "T: key " + std::to_string(k)});
  cpmsg::MsgFile* h = open(msgbytes(msgs));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->count, msgs.size());
  for (auto& m : msgs) {
    const char* t = cpmsg::cpmsgget(h, m.first);
    ASSERT_NE(t, nullptr) << m.first;
    EXPECT_EQ(std::string(t), m.second);
  }
  for (uint16_t k : {0, 3, 316, 319, 56010, 65534}) EXPECT_EQ(cpmsg::cpmsgget(h, k), nullptr) << k;
  // A lookup without an open message file is allowed and counts as a missing key.
  EXPECT_EQ(cpmsg::cpmsgget(nullptr, 317), nullptr);
}

TEST_F(Messages, SingleEntryAndEmptyFiles) {
  cpmsg::MsgFile* h = open(msgbytes({{317, "E: only"}}));
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(cpmsg::cpmsgget(h, 317), "E: only");
  EXPECT_EQ(cpmsg::cpmsgget(h, 316), nullptr);
  EXPECT_EQ(cpmsg::cpmsgget(h, 318), nullptr);
  cpmsg::reset();

  // A file with a count of zero still opens; each lookup in it then has to end without reading an
  // entry.
  h = open(msgbytes({}));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(cpmsg::cpmsgget(h, 0), nullptr);
  EXPECT_EQ(cpmsg::cpmsgget(h, 317), nullptr);
}

TEST_F(Messages, HeaderShorterThan26BytesFailsTheOpen) {
  // With no messages the bytes are the header alone, so cutting to 25 leaves it one byte short
  // while the full string is the smallest file that opens.
  std::string b = msgbytes({});
  EXPECT_EQ(open(b.substr(0, 25)), nullptr);
  EXPECT_NE(open(b), nullptr);
}

// Damage beyond the header does not fail the open. It shows only at the lookup, which must return
// null instead of reading outside the file, and cpfatmsg then reports that it could not get the
// message.
TEST_F(Messages, DamagedIndexOrTextIsAMissingKey) {
  constexpr std::size_t kEntry = fmt::kHeaderSize;  // the one index entry
  struct Case {
    const char* what;
    std::size_t at;  // byte to patch
    bool wide;       // 32-bit value
    uint32_t value;
  };
  const Case cases[] = {
      {"index offset past the end", fmt::hdr::index, true, 100000},
      {"index offset near 4 GiB", fmt::hdr::index, true, 0xFFFFFFF8u},
      {"count larger than the index", fmt::hdr::count, false, 500},
      {"text offset past the end", kEntry + fmt::entry::text, true, 5000},
      {"text length past the end", kEntry + fmt::entry::length, false, 60},
      {"text length over the line", kEntry + fmt::entry::length, false, 80},
      {"text length 65535", kEntry + fmt::entry::length, false, 65535},
  };
  for (const Case& c : cases) {
    // Each case starts from an intact file with one 8-byte text and patches a single field, so the
    // refusal can come from that field only. A length of 60 would fit a line but runs past the end
    // of the file.
    std::string b = msgbytes({{317, "E: first"}});
    if (c.wide) platform::le::put_u32(b, c.at, c.value);
    else platform::le::put_u16(b, c.at, static_cast<uint16_t>(c.value));
    cpmsg::reset();
    cpmsg::MsgFile* h = open(b);
    ASSERT_NE(h, nullptr) << c.what;
    EXPECT_EQ(cpmsg::cpmsgget(h, 317), nullptr) << c.what;
    // The reset above also discards the settings, so command line mode has to be chosen again in
    // each round.
    cpmsg::state().settings.batch = 1;
    // The two parts of a key combine as first * 100 + second: {3, 17} looks up 317, the number
    // shown as Count in the report.
    std::string out = raise({3, 17}, 1);
    EXPECT_EQ(out,
              " ERROR from cpfatmsg: Could Not Get Message \n"
              "    Routnum: 58, Msgnum: 17, Count: 317\n \n")
        << c.what;
    // Severity 1 normally goes to the error file, but the report of a missing message goes to the
    // screen and must not create that file.
    EXPECT_FALSE(testsupport::exists("KESTO.ERR")) << c.what;
  }
  // Texts longer than the line buffer are present in full but refused.
  for (std::size_t n : {80u, 99u, 100u, 200u}) {
    cpmsg::reset();
    // The prefix takes three characters, so n - 3 fillers make a text of exactly n bytes.
    cpmsg::MsgFile* h = open(msgbytes({{317, "E: " + std::string(n - 3, 'x')}}));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(cpmsg::cpmsgget(h, 317), nullptr) << n;
  }
  cpmsg::reset();
  // 3 + 76 gives 79 characters, the longest text that is accepted; 80 is the first length refused
  // above.
  EXPECT_NE(cpmsg::cpmsgget(open(msgbytes({{317, "E: " + std::string(76, 'x')}})), 317), nullptr);
}

// Severity 0 writes the text to the screen without its prefix, severity 1 writes to the error file
// only, and severity 2 does both, with three blanks on the screen in place of the prefix.
TEST_F(Messages, SeveritiesInCommandLineMode) {
  ASSERT_NE(open(msgbytes({{5, "E: zero"}, {310, "E: report failed"}, {317, "E: step failed"}})),
            nullptr);
  cpmsg::state().settings.batch = 1;
  EXPECT_EQ(raise({0, 5}, 0), "zero\n");
  EXPECT_FALSE(testsupport::exists("KESTO.ERR"));
  EXPECT_EQ(raise({3, 17}, 1), "");
  EXPECT_EQ(raise({3, 10}, 2), "   report failed\n");
  cpmsg::cperrlin("a plain line");
  cpmsg::cperrcls();
  // In the error file a message text keeps its prefix and is padded with blanks to 76 columns: 14
  // characters get 62 blanks, 16 get 60. A line from cperrlin is written as it is, without key or
  // padding.
  std::string pad17 = std::string("E: step failed") + std::string(76 - 14, ' ');
  std::string pad10 = std::string("E: report failed") + std::string(76 - 16, ' ');
  EXPECT_EQ(read_file("KESTO.ERR"), "3 17 " + pad17 + "\n3 10 " + pad10 + "\na plain line\n");
}

TEST_F(Messages, SeveritiesInInteractiveMode) {
  ASSERT_NE(open(msgbytes({{310, "E: report failed"}, {317, "E: step failed"}})), nullptr);
  screentest::MemoryScreen screen(dir_.path());
  ASSERT_EQ(console::drvstart(), 0);
  cpmsg::state().settings.batch = 0;
  cpmsg::state().screen = console::screen_sink();
  // Row 20 is cleared for each message, which lands at column 16 (severity
  // 0) or 6 (severity 2, its prefix blanked).
  console::txsetcur(20, 0);
  // The row is filled first so that leftovers would show if a message were written without
  // clearing it.
  console::txwrite(std::string(80, '#').c_str());
  testing::internal::CaptureStdout();
  cpmsg::cpfatmsg(msgkey::kRunStepFailed, 0);
  EXPECT_EQ(console::screen_line(20), std::string(16, ' ') + "step failed");
  cpmsg::cpfatmsg(msgkey::kRunReportFileWrite, 2);
  EXPECT_EQ(console::screen_line(20), std::string(6, ' ') + "   report failed");
  // Severity 1 goes to the error file alone, so the row must still hold the text of the message
  // before it.
  cpmsg::cpfatmsg(msgkey::kRunStepFailed, 1);
  EXPECT_EQ(console::screen_line(20), std::string(6, ' ') + "   report failed");
  cpmsg::cpfatmsg({3, 99}, 0);  // no such key: the report lands on the screen too
  // With a console sink set, nothing may reach standard output as well, where it would disturb the
  // screen.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(console::screen_line(21), " ERROR from cpfatmsg: Could Not Get Message");
  EXPECT_EQ(console::screen_line(22), "    Routnum: 58, Msgnum: 99, Count: 399");
  cpmsg::cperrcls();
  // The file starts with the severity 2 message, which shows that the severity 0 message raised
  // before it was not logged.
  EXPECT_EQ(read_file("KESTO.ERR").substr(0, 10), "3 10 E: re");
}

TEST_F(Messages, ErrorLinesWithoutAnErrorFileLandOnTheScreenInInteractiveMode) {
  ASSERT_NE(open(msgbytes({{310, "E: report failed"}})), nullptr);
  screentest::MemoryScreen screen(dir_.path());
  ASSERT_EQ(console::drvstart(), 0);
  cpmsg::state().settings.batch = 0;
  cpmsg::state().screen = console::screen_sink();
  // The injected fault makes opening the error file fail. It is global state, so it is cleared
  // right after the call, before any check.
  platform::faults().open_fails = "KESTO.ERR";
  console::txsetcur(21, 0);
  // Severity 1 would not show on the screen otherwise. With no error file the line, key included,
  // is written at the cursor, which was set to row 21 for this.
  cpmsg::cpfatmsg(msgkey::kRunReportFileWrite, 1);
  platform::reset_faults();
  EXPECT_EQ(console::screen_line(21), "3 10 E: report failed");
  EXPECT_FALSE(testsupport::exists("KESTO.ERR"));
}

TEST_F(Messages, ErrorFileCreatedOnFirstNeedAndTruncated) {
  write_file("KESTO.ERR", "left from an earlier program run\n");
  ASSERT_NE(open(msgbytes({{317, "E: step failed"}})), nullptr);
  cpmsg::state().settings.batch = 1;
  raise({3, 17}, 0);
  // Severity 0 needs no error file, so the old content stays. Only the first message that has to
  // be logged truncates it.
  EXPECT_EQ(read_file("KESTO.ERR"), "left from an earlier program run\n");
  raise({3, 17}, 1);
  EXPECT_EQ(read_file("KESTO.ERR").substr(0, 5), "3 17 ");
}

TEST_F(Messages, ErrorFileThatCannotBeCreatedFallsBackToStandardOutput) {
  // A directory of the same name makes creating the file fail without any injected fault.
  std::filesystem::create_directory("KESTO.ERR");
  ASSERT_NE(open(msgbytes({{317, "E: step failed"}})), nullptr);
  cpmsg::state().settings.batch = 1;
  std::string line = "3 17 E: step failed" + std::string(76 - 14, ' ') + "\n";
  // The fallback line is the one the file would have received, with key and padding to 76 columns.
  EXPECT_EQ(raise({3, 17}, 1), line);
  EXPECT_EQ(cpmsg::state().erropen, 0);
  screen_.clear();
  cpmsg::cperrlin("plain");
  EXPECT_EQ(screen_.take(), "plain\n");
  // Each later message tries again.
  std::filesystem::remove("KESTO.ERR");
  // Once the directory is gone the same call opens the file, so nothing reaches the screen and
  // erropen becomes 1. An earlier failure is therefore not remembered.
  EXPECT_EQ(raise({3, 17}, 1), "");
  EXPECT_EQ(cpmsg::state().erropen, 1);
}

TEST_F(Messages, SearchListFromPath) {
  struct Case {
    const char* path;
    bool set;
    const char* list;  // null: the search fails
  };
  const Case cases[] = {
      {"/usr/bin:/bin", true, "|/usr/bin|/bin"},
      {"/usr/bin:", true, "|/usr/bin"},
      {"a", true, "|"},
      {"", true, "|"},
      {"", false, nullptr},
  };
  // The list starts with an empty element ahead of the first bar, followed by the PATH directories
  // with bars for colons. A trailing colon adds nothing, and the one-character PATH gives the same
  // list as an empty one. Only the flag separates an empty PATH, which works, from an unset one,
  // which fails.
  for (const Case& c : cases) {
    std::string list;
    bool ok = cpmsg::cpsrchlst(c.path, c.set, list);
    EXPECT_EQ(ok, c.list != nullptr) << c.path;
    if (c.list) {
      EXPECT_EQ(list, c.list) << c.path;
    }
  }
  std::string list;
  EXPECT_TRUE(cpmsg::cpsrchlst(std::string(5000, 'd'), true, list));
  EXPECT_FALSE(cpmsg::cpsrchlst(std::string(platform::kMaxSearchList + 1, 'd'), true, list));
}

TEST_F(Messages, PathSearch) {
  namespace fs = std::filesystem;
  fs::create_directories("lower/bin");
  fs::create_directories("other/KESTO.MSG");  // a directory of that name is skipped
  write_file("lower/bin/kesto.msg", msgbytes({{1, "E: from lower/bin"}}));
  std::string result;
  // The file is found whatever the case of its name, but the result is the path in upper case,
  // which need not exist under that spelling on disk.
  EXPECT_EQ(cpmsg::cppathfnd("other|lower/bin", "KESTO.MSG", 4096, result), 0);
  EXPECT_EQ(result, "LOWER/BIN/KESTO.MSG");
  // A failed search also empties the result, so the path of the previous hit cannot be used by
  // mistake.
  EXPECT_EQ(cpmsg::cppathfnd("other", "KESTO.MSG", 4096, result), -99);
  EXPECT_EQ(result, "");
  // The third argument limits the length of the path: LOWER/BIN/KESTO.MSG has 19 characters, so
  // with a limit of 10 the file counts as not found.
  EXPECT_EQ(cpmsg::cppathfnd("lower/bin", "KESTO.MSG", 10, result), -99);
  // A directory where the name matches two spellings is passed over.
  fs::create_directories("amb");
  write_file("amb/KESTO.MSG", "1");
  write_file("amb/Kesto.msg", "2");
  // The exact spelling KESTO.MSG exists in amb, yet it gets no preference over Kesto.msg, and the
  // search goes on to the next directory.
  EXPECT_EQ(cpmsg::cppathfnd("amb|lower/bin", "KESTO.MSG", 4096, result), 0);
  EXPECT_EQ(result, "LOWER/BIN/KESTO.MSG");
  std::string found;
  // The optional last argument receives the spelling on disk, while the result keeps the
  // upper-case form.
  EXPECT_EQ(cpmsg::cppathfnd("other|amb|lower/bin", "kesto.msg", 4096, result, &found), 0);
  EXPECT_EQ(found, "lower/bin/kesto.msg");

  // The whole PATH route: upper-cased path opened through the name rules,
  // a long PATH, and the current directory first.
  std::string dir = fs::current_path().string();
  // The first element is long and does not exist, and the second holds only a directory of the
  // wanted name, so the search must pass both to reach the message file.
  std::string longpath = std::string(300, 'x') + ":" + dir + "/other:" + dir + "/lower/bin";
  {
    PathVar p(longpath.c_str());
    std::unique_ptr<cpmsg::MsgFile> h = cpmsg::cpmsgopn("KESTO.MSG");
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(cpmsg::cpmsgget(h.get(), 1), "E: from lower/bin");
    cpmsg::cpmsgcls(h);
    // PATH is unchanged here; the new file wins because the current directory is searched before
    // the PATH elements.
    write_file("KESTO.MSG", msgbytes({{1, "E: from the current directory"}}));
    h = cpmsg::cpmsgopn("KESTO.MSG");
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(cpmsg::cpmsgget(h.get(), 1), "E: from the current directory");
    cpmsg::cpmsgcls(h);
  }
  PathVar unset(nullptr);
  // KESTO.MSG still lies in the current directory, but without PATH no search list can be built,
  // so the open fails before looking there.
  EXPECT_EQ(cpmsg::cpmsgopn("KESTO.MSG"), nullptr);
}

TEST_F(Messages, WorkFilesAndDebugSettings) {
  ASSERT_NE(open(msgbytes({{602, "E: debug 2"}, {50001, "E: open failed"}})), nullptr);
  cpmsg::state().settings.batch = 1;
  write_file("CPLIB.$VX", "keep");
  int h = cpmsg::cpopnfil("CPLIB.$VX");
  ASSERT_GT(h, 0);
  EXPECT_EQ(platform::size(h), 4);  // not truncated
  EXPECT_EQ(cpmsg::ncclsfil(h), 0);
  // Closing the handle of a failed open is accepted and reports success, so callers need not test
  // for -1 first.
  EXPECT_EQ(cpmsg::ncclsfil(-1), 0);
  std::filesystem::create_directory("CPLIB.B0");
  EXPECT_EQ(cpmsg::cpopnfil("CPLIB.B0"), -1);
  cpmsg::cperrcls();
  // The failed open logs a message by itself, under the key {500, 1}, which is entry 50001 of the
  // message file above.
  EXPECT_EQ(read_file("KESTO.ERR").substr(0, 7), "500 1 E");

  write_file("ncdebug.in", "1 2 3 and more\n");
  // The directory blocks the second debug file only; the other two must still open.
  std::filesystem::create_directory("NCDEBUG2.OUT");
  cpmsg::ncdbgopn();
  EXPECT_EQ(cpmsg::state().settings.debug[0], 1);
  EXPECT_EQ(cpmsg::state().settings.debug[1], 0);  // could not be created: switched off
  EXPECT_EQ(cpmsg::state().settings.debug[2], 3);
  // ncdbg counts the debug files from 1 while the settings array starts at 0, so ncdbg(2) belongs
  // to debug[1].
  EXPECT_NE(cpmsg::ncdbg(1), nullptr);
  EXPECT_EQ(cpmsg::ncdbg(2), nullptr);
  EXPECT_NE(cpmsg::ncdbg(3), nullptr);
  cpmsg::ncdbgcls();
  EXPECT_TRUE(testsupport::exists("NCDEBUG1.OUT"));
  std::filesystem::remove("ncdebug.in");
  // Opening again without the input file must clear the settings of the previous round, not keep
  // them.
  cpmsg::ncdbgopn();
  EXPECT_EQ(cpmsg::state().settings.debug[0], 0);
  EXPECT_EQ(cpmsg::state().settings.debug[2], 0);
}

}  // namespace
