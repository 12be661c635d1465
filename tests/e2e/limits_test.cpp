// Count limits: a netlist with 32767 definitions, pin definitions,
// instances, instance pins, nets and parameters loads and is checked by
// vanto; kesto compares the largest pair its 32767 vertices hold and
// refuses one more cleanly; nlc refuses a count of 32768.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "formats/netlist.h"
#include "tests/e2e/json_check.h"
#include "tests/support/support.h"
#include "tools/netlisttext.h"

namespace {

using testsupport::read_file;

constexpr int kMax = 32767;

std::string bin() { return std::filesystem::absolute(testsupport::bin_dir()).string(); }

testsupport::RunResult program(const std::string& name, const std::string& args) {
  return testsupport::run("env PATH='" + bin() + "' " + bin() + "/" + name + " " + args);
}

// The same run with a JSON result, checked against `report` and removed.
testsupport::RunResult checked(const std::string& name, const std::string& args,
                               const std::string& report) {
  return jsoncheck::run_checked("env PATH='" + bin() + "' " + bin() + "/" + name + " " + args, report);
}

// Every count at 32767: the root and 32766 one-pin definitions, one of
// them with a second pin; one instance of each; pin i on net i; the 32767
// parameters are the definitions' names.
std::string all_limits() {
  std::string t = "netlist version 3 format 20\ndef ROOT cmptype -1\n";
  t.reserve(3 << 20);
  for (int i = 1; i < kMax; ++i) {
    t += "def D" + std::to_string(i) + " cmptype 1\n  pin 1 io 0\n";
    if (i == 1) t += "  pin 2 io 0\n";
  }
  t += "inst ROOT ROOT\n";
  int net = 0;
  for (int i = 1; i < kMax; ++i) {
    std::string n = std::to_string(i);
    t += "inst I" + n + " D" + n + "\n  pins N" + std::to_string(net++);
    if (i == 1) t += " N" + std::to_string(net++);
    t += "\n";
  }
  for (int i = 0; i < kMax; ++i) t += "net N" + std::to_string(i) + "\n";
  return t;
}

// A board: the root, `parts` resistors in a chain, `nets` nets (a chain
// of parts + 1 nets, or fewer when the last pins stay unconnected, or
// more nets without pins); with `refs` each resistor has its PECREFD.
std::string chain(int parts, int nets, bool refs = true) {
  std::string t = "netlist version 3 format 20\ndef ROOT cmptype -1\ndef RES cmptype 1\n"
                  "  pin 1 io 0\n  pin 2 io 0\ninst ROOT ROOT\n";
  auto net = [&](int i) { return i < nets ? "N" + std::to_string(i) : std::string("-"); };
  for (int i = 0; i < parts; ++i) {
    std::string n = std::to_string(i);
    t += "inst R" + n + " RES\n";
    if (refs) t += "  attr PECREFD \"R" + n + "\"\n";
    t += "  pins " + net(i) + " " + net(i + 1) + "\n";
  }
  for (int i = 0; i < nets; ++i) t += "net N" + std::to_string(i) + "\n";
  return t;
}

class Limits : public ::testing::Test {
 protected:
  testsupport::ScratchDir dir_;
};

TEST_F(Limits, EveryCountAtItsLimitLoadsAndIsChecked) {
  std::string bytes;
  ASSERT_EQ(netlisttext::compile(all_limits(), "limits.txt", bytes), "");
  const netlist::Header h =
      netlist::decode_header(reinterpret_cast<const uint8_t*>(bytes.data()) + netlist::kHeaderOffset);
  for (int16_t count : {h.ncmpdef, h.ncmpinv, h.npindef, h.npininv, h.nnodes, h.nparams})
    EXPECT_EQ(count, kMax);
  testsupport::write_file("LIMITS.XNL", bytes);

  auto r = checked("vanto", "LIMITS", "LIMITS.VNO");
  EXPECT_EQ(r.exit_code, 0) << r.out.substr(0, 2000);
  EXPECT_NE(r.out.find("Saving report file"), std::string::npos) << r.out.substr(0, 2000);
  EXPECT_EQ(read_file("LIMITS.XNL"), bytes);
  std::string report = read_file("LIMITS.VNO");
  EXPECT_NE(report.find("N32766"), std::string::npos) << "the last net is not in the report";
  for (const std::string& f : testsupport::list_dir())
    EXPECT_TRUE(f == "LIMITS.XNL" || f == "LIMITS.VNO") << "left " << f;
}

TEST_F(Limits, KestoComparesTheLargestPairAndRefusesOneMore) {
  // 1 + 8191 + 8192 and 1 + 8191 + 8191 vertices: 32767 together.
  ASSERT_EQ(testsupport::compile_netlist(chain(8191, 8192), "A.NET"), "");
  ASSERT_EQ(testsupport::compile_netlist(chain(8191, 8191), "B.NET"), "");
  auto r = checked("kesto", "A.NET B.NET -N", "A.KSR");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("KESTO complete"), std::string::npos) << r.out;
  std::string report = read_file("A.KSR");
  EXPECT_NE(report.find("N8191"), std::string::npos) << "the extra net is not reported";

  // One net more on side B: 32768 vertices.
  ASSERT_EQ(testsupport::compile_netlist(chain(8191, 8192), "B.NET"), "");
  std::filesystem::remove("A.KSR");
  r = program("kesto", "A.NET B.NET -N");
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(read_file("KESTO.ERR").find("509 2 "), std::string::npos) << read_file("KESTO.ERR");
  for (const std::string& f : testsupport::list_dir())
    EXPECT_TRUE(f == "A.NET" || f == "B.NET" || f == "A.KSR" || f == "KESTO.ERR") << "left " << f;
}

TEST_F(Limits, CompilerRefusesACountOf32768) {
  struct Case {
    const char* what;
    std::string text;
    const char* message;
  } cases[] = {
      {"nets", chain(0, kMax + 1), "more than 32767 nets"},
      {"instances", chain(kMax, 0, false), "more than 32767 instances"},
      {"instance pins", chain(16384, 0, false), "more than 32767 instance pins"},
      {"parameters", chain(kMax - 1, 0), "more than 32767 parameters"},
  };
  for (const Case& c : cases) {
    testsupport::write_file("BIG.TXT", c.text);
    auto r = program("nlc", "BIG.TXT BIG.NET");
    EXPECT_NE(r.exit_code, 0) << c.what;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.what << ": " << r.out;
    EXPECT_FALSE(testsupport::exists("BIG.NET")) << c.what;
  }
  // At the limit the same statements compile.
  std::string bytes;
  EXPECT_EQ(netlisttext::compile(chain(0, kMax), "nets.txt", bytes), "");
}

}  // namespace
