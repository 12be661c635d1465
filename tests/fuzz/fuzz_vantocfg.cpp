// The VANTO.CFG reader (rcrdcfg).
#include "tests/fuzz/fuzzsupport.h"
#include "tests/fuzz/readers.h"

PCB_FUZZ_TARGET(fuzzreaders::vantocfg_case(data, size))
