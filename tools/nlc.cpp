// nlc input.txt output.net: compiles a text netlist into a netlist file.
#include <cstdio>

#include "tools/netlisttext.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: nlc input.txt output.net\n");
    return 2;
  }
  std::string err = netlisttext::compile_file(argv[1], argv[2]);
  if (!err.empty()) {
    std::fprintf(stderr, "nlc: %s\n", err.c_str());
    return 1;
  }
  return 0;
}
