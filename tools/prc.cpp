// prc input.txt output.lib: compiles a text part-reference file.
#include <cstdio>

#include "tools/prtreftext.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: prc input.txt output.lib\n");
    return 2;
  }
  std::string err = prtreftext::compile_file(argv[1], argv[2]);
  if (!err.empty()) {
    std::fprintf(stderr, "prc: %s\n", err.c_str());
    return 1;
  }
  return 0;
}
