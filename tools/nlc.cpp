// nlc input.txt output.net: compiles a text netlist into a netlist file.
#include <cstdio>

#include "tools/cli.h"
#include "tools/netlisttext.h"

int main(int argc, char** argv) {
  if (int code = toolcli::check_arguments(argc, argv, "nlc", "nlc input.txt output.net", 2); code >= 0)
    return code;
  if (toolcli::output_is_input("nlc", argv[1], argv[2])) return 1;
  std::string err = netlisttext::compile_file(argv[1], argv[2]);
  if (!err.empty()) {
    std::fprintf(stderr, "nlc: %s\n", err.c_str());
    return 1;
  }
  return 0;
}
