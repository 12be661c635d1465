// The waiver file reader of vanto -W, alone and in a whole check.
#include "tests/fuzz/fuzzsupport.h"
#include "tests/fuzz/readers.h"

namespace {

// Read before the first run changes the current directory.
const std::string faults = fuzzsupport::slurp(PCB_BUILD_DIR "/samples/faults.net");

}  // namespace

PCB_FUZZ_TARGET(fuzzreaders::waivers_case(data, size, faults))
