// The text netlist compiler (nlc).
#include "tests/fuzz/readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzreaders::nlc_case(data, size, "fuzz.txt");
  return 0;
}
