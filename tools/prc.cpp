// prc input.txt output.lib: compiles a text part-reference file.
#include <cstdio>

#include "tools/cli.h"
#include "tools/prtreftext.h"

// Checks the arguments and refuses an output that is also the input before compiling; an error
// text goes to stderr and gives exit code 1.
int main(int argc, char** argv) {
  if (int code = toolcli::check_arguments(argc, argv, "prc", "prc input.txt output.lib", 2); code >= 0)
    return code;
  if (toolcli::output_is_input("prc", argv[1], argv[2])) return 1;
  std::string err = prtreftext::compile_file(argv[1], argv[2]);
  if (!err.empty()) {
    std::fprintf(stderr, "prc: %s\n", err.c_str());
    return 1;
  }
  return 0;
}
