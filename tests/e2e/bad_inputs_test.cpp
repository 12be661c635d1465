// Every program and tool given a bad file where it reads one: missing, a
// directory, unreadable, empty, a FIFO without a writer, /dev/zero, garbage
// and a file of the right kind cut short. Each run ends within seconds and
// within a memory limit, with its documented exit code and one line on
// standard error that names the file; no file changes and no run file is
// left.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::read_file;
using testsupport::write_file;

constexpr long kMemoryMib = 256;
constexpr int kSeconds = 10;

// How a program is given the bad file ("{}"), and what it does with one.
struct Program {
  const char* name;
  const char* command;
  int exit_code;           // for every bad file (exceptions in expected_exit)
  const char* truncated;   // which file of its kind is cut short: netlist, partref, or the text itself
  std::vector<std::string> may_change;  // outputs a run may write
};

const Program kPrograms[] = {
    {"kesto_netlist", "kesto {} B.NET -O R.KSR", 1, "netlist", {}},
    {"kesto_partref", "kesto SCH.NET BRD.NET -P {} -O R.KSR", 1, "partref", {}},
    {"vanto_netlist", "vanto {} R.VNO", 1, "netlist", {"R.VNO.failed"}},
    {"vanto_config", "vanto DESIGN.XNL R.VNO -c {}", 0, "VNO1 1 1 1", {"R.VNO"}},
    {"nlc", "nlc {} OUT.NET", 1, "netlist version 3 format 20\ndef R cmptype 1\n  attr VALUE \"10", {}},
    {"nldump", "nldump {}", 1, "netlist", {}},
    {"prc", "prc {} OUT.LIB", 1, "partref\nspksr \"AB", {}},
    {"prdump", "prdump {}", 1, "partref", {}},
    {"kicad2nl", "kicad2nl {} OUT.NET", 1, "(export (version \"E\")\n (components\n  (comp (ref \"R1\")", {}},
    {"msgc", "msgc {} OUT.MSG", 1, "0,2\tE: Unknown option\n0,3", {}},
};

// The files each run may leave besides the outputs: the error files.
const char* const kLogs[] = {"KESTO.ERR", "NLERR.MSG"};
// Files a run makes for itself and must remove.
const char* const kRunFiles[] = {"CDEF.WKF", "PDEF.WKF", "NODE.WKF", "CINV.WKF",   "PNOD.WKF",
                                 "PARM.WKF", "CBUF.WKF", "PAR2.WKF", "CPLIB.$VX",  "VANTO.$$$",
                                 "VANTO1.$$$", "VANTO2.$$$", "VANTO3.$$$"};

// The documented exit code for one bad file: an empty message source is a
// message file without messages, and vanto runs with its built-in settings
// whatever is wrong with a configuration file.
int expected_exit(const Program& p, const std::string& bad) {
  if (std::string(p.name) == "msgc" && bad == "EMPTY.BAD") return 0;
  return p.exit_code;
}

// Whether the run may write `name`: the outputs of its row, and the message
// file an empty source makes.
bool may_write(const Program& p, const std::string& bad, const std::string& name) {
  if (std::count(p.may_change.begin(), p.may_change.end(), name) > 0) return true;
  return std::string(p.name) == "msgc" && bad == "EMPTY.BAD" && name == "OUT.MSG";
}

void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

class BadInputs : public ::testing::TestWithParam<Program> {
 protected:
  void SetUp() override {
    write_file("B.NET", read_file(testsupport::sample_path("board2")));
    write_file("DESIGN.XNL", read_file(testsupport::sample_path("faults")));
    write_file("SCH.NET", read_file(testsupport::sample_path("mixsch")));
    write_file("BRD.NET", read_file(testsupport::sample_path("mixbrd")));
    write_file("PARTS.LIB", read_file(testsupport::sample_path("mixparts.lib")));
    for (const char* out : {"R.KSR", "R.VNO", "OUT.NET", "OUT.LIB", "OUT.MSG"}) write_file(out, "earlier\n");
    fs::create_directory("DIR.BAD");
    write_file("EMPTY.BAD", "");
    ASSERT_EQ(::mkfifo("FIFO.BAD", 0644), 0);
    fs::create_symlink("/dev/zero", "ZERO.BAD");
    std::string garbage;
    for (int i = 0; i < 1024; ++i) garbage += "x\x01\xfe\x7f";
    write_file("GARBAGE.BAD", garbage);
    const std::string cut = GetParam().truncated;
    if (cut == "netlist")
      write_file("CUT.BAD", read_file("B.NET").substr(0, 554));
    else if (cut == "partref")
      write_file("CUT.BAD", read_file("PARTS.LIB").substr(0, 360));
    else
      write_file("CUT.BAD", cut);
    bad_ = {"NOSUCH.BAD", "DIR.BAD", "EMPTY.BAD", "FIFO.BAD", "ZERO.BAD", "GARBAGE.BAD", "CUT.BAD"};
    // Unreadable: a file without read permission, or, for root (whom
    // permission bits do not stop), a system file that refuses reading to
    // everyone.
    const char* const kWriteOnly = "/proc/sys/vm/compact_memory";
    if (::geteuid() != 0) {
      write_file("UNREAD.BAD", "x");
      ::chmod("UNREAD.BAD", 0);
      bad_.push_back("UNREAD.BAD");
    } else if (int fd = ::open(kWriteOnly, O_RDONLY | O_NONBLOCK); fd < 0 && errno == EACCES) {
      fs::create_symlink(kWriteOnly, "UNREAD.BAD");
      bad_.push_back("UNREAD.BAD");
    } else {
      if (fd >= 0) ::close(fd);
      std::cerr << "note: no file here is unreadable to root; the unreadable case is left out\n";
    }
    before_ = snapshot();
  }

  // Regular files and their bytes (what a run must not change).
  std::map<std::string, std::string> snapshot() {
    std::map<std::string, std::string> files;
    for (const std::string& f : testsupport::list_dir()) {
      std::error_code ec;
      if (f == "UNREAD.BAD" || fs::is_symlink(f, ec) || !fs::is_regular_file(f, ec)) continue;
      files[f] = read_file(f);
    }
    return files;
  }

  // Back to the files before the run: outputs a run may write and its logs.
  void restore(const std::string& bad) {
    std::error_code ec;
    for (const char* log : kLogs) fs::remove(log, ec);
    for (const std::string& f : testsupport::list_dir())
      if (may_write(GetParam(), bad, f)) {
        fs::remove(f, ec);
        if (before_.count(f)) write_file(f, before_[f]);
      }
  }

  std::vector<std::string> bad_;
  std::map<std::string, std::string> before_;
  testsupport::ScratchDir dir_;
};

TEST_P(BadInputs, RefusedPromptlyWithOneLineAndNothingChanged) {
  const Program& p = GetParam();
  const std::string bin = fs::absolute(testsupport::bin_dir()).string();
  for (const std::string& bad : bad_) {
    SCOPED_TRACE(std::string(p.name) + " " + bad);
    std::string cmd = p.command;
    cmd.replace(cmd.find("{}"), 2, bad);
    auto r = testsupport::run_limited("env PATH='" + bin + "' " + bin + "/" + cmd, kMemoryMib, kSeconds);
    ASSERT_FALSE(r.timed_out) << "still running after " << kSeconds << " s";
    EXPECT_EQ(r.exit_code, expected_exit(p, bad)) << r.out << r.err;
    // One line names the file (in the case the program folds names to);
    // any other is vanto's line for the report of its failed check.
    int naming = 0;
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);) {
      if (platform::upper(line).find(bad) != std::string::npos)
        ++naming;
      else
        EXPECT_NE(line.find("R.VNO.failed: the report of this failed check"), std::string::npos) << line;
    }
    EXPECT_EQ(naming, expected_exit(p, bad) == 0 && std::string(p.name) == "msgc" ? 0 : 1) << r.err;
    // Nothing changed but the outputs the run may write; nothing of the
    // run's own is left.
    std::map<std::string, std::string> after = snapshot();
    for (const auto& [name, bytes] : before_) {
      if (may_write(p, bad, name)) continue;
      EXPECT_EQ(after.count(name) ? after[name] : "(gone)", bytes) << name << " changed";
    }
    for (const auto& [name, bytes] : after) {
      const bool allowed = before_.count(name) || may_write(p, bad, name) ||
                           std::find(std::begin(kLogs), std::end(kLogs), name) != std::end(kLogs);
      EXPECT_TRUE(allowed) << "left " << name;
    }
    for (const char* f : kRunFiles) EXPECT_FALSE(testsupport::exists(f)) << "left " << f;
    for (const std::string& f : testsupport::list_dir())
      EXPECT_EQ(f.find(".tmp"), std::string::npos) << "left " << f;
    restore(bad);
    if (::testing::Test::HasFailure()) break;
  }
}

// Huge inputs: a text larger than 64 MiB is refused by its size before a
// byte is read; a netlist file is read only as far as its header's counts
// reach; and where the system refuses memory, the tool says so and ends
// with 1 (no abort).
TEST(HugeInputs, BoundedReadsAndMemory) {
  testsupport::ScratchDir dir;
  const std::string bin = fs::absolute(testsupport::bin_dir()).string();
  auto sparse = [](const char* name, const std::string& start, long size) {
    write_file(name, start);
    fs::resize_file(name, static_cast<std::uintmax_t>(size));
  };
  sparse("HUGE.TXT", "", 1L << 30);
  write_file("DESIGN.XNL", read_file(testsupport::sample_path("faults")));
  for (const char* cmd : {"nlc HUGE.TXT OUT.NET", "prc HUGE.TXT OUT.LIB", "kicad2nl HUGE.TXT OUT.NET",
                          "msgc HUGE.TXT OUT.MSG", "vanto DESIGN -c HUGE.TXT"}) {
    SCOPED_TRACE(cmd);
    auto r = testsupport::run_limited("env PATH='" + bin + "' " + bin + "/" + cmd, kMemoryMib, kSeconds);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, std::string(cmd).rfind("vanto", 0) == 0 ? 0 : 1) << r.err;
    EXPECT_NE(r.err.find("HUGE.TXT: is larger than 64 MiB, the most a text input may have"), std::string::npos)
        << r.err;
  }
  const std::string board = read_file(testsupport::sample_path("board"));
  sparse("PADDED.NET", board, 1L << 30);
  auto r = testsupport::run_limited(bin + "/nldump PADDED.NET", kMemoryMib, kSeconds);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out.rfind("# note: the " + std::to_string((1L << 30) - static_cast<long>(board.size())) +
                            " bytes after the last section of PADDED.NET are left out\n",
                        0),
            0u)
      << r.out.substr(0, 200);
  if (!testsupport::memory_limited()) GTEST_SKIP() << "no memory limit under AddressSanitizer";
  // Four million atoms in one list: more tree than 128 MiB hold.
  std::string list = "(x";
  for (int i = 0; i < 4000000; ++i) list += " a";
  write_file("BIG.NET", list + ")");
  r = testsupport::run_limited(bin + "/kicad2nl BIG.NET OUT.NET", 128, kSeconds);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(r.err, "kicad2nl: BIG.NET: out of memory while reading it\n");
  EXPECT_FALSE(testsupport::exists("OUT.NET"));
}

// The dumping tools check every write of their standard output: a full
// disk or a closed standard output ends them with 1 and the cause.
TEST(ToolOutput, FailedWritesOfStandardOutput) {
  const std::string bin = fs::absolute(testsupport::bin_dir()).string();
  const std::string net = testsupport::sample_path("board"), lib = testsupport::sample_path("mixparts.lib");
  struct Case {
    std::string command;
    const char* line;
  } cases[] = {
      {"nldump " + net + " >/dev/full", "nldump: standard output: No space left on device\n"},
      {"nldump " + net + " >&-", "nldump: standard output: Bad file descriptor\n"},
      {"prdump " + lib + " >/dev/full", "prdump: standard output: No space left on device\n"},
      {"prdump " + lib + " >&-", "prdump: standard output: Bad file descriptor\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    auto r = testsupport::run_limited(bin + "/" + c.command, kMemoryMib, kSeconds);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, c.line);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryReader, BadInputs, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<Program>& i) { return std::string(i.param.name); });

}  // namespace
