// The KESTO.MSG reader: cpmsgopn, then cpmsgget of the keys of its index.
#include <cstdlib>

#include "tests/fuzz/fuzzsupport.h"
#include "tests/fuzz/readers.h"

namespace {
std::vector<uint16_t> keys;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  keys = fuzzreaders::program_keys(PCB_SOURCE_DIR);
  if (keys.empty()) fuzzsupport::fail("no program keys", PCB_SOURCE_DIR);
  fuzzsupport::enter_scratch();
  // The search starts in the current directory; nothing else on the list holds the file.
  setenv("PATH", "/nonexistent-pcbfuzz", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzreaders::msgfile_case(data, size, keys);
  return 0;
}
