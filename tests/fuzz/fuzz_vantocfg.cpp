// The VANTO.CFG reader (rcrdcfg).
#include "tests/fuzz/fuzzsupport.h"
#include "tests/fuzz/readers.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::enter_scratch();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzreaders::vantocfg_case(data, size);
  return 0;
}
