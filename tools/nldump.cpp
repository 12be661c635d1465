// nldump file.net: prints a netlist file as a text netlist on standard output.
#include <cstdio>

#include "tools/netlisttext.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: nldump file.net\n");
    return 2;
  }
  std::string text;
  std::string err = netlisttext::dump_file(argv[1], text);
  if (!err.empty()) {
    std::fprintf(stderr, "nldump: %s\n", err.c_str());
    return 1;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
