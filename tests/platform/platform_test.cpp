/*
 * Drives the platform layer against real files in a scratch directory and compares its answers
 * with what is on disk afterwards. Names typed in any case are resolved to directory entries
 * first, and opens, removes, whole-file outputs and interrupts then act on the entry found. Files
 * are made both through the layer and behind its back, since its kept listings have to notice
 * either. Fault settings, listings and held error lines outlive a single call, so the fixture
 * resets them around its tests. Interrupts are tried in a forked child, and the parent looks at
 * what the child left.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <csignal>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace {

using testsupport::ScratchDir;
using testsupport::read_file;
using testsupport::write_file;

// The scratch directory is a member, so it exists before SetUp runs and is removed after TearDown:
// both resets happen while the directory is still there.
class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::reset_state(); }
  void TearDown() override { platform::reset_state(); }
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
  // The layer works element by element. In HOME/U/A.KSR the two directories match and become
  // home/u, while A.KSR has no entry and stays as typed. Dot elements are kept and the element
  // after them is folded again, and a doubled slash comes out as one.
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
  // The elements leading to the scratch directory are already exact and stay as they are; just the
  // part below it changes case.
  EXPECT_EQ(platform::resolve(abs), dir.path() + "/home/u/a.net");
}

TEST_F(PlatformTest, ExactNameWinsOverCaseVariants) {
  write_file("a.net", "lower");
  write_file("A.NET", "upper");
  write_file("b.NET", "mixed");
  EXPECT_EQ(platform::resolve("A.NET"), "A.NET");
  EXPECT_EQ(platform::resolve("a.net"), "a.net");
  // A.net has no exact entry and matches both A.NET and a.net. The first bytes decide: 'A' is 65
  // and 'a' is 97, so A.NET is the answer. Resolving still gives a name here, although opening
  // such a name is refused in a later test.
  EXPECT_EQ(platform::resolve("A.net"), "A.NET");  // smallest of the matches in byte order
  EXPECT_EQ(platform::resolve("B.NET"), "b.NET");
}

TEST_F(PlatformTest, CreateWritesIntoTheExistingLowerCaseDirectory) {
  ::mkdir("boards", 0755);
  // BOARDS is folded to the existing boards, but A.KSR is new and keeps its capitals. Without the
  // folding there would be no directory BOARDS to create the file in.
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
  // This first look-up makes the layer keep a listing without the file. Each answer below would be
  // wrong if that listing were used unchanged.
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
  // The new directory has the old path but an entry spelled A.net. A listing kept from the first
  // sub would still answer sub/a.net, so the case of one letter tells the two apart.
  write_file("sub/A.net", "x");
  EXPECT_EQ(platform::resolve("SUB/A.NET"), "sub/A.net");
}

// One name looked for along a search path: as is_file and resolve find it.
TEST_F(PlatformTest, FindFileAnswersAsIsFileAndResolve) {
  ::mkdir("bin", 0755);
  write_file("bin/other", "x");
  std::string r;
  // The second argument is filled in even when the answer is false, so a caller can name the path
  // that was tried.
  EXPECT_FALSE(platform::find_file("bin/KESTO.MSG", r));  // no entry in any case
  EXPECT_EQ(r, "bin/KESTO.MSG");
  write_file("bin/kesto.msg", "x");
  EXPECT_TRUE(platform::find_file("bin/KESTO.MSG", r));
  EXPECT_EQ(r, "bin/kesto.msg");
  write_file("bin/Kesto.Msg", "x");
  // Now kesto.msg and Kesto.Msg both match and neither is spelled as asked, so no file is reported
  // although two exist.
  EXPECT_FALSE(platform::find_file("BIN\\KESTO.MSG", r));  // ambiguous
  ::mkdir("bin/DIR.MSG", 0755);
  // The name resolves to the entry DIR.MSG, yet a directory does not count as a found file; r
  // still receives the real spelling.
  EXPECT_FALSE(platform::find_file("bin/dir.msg", r));  // a directory
  EXPECT_EQ(r, "bin/DIR.MSG");
}

TEST_F(PlatformTest, BinaryFileServices) {
  write_file("data.bin", "0123456789");
  int h = platform::open("DATA.BIN", platform::Open::readwrite);
  ASSERT_GE(h, 0);
  char buf[16] = {};
  EXPECT_EQ(platform::seek(h, 4), 4);
  EXPECT_EQ(platform::read(h, buf, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "456");
  // The file has 10 bytes. Seeking to 4 and reading 3 leaves the position at 7, so a request for
  // 16 yields the remaining 3, and the next one yields 0 rather than an error.
  EXPECT_EQ(platform::read(h, buf, 16), 3);  // short at end of file
  EXPECT_EQ(platform::read(h, buf, 16), 0);
  EXPECT_EQ(platform::seek(h, 0), 0);
  // Opening with readwrite does not truncate: two bytes written at offset 0 replace "01" and the
  // size stays 10.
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
  // The other spelling has to reach the same log.txt. If it made a second file, log.txt would hold
  // just "x".
  a = platform::open("LOG.TXT", platform::Open::append);
  platform::write(a, "y", 1);
  platform::close(a);
  EXPECT_EQ(read_file("log.txt"), "xy");
}

TEST_F(PlatformTest, DirectoriesAreNotFiles) {
  ::mkdir("KESTO.MSG", 0755);
  EXPECT_FALSE(platform::is_file("kesto.msg"));
  EXPECT_TRUE(platform::is_dir("kesto.msg"));
  // POSIX lets a directory be opened read-only, so the layer has to refuse it itself; otherwise
  // the caller would get a handle whose reads fail later.
  EXPECT_EQ(platform::open("KESTO.MSG", platform::Open::read), -1);
  EXPECT_EQ(platform::open("KESTO.MSG", platform::Open::create), -1);
  EXPECT_EQ(platform::open_text("KESTO.MSG", "w"), nullptr);
  EXPECT_EQ(platform::remove("KESTO.MSG"), -1);
}

TEST_F(PlatformTest, SameFileThroughSpellingsAndLinks) {
  ::mkdir("sub", 0755);
  write_file("sub/a.net", "x");
  // A hard link and a symbolic link give one file several names that no comparison of spellings
  // would join, so the answer has to come from the file's identity.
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
  // C requires a repositioning call between writing and reading on an update stream; the rewind
  // also flushes the line and goes back to its start.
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
  // The fault is set in lower case and still hits CDEF.WKF, so it is matched without regard to
  // case. PDEF.WKF opens normally.
  platform::faults().open_fails = "cdef.wkf";
  EXPECT_EQ(platform::open("CDEF.WKF", platform::Open::create), -1);
  EXPECT_EQ(platform::open_text("sub/CDEF.WKF", "w"), nullptr);
  int h = platform::open("PDEF.WKF", platform::Open::create);
  EXPECT_GE(h, 0);
  platform::close(h);
}

TEST_F(PlatformTest, WriteSeamCutsWritesShort) {
  // The budget counts bytes across calls: 3 of 5 go to "abc", the next call gets the 2 that are
  // left of its 4, and the last gets 0. Writes come up short instead of returning -1.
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
  // The fputs merely fills the stream's buffer, so the shortage shows at the flush: 4 of the 9
  // bytes reach the file. Code that writes reports has to check the flush or the close, not just
  // the print calls.
  EXPECT_NE(std::fflush(f), 0);
  std::fclose(f);
  EXPECT_EQ(read_file("out.txt"), "1234");
}

TEST_F(PlatformTest, AllocationSeam) {
  // The budget is used up by questions as well as by allocations: alloc takes the first unit and
  // may_allocate the second, after which both refuse.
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

TEST_F(PlatformTest, NamesMatchingSeveralEntriesAreAmbiguous) {
  write_file("a.net", "lower");
  write_file("A.NET", "upper");
  ::mkdir("Sub", 0755);
  ::mkdir("SUB", 0755);
  // For sub/x the clash lies in the directory, so the entries reported are SUB and Sub without the
  // rest of the path. An exactly typed directory settles the matter, whereas an exactly typed last
  // element does not.
  write_file("Sub/x", "x");
  struct Case {
    const char* name;
    std::vector<std::string> entries;  // empty: not ambiguous
  } cases[] = {
      {"A.NET", {"A.NET", "a.net"}},  // even the exact spelling
      {"a.Net", {"A.NET", "a.net"}},
      {"./A.NET", {"./A.NET", "./a.net"}},
      {"sub/x", {"SUB", "Sub"}},  // a directory element that had to be matched
      {"Sub/x", {}},              // given exactly: taken as it is
      {"B.NET", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> entries;
    EXPECT_EQ(platform::ambiguous(c.name, &entries), !c.entries.empty()) << c.name;
    EXPECT_EQ(entries, c.entries) << c.name;
  }
  // Opening, creating, testing and removing refuse the name.
  EXPECT_EQ(platform::open("a.net", platform::Open::read), -1);
  EXPECT_EQ(platform::open("A.NET", platform::Open::create), -1);
  EXPECT_EQ(platform::open_text("A.net", "w"), nullptr);
  EXPECT_FALSE(platform::is_file("a.net"));
  EXPECT_EQ(platform::remove("a.net"), -1);
  // The refused create must not have truncated either file, so both contents are read back.
  EXPECT_EQ(read_file("a.net"), "lower");
  EXPECT_EQ(read_file("A.NET"), "upper");
}

// The listing the program's own creates and removes keep up to date
// answers as one read afresh.
TEST_F(PlatformTest, ListingKeptUpByCreatesAndRemovesAnswersAsAFreshOne) {
  write_file("a.net", "1");
  write_file("A.NET", "2");
  write_file("Keep.TXT", "k");
  const char* const names[] = {"A.NET", "a.net", "KEEP.txt", "CDEF.WKF", "cdef.wkf", "pdef.WKF", "NONE"};
  auto answers = [&] {
    // One string holds all answers: the resolved name, then A if ambiguous, then F if a file.
    // A.NET gives "A.NET A -;", because a.net lies beside it and an ambiguous name is no file.
    std::string out;
    for (const char* n : names)
      out += platform::resolve(n) + (platform::ambiguous(n) ? " A" : " -") + (platform::is_file(n) ? " F;" : " -;");
    return out;
  };
  answers();  // the listing is read
  for (int round = 0; round < 3; ++round) {
    for (const char* n : {"cdef.wkf", "PDEF.WKF"}) {
      int h = platform::open(n, platform::Open::fresh);
      ASSERT_GE(h, 0);
      platform::close(h);
    }
    // Round 0 leaves PDEF.WKF behind, round 1 leaves both files and round 2 removes both. The
    // creates thus meet new names as well as existing ones, which must not be entered in the
    // listing twice.
    if (round != 1) {
      EXPECT_EQ(platform::remove("CDEF.WKF"), 0);
    }
    if (round == 2) {
      EXPECT_EQ(platform::remove("Pdef.wkf"), 0);
    }
    const std::string kept = answers();
    // The reset drops the kept listing, so the second call to answers reads the directory again.
    // It has to come after kept is taken, or two fresh listings would be compared.
    platform::reset_state();
    EXPECT_EQ(kept, answers()) << round;
  }
}

TEST_F(PlatformTest, FreshFilesReplaceLinksAndStaleFiles) {
  write_file("victim", "keep");
  ASSERT_EQ(::symlink("victim", "CDEF.WKF"), 0);
  write_file("VANTO1.$$$", "stale");
  int h = platform::open("cdef.wkf", platform::Open::fresh);
  ASSERT_GE(h, 0);
  EXPECT_EQ(platform::write(h, "work", 4), 4);
  platform::close(h);
  // In standard C the x makes opening an existing file fail. Here it asks for a new file, and the
  // stale one gives way.
  std::FILE* f = platform::open_text("VANTO1.$$$", "w+x");
  ASSERT_NE(f, nullptr);
  std::fputs("body", f);
  std::fclose(f);
  struct stat st;
  // lstat looks at the entry itself. With stat, a link left in place would be reported as the
  // regular file victim and the check would pass.
  ASSERT_EQ(::lstat("CDEF.WKF", &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(read_file("CDEF.WKF"), "work");
  EXPECT_EQ(read_file("VANTO1.$$$"), "body");
  EXPECT_EQ(read_file("victim"), "keep");
  // An existing work file is opened, a link of its name is not followed;
  // a log is appended to only as a plain file.
  ASSERT_EQ(::symlink("victim", "NODE.WKF"), 0);
  EXPECT_EQ(platform::open("NODE.WKF", platform::Open::work), -1);
  h = platform::open("CDEF.WKF", platform::Open::work);
  EXPECT_GE(h, 0);
  platform::close(h);
  ASSERT_EQ(::symlink("victim", "NLERR.MSG"), 0);
  EXPECT_EQ(platform::open_text("NLERR.MSG", "ax"), nullptr);
  EXPECT_EQ(read_file("victim"), "keep");
}

TEST_F(PlatformTest, OutputsAreWholeOrNotThere) {
  write_file("R.KSR", "earlier");
  platform::Output out;
  // The name resolves to the existing R.KSR, which is why replaces() holds. Output goes to a
  // temporary file in the same directory, the second entry counted below.
  ASSERT_TRUE(out.start("r.ksr"));
  EXPECT_TRUE(out.replaces());
  std::fputs("header\n", out.stream());
  EXPECT_EQ(out.close_stream(), 0);
  EXPECT_EQ(read_file("R.KSR"), "earlier");  // nothing replaced before the end
  EXPECT_EQ(testsupport::list_dir().size(), 2u);
  std::FILE* f = out.reopen();  // appends to the temporary file
  ASSERT_NE(f, nullptr);
  std::fputs("body\n", f);
  // The reopened stream has not been closed, so "body" may still be in its buffer. The commit has
  // to flush it before the file takes its final name.
  EXPECT_EQ(out.commit(), 0);
  EXPECT_EQ(read_file("R.KSR"), "header\nbody\n");
  EXPECT_EQ(testsupport::list_dir(), std::vector<std::string>{"R.KSR"});

  // A write that came up short: the earlier file stays.
  platform::faults().write_budget = 3;
  ASSERT_TRUE(out.start("R.KSR"));
  std::fputs("a longer report", out.stream());
  // Three bytes fit and the rest fail when the buffer is flushed at the close. The failure is
  // remembered: lifting the fault does not help, and the commit still refuses and clears the
  // temporary file away.
  EXPECT_EQ(out.close_stream(), -1);
  platform::reset_faults();
  EXPECT_TRUE(out.failed());
  EXPECT_EQ(out.commit(), -1);
  EXPECT_EQ(read_file("R.KSR"), "header\nbody\n");
  EXPECT_EQ(testsupport::list_dir(), std::vector<std::string>{"R.KSR"});
  EXPECT_EQ(platform::first_file_failure(), "R.KSR: the disk is full");

  // Abandoned, or beside the final file.
  ASSERT_TRUE(out.start("R.KSR"));
  std::fputs("failed run", out.stream());
  out.abandon();
  EXPECT_EQ(testsupport::list_dir(), std::vector<std::string>{"R.KSR"});
  ASSERT_TRUE(out.start("R.KSR"));
  std::fputs("failed run", out.stream());
  std::string placed;
  EXPECT_EQ(out.commit_beside(".failed", &placed), 0);
  EXPECT_EQ(placed, "R.KSR.failed");
  EXPECT_EQ(read_file("R.KSR.failed"), "failed run");
  EXPECT_EQ(read_file("R.KSR"), "header\nbody\n");

  // Through a typed link: the temporary file lies beside the target and
  // the link stays a link. A derived name replaces the link itself.
  ::mkdir("out", 0755);
  ASSERT_EQ(::symlink("out/final.ksr", "LINK.KSR"), 0);
  ASSERT_TRUE(out.start("LINK.KSR"));
  std::fputs("linked", out.stream());
  // The link's target does not exist yet, so the one entry in out is the temporary file. Had it
  // been placed beside the link, this listing would be empty.
  EXPECT_EQ(testsupport::list_dir("out").size(), 1u);
  EXPECT_EQ(out.commit(), 0);
  struct stat st;
  ASSERT_EQ(::lstat("LINK.KSR", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(read_file("out/final.ksr"), "linked");
  ASSERT_TRUE(out.start("LINK.KSR", platform::Naming::derived));
  std::fputs("derived", out.stream());
  EXPECT_EQ(out.commit(), 0);
  ASSERT_EQ(::lstat("LINK.KSR", &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(read_file("out/final.ksr"), "linked");
  // A file with the longest name a directory entry may have.
  const std::string longest(255, 'L');
  // With 255 bytes there is no room to append anything, so the temporary file cannot be named by
  // adding a suffix to the final name.
  EXPECT_EQ(platform::write_output(longest, "x"), "");
  EXPECT_EQ(read_file(longest), "x");
  // No file over a directory or a FIFO; one line says why.
  ::mkdir("D.KSR", 0755);
  ::mkfifo("F.KSR", 0644);
  EXPECT_EQ(platform::write_output("D.KSR", "x"), "D.KSR: is a directory");
  // The message quotes the name as typed, f.ksr, and not the entry F.KSR that it resolved to.
  EXPECT_EQ(platform::write_output("f.ksr", "x"), "f.ksr: is a FIFO, not a regular file");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(out.start("D.KSR"));
  EXPECT_NE(testing::internal::GetCapturedStderr().find(": D.KSR: is a directory\n"), std::string::npos);
}

TEST_F(PlatformTest, OutputNamesCollideWithoutRegardToCase) {
  write_file("A.NET", "netlist");
  ::mkdir("sub", 0755);
  // This is stricter than same_file, which takes NEW.KSR and new.ksr as two files while neither
  // exists. Two outputs named x.out and X.OUT collide even before the first is written. The
  // directories still have to agree.
  struct Case {
    const char* a;
    const char* b;
    bool collide;
  } cases[] = {
      {"x.out", "X.OUT", true},         // neither there yet
      {"a.net", "A.NET", true},         // one there
      {"./sub/../a.net", "A.NET", true},
      {"SUB/r.json", "sub/R.JSON", true},
      {"x.out", "x.out2", false},
      {"sub/A.NET", "A.NET", false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::names_collide(c.a, c.b), c.collide) << c.a << " " << c.b;
}

TEST_F(PlatformTest, InputsAreRegularFilesReadWithinTheirLimit) {
  write_file("T.TXT", "text");
  write_file("BIG.TXT", std::string(100, 'x'));
  ::mkdir("DIR", 0755);
  ::mkfifo("FIFO", 0644);  // no writer: an open that waited would hang here
  std::string bytes;
  EXPECT_EQ(platform::read_input("t.txt", bytes, 10), "");
  EXPECT_EQ(bytes, "text");
  EXPECT_EQ(platform::read_input("BIG.TXT", bytes, 64), "BIG.TXT: is larger than 64 bytes, the most a text input may have");
  long size = 0;
  // With Longer::cut the first 64 bytes are kept and the full length, 100, is reported through
  // size, so the caller can tell that something was left out.
  EXPECT_EQ(platform::read_input("BIG.TXT", bytes, 64, platform::Longer::cut, &size), "");
  EXPECT_EQ(bytes.size(), 64u);
  EXPECT_EQ(size, 100);
  EXPECT_EQ(platform::read_input("/dev/zero", bytes, 64), "/dev/zero: is a device, not a regular file");
  EXPECT_EQ(platform::read_input("FIFO", bytes, 64), "FIFO: is a FIFO, not a regular file");
  EXPECT_EQ(platform::read_input("DIR", bytes, 64), "DIR: is a directory");
  EXPECT_EQ(platform::read_input("NONE", bytes, 64), "NONE: no such file");
  // Opening a FIFO for reading waits for a writer, and for writing it waits for a reader. The
  // refusal therefore has to come without such a wait.
  EXPECT_EQ(platform::open("FIFO", platform::Open::read), -1);
  EXPECT_EQ(platform::open("FIFO", platform::Open::create), -1);
  EXPECT_EQ(platform::open_text("FIFO", "r"), nullptr);
  EXPECT_EQ(platform::input_problem("T.TXT"), "");
}

TEST_F(PlatformTest, ErrorLinesAreHeldWhileTheScreenIsUp) {
  testing::internal::CaptureStderr();
  platform::hold_error_lines(true);
  platform::error_line("first");
  platform::error_line("second");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The new capture starts before the hold is lifted, so it receives the two held lines as well.
  // They must come out ahead of "third", and the count includes them.
  testing::internal::CaptureStderr();
  platform::hold_error_lines(false);
  platform::error_line("third");
  const std::string name = ::program_invocation_short_name;
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            name + ": first\n" + name + ": second\n" + name + ": third\n");
  EXPECT_EQ(platform::error_line_count(), 3);
}

// The hook of the text screen, in the child below.
int g_restore_pipe = -1;
// The hook is a plain function without arguments, so the pipe's end reaches it through a global.
// It uses write, which POSIX allows inside a signal handler, unlike the stdio calls.
void restore_for_test() { (void)!::write(g_restore_pipe, "R", 1); }

// The exit status of a child process that starts the program, runs `body`
// (false: it failed) and is then interrupted; -1 when it did not exit.
template <class Body>
int interrupted_child(Body body) {
  pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    // The program is started in the child alone, so what it sets up for the process does not reach
    // the test runner.
    platform::start_program("test");
    if (!body()) ::_exit(1);
    ::raise(SIGTERM);
    ::_exit(2);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child killed outright by the signal has not exited and yields -1. An expected 128 + 15 = 143
  // therefore shows that the interrupt was handled, and it cannot be confused with 1 or 2 above.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(PlatformTest, AnInterruptRestoresTheTerminalAndRemovesTheRunsFiles) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  // Declared outside the body so that the child's copy still has its output under way when the
  // signal comes. The parent's copy is never started.
  platform::Output rep;
  EXPECT_EQ(interrupted_child([&] {
              g_restore_pipe = p[1];
              platform::set_terminal_restore(restore_for_test);
              int h = platform::open("CINV.WKF", platform::Open::fresh);
              std::FILE* msg = platform::open_text("VANTO.$$$", "w+x");
              platform::remove_on_interrupt("VANTO.$$$");
              // Opening with "w+x" does not mark a file for removal; VANTO.$$$ goes because it was
              // named to remove_on_interrupt. The work file opened fresh and the unfinished report
              // need no such call.
              std::FILE* body = platform::open_text("VANTO1.$$$", "w+x");  // stays
              return h >= 0 && msg && body && rep.start("REP.KSR");
            }),
            128 + SIGTERM);
  char c = 0;
  ::close(p[1]);
  // The parent has closed its own write end and the child is gone, so a hook that never ran shows
  // as end of file here instead of a read that waits for ever.
  EXPECT_EQ(::read(p[0], &c, 1), 1);
  EXPECT_EQ(c, 'R');
  ::close(p[0]);
  EXPECT_EQ(testsupport::list_dir(), std::vector<std::string>{"VANTO1.$$$"});
}

// Slots of removed files are taken again; an interrupt still finds every
// file of the run, however the slots were used before.
TEST_F(PlatformTest, AnInterruptFindsTheRunsFilesAfterSlotsAreReused) {
  EXPECT_EQ(interrupted_child([] {
              for (int round = 0; round < 3; ++round)
                for (const char* n : {"A.WKF", "B.WKF", "C.WKF", "D.WKF"}) {
                  int h = platform::open(n, platform::Open::fresh);
                  if (h < 0) return false;
                  platform::close(h);
                  // A.WKF stays through all rounds while the other three are removed, so their
                  // places fall free around one that is in use.
                  if (n[0] != 'A' && platform::remove(n) != 0) return false;
                }
              write_file("KEEP", "k");
              // Two names come back in the opposite order and are closed at once. A closed work
              // file still belongs to the run, so A, B and C must all go, while KEEP, made outside
              // the layer, stays.
              for (const char* n : {"C.WKF", "B.WKF"}) platform::close(platform::open(n, platform::Open::fresh));
              return true;
            }),
            128 + SIGTERM);
  EXPECT_EQ(testsupport::list_dir(), std::vector<std::string>{"KEEP"});
}

TEST_F(PlatformTest, DirectoryLockIsCountedAndReleased) {
  EXPECT_TRUE(platform::lock_directory());
  EXPECT_TRUE(platform::lock_directory());  // nested: the same lock
  platform::unlock_directory();
  // flock locks belong to an open file description, so a second open of the directory conflicts
  // even within one process. LOCK_NB makes the attempt fail instead of waiting.
  int fd = ::open(".", O_RDONLY | O_DIRECTORY);
  EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);  // still held
  platform::unlock_directory();
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ::close(fd);
}

TEST(PlatformSeam, ParsesTheEnvironmentForm) {
  platform::Faults f = platform::parse_faults("open=NLERR.MSG,alloc=7,write=100");
  EXPECT_EQ(f.open_fails, "NLERR.MSG");
  EXPECT_EQ(f.alloc_budget, 7);
  EXPECT_EQ(f.write_budget, 100);
  // An unknown key, a missing key and a missing value are all passed over. The budgets then stay
  // at -1, which differs from 0, where the very first request is refused.
  platform::Faults none = platform::parse_faults("bogus,=3,alloc");
  EXPECT_TRUE(none.open_fails.empty());
  EXPECT_EQ(none.alloc_budget, -1);
  EXPECT_EQ(none.write_budget, -1);
  platform::Faults kill = platform::parse_faults("full=A.KSR,signal=9");
  EXPECT_EQ(kill.full_file, "A.KSR");
  EXPECT_EQ(kill.signal, 9);
}

TEST(PlatformNames, UpperFoldsOnlyAsciiLetters) {
  // The byte E4 lies outside ASCII and must come through unchanged whatever the locale. The z
  // after it is no hexadecimal digit, so it ends the escape and is folded as a letter of its own.
  EXPECT_EQ(platform::upper("a.net/B_1-\xe4z"), "A.NET/B_1-\xe4Z");
  EXPECT_EQ(platform::from_user("..\\boards\\a.net"), "../boards/a.net");
}

TEST(PlatformClock, NowIsPlausible) {
  platform::DateTime d = platform::now();
  // A year counted from 1900, as struct tm holds it, would be far below this bound.
  EXPECT_GE(d.year, 2020);
  EXPECT_GE(d.month, 1);
  EXPECT_LE(d.month, 12);
  EXPECT_LE(d.hour, 23);
  EXPECT_LE(d.hundredths, 99);
}

}  // namespace
