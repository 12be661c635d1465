// Failures while the report is written: the keys reach the error file and
// the report goes on with its next block.
#include "tests/compare/report_fixture.h"

namespace reporttest {
namespace {

class FailureTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    // The current directory is searched first.
    std::string msg = testsupport::bin_dir() + "/KESTO.MSG";
    testsupport::write_file("KESTO.MSG", testsupport::read_file(msg));
    cpmsg::state().msg = cpmsg::cpmsgopn("KESTO.MSG");
    ASSERT_NE(cpmsg::state().msg, nullptr) << msg;
    cpmsg::state().settings.batch = 1;
  }
  // Keys "routine message" of the error file, in order.
  std::vector<std::string> keys() {
    cpmsg::cperrcls();
    std::vector<std::string> out;
    std::string err = testsupport::read_file("KESTO.ERR");
    std::size_t p = 0;
    while (p < err.size()) {
      std::size_t e = err.find('\n', p);
      if (e == std::string::npos) e = err.size();
      std::string line = err.substr(p, e - p);
      std::size_t sp = line.find(' ', line.find(' ') + 1);
      out.push_back(line.substr(0, sp));
      p = e + 1;
    }
    return out;
  }
  // Netlist1 of two schematics: a suspect gate on a net, a spare gate with
  // a reference; Netlist2 a floating net.
  void build() {
    sides(10, 10, 3, 1, 1, 1);
    Builder b;
    int r1 = b.comp("ROOT", "ROOT", "", -1, model::kMatched);
    int g = b.comp("LS04", "G1", "U1", r1);
    int s = b.comp("LS04", "G2", "U2", r1);
    int n = b.net("N1", r1);
    b.pin(g, n, "1");
    b.pin(s, -1, "1");
    int r2 = b.comp("ROOT", "ROOT", "", -1, model::kMatched);
    b.net("F1", r2);
    b.finish(r2);
  }
};

TEST_F(FailureTest, NoMemoryToFileVerticesLeavesHeaderAndEmptyLists) {
  build();
  platform::faults().alloc_budget = 0;
  EXPECT_EQ(cpreport::cprpt(out_, "A.NET", "B.NET", ""), 0);
  platform::reset_faults();
  // Four unmatched vertices, each refused its list node.
  std::vector<std::string> expect;
  for (int i = 0; i < 4; ++i) {
    expect.push_back("80 1");
    expect.push_back("79 3");
  }
  EXPECT_EQ(keys(), expect);
  std::string t = text();
  EXPECT_NE(t.find(" Number of Floating Nets     0           Number of Floating Nets     0     \n\n\n"),
            std::string::npos);
  EXPECT_EQ(t.find("List of"), std::string::npos);
}

TEST_F(FailureTest, FailedBlockEndsWithItsKeyAndTheNextBlockFollows) {
  build();
  // Filing takes 6 allocations (a node per vertex, an edge array per
  // component with pins); the suspect list's edge array is the 7th.
  platform::faults().alloc_budget = 6;
  EXPECT_EQ(cpreport::cprpt(out_, "A.NET", "B.NET", ""), 0);
  platform::reset_faults();
  EXPECT_EQ(keys(), (std::vector<std::string>{"83 2", "79 4", "84 2", "79 5"}));
  std::string t = text();
  // The suspect gate's line is cut after its name; the spare block, and
  // with it the rest of its routine (the floating nets), after the
  // reference of the spare gate.
  EXPECT_NE(t.find("   LS04        :G1      ======"), std::string::npos);
  const std::string tail = "   LS04        :G2             U2      ";
  ASSERT_GE(t.size(), tail.size());
  EXPECT_EQ(t.substr(t.size() - tail.size()), tail);
  EXPECT_EQ(cpreport::state().lists.suscmp[0].count, 0);  // released after the failures
}

}  // namespace
}  // namespace reporttest
