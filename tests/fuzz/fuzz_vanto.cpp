// A whole vanto check of a fuzzed netlist, all ten rules on.
#include "tests/fuzz/fuzzsupport.h"
#include "tests/fuzz/readers.h"

PCB_FUZZ_TARGET(fuzzreaders::vanto_case(data, size))
