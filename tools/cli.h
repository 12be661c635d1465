// The command line every tool shares: --help and -h print the usage,
// --version the version, both ending the tool with 0; an unknown option or
// a name too many is a usage error that names the refused argument; "--"
// ends the options. A tool never writes its output over the file it reads,
// checks every write of its standard output, and ends with a message and 1
// when the system refuses it memory.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace toolcli {

constexpr const char* kVersion = "4.00";

// -1 when the tool goes on with exactly `names` file names, else its exit
// code (0 after help or version, 2 after a usage error). A tool with one
// option of its own names it in `flag`; `flag_given` tells whether it came,
// and `files` (when given) gets the file names in order.
inline int check_arguments(int argc, char** argv, const char* tool, const char* usage, int names,
                           const char* flag = nullptr, bool* flag_given = nullptr,
                           std::vector<std::string>* files = nullptr) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") break;
    if (a == "--help" || a == "-h") {
      std::printf("usage: %s\n", usage);
      return 0;
    }
    if (a == "--version") {
      std::printf("%s version %s\n", tool, kVersion);
      return 0;
    }
  }
  const char* refused = nullptr;
  const char* why = "";
  std::vector<std::string> given;
  bool only_names = false;
  for (int i = 1; i < argc && !refused; ++i) {
    if (!only_names && std::string(argv[i]) == "--") {
      only_names = true;
    } else if (!only_names && flag && std::string(argv[i]) == flag) {
      if (flag_given) *flag_given = true;
    } else if (!only_names && argv[i][0] == '-' && argv[i][1] != '\0') {
      refused = argv[i], why = "unknown option";
    } else if (static_cast<int>(given.size()) == names) {
      refused = argv[i], why = "one name too many";
    } else {
      given.push_back(argv[i]);
    }
  }
  if (refused) std::fprintf(stderr, "%s: %s: %s\n", tool, why, refused);
  if (files) *files = given;
  if (refused || static_cast<int>(given.size()) != names) {
    std::fprintf(stderr, "usage: %s\n", usage);
    return 2;
  }
  return -1;
}

// True, after "TOOL: OUTPUT: is WHAT, not overwritten" on standard error,
// when `output` names the file `input` (in any spelling the platform takes
// for it): the tool would destroy what it is about to read.
inline bool output_is_input(const char* tool, const std::string& input, const std::string& output,
                            const char* what = "the input file") {
  if (!platform::names_collide(input, output)) return false;
  std::fprintf(stderr, "%s: %s: is %s, not overwritten\n", tool, output.c_str(), what);
  return true;
}

// Writes a tool's output to standard output and closes it: 0, or 1 after
// "TOOL: standard output: WHY" when a write, the flush or the close failed
// (a full disk, a closed descriptor).
inline int write_stdout(const char* tool, const std::string& text) {
  errno = 0;
  bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  ok = std::fflush(stdout) == 0 && ok;
  const int error = errno;
  ok = std::fclose(stdout) == 0 && ok;
  if (ok) return 0;
  std::fprintf(stderr, "%s: standard output: %s\n", tool, std::strerror(error ? error : errno ? errno : EIO));
  return 1;
}

// Runs a tool: its temporary output is removed when it is interrupted, and
// an allocation the system refuses ends it with "TOOL: INPUT: out of memory
// while reading it" and 1. `input` is the file it reads.
inline int run(const char* tool, const std::string& input, const std::function<int()>& body) {
  platform::start_program(tool, false);
  return platform::run_guarded(body, input + ": out of memory while reading it");
}

}  // namespace toolcli
