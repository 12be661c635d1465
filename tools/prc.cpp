// prc input.txt output.lib: compiles a text part-reference file.
#include <cstdio>

#include "platform/platform.h"
#include "tools/cli.h"
#include "tools/prtreftext.h"

int main(int argc, char** argv) {
  if (int code = toolcli::check_arguments(argc, argv, "prc", "prc input.txt output.lib", 2); code >= 0)
    return code;
  // The part-reference file would replace its own source.
  if (platform::same_file(argv[1], argv[2])) {
    std::fprintf(stderr, "prc: %s: is the input file, not overwritten\n", argv[2]);
    return 1;
  }
  std::string err = prtreftext::compile_file(argv[1], argv[2]);
  if (!err.empty()) {
    std::fprintf(stderr, "prc: %s\n", err.c_str());
    return 1;
  }
  return 0;
}
