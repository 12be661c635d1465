// Start, stop, the stopped state after a failure, and the error log.
#include <sys/stat.h>

#include <functional>

#include "tests/netlist/fixture.h"

using namespace netlist;
using namespace nltest;
using testsupport::exists;
using testsupport::write_file;

namespace {

class LifeTest : public NetlistTest {};

TEST_F(LifeTest, SecondStartFailsAndLeavesTheLibraryStopped) {
  open(design());
  // The second call does not just fail: it also stops the running library, so descriptors and
  // cache buffers are released as checked below.
  EXPECT_EQ(nlstart(), -99);
  EXPECT_FALSE(nlstarted());
  EXPECT_EQ(log(), entry("NLSTART has already been called. ", "nlstart"));
  for (int key = 1; key <= 7; ++key) {
    EXPECT_EQ(nlstate().wk[key], -1);
    EXPECT_EQ(nlstate().cache[key].buf, nullptr);
  }
  // Stopping an already stopped library returns 0 and adds nothing to the log.
  EXPECT_EQ(nlstop(), 0);  // again, without harm
  EXPECT_EQ(log(), entry("NLSTART has already been called. ", "nlstart"));
}

TEST_F(LifeTest, StopOfANeverStartedLibraryDoesNothing) {
  EXPECT_EQ(nlstop(), 0);
  EXPECT_FALSE(exists("NLERR.MSG"));
}

TEST_F(LifeTest, FirstSuccessfulStartBeginsAFreshLog) {
  write_file("NLERR.MSG", "from an earlier run\n");
  ASSERT_EQ(load(design()), 0);
  // A start that fails does not count as the first successful one, so its entries are appended to
  // the old log.
  platform::faults().open_fails = "CBUF.WKF";
  EXPECT_EQ(nlstart(), -99);  // logged, then lost with the old log
  EXPECT_EQ(log(), "from an earlier run\n" + entry("Failed to open CBUF file. ", "nlwkopen") +
                       entry("Failed to open work files. ", "nlstart"));
  platform::reset_faults();
  // Only this success removes the log, and with it the entries of the failed start.
  ASSERT_EQ(nlstart(), 0);
  EXPECT_FALSE(exists("NLERR.MSG"));
  Cdef d;
  // The negative id fails and stops the library, which is what allows the nlstart below to
  // succeed.
  EXPECT_EQ(nlgetcdf(-5, d), -99);
  EXPECT_EQ(log(), entry("Record id must be >= 0. ", "nlgetcdf"));
  ASSERT_EQ(nlstart(), 0);  // not the first start: the log stays
  EXPECT_EQ(log(), entry("Record id must be >= 0. ", "nlgetcdf"));
}

TEST_F(LifeTest, HeaderAndWorkFilesOutliveTheStop) {
  open(design());
  nlstop();
  // The counts come from design(): five instances, and 3 + 3 + 2 pin connections from the two
  // gates and the resistor.
  EXPECT_EQ(nlheader().ncmpinv, 5);
  EXPECT_EQ(nlheader().npininv, 8);
  EXPECT_TRUE(exists("CINV.WKF"));
  ASSERT_EQ(nlstart(), 0);  // the same netlist again, no reload
  Cinv c;
  // Id 4 is the last of the five instances, read from the work files left by the first run.
  EXPECT_EQ(nlgetciv(4, c), 0);
}

TEST_F(LifeTest, EveryRoutineRefusesAStoppedLibrary) {
  // Loaded but not started, so the refusals come from the missing start and not from missing work
  // files.
  ASSERT_EQ(load(design()), 0);
  // These are static so that the lambdas below can use them without capturing anything.
  static char buf[32];
  static Cdef cdef;
  static Cinv cinv;
  static Pdef pdef;
  static Parm parm;
  static Node node;
  static int a, b;
  std::pair<const char*, std::function<int()>> calls[] = {
      {"nlgetcdf", [] { return nlgetcdf(0, cdef); }},
      {"nlgetpin", [] { return nlgetpin(0, pdef); }},
      {"nlgetciv", [] { return nlgetciv(0, cinv); }},
      {"nlfndnod", [] { return nlfndnod(0, node); }},
      {"nlgetpar", [] { return nlgetpar(0, parm); }},
      {"nlgnodid", [] { return nlgnodid(0, a); }},
      {"nlgetstr", [] { return nlgetstr(0, buf, sizeof buf); }},
      {"nlfndcdf", [] { return nlfndcdf(0, cdef, buf, sizeof buf); }},
      {"nlgetcdn", [] { return nlgetcdn(0, buf, sizeof buf); }},
      {"nl1stcdf", [] { return nl1stcdf(cdef, a); }},
      {"nlnxtcdf", [] { return nlnxtcdf(cdef, a); }},
      {"nl1stciv", [] { return nl1stciv(cinv, a); }},
      {"nlnxtciv", [] { return nlnxtciv(cinv, a); }},
      {"nl1stpar", [] { return nl1stpar(1, 0, parm); }},
      {"nlnxtpar", [] { return nlnxtpar(1, 0, parm); }},
      {"nl1stpin", [] { return nl1stpin(1, a, pdef, b); }},
      {"nlnxtpin", [] { return nlnxtpin(1, a, pdef, b); }},
      {"nlgtrefn", [] { return nlgtrefn(cinv, buf, sizeof buf); }},
      {"nlgtrefp", [] { return nlgtrefp(cinv, 0, buf, sizeof buf); }},
      {"nlgtrefs", [] { return nlgtrefs(cinv, "X", buf, sizeof buf); }},
      {"nlnod2pn", [] { return nlnod2pn(0, a, b = 0); }},
      {"nlpn2idc", [] { return nlpn2idc(0, a, b); }},
      {"nlpn2civ", [] { return nlpn2civ(0, cinv, b); }},
      {"nlsrcciv", [] { int32_t p; return nlsrcciv(0, p); }},
  };
  std::string expect;
  // Each call must add exactly one entry naming the routine itself, in table order, so a check
  // made only in a shared inner routine would show up as a wrong caller.
  for (auto& [name, call] : calls) {
    EXPECT_EQ(call(), -99) << name;
    expect += entry(kNotStarted, name);
  }
  EXPECT_EQ(log(), expect);
}

TEST_F(LifeTest, LogFallsBackToStandardOutput) {
  open(design());
  // A directory of that name cannot be opened as a file, so the entry has to go elsewhere.
  mkdir("NLERR.MSG", 0755);
  Cdef d;
  testing::internal::CaptureStdout();
  EXPECT_EQ(nlgetcdf(-1, d), -99);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, entry("Record id must be >= 0. ", "nlgetcdf"));
  // Frees the name again, so the failures below come from the injected faults alone. The library
  // was stopped by the failed call and needs a new start.
  rmdir("NLERR.MSG");

  // The same through the failure seam, for a failed open and a failed write.
  ASSERT_EQ(nlstart(), 0);
  platform::faults().open_fails = "NLERR.MSG";
  testing::internal::CaptureStdout();
  nlerrmsg("first. ", "here");
  // Clears the open fault so that the second message gets past the open and fails in the write
  // instead.
  platform::reset_faults();
  platform::faults().write_budget = 0;
  nlerrmsg("second. ", "there");
  out = testing::internal::GetCapturedStdout();
  // Both entries must arrive complete and in order, whichever step failed.
  EXPECT_EQ(out, entry("first. ", "here") + entry("second. ", "there"));
}

}  // namespace
