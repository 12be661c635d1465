// Runs of kesto and vanto that fail at each stage: the netlist refused at
// load, the library not started, every allocation and every stretch of the
// disk failing in turn, a file-size limit. After each run no work file,
// vertex or partition file, or temporary file other than the report body
// VANTO1.$$$ is left; the inputs are unchanged; the exit code tells the
// failure; a run that ends with 0 wrote the same report as an undisturbed one.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "formats/netlist.h"
#include "tests/support/support.h"

namespace {

using testsupport::read_file;
using testsupport::write_file;

std::string bin() { return std::filesystem::absolute(testsupport::bin_dir()).string(); }

// A run of one program with a failure seam (PCB_FAULTS) and an optional
// file-size limit in KiB.
testsupport::RunResult run(const std::string& program, const std::string& args,
                           const std::string& faults = "", int limit_kib = 0) {
  std::string cmd;
  if (limit_kib > 0) cmd = "ulimit -f " + std::to_string(limit_kib) + "; ";
  cmd += "env PATH='" + bin() + "'";
  if (!faults.empty()) cmd += " PCB_FAULTS='" + faults + "'";
  return testsupport::run(cmd + " " + bin() + "/" + program + " " + args);
}

// Date, time and timings change from run to run.
std::string mask(const std::string& report) {
  return std::regex_replace(report, std::regex(R"([^\n]*(Date|Time|time|\d+ \.\.\. )[^\n]*)"),
                            "<masked>");
}

// A netlist without pins: its PDEF and PNOD work files are first made by
// the library start, not by the load (for kesto).
const char* kNoPins =
    "netlist version 3 format 20\n"
    "def ROOT cmptype -1\n"
    "def TP cmptype 1\n"
    "inst ROOT ROOT\n"
    "inst TP1 TP\n"
    "  attr PECREFD \"TP1\"\n"
    "net N1\n";
// A netlist without nets, for vanto (which refuses one without pins).
const char* kNoNets =
    "netlist version 3 format 20\n"
    "def ROOT cmptype -1\n"
    "def TP cmptype 1\n"
    "  pin 1 io 0\n"
    "inst ROOT ROOT\n"
    "inst TP1 TP\n"
    "  attr PECREFD \"TP1\"\n"
    "  pins -\n";

class Cleanliness : public ::testing::Test {
 protected:
  void SetUp() override {
    inputs_ = {
        {"A.NET", read_file(testsupport::sample_path("board"))},
        {"B.NET", read_file(testsupport::sample_path("board2"))},
        {"DESIGN.XNL", read_file(testsupport::sample_path("faults"))},
        {"VANTO.CFG", "VNO1 1 1 1 1 1 1 1 1 1 1 1 COST"},
        {"SCH.NET", read_file(testsupport::sample_path("mixsch"))},
        {"BRD.NET", read_file(testsupport::sample_path("mixbrd"))},
        {"PARTS.LIB", read_file(testsupport::sample_path("mixparts.lib"))},
    };
    ASSERT_EQ(testsupport::compile_netlist(kNoPins, "NOPINS.NET"), "");
    inputs_.push_back({"NOPINS.NET", read_file("NOPINS.NET")});
    ASSERT_EQ(testsupport::compile_netlist(kNoNets, "NONETS.NET"), "");
    inputs_.push_back({"NONETS.NET", read_file("NONETS.NET")});
    for (const auto& [name, bytes] : inputs_) {
      ASSERT_FALSE(bytes.empty()) << name;
      write_file(name, bytes);
    }
  }

  // Nothing but the inputs, the report, the error files and the report
  // body of vanto (kept until its next run) is in the directory, and the
  // inputs hold their bytes.
  void expect_clean(const std::string& what) {
    for (const std::string& f : testsupport::list_dir()) {
      bool input = false;
      for (const auto& in : inputs_) input = input || in.first == f;
      bool allowed = input || f == "A.KSR" || f == "KESTO.ERR" || f == "NLERR.MSG" ||
                     f == "DESIGN.VNO" || f == "NOPINS.KSR" || f == "NONETS.VNO" ||
                     f == "VANTO1.$$$" || f == "DESIGN.VNO.failed";
      EXPECT_TRUE(allowed) << what << ": left " << f;
    }
    for (const auto& [name, bytes] : inputs_)
      EXPECT_EQ(read_file(name), bytes) << what << ": input " << name << " changed";
  }

  // The report body VANTO1.$$$ of a failed vanto run stays for the next run to remove.
  void clear_outputs() {
    for (const char* f : {"A.KSR", "KESTO.ERR", "NLERR.MSG", "DESIGN.VNO", "NOPINS.KSR",
                          "NONETS.VNO", "DESIGN.VNO.failed"})
      std::filesystem::remove(f);
  }

  // A failure seam that fails after `n` allocations or bytes, swept from 0
  // in steps of `step` until the run ends with 0: every run before ends
  // with 1, every run leaves the directory clean, and the run that ends
  // with 0 wrote the undisturbed report and removed a report body left by
  // the failed runs before it.
  void sweep(const std::string& program, const std::string& args, const std::string& report,
             const char* seam, long step) {
    clear_outputs();
    auto base = run(program, args);
    ASSERT_EQ(base.exit_code, 0) << base.out;
    const std::string good = mask(read_file(report));
    int failed = 0;
    for (long n = 0;; n += n < 16 ? 1 : step) {
      ASSERT_LT(n, 2000 * step) << program << ": the sweep does not end";
      clear_outputs();
      const std::string faults = std::string(seam) + "=" + std::to_string(n);
      auto r = run(program, args, faults);
      const std::string what = program + " " + faults;
      expect_clean(what);
      if (r.exit_code == 0) {
        EXPECT_EQ(mask(read_file(report)), good) << what << " ended with 0 on a changed report";
        EXPECT_FALSE(testsupport::exists("VANTO1.$$$")) << what << ": report body left";
        break;
      }
      // kesto cannot tell anything without its message file (255).
      bool nomsg = program == "kesto" && r.out.find("Could Not Open Message File") != std::string::npos;
      EXPECT_EQ(r.exit_code, nomsg ? 255 : 1) << what << "\n" << r.out;
      ++failed;
      if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(failed, 0) << program << ": no run failed";
  }

  std::vector<std::pair<std::string, std::string>> inputs_;
  testsupport::ScratchDir dir_;
};

TEST_F(Cleanliness, NetlistRefusedAtLoad) {
  // B.NET passes the header probe but ends inside its CINV section.
  std::string cut = read_file("B.NET").substr(0, netlist::kHeaderOffset + netlist::kHeader3Size + 200);
  write_file("CUT.NET", cut);
  write_file("CUT.XNL", cut);
  inputs_.push_back({"CUT.NET", cut});
  inputs_.push_back({"CUT.XNL", cut});
  struct Case {
    const char* program;
    const char* args;
    const char* faults;
  } cases[] = {
      {"kesto", "A.NET CUT.NET", ""},
      {"kesto", "A.NET B.NET", "open=CINV.WKF"},  // a work file cannot be created
      {"vanto", "CUT DESIGN", ""},
      {"vanto", "DESIGN", "open=PARM.WKF"},
  };
  for (const Case& c : cases) {
    clear_outputs();
    auto r = run(c.program, c.args, c.faults);
    const std::string what = std::string(c.program) + " " + c.args + " " + c.faults;
    EXPECT_EQ(r.exit_code, 1) << what << "\n" << r.out;
    EXPECT_EQ(r.out.find("KESTO complete"), std::string::npos) << what;
    expect_clean(what);
  }
}

TEST_F(Cleanliness, LibraryThatCannotStart) {
  // The load makes no work file for an empty section; the start must.
  clear_outputs();
  auto r = run("kesto", "NOPINS.NET A.NET", "open=PNOD.WKF");
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(read_file("KESTO.ERR").find("523 2 "), std::string::npos) << read_file("KESTO.ERR");
  expect_clean("kesto, no PNOD.WKF");

  clear_outputs();
  r = run("vanto", "NONETS.NET", "open=NODE.WKF");
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("Cannot access the netlist"), std::string::npos) << r.out;
  expect_clean("vanto, no NODE.WKF");
}

TEST_F(Cleanliness, EveryAllocationFailing) {
  sweep("kesto", "A.NET B.NET", "A.KSR", "alloc", 3);
  sweep("vanto", "DESIGN", "DESIGN.VNO", "alloc", 1);
}

TEST_F(Cleanliness, DiskFullAnywhere) {
  sweep("kesto", "A.NET B.NET", "A.KSR", "write", 211);
  sweep("vanto", "DESIGN", "DESIGN.VNO", "write", 307);
}

// A report is whole or not there: with an earlier report in place, every
// failed run keeps it and leaves no temporary report. vanto puts the report
// of a failed check beside it (and says so), unless that report lost a write.
TEST_F(Cleanliness, DiskFullKeepsTheEarlierReport) {
  struct Case {
    const char* program;
    const char* args;
    const char* report;
    long step;
  } cases[] = {{"kesto", "A.NET B.NET", "A.KSR", 211}, {"vanto", "DESIGN", "DESIGN.VNO", 307}};
  for (const Case& c : cases) {
    int kept = 0;
    for (long n = 0;; n += c.step) {
      ASSERT_LT(n, 2000 * c.step) << c.program << ": the sweep does not end";
      clear_outputs();
      write_file(c.report, "earlier report\n");
      const std::string faults = "write=" + std::to_string(n);
      auto r = run(c.program, c.args, faults);
      const std::string what = std::string(c.program) + " " + faults;
      for (const std::string& f : testsupport::list_dir())
        EXPECT_EQ(f.find(".tmp"), std::string::npos) << what << ": left the temporary report " << f;
      expect_clean(what);
      if (r.exit_code == 0) break;
      EXPECT_EQ(read_file(c.report), "earlier report\n") << what << "\n" << r.out;
      const std::string failed = std::string(c.report) + ".failed";
      const bool beside = testsupport::exists(failed);
      EXPECT_EQ(beside, r.out.find(failed + ": the report of this failed check") != std::string::npos)
          << what << "\n" << r.out;
      if (beside) {
        EXPECT_NE(read_file(failed).find("Program  :   VANTO version 4.00"), std::string::npos) << what;
      }
      kept += r.out.find(std::string(c.report) + ": the disk is full") != std::string::npos && !beside;
      if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(kept, 0) << c.program << ": no run failed while writing its report";
  }
}

// A schematic against a board, with its part-reference file.
TEST_F(Cleanliness, MixedRunWithEveryAllocationOrWriteFailing) {
  const char* args = "SCH.NET BRD.NET -P PARTS.LIB -O A.KSR";
  sweep("kesto", args, "A.KSR", "alloc", 3);
  sweep("kesto", args, "A.KSR", "write", 211);
}

// A file-size limit acts as a full disk: the write past it fails and the
// program ends as after any failed write.
TEST_F(Cleanliness, FileSizeLimit) {
  for (const char* program : {"kesto", "vanto"}) {
    clear_outputs();
    auto r = std::string(program) == "kesto" ? run(program, "A.NET B.NET", "", 1)
                                             : run(program, "DESIGN", "", 1);
    EXPECT_EQ(r.exit_code, 1) << program << "\n" << r.out;
    expect_clean(std::string(program) + " under ulimit -f 1");
  }
}

}  // namespace
