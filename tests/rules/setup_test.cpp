// Netlist set-up, run tables, instance paths and part-type attributes on
// small compiled netlists.
#include <gtest/gtest.h>

#include <cstring>

#include "formats/netlist.h"
#include "platform/platform.h"
#include "rules/internal.h"
#include "tests/support/support.h"

namespace {

using rules::rc;

// A sheet S1 (SHEET CPU) under the root (SHEET TOP) holds the macro X3 of
// ALU, which holds U12 of 7400; U1 lies directly under the root.
const char* const kHier = R"(netlist version 3 format 10
def ROOT cmptype -1
def SHT cmptype -2
def C:\LIB\ALU.SYM cmptype 1 numchild 1
def 7400 cmptype 1
  attr PECPKS2 0 "7400 A B C D"
  attr OTHER 0 "x"
  attr PECPKSR 0 "14 3 1 2 3 4 5 6"
  pin A in 1
def LONGDEFINITIONNAM1 cmptype 1
  pin A in 1
def LONGDEFINITIONNAM2 cmptype 1 numchild 1
def LONGDEFINITIONNAM3 cmptype 1 numchild 1
inst ROOT ROOT
  attr SHEET 0 "TOP"
inst S1 SHT
  attr SHEET 0 "CPU"
inst x3 C:\LIB\ALU.SYM parent S1
inst U12 7400 parent x3
  pins N1
inst U1 7400
  pins N1
inst M2 LONGDEFINITIONNAM3
inst M1 LONGDEFINITIONNAM2 parent M2
inst U2 LONGDEFINITIONNAM1 parent M1
  pins -
inst C1 7400 parent C2
  pins -
inst C2 7400 parent C1
  pins -
net N1
)";

class RulesSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    rules::rcstate_reset();
    rc().screen = &screen_;
    platform::reset_faults();
    netlist::nltestreset();
  }
  void TearDown() override {
    netlist::nlstop();
    netlist::nldelwkf();
    netlist::nltestreset();
    rules::rcstate_reset();
    platform::reset_faults();
  }
  void load(const char* text) {
    ASSERT_EQ(testsupport::compile_netlist(text, "T.NET"), "");
    std::string name = "T.NET";
    ASSERT_EQ(rules::rcsetnl(name), 0);
  }
  // The text prinptpth writes for instance `id`.
  std::string path(const char* text, int width, int id, int* result = nullptr) {
    std::FILE* f = platform::open_text("PATH.TXT", "w+");
    int r = rules::prinptpth(f, text, width, id);
    if (result) *result = r;
    std::fclose(f);
    return testsupport::read_file("PATH.TXT");
  }
  testsupport::ScratchDir dir_;
  testsupport::ScreenRecorder screen_;
};

TEST_F(RulesSetup, PathFromInsideOutToTheSheet) {
  load(kHier);
  // instances: 0 ROOT, 1 S1, 2 x3, 3 U12, 4 U1, 5 M2, 6 M1, 7 U2, 8 C1, 9 C2
  EXPECT_EQ(path("", 0, 3), "<7400:U12<ALU:X3<CPU>\n");
  EXPECT_EQ(path("", 0, 2), "<ALU:X3<CPU>\n");
  EXPECT_EQ(path("", 0, 1), "<CPU>\n");      // a sheet instance: its own sheet name
  EXPECT_EQ(path("", 0, 0), "<TOP>\n");      // the parent of an instance under the root
  EXPECT_EQ(path("N1", 9, -1), "N1       \n");  // no instance: the text alone
  EXPECT_EQ(path("ABCDEFGHIJ", 4, 4), "ABCDEFGHIJ<7400:U1<TOP>\n");  // a longer text whole
  EXPECT_EQ(rc().rcfatal, 0);
}

TEST_F(RulesSetup, LongPathWraps) {
  load(kHier);
  // Elements of 22 characters; room 79 - 45 = 34: the second wraps, and the
  // continuation line starts with 50 blanks.
  const std::string e1 = "<LONGDEFINITIONNAM1:U2", e2 = "<LONGDEFINITIONNAM2:M1",
                    e3 = "<LONGDEFINITIONNAM3:M2";
  EXPECT_EQ(path("P", 45, 7),
            "P" + std::string(44, ' ') + e1 + "\n" + std::string(50, ' ') + e2 + e3 + "<TOP>\n");
  // Width 60: room 19, already the first element wraps; the continuation
  // line starts at the width.
  EXPECT_EQ(path("P", 60, 6), "P" + std::string(59, ' ') + "\n" + std::string(60, ' ') + e2 +
                                  "\n" + std::string(60, ' ') + e3 + "<TOP>\n");
  // The sheet name wraps as well: 22 + 22 fits in the room of 46, the
  // sheet name's 5 characters more do not.
  EXPECT_EQ(path("", 33, 6), std::string(33, ' ') + e2 + e3 + "\n" + std::string(50, ' ') + "<TOP>\n");
}

TEST_F(RulesSetup, PathFailures) {
  load(kHier);
  int r = 0;
  EXPECT_EQ(path("X", 2, 500, &r), "X \n** Failed to get parent comp invocation name.\n\n");
  EXPECT_EQ(r, -99);
  EXPECT_EQ(rc().rcfatal, 1);
  // A parent chain that runs in a circle ends as a failure, not a hang.
  rc().rcfatal = 0;
  netlist::nlstop();
  ASSERT_EQ(netlist::nlstart(), 0);
  std::string text = path("", 0, 8, &r);
  EXPECT_EQ(r, -99);
  EXPECT_EQ(rc().rcfatal, 1);
  EXPECT_NE(text.find("** Failed to get parent comp invocation name."), std::string::npos);
}

TEST_F(RulesSetup, PartTypeAttributesOfTheDefinition) {
  load(kHier);
  netlist::Cinv u12, u2;
  ASSERT_EQ(netlist::nlgetciv(3, u12), 0);
  ASSERT_EQ(netlist::nlgetciv(7, u2), 0);
  char a[rules::kAttrBuf] = "old", b[rules::kAttrBuf] = "old";
  EXPECT_EQ(rules::rcpkattr(u12, a, sizeof a, b, sizeof b), 0);
  EXPECT_STREQ(a, "14 3 1 2 3 4 5 6");
  EXPECT_STREQ(b, "7400 A B C D");
  EXPECT_EQ(rules::rcpkattr(u2, a, sizeof a, b, sizeof b), -1);
  EXPECT_STREQ(a, "");
  EXPECT_STREQ(b, "");
}

TEST_F(RulesSetup, IncompleteNetlistIsRefused) {
  // No pins anywhere: npininv is 0.
  ASSERT_EQ(testsupport::compile_netlist("netlist version 3 format 20\n"
                                         "def ROOT cmptype -1\n"
                                         "inst ROOT ROOT\n  attr SHEET 0 \"TOP\"\n",
                                         "empty.net"),
            "");
  rc().netname = "EMPTY.NET";
  std::string name = "empty.net";
  EXPECT_NE(rules::rcsetnl(name), 0);
  EXPECT_EQ(screen_.take(), "\n[  3] Incomplete netlist: EMPTY.NET\n");
  EXPECT_EQ(name, "EMPTY.NET");
  EXPECT_EQ(rc().rcfatal, 1);
}

TEST_F(RulesSetup, LoadFailuresAreReported) {
  struct Case {
    const char* bytes;
    const char* out;
  } cases[] = {
      {"", "\n[  3] Incomplete netlist: BAD.NET\n"},  // shorter than its header
  };
  for (const Case& c : cases) {
    testsupport::write_file("BAD.NET", c.bytes);
    rules::rcstate_reset();
    rc().screen = &screen_;
    netlist::nltestreset();
    rc().netname = "BAD.NET";
    std::string name = "BAD.NET";
    EXPECT_NE(rules::rcsetnl(name), 0);
    EXPECT_EQ(screen_.take(), c.out);
  }
  // A version other than 3 and 2.
  std::string bytes(400, '\0');
  bytes[netlist::kHeaderOffset + netlist::layout::hdr::version] = 7;
  testsupport::write_file("BAD.NET", bytes);
  netlist::nltestreset();
  std::string name = "BAD.NET";
  EXPECT_EQ(rules::rcsetnl(name), -2);
  EXPECT_EQ(screen_.take(), "\n[  2] Incompatible netlist: BAD.NET\n");
  // A file that is not there.
  netlist::nltestreset();
  name = "NONE.NET";
  rc().netname = "NONE.NET";
  EXPECT_EQ(rules::rcsetnl(name), -1);
  EXPECT_EQ(screen_.take(), "\n[  1] Cannot load the netlist: NONE.NET\n");
}

TEST_F(RulesSetup, LibraryThatCannotStartTwice) {
  ASSERT_EQ(testsupport::compile_netlist(kHier, "T.NET"), "");
  // Count the allocations of the load alone.
  platform::faults().alloc_budget = 1000;
  ASSERT_EQ(netlist::nlloadnl("T.NET"), 0);
  const long load_allocs = 1000 - platform::faults().alloc_budget;
  netlist::nltestreset();
  // The load succeeds, both starts run out of memory for their caches.
  platform::faults().alloc_budget = load_allocs + 2;
  rc().netname = "T.NET";
  std::string name = "T.NET";
  screen_.clear();
  EXPECT_EQ(rules::rcsetnl(name), -99);
  EXPECT_EQ(screen_.take(), "\n[  4] Cannot access the netlist: T.NET\n");
  EXPECT_FALSE(netlist::nlstarted());
}

TEST_F(RulesSetup, TablesFollowTheRuleGroups) {
  load(kHier);
  rules::rcreset();
  rules::set_tables();
  EXPECT_TRUE(rc().grpflt && rc().grpnet && rc().grptie && rc().grppkg);
  const std::size_t nets = netlist::nlheader().nnodes + 2, insts = netlist::nlheader().ncmpinv + 2;
  EXPECT_EQ(rc().rcnetin.size(), nets);
  EXPECT_EQ(rc().rcnetpin.size(), nets);
  EXPECT_EQ(rc().rcnetpin[0], 0);
  ASSERT_EQ(rc().rctie.size(), insts);
  EXPECT_EQ(rc().rctie[insts - 1], -1);
  rules::free_net_tables();
  rules::free_tie_table();
  EXPECT_TRUE(rc().rcnetin.empty() && rc().rctie.empty());

  // Only rule 7 and rule 9: no per-net tables.
  for (int k = 1; k <= 10; ++k) rc().rcrule[k] = k == 7 || k == 9;
  rules::set_tables();
  EXPECT_FALSE(rc().grpflt || rc().grpnet);
  EXPECT_TRUE(rc().grptie && rc().grppkg);
  EXPECT_TRUE(rc().rcnetin.empty());
  EXPECT_EQ(rc().rctie.size(), insts);

  // An allocation that fails raises message 5.
  rules::rcreset();
  rc().rcrule[3] = 1;
  platform::faults().alloc_budget = 2;
  screen_.clear();
  rules::set_tables();
  EXPECT_EQ(screen_.take(), "\n[  5] Out of RAM memory\n");
  EXPECT_EQ(rc().rcfatal, 1);
  EXPECT_TRUE(rc().rctie.empty());  // skipped once rcfatal is set
}

TEST_F(RulesSetup, ResetClearsTheRun) {
  rc().rcnkeywd = 2;
  rc().rckwsum[1] = 2.5f;
  rc().rckwfnd[1] = 1;
  rc().rcnrule[4] = 3;
  rc().rcnmism = 2;
  rc().rclastfl = 5;
  rc().rcfatal = 1;
  rc().rcnmsg = 4;
  rules::rcreset();
  EXPECT_EQ(rc().rckwsum[1], 0.0f);
  EXPECT_EQ(rc().rckwfnd[1], 0);
  EXPECT_EQ(rc().rcnrule[4], 0);
  EXPECT_EQ(rc().rcnmism, 0);
  EXPECT_EQ(rc().rclastfl, -1);
  EXPECT_EQ(rc().rcfatal, 0);
  EXPECT_EQ(rc().rcnmsg, 0);
}

TEST_F(RulesSetup, ErrorLocationLineOfPackagingMessages) {
  load(kHier);
  rc().msgf.reset(platform::open_text("MSG.TXT", "w+"));
  rc().rcinst = 3;
  rules::rcmsg(9);
  rules::rcmsg(10);
  rules::rcmsg(11);
  EXPECT_EQ(rc().rcnpkerr, 1);
  EXPECT_EQ(rc().rcnpgerr, 2);
  EXPECT_EQ(rc().rcfatal, 0);
  rc().msgf.reset();
  EXPECT_EQ(testsupport::read_file("MSG.TXT"),
            "\n***** Error in <7400:U12<ALU:X3<CPU>\n[  9] Cannot identify packaging section\n"
            "\n***** Error in <7400:U12<ALU:X3<CPU>\n[ 10] Page connector has invalid number of pins\n"
            "\n***** Error in <7400:U12<ALU:X3<CPU>\n[ 11] Page connector has no net\n");
}

}  // namespace
