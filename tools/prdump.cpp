// prdump input.lib: prints a part-reference file as text.
#include <cstdio>

#include "tools/cli.h"
#include "tools/prtreftext.h"

// Prints one part-reference file as text on standard output; the text is built completely before
// it is written, so a failed dump prints its error and no partial listing.
int main(int argc, char** argv) {
  std::vector<std::string> files;
  if (int code = toolcli::check_arguments(argc, argv, "prdump", "prdump file.lib", 1, nullptr, nullptr, &files);
      code >= 0)
    return code;
  return toolcli::run("prdump", files[0], [&] {
    std::string text;
    std::string err = prtreftext::dump_file(files[0], text);
    if (!err.empty()) {
      std::fprintf(stderr, "prdump: %s\n", err.c_str());
      return 1;
    }
    return toolcli::write_stdout("prdump", text);
  });
}
