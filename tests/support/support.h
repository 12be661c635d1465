// Small helpers shared by the unit and end-to-end tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace testsupport {

// Records the screen lines of a program, installed in its state in place of
// standard output.
class ScreenRecorder : public platform::ScreenSink {
 public:
  void write(std::string_view text) override { text_.append(text); }
  void clear() { text_.clear(); }
  // What was written since the last take or clear.
  std::string take() {
    std::string t;
    t.swap(text_);
    return t;
  }

 private:
  std::string text_;
};

// A fresh empty directory made the current directory for the life of the
// object; the previous current directory is restored and the directory
// removed afterwards.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool exists(const std::string& path);
// Names of the entries of a directory, sorted.
std::vector<std::string> list_dir(const std::string& dir = ".");

// Directory of the built programs (bin/) and of the source tree.
std::string bin_dir();
std::string source_dir();

struct RunResult {
  int exit_code = -1;
  std::string out;  // standard output and standard error, merged
};
// Runs a shell command line in the current directory.
RunResult run(const std::string& command);

// A command run with its outputs apart, within limits of memory and time.
struct LimitedRun {
  int exit_code = -1;  // 128 + the signal when a signal ended it
  std::string out, err;
  bool timed_out = false;  // ended by the test after `seconds`
};
// Runs a shell command line in the current directory with its address space
// limited to `memory_mib` (0: no limit) and ended after `seconds`. Under
// AddressSanitizer, which maps more address space than any such limit
// allows, no memory limit is set (`memory_limited` tells).
LimitedRun run_limited(const std::string& command, long memory_mib, int seconds);
bool memory_limited();

// Compiles a text netlist (docs/netlist-text.md) into the netlist file
// `out_path`; returns "" or the compiler's message ("<text>:line: what").
std::string compile_netlist(const std::string& text, const std::string& out_path);
// Compiles a text part-reference file (docs/partref-text.md) into `out_path`.
std::string compile_partref(const std::string& text, const std::string& out_path);
// The compiled bundled sample: build/samples/<name>, ".net" added to a name
// without an extension.
std::string sample_path(const std::string& name);

// How often `what` occurs in `text` (not overlapping).
std::size_t occurrences(const std::string& text, const std::string& what);
// The body rows of the HTML table with this id in a page (or a browser's
// DOM of it); 0 when there is no such table.
std::size_t table_rows(const std::string& html, const std::string& id);

}  // namespace testsupport
