// The KiCad netlist import (kicad2nl).
#include "tests/fuzz/readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzreaders::kicad_case(data, size);
  return 0;
}
