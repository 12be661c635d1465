// nlc input.txt output.net: compiles a text netlist into a netlist file.
#include <cstdio>

#include "tools/cli.h"
#include "tools/netlisttext.h"

// Checks the two arguments, refuses an output that is the input, and compiles the text into a
// netlist file; a compile error goes to standard error and gives exit code 1.
int main(int argc, char** argv) {
  std::vector<std::string> files;
  if (int code = toolcli::check_arguments(argc, argv, "nlc", "nlc input.txt output.net", 2, nullptr, nullptr, &files);
      code >= 0)
    return code;
  return toolcli::run("nlc", files[0], [&] {
    if (toolcli::output_is_input("nlc", files[0], files[1])) return 1;
    std::string err = netlisttext::compile_file(files[0], files[1]);
    if (!err.empty()) {
      std::fprintf(stderr, "nlc: %s\n", err.c_str());
      return 1;
    }
    return 0;
  });
}
