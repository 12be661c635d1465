// The command line every tool shares: --help and -h print the usage,
// --version the version, both ending the tool with 0; an unknown option or
// a name too many is a usage error that names the refused argument. A tool
// never writes its output over the file it reads.
#pragma once

#include <cstdio>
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
  for (int i = 1; i < argc && !refused; ++i) {
    if (flag && std::string(argv[i]) == flag) {
      if (flag_given) *flag_given = true;
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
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
  if (!platform::same_file(input, output)) return false;
  std::fprintf(stderr, "%s: %s: is %s, not overwritten\n", tool, output.c_str(), what);
  return true;
}

}  // namespace toolcli
