// The command line every tool shares: --help and -h print the usage,
// --version the version, both ending the tool with 0; an unknown option or
// a name too many is a usage error that names the refused argument.
#pragma once

#include <cstdio>
#include <string>

namespace toolcli {

constexpr const char* kVersion = "4.00";

// -1 when the tool goes on with exactly `names` file names, else its exit
// code (0 after help or version, 2 after a usage error).
inline int check_arguments(int argc, char** argv, const char* tool, const char* usage, int names) {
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
  for (int i = 1; i < argc && !refused; ++i)
    if (argv[i][0] == '-' && argv[i][1] != '\0') refused = argv[i], why = "unknown option";
  if (!refused && argc - 1 > names) refused = argv[names + 1], why = "one name too many";
  if (refused) std::fprintf(stderr, "%s: %s: %s\n", tool, why, refused);
  if (refused || argc - 1 != names) {
    std::fprintf(stderr, "usage: %s\n", usage);
    return 2;
  }
  return -1;
}

}  // namespace toolcli
