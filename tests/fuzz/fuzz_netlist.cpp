// Netlist load (versions 3 and 2) and a walk of every record.
#include "tests/fuzz/fuzzsupport.h"
#include "tests/fuzz/readers.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::enter_scratch();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzreaders::netlist_case(data, size);
  return 0;
}
