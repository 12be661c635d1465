// kicad2nl [--schematic] INPUT OUTPUT: imports a KiCad netlist export.
#include <cstdio>
#include <cstring>

#include "tools/kicad.h"

int main(int argc, char** argv) {
  bool schematic = argc == 4 && std::strcmp(argv[1], "--schematic") == 0;
  if (argc != (schematic ? 4 : 3)) {
    std::fprintf(stderr, "usage: kicad2nl [--schematic] input.net output.net\n");
    return 2;
  }
  std::string err = kicad::import_file(argv[argc - 2], argv[argc - 1], schematic);
  if (!err.empty()) {
    std::fprintf(stderr, "kicad2nl: %s\n", err.c_str());
    return 1;
  }
  return 0;
}
