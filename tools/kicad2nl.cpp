// kicad2nl [--schematic] INPUT OUTPUT: imports a KiCad netlist export or
// board file. kicad2nl --pair EXPORT BOARD SCH PCB: imports both of one
// design, with shared definitions, for a comparison of the two.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/cli.h"
#include "tools/kicad.h"

int main(int argc, char** argv) {
  const char* usage =
      "kicad2nl [--schematic] input.net|input.kicad_pcb output.net\n"
      "       kicad2nl --pair export.net board.kicad_pcb schematic.net board.net";
  // --pair takes four names; everything else stays the common command line.
  const bool pair = argc > 1 && std::string(argv[1]) == "--pair";
  bool schematic = false;
  std::vector<std::string> files;
  if (int code = pair ? toolcli::check_arguments(argc - 1, argv + 1, "kicad2nl", usage, 4, nullptr,
                                                 nullptr, &files)
                      : toolcli::check_arguments(argc, argv, "kicad2nl", usage, 2, "--schematic",
                                                 &schematic, &files);
      code >= 0)
    return code;
  return toolcli::run("kicad2nl", pair ? files[1] : files[0], [&] {
    std::vector<std::string> warnings;
    std::string err;
    if (pair) {
      for (int out : {2, 3})
        for (int in : {0, 1})
          if (toolcli::output_is_input("kicad2nl", files[in], files[out])) return 1;
      if (toolcli::output_is_input("kicad2nl", files[2], files[3], "the other output")) return 1;
      err = kicad::import_pair_files(files[0], files[1], files[2], files[3], &warnings);
    } else {
      if (toolcli::output_is_input("kicad2nl", files[0], files[1])) return 1;
      err = kicad::import_file(files[0], files[1], schematic, &warnings);
    }
    for (const std::string& w : warnings) std::fprintf(stderr, "kicad2nl: %s\n", w.c_str());
    if (!err.empty()) {
      std::fprintf(stderr, "kicad2nl: %s\n", err.c_str());
      return 1;
    }
    return 0;
  });
}

