// Driver binding: the driver system file's keywords and passes, driver
// images and their module headers, and every message of a failure.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/driver_image.h"
#include "platform/bytes.h"
#include "platform/platform.h"
#include "tests/console/memory_screen.h"
#include "tests/support/support.h"

namespace {

namespace img = console::drvimage;
using screentest::bytes_of;
using testsupport::write_file;

// The two driver groups a bind must supply; cfgbind fails unless the system file gives a driver
// for both.
const unsigned kBoth = console::request_bit(console::kSystem) | console::request_bit(console::kText);

class Binding : public ::testing::Test {
 protected:
  // cfgbind over `sys` as MOKADRV.SYS; its result, with standard output in `out`.
  int bind(const std::string& sys, std::string& out) {
    // The file is rewritten for each bind, so a test can try several contents in one body.
    write_file("MOKADRV.SYS", sys);
    testing::internal::CaptureStdout();
    int r = console::cfgbind("MOKADRV.SYS", kBoth);
    std::fflush(stdout);
    out = testing::internal::GetCapturedStdout();
    return r;
  }
  // For contents that must be refused: checks the -99 and returns the printed text, which callers
  // compare in full, newlines included.
  std::string bind_fails(const std::string& sys) {
    std::string out;
    EXPECT_EQ(bind(sys, out), -99) << sys;
    return out;
  }
  testsupport::ScratchDir dir_;
  screentest::MemoryScreen screen_{dir_.path()};
};

TEST_F(Binding, BothGroupsBindInAnyOrder) {
  // Keywords are taken in either case, and words after the driver name are ignored. In the third
  // text a SYSTEM line without a name is passed over, the next one binds, and the later NONE.DRV
  // does no harm because the group already has its driver.
  for (const char* sys : {"INPUT MOKAGI.DRV\nSYSTEM MOKASP.DRV\nDISPLAY MOKATS.DRV\n",
                          "system mokasp.drv\ninput mokagi.drv\ndisplay mokats.drv extra\n",
                          "; comment\n\nDISPLAY MOKATS.DRV\nSYSTEM\nSYSTEM MOKASP.DRV\nSYSTEM NONE.DRV\n"}) {
    std::string out;
    EXPECT_EQ(bind(sys, out), 0) << sys;
    EXPECT_EQ(out, "");
    EXPECT_TRUE(console::group_open(console::kSystem));
    EXPECT_TRUE(console::group_open(console::kText));
    EXPECT_EQ(console::screen_rows(), 25);
    // Both groups are closed before the next text, so each bind has to open them again.
    console::drvstop();
    EXPECT_FALSE(console::group_open(console::kSystem));
    EXPECT_FALSE(console::group_open(console::kText));
  }
}

TEST_F(Binding, DriverFilesByAbsoluteNameAndByTheSystemFilesDirectory) {
  ::mkdir("sub", 0755);
  // The drivers now exist in both directories. Removing MOKATS.DRV from the outer one below leaves
  // only the copy beside the system file, so the bind proves that relative names are looked up
  // there.
  screentest::write_drivers("sub");
  write_file("sub/MOKADRV.SYS", "SYSTEM " + dir_.path() + "/MOKASP.DRV\nDISPLAY MOKATS.DRV\n");
  ::unlink("MOKATS.DRV");
  ::setenv("MOKADRV_DIR", "sub", 1);
  // The path is built in lower case while the file was written in upper case, so the start below
  // also depends on names being matched without regard to case.
  EXPECT_EQ(console::driver_system_path(), "sub/mokadrv.sys");
  EXPECT_EQ(console::drvstart(), 0);
  EXPECT_TRUE(console::screen_ready());
  EXPECT_EQ(console::stdattrs().highlight, 0x0b);
  ::unsetenv("MOKADRV_DIR");
  // Without the variable the directory part is empty and the path starts at the root.
  EXPECT_EQ(console::driver_system_path(), "/mokadrv.sys");
}

TEST_F(Binding, IncompleteOrMissingSystemFile) {
  // A text driver on an INPUT line does not count for the text group, so the file stays
  // incomplete.
  EXPECT_EQ(bind_fails("SYSTEM MOKASP.DRV\nINPUT MOKATS.DRV\n"),
            "Device Driver System File not complete: MOKADRV.SYS\n");
  EXPECT_FALSE(console::group_open(console::kText));
  testing::internal::CaptureStdout();
  EXPECT_EQ(console::cfgbind("NOSUCH.SYS", kBoth), -99);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Device Driver System File not found: NOSUCH.SYS\n");

  ::setenv("MOKADRV_DIR", "nowhere", 1);
  testing::internal::CaptureStdout();
  // drvstart reports a missing system file in its own words, different from those of cfgbind
  // above.
  EXPECT_EQ(console::drvstart(), -99);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n** MOKADRV.SYS file not found **\n");
  EXPECT_FALSE(console::screen_ready());
}

TEST_F(Binding, ModuleHeadersAndVersions) {
  struct Case {
    std::vector<img::ModuleEntry> modules;
    bool ok;
  };
  // The text driver needs a TS header of exactly version 20: both 19 and 21 are refused. The
  // search takes the first header with the code, so the 20 behind a 21 is not reached. In the last
  // case eight XX headers fill the limit and TS, the ninth, is not seen.
  const Case cases[] = {
      {{{{'T', 'S'}, 19}}, false},
      {{{{'T', 'S'}, 21}, {{'T', 'S'}, 20}}, false},  // the first of its code decides
      {{{{'G', 'S'}, 18}, {{'S', 'P'}, 8}, {{'T', 'S'}, 20}}, true},
      {{{{'S', 'P'}, 8}}, false},
      {{}, false},
      {{{{'X', 'X'}, 1}, {{'X', 'X'}, 1}, {{'X', 'X'}, 1}, {{'X', 'X'}, 1}, {{'X', 'X'}, 1},
        {{'X', 'X'}, 1}, {{'X', 'X'}, 1}, {{'X', 'X'}, 1}, {{'T', 'S'}, 20}},
       false},  // only 8 headers are looked at
  };
  for (const Case& c : cases) {
    write_file("TS.DRV", bytes_of(img::build(c.modules)));
    std::string out;
    int r = bind("SYSTEM MOKASP.DRV\nDISPLAY TS.DRV\n", out);
    EXPECT_EQ(r, c.ok ? 0 : -99) << c.modules.size();
    EXPECT_EQ(out, c.ok ? "" : "Device Driver compatibility error in text screen functions\nERROR in file TS.DRV\n");
  }
}

TEST_F(Binding, FirstHeaderWithoutSignatureEndsTheSearch) {
  std::vector<uint8_t> image = img::build({{{'S', 'P'}, 8}, {{'T', 'S'}, 20}});
  // The header size is stored in paragraphs, so multiplying gives the file offset of the load
  // image, where the first module header lies.
  long header = platform::le::get_u16(&image[img::kHeaderParas]) * img::kParagraph;
  image[header + img::kModSignature] = 'N';
  write_file("BOTH.DRV", bytes_of(image));
  // The TS header itself is intact, but it comes second and the broken one before it stops the
  // search.
  EXPECT_EQ(bind_fails("DISPLAY BOTH.DRV\nSYSTEM MOKASP.DRV\n"),
            "Device Driver compatibility error in text screen functions\nERROR in file BOTH.DRV\n");
  EXPECT_EQ(bind_fails("SYSTEM BOTH.DRV\nDISPLAY MOKATS.DRV\n"),
            "Device Driver compatibility error in serial port functions\nERROR in file BOTH.DRV\n");
}

TEST_F(Binding, DamagedImages) {
  const std::vector<uint8_t> good = img::build({{{'T', 'S'}, 20}});
  // Changes one little-endian word in a copy of the good image, so each case has a single fault
  // and good stays usable for the next.
  auto with16 = [&](int at, unsigned v) {
    std::vector<uint8_t> b = good;
    platform::le::put_u16(&b[at], static_cast<uint16_t>(v));
    return bytes_of(b);
  };
  const std::string kDos = "DOS error reading file";
  struct Case {
    const char* what;
    std::string bytes;
    std::string reason;
  };
  // Only the wrong leading letters get the "not a valid driver" reason; sizes and offsets that do
  // not fit are reported like a failed read. A page count of 0 makes the file smaller than its own
  // header, so the load size falls below zero. The relocated-word case changes the segment half of
  // an entry: 0x1000 paragraphs are 65536 bytes, far outside the image.
  const Case cases[] = {
      {"short header", bytes_of(good).substr(0, 20), kDos},
      {"empty file", "", kDos},
      {"not MZ", "ZM" + bytes_of(good).substr(2), "File not a valid driver."},
      {"pages past the end", with16(img::kPages, 40), kDos},
      {"header past the end", with16(img::kHeaderParas, 0xffff), kDos},
      {"load size below zero", with16(img::kPages, 0), kDos},
      {"relocation table outside", with16(img::kRelocTable, 0xfff0), kDos},
      {"relocation count past the end", with16(img::kRelocCount, 0xffff), kDos},
      {"relocated word outside the image", with16(img::kExeHeaderSize + 2, 0x1000), kDos},
      {"truncated load image", bytes_of(good).substr(0, good.size() - 3), kDos},
  };
  for (const Case& c : cases) {
    write_file("BAD.DRV", c.bytes);
    EXPECT_EQ(bind_fails("SYSTEM MOKASP.DRV\nDISPLAY BAD.DRV\n"),
              "\nDEVICE DRIVER LOAD ERROR in file  BAD.DRV\n" + c.reason + "\n")
        << c.what;
  }
  EXPECT_EQ(bind_fails("SYSTEM MOKASP.DRV\nDISPLAY GONE.DRV\n"),
            "\nDEVICE DRIVER LOAD ERROR in file  GONE.DRV\n" + kDos + "\n");
  // The first allocation already fails, so the message names the SYSTEM driver, which is loaded
  // first, although both files are good.
  platform::faults().alloc_budget = 0;
  EXPECT_EQ(bind_fails("SYSTEM MOKASP.DRV\nDISPLAY MOKATS.DRV\n"),
            "\nDEVICE DRIVER LOAD ERROR in file  MOKASP.DRV\nMemory allocation error in file\n");
  // Has to come before the next bind, which needs memory again.
  platform::reset_faults();
  // An image without relocations binds.
  std::vector<uint8_t> plain = good;
  platform::le::put_u16(&plain[img::kRelocCount], 0);
  write_file("PLAIN.DRV", bytes_of(plain));
  std::string out;
  EXPECT_EQ(bind("SYSTEM MOKASP.DRV\nDISPLAY PLAIN.DRV\n", out), 0) << out;
}

// A null result is how txopen reports that the screen could not be opened.
void* refuse_open(int, const uint8_t*) { return nullptr; }

TEST_F(Binding, TextScreenThatCannotOpen) {
  // A copy of the working operations with only the open replaced, so the image loads and passes
  // its version check and the bind fails at the last step.
  console::TextOps ops = console::memory_screen();
  ops.txopen = refuse_open;
  console::use_screen(ops);
  EXPECT_EQ(bind_fails("SYSTEM MOKASP.DRV\nDISPLAY MOKATS.DRV\n"),
            "Device Driver failure opening: text screen functions\nERROR in file MOKATS.DRV\n");
  // Puts the working operations back, so the refusing open does not stay in force after this test.
  console::use_screen(console::memory_screen());
}

TEST_F(Binding, GraphicsSettings) {
  struct Case {
    const char* line;
    int mode, gain;
    bool absolute;
    float w, h;
  };
  // 128 is the gain without a setting: 2.5 gives 320, which is 2.5 times 128, while 20 gives 1280,
  // only ten times. A factor of 0 or none leaves 128. A size line is taken or dropped as a whole:
  // 5 by 1 is accepted as ABSOLUTE but not as RELATIVE, and a zero or missing number leaves 1 by 1
  // and the absolute flag off.
  const Case cases[] = {
      {"", 0, 128, false, 1, 1},
      {"MOUSEGAIN HIGH 20", 2, 1280, false, 1, 1},
      {"MOUSEGAIN LOW 0", 0, 128, false, 1, 1},
      {"mousegain medium 2.5", 1, 320, false, 1, 1},
      {"MOUSEGAIN", 0, 128, false, 1, 1},
      {"TEXTSIZE RELATIVE 5 1", 0, 128, false, 1, 1},
      {"TEXTSIZE ABSOLUTE 5 1", 0, 128, true, 5, 1},
      {"TEXTSIZE RELATIVE 2 3", 0, 128, false, 2, 3},
      {"TEXTSIZE ABSOLUTE 0 1", 0, 128, false, 1, 1},
      {"TEXTSIZE OTHER 3 3", 0, 128, false, 1, 1},
      {"TEXTSIZE ABSOLUTE 3", 0, 128, false, 1, 1},
  };
  for (const Case& c : cases) {
    std::string out;
    // Settings must not carry over from one bind to the next: LOW 0 expects 128 right after a case
    // that set 1280.
    ASSERT_EQ(bind(std::string(c.line) + "\nSYSTEM MOKASP.DRV\nDISPLAY MOKATS.DRV\n", out), 0);
    const console::DriverSettings& s = console::driver_settings();
    EXPECT_EQ(s.mouse_mode, c.mode) << c.line;
    EXPECT_EQ(s.mouse_gain, c.gain) << c.line;
    EXPECT_EQ(s.absolute_text, c.absolute) << c.line;
    EXPECT_FLOAT_EQ(s.text_width, c.w) << c.line;
    EXPECT_FLOAT_EQ(s.text_height, c.h) << c.line;
    EXPECT_FALSE(s.roundlines);
    console::drvstop();
  }
  std::string out;
  ASSERT_EQ(bind("COLORS 0 1 2 3 4 5 6 7 8 9 a b c d e f\nROUNDLINES YES\nTWOHEADED no\n"
                 "SYSTEM MOKASP.DRV\nDISPLAY MOKATS.DRV\n",
                 out),
            0);
  EXPECT_TRUE(console::driver_settings().have_colors);
  // The colours are read as hexadecimal digits, so the last one, f, is 15.
  EXPECT_EQ(console::driver_settings().colors[15], 15u);
  EXPECT_TRUE(console::driver_settings().roundlines);
  EXPECT_FALSE(console::driver_settings().twoheaded);
  console::drvstop();
  // Three colours instead of sixteen are not taken, and the full set of the bind before is no
  // longer in force.
  ASSERT_EQ(bind("COLORS 0 1 2\nSYSTEM MOKASP.DRV\nDISPLAY MOKATS.DRV\n", out), 0);
  EXPECT_FALSE(console::driver_settings().have_colors);
}

TEST_F(Binding, FatalEndWaitsForNoKeyWithoutAScreenAndExitsWithOne) {
  // The statement runs in a child process, and its output is matched on standard error only; dup2
  // therefore sends standard output there first. The system file lacks a DISPLAY line, so no
  // screen is open and the process must end with code 1 without waiting for a key.
  EXPECT_EXIT(
      {
        ::dup2(2, 1);
        write_file("MOKADRV.SYS", "SYSTEM MOKASP.DRV\n");
        console::cfgread("MOKADRV.SYS", kBoth);
      },
      ::testing::ExitedWithCode(1),
      "Device Driver System File not complete: MOKADRV.SYS\nFATAL ERROR, Strike any key to exit.\n");
}

}  // namespace
