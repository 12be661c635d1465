// nldump file.net: prints a netlist file as a text netlist on standard output.
#include <cstdio>

#include "tools/cli.h"
#include "tools/netlisttext.h"

int main(int argc, char** argv) {
  if (int code = toolcli::check_arguments(argc, argv, "nldump", "nldump file.net", 1); code >= 0)
    return code;
  std::string text;
  std::string err = netlisttext::dump_file(argv[1], text);
  if (!err.empty()) {
    std::fprintf(stderr, "nldump: %s\n", err.c_str());
    return 1;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
