// The netlist dumper (nldump) on any file.
#include "tests/fuzz/readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzreaders::nldump_case(data, size, "fuzz.net");
  return 0;
}
