// prdump input.lib: prints a part-reference file as text.
#include <cstdio>

#include "tools/cli.h"
#include "tools/prtreftext.h"

// Dumps into a string first, so standard output gets nothing unless the whole file was decoded; a
// failed flush also ends with exit code 1.
int main(int argc, char** argv) {
  if (int code = toolcli::check_arguments(argc, argv, "prdump", "prdump file.lib", 1); code >= 0)
    return code;
  std::string text;
  std::string err = prtreftext::dump_file(argv[1], text);
  if (!err.empty()) {
    std::fprintf(stderr, "prdump: %s\n", err.c_str());
    return 1;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
