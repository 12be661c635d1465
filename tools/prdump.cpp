// prdump input.lib: prints a part-reference file as text.
#include <cstdio>

#include "tools/prtreftext.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: prdump file.lib\n");
    return 2;
  }
  std::string text;
  std::string err = prtreftext::dump_file(argv[1], text);
  if (!err.empty()) {
    std::fprintf(stderr, "prdump: %s\n", err.c_str());
    return 1;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
