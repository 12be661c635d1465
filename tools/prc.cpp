// prc input.txt output.lib: compiles a text part-reference file.
#include <cstdio>

#include "tools/cli.h"
#include "tools/prtreftext.h"

// Compiles one text file into a part-reference file and returns 1 on an error; the two paths are
// compared first, so a run that names the input as output stops before anything is written.
int main(int argc, char** argv) {
  std::vector<std::string> files;
  if (int code = toolcli::check_arguments(argc, argv, "prc", "prc input.txt output.lib", 2, nullptr, nullptr, &files);
      code >= 0)
    return code;
  return toolcli::run("prc", files[0], [&] {
    if (toolcli::output_is_input("prc", files[0], files[1])) return 1;
    std::string err = prtreftext::compile_file(files[0], files[1]);
    if (!err.empty()) {
      std::fprintf(stderr, "prc: %s\n", err.c_str());
      return 1;
    }
    return 0;
  });
}
