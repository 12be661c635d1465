// kesto from the command line on netlists compared with themselves: every
// part and net is matched, so the report lists only the spare components
// (connected to nothing) and the floating nets (no pins) of each side.
#include <gtest/gtest.h>

#include <string>

#include "tests/compare/report_fixture.h"
#include "tests/support/support.h"

namespace reporttest {
namespace {

using testsupport::read_file;

// R1 and R2 in series from VCC to GND; C9 connected to nothing; NC has no pin.
const char* kBoard = R"(netlist version 3 format 20
def BOARD cmptype -1
def RES cmptype 1
  pin 1 6 0
  pin 2 6 0
def CAP cmptype 1
  pin 1 6 0
  pin 2 6 0
inst BOARD BOARD
inst R1 RES
  attr PECREFD "R1"
  attr PECPNUM "1 2"
  pins VCC OUT
inst R2 RES
  attr PECREFD "R2"
  attr PECPNUM "1 2"
  pins OUT GND
inst C9 CAP
  attr PECREFD "C9"
  attr PECPNUM "1 2"
  pins - -
net VCC
net OUT
net GND
net NC
)";

// Sheet IO holds a connector J2 of 9 pins connected to nothing and the
// pinless net SPARE1; net NC2 on the top sheet has no pins either.
const char* kSchematic = R"(netlist version 3 format 10
def TOP cmptype -1
def SHEET cmptype -2
def LIB:7404.SYM cmptype 1
  pin A in 0
  pin Y out 0
def LIB:CONN9.SYM cmptype 1
  pin 1 io 0
  pin 2 io 0
  pin 3 io 0
  pin 4 io 0
  pin 5 io 0
  pin 6 io 0
  pin 7 io 0
  pin 8 io 0
  pin 9 io 0
inst TOP TOP
inst S1 SHEET
inst G1 LIB:7404.SYM parent S1
  attr PECREFD "U1"
  attr PECPNUM "1 2"
  pins IN OUT
inst G2 LIB:7404.SYM parent S1
  attr PECREFD "U1"
  attr PECPNUM "3 4"
  pins OUT IN
inst J2 LIB:CONN9.SYM parent S1
  attr PECREFD "J2"
  attr PECPNUM "1 2 3 4 5 6 7 8 9"
  pins - - - - - - - - -
net IN gnode S1
net OUT gnode S1
net SPARE1 gnode S1
net NC2
)";

class ReportE2eTest : public ::testing::Test {
 protected:
  std::string kesto(const std::string& args) {
    return "PATH=" + testsupport::bin_dir() + ":$PATH kesto " + args;
  }
  testsupport::ScratchDir dir_;
};

TEST_F(ReportE2eTest, BoardAgainstItselfListsSpareAndFloatingOnly) {
  ASSERT_EQ(testsupport::compile_netlist(kBoard, "A.NET"), "");
  ASSERT_EQ(testsupport::compile_netlist(kBoard, "B.NET"), "");
  testsupport::RunResult r = testsupport::run(kesto("A.NET B.NET"));
  ASSERT_EQ(r.exit_code, 0) << r.out;
  std::string t = read_file("A.KSR");
  expect_golden(t, "report_e2e_board.ksr");
  EXPECT_NE(t.find(" Number of Suspect Parts     0           Number of Suspect Parts     0     \n"),
            std::string::npos);
  EXPECT_NE(t.find("   CAP         :C9      \n"), std::string::npos);
  EXPECT_EQ(t.find("List of Suspect"), std::string::npos);
}

TEST_F(ReportE2eTest, SchematicUnderALongNameListsSparePinsAndSheets) {
  // A Netlist1 name of 30 characters or more takes a line of its own.
  const std::string dir = "schematics_with_a_long_name";
  ASSERT_EQ(testsupport::run("mkdir " + dir).exit_code, 0);
  ASSERT_EQ(testsupport::compile_netlist(kSchematic, dir + "/first.net"), "");
  ASSERT_EQ(testsupport::compile_netlist(kSchematic, "SECOND.NET"), "");
  testsupport::RunResult r = testsupport::run(kesto(dir + "/first.net SECOND.NET -O OUT.KSR"));
  ASSERT_EQ(r.exit_code, 0) << r.out;
  std::string t = read_file("OUT.KSR");
  expect_golden(t, "report_e2e_schematic.ksr");
  const std::string name1 = "SCHEMATICS_WITH_A_LONG_NAME/FIRST.NET";  // 37 characters
  EXPECT_NE(t.find(" Netlist1: " + name1 + std::string(3, ' ') + "\n" + std::string(40, ' ') +
                   " Netlist2: SECOND.NET" + std::string(19, ' ') + "\n\n"),
            std::string::npos);
  EXPECT_NE(t.find("   CONN9.SYM   :J2             J2       ( 1        2        3        4       \n"),
            std::string::npos);
  EXPECT_NE(t.find("\n   From sheet/macro: SHEET\n\n   Net name\n   --------\n   SPARE1\n"),
            std::string::npos);
  EXPECT_NE(t.find("\n   From sheet/macro: TOP\n\n   Net name\n   --------\n   NC2\n"),
            std::string::npos);
}

}  // namespace
}  // namespace reporttest
