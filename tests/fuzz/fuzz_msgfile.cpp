// The KESTO.MSG reader: cpmsgopn, then cpmsgget of the keys of its index.
#include "tests/fuzz/fuzzsupport.h"
#include "tests/fuzz/readers.h"

namespace {
const std::vector<uint16_t>& keys() {
  static const std::vector<uint16_t> k = [] {
    auto v = fuzzreaders::program_keys(PCB_SOURCE_DIR);
    if (v.empty()) fuzzsupport::fail("no program keys", PCB_SOURCE_DIR);
    return v;
  }();
  return k;
}
}  // namespace

PCB_FUZZ_TARGET(fuzzreaders::msgfile_case(data, size, keys()))
