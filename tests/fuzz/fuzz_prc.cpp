// The text part-reference compiler (prc).
#include "tests/fuzz/readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzreaders::prc_case(data, size, "fuzz.txt");
  return 0;
}
