// kesto front end: report names and the netlist header probe.
#include <gtest/gtest.h>

#include <string>

#include "compare/messages/messages.h"
#include "compare/program/program.h"
#include "formats/netlist.h"
#include "platform/bytes.h"
#include "tests/support/support.h"

namespace {

// The name is cut at the first dot of the last path element, so a.b.net gives a.ksr and not
// a.b.ksr. Dots in directory names are left alone, and both the slash and the backslash end a
// directory.
TEST(ReportName, DotOfTheLastElementOnly) {
  struct Case {
    const char* netlist;
    const char* report;
  };
  const Case cases[] = {
      {"A.NET", "A.ksr"},
      {"a.b.net", "a.ksr"},
      {"board", "board.ksr"},
      {"../boards/a.net", "../boards/a.ksr"},
      {"./a.net", "./a.ksr"},
      {"..\\boards\\a.net", "..\\boards\\a.ksr"},
      {"v1.2/board", "v1.2/board.ksr"},
      {"/home/u/x.y/b.net", "/home/u/x.y/b.ksr"},
      {"dir/.net", "dir/.ksr"},
  };
  for (const Case& c : cases) EXPECT_EQ(cpprog::cprptnam(c.netlist), c.report) << c.netlist;
}

// Ends of the version-3 and version-2 headers.
constexpr std::size_t kV3End = netlist::kHeaderOffset + netlist::kHeader3Size;
constexpr std::size_t kV2End = netlist::kHeaderOffset + netlist::kHeader2Size;

// A netlist file of `size` bytes whose header starts with these words.
std::string netlist_bytes(std::initializer_list<int> words, std::size_t size) {
  // Words the caller leaves out read as zero, since the whole file starts zero-filled.
  std::string b(size, '\0');
  std::size_t at = netlist::kHeaderOffset;
  for (int w : words) {
    // A word that does not fit is dropped while the offset still advances, so a small size gives a
    // truncated header and never a write past the buffer.
    if (at + 1 < b.size()) platform::le::put_i16(b, at, static_cast<int16_t>(w));
    at += 2;
  }
  return b;
}

TEST(Probe, VersionsFormatAndCounts) {
  testsupport::ScratchDir dir;
  cpmsg::reset();
  // version, format, ncmpdef, ncmpinv, npindef, npininv, nnodes
  testsupport::write_file("b20.net", netlist_bytes({3, 20, 4, 9, 12, 30, 7}, kV3End));
  testsupport::write_file("s10.net", netlist_bytes({2, 10, 5, 6, 8, 20, 11}, kV2End));
  // The probe is asked for upper-case names while the files on disk are lower case, so it must
  // match them without regard to case. The second argument is the side, the index into the
  // settings checked below.
  ASSERT_EQ(cpprog::cpprobe("B20.NET", 0), 0);
  ASSERT_EQ(cpprog::cpprobe("S10.NET", 1), 0);
  const cpmsg::RunSettings& s = cpmsg::state().settings;
  EXPECT_EQ(s.format[0], 20);
  EXPECT_EQ(s.ncmpdef[0], 4);
  EXPECT_EQ(s.ncmpinv[0], 9);
  EXPECT_EQ(s.npininv[0], 30);
  EXPECT_EQ(s.nnodes[0], 7);
  // A board's report count is one less than its ncmpinv: 9 gives 8 here, and 5 gives 4 for B30.NET
  // below. Format 10 leaves it at 0.
  EXPECT_EQ(s.ncmpinv_report[0], 8);
  EXPECT_EQ(s.format[1], 10);
  EXPECT_EQ(s.ncmpinv[1], 6);
  EXPECT_EQ(s.nnodes[1], 11);
  EXPECT_EQ(s.ncmpinv_report[1], 0);
  // Every format but 10 is a board: its part count is kept as well.
  testsupport::write_file("b30.net", netlist_bytes({3, 30, 2, 5, 4, 8, 3}, 354));
  // Probing side 1 again replaces what S10.NET left there. Since s is a reference it shows the new
  // values, and the count goes from 0 to 4.
  ASSERT_EQ(cpprog::cpprobe("B30.NET", 1), 0);
  EXPECT_EQ(s.ncmpinv_report[1], 4);

  struct Case {
    const char* what;
    std::string bytes;
    int result;
  };
  const Case refused[] = {
      {"version 4", netlist_bytes({4, 20}, kV3End), -2},
      {"version 0", netlist_bytes({0, 20}, kV3End), -2},
      {"ends before the version", std::string(321, '\0'), -2},
      {"version 3 header cut short", netlist_bytes({3, 20}, 340), -2},
      {"version 2 header cut short", netlist_bytes({2, 20}, 340), -2},
  };
  for (const Case& c : refused) {
    testsupport::write_file("bad.net", c.bytes);
    EXPECT_EQ(cpprog::cpprobe("bad.net", 0), c.result) << c.what;
  }
  // A result of -1 stands for a path that cannot be read as a file, a directory included; -2 above
  // is for a file whose header is refused.
  EXPECT_EQ(cpprog::cpprobe("missing.net", 0), -1);
  EXPECT_EQ(cpprog::cpprobe(".", 0), -1);
}

}  // namespace
