// Shared set-up of the netlist database tests: a scratch directory, a clean
// library and no faults before and after every test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "netlist/internal.h"
#include "netlist/netlist.h"
#include "platform/platform.h"
#include "tests/netlist/builder.h"
#include "tests/support/support.h"

namespace nltest {

// One NLERR.MSG entry as the library writes it.
inline std::string entry(const std::string& text, const std::string& caller) {
  return "Message: " + text + "\nCaller : " + caller + "\n\n";
}

// A small design: a root, two NAND gates, a resistor and a sheet, five nets.
inline Builder design() {
  Builder b;
  int top = b.def("TOP", -1, {});
  int nand = b.def("NAND2", 5, {"A", "B", "Y"}, {{"PECPKG", "DIP14"}, {"PECPKSR", "4"}});
  int res = b.def("RES", 7, {"1", "2"});
  int vcc = b.net("VCC");
  b.net("GND");
  int n1 = b.net("N1");
  int n2 = b.net("LONGNAME");
  int n3 = b.net("N3");
  b.inst("TOP", top, {});
  b.inst("U1", nand, {n1, n2, n3}, {{"PECREFD", "U1"}, {"PECPNUM", "1 2 3"}});
  b.inst("SHEET1", top, {});
  b.inst("ABCDEFGH", nand, {n3, n3, n1}, {{"VALUE", "X"}, {"PECREFD", "U2"}, {"PECPNUM", "4  6"}});
  b.inst("R1", res, {vcc, -1}, {{"RVALUE", "10K"}});
  return b;
}

class NetlistTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::reset_faults();
    netlist::nltestreset();
  }
  void TearDown() override {
    netlist::nlstop();
    netlist::nltestreset();
    platform::reset_faults();
  }
  // Writes the netlist as T.NET and loads it; returns the load's result.
  int load(const Builder& b, const std::string& file = "T.NET") {
    testsupport::write_file(file, b.bytes());
    return netlist::nlloadnl(file.c_str());
  }
  // Loads and starts; fails the test when either fails.
  void open(const Builder& b) {
    ASSERT_EQ(load(b), 0);
    ASSERT_EQ(netlist::nlstart(), 0);
  }
  std::string log() { return testsupport::read_file("NLERR.MSG"); }
  // Restarts the library on a fresh log, makes the call and expects it to
  // fail with exactly `expected` in the log and the library stopped.
  template <class Call>
  void expect_failure(Call call, const std::string& expected) {
    netlist::nlstop();
    platform::remove("NLERR.MSG");
    ASSERT_EQ(netlist::nlstart(), 0);
    EXPECT_EQ(call(), -99);
    EXPECT_FALSE(netlist::nlstarted());
    EXPECT_EQ(log(), expected);
  }

  testsupport::ScratchDir dir_;
};

}  // namespace nltest
