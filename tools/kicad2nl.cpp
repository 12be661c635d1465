// kicad2nl [--schematic] INPUT OUTPUT: imports a KiCad netlist export.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/cli.h"
#include "tools/kicad.h"

// Checks the arguments, refuses an output that names the input and hands both paths to the
// importer; it ends with 2 for wrong usage, 1 for a refusal or failed import, else 0.
int main(int argc, char** argv) {
  bool schematic = false;
  std::vector<std::string> files;
  if (int code = toolcli::check_arguments(argc, argv, "kicad2nl", "kicad2nl [--schematic] input.net output.net",
                                          2, "--schematic", &schematic, &files);
      code >= 0)
    return code;
  if (toolcli::output_is_input("kicad2nl", files[0], files[1])) return 1;
  std::vector<std::string> notes;
  std::string err = kicad::import_file(files[0], files[1], schematic, &notes);
  // Notes are no failure, and they are printed even when writing the output failed.
  for (const std::string& n : notes) std::fprintf(stderr, "kicad2nl: %s\n", n.c_str());
  if (!err.empty()) {
    std::fprintf(stderr, "kicad2nl: %s\n", err.c_str());
    return 1;
  }
  return 0;
}
