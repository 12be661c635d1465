#include "platform/platform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "tests/support/support.h"

namespace {

using testsupport::ScratchDir;
using testsupport::read_file;
using testsupport::write_file;

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::reset_faults(); }
  void TearDown() override { platform::reset_faults(); }
  ScratchDir dir;
};

TEST_F(PlatformTest, ResolvesEachElementCaseInsensitively) {
  ::mkdir("home", 0755);
  ::mkdir("home/u", 0755);
  write_file("home/u/a.net", "x");
  struct Case {
    const char* given;
    const char* expected;
  };
  const Case cases[] = {
      {"HOME/U/A.NET", "home/u/a.net"},      // every element folded
      {"home/u/a.net", "home/u/a.net"},      // exact names taken as they are
      {"HOME\\U\\A.NET", "home/u/a.net"},    // backslash reads as slash
      {"HOME/U/A.KSR", "home/u/A.KSR"},      // a new file keeps its formed name
      {"./HOME/U/../U/A.NET", "./home/u/../u/a.net"},
      {"NOPE/A.NET", "NOPE/A.NET"},          // unmatched directory: kept as formed
      {"HOME//U/A.NET", "home/u/a.net"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::resolve(c.given), c.expected) << c.given;
  std::string abs = dir.path() + "/HOME/U/A.NET";
  EXPECT_EQ(platform::resolve(abs), dir.path() + "/home/u/a.net");
}

TEST_F(PlatformTest, ExactNameWinsOverCaseVariants) {
  write_file("a.net", "lower");
  write_file("A.NET", "upper");
  write_file("b.NET", "mixed");
  EXPECT_EQ(platform::resolve("A.NET"), "A.NET");
  EXPECT_EQ(platform::resolve("a.net"), "a.net");
  EXPECT_EQ(platform::resolve("A.net"), "A.NET");  // smallest of the matches in byte order
  EXPECT_EQ(platform::resolve("B.NET"), "b.NET");
}

TEST_F(PlatformTest, CreateWritesIntoTheExistingLowerCaseDirectory) {
  ::mkdir("boards", 0755);
  int h = platform::open("BOARDS/A.KSR", platform::Open::create);
  ASSERT_GE(h, 0);
  EXPECT_EQ(platform::write(h, "abc", 3), 3);
  EXPECT_EQ(platform::close(h), 0);
  EXPECT_EQ(read_file("boards/A.KSR"), "abc");
  EXPECT_TRUE(platform::is_file("boards/a.ksr"));
  EXPECT_EQ(platform::remove("BOARDS/a.KSR"), 0);
  EXPECT_FALSE(testsupport::exists("boards/A.KSR"));
}

// Directory listings are kept between look-ups: they must follow both this
// process's own creates and removes and changes made by anybody else.
TEST_F(PlatformTest, LookupsFollowChangesOfTheDirectory) {
  EXPECT_EQ(platform::resolve("WORK.TMP"), "WORK.TMP");  // listing read, no match
  int h = platform::open("work.tmp", platform::Open::create);
  ASSERT_GE(h, 0);
  platform::close(h);
  EXPECT_EQ(platform::resolve("WORK.TMP"), "work.tmp");  // own create seen
  EXPECT_EQ(platform::remove("WORK.TMP"), 0);
  EXPECT_EQ(platform::resolve("WORK.TMP"), "WORK.TMP");  // own remove seen
  write_file("Work.Tmp", "x");                           // made outside the layer
  EXPECT_EQ(platform::resolve("WORK.TMP"), "Work.Tmp");
  ASSERT_EQ(::unlink("Work.Tmp"), 0);
  EXPECT_EQ(platform::resolve("WORK.TMP"), "WORK.TMP");
  // A look-up in a directory that was replaced by another of the same name.
  ::mkdir("sub", 0755);
  write_file("sub/a.net", "x");
  EXPECT_EQ(platform::resolve("SUB/A.NET"), "sub/a.net");
  ASSERT_EQ(::unlink("sub/a.net"), 0);
  ASSERT_EQ(::rmdir("sub"), 0);
  ::mkdir("sub", 0755);
  write_file("sub/A.net", "x");
  EXPECT_EQ(platform::resolve("SUB/A.NET"), "sub/A.net");
}

TEST_F(PlatformTest, BinaryFileServices) {
  write_file("data.bin", "0123456789");
  int h = platform::open("DATA.BIN", platform::Open::readwrite);
  ASSERT_GE(h, 0);
  char buf[16] = {};
  EXPECT_EQ(platform::seek(h, 4), 4);
  EXPECT_EQ(platform::read(h, buf, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "456");
  EXPECT_EQ(platform::read(h, buf, 16), 3);  // short at end of file
  EXPECT_EQ(platform::read(h, buf, 16), 0);
  EXPECT_EQ(platform::seek(h, 0), 0);
  EXPECT_EQ(platform::write(h, "AB", 2), 2);
  EXPECT_EQ(platform::size(h), 10);
  EXPECT_EQ(platform::close(h), 0);
  EXPECT_EQ(read_file("data.bin"), "AB23456789");
  EXPECT_EQ(platform::seek(-1, 0), -1);
  EXPECT_EQ(platform::read(-1, buf, 1), -1);
  EXPECT_EQ(platform::open("missing.bin", platform::Open::read), -1);

  int a = platform::open("log.txt", platform::Open::append);
  ASSERT_GE(a, 0);
  platform::write(a, "x", 1);
  platform::close(a);
  a = platform::open("LOG.TXT", platform::Open::append);
  platform::write(a, "y", 1);
  platform::close(a);
  EXPECT_EQ(read_file("log.txt"), "xy");
}

TEST_F(PlatformTest, DirectoriesAreNotFiles) {
  ::mkdir("KESTO.MSG", 0755);
  EXPECT_FALSE(platform::is_file("kesto.msg"));
  EXPECT_TRUE(platform::is_dir("kesto.msg"));
  EXPECT_EQ(platform::open("KESTO.MSG", platform::Open::read), -1);
  EXPECT_EQ(platform::open("KESTO.MSG", platform::Open::create), -1);
  EXPECT_EQ(platform::open_text("KESTO.MSG", "w"), nullptr);
  EXPECT_EQ(platform::remove("KESTO.MSG"), -1);
}

TEST_F(PlatformTest, SameFileThroughSpellingsAndLinks) {
  ::mkdir("sub", 0755);
  write_file("sub/a.net", "x");
  ASSERT_EQ(::link("sub/a.net", "hard.net"), 0);
  ASSERT_EQ(::symlink("sub/a.net", "soft.net"), 0);
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"SUB/A.NET", "sub/a.net", true},      {"./sub/../SUB/A.NET", "sub/a.net", true},
      {"HARD.NET", "sub/a.net", true},       {"soft.net", "SUB/A.NET", true},
      {"NEW.KSR", "./NEW.KSR", true},        {"NEW.KSR", "sub/NEW.KSR", false},
      {"NEW.KSR", "new.ksr", false},  // neither exists: two distinct names here
      {"sub/a.net", "sub", false},           {"", "", true},
      {"", "x", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::same_file(c.a, c.b), c.same) << c.a << " ~ " << c.b;
  EXPECT_EQ(platform::same_file(dir.path() + "/SUB/A.NET", "sub/a.net"), true);
}

TEST_F(PlatformTest, TextStreams) {
  std::FILE* f = platform::open_text("REPORT.TXT", "w+");
  ASSERT_NE(f, nullptr);
  std::fprintf(f, "line %d\n", 1);
  std::rewind(f);
  char line[32] = {};
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "line 1\n");
  std::fclose(f);
  f = platform::open_text("report.txt", "a");
  std::fputs("line 2\n", f);
  std::fclose(f);
  EXPECT_EQ(read_file("REPORT.TXT"), "line 1\nline 2\n");
  EXPECT_EQ(platform::open_text("none.txt", "r"), nullptr);
}

TEST_F(PlatformTest, OpenSeamRefusesOneName) {
  platform::faults().open_fails = "cdef.wkf";
  EXPECT_EQ(platform::open("CDEF.WKF", platform::Open::create), -1);
  EXPECT_EQ(platform::open_text("sub/CDEF.WKF", "w"), nullptr);
  int h = platform::open("PDEF.WKF", platform::Open::create);
  EXPECT_GE(h, 0);
  platform::close(h);
}

TEST_F(PlatformTest, WriteSeamCutsWritesShort) {
  platform::faults().write_budget = 5;
  int h = platform::open("out.bin", platform::Open::create);
  ASSERT_GE(h, 0);
  EXPECT_EQ(platform::write(h, "abc", 3), 3);
  EXPECT_EQ(platform::write(h, "defg", 4), 2);
  EXPECT_EQ(platform::write(h, "h", 1), 0);
  platform::close(h);
  EXPECT_EQ(read_file("out.bin"), "abcde");

  platform::faults().write_budget = 4;
  std::FILE* f = platform::open_text("out.txt", "w");
  ASSERT_NE(f, nullptr);
  std::fputs("123456789", f);
  EXPECT_NE(std::fflush(f), 0);
  std::fclose(f);
  EXPECT_EQ(read_file("out.txt"), "1234");
}

TEST_F(PlatformTest, AllocationSeam) {
  platform::faults().alloc_budget = 2;
  void* a = platform::alloc(16);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(static_cast<unsigned char*>(a)[15], 0);  // zeroed
  EXPECT_TRUE(platform::may_allocate());
  EXPECT_EQ(platform::alloc(16), nullptr);
  EXPECT_FALSE(platform::may_allocate());
  platform::release(a);
  platform::reset_faults();
  void* b = platform::alloc(8);
  EXPECT_NE(b, nullptr);
  platform::release(b);
}

TEST(PlatformSeam, ParsesTheEnvironmentForm) {
  platform::Faults f = platform::parse_faults("open=NLERR.MSG,alloc=7,write=100");
  EXPECT_EQ(f.open_fails, "NLERR.MSG");
  EXPECT_EQ(f.alloc_budget, 7);
  EXPECT_EQ(f.write_budget, 100);
  platform::Faults none = platform::parse_faults("bogus,=3,alloc");
  EXPECT_TRUE(none.open_fails.empty());
  EXPECT_EQ(none.alloc_budget, -1);
  EXPECT_EQ(none.write_budget, -1);
}

TEST(PlatformNames, UpperFoldsOnlyAsciiLetters) {
  EXPECT_EQ(platform::upper("a.net/B_1-\xe4z"), "A.NET/B_1-\xe4Z");
  EXPECT_EQ(platform::from_user("..\\boards\\a.net"), "../boards/a.net");
}

TEST(PlatformClock, NowIsPlausible) {
  platform::DateTime d = platform::now();
  EXPECT_GE(d.year, 2020);
  EXPECT_GE(d.month, 1);
  EXPECT_LE(d.month, 12);
  EXPECT_LE(d.hour, 23);
  EXPECT_LE(d.hundredths, 99);
}

}  // namespace
