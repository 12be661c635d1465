// The KiCad netlist import (kicad2nl). The imported netlist is loaded in the
// scratch directory, whose entries the load check looks at.
#include "tests/fuzz/fuzzsupport.h"
#include "tests/fuzz/readers.h"

PCB_FUZZ_TARGET(fuzzreaders::kicad_case(data, size))
