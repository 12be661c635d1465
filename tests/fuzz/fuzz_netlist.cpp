// Netlist load (versions 3 and 2) and a walk of every record.
#include "tests/fuzz/fuzzsupport.h"
#include "tests/fuzz/readers.h"

PCB_FUZZ_TARGET(fuzzreaders::netlist_case(data, size))
