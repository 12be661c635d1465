// The KiCad board file import (kicad2nl BOARD, and --pair with the sample
// export).
#include "tests/fuzz/fuzzsupport.h"
#include "tests/fuzz/readers.h"

namespace {

// Read before the first run changes the current directory.
const std::string exported = fuzzsupport::slurp(PCB_SOURCE_DIR "/samples/kicad/blinker-r1.net");

}  // namespace

PCB_FUZZ_TARGET(fuzzreaders::kicadpcb_case(data, size, exported))
