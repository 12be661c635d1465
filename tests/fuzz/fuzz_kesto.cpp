// A whole kesto comparison of a fuzzed netlist against a sample.
#include "tests/fuzz/fuzzsupport.h"
#include "tests/fuzz/readers.h"

namespace {

// Read before the first run changes the current directory.
const fuzzreaders::KestoFiles files{fuzzsupport::slurp(PCB_BUILD_DIR "/bin/KESTO.MSG"),
                                   fuzzsupport::slurp(PCB_BUILD_DIR "/samples/board.net"),
                                   fuzzsupport::slurp(PCB_BUILD_DIR "/samples/schem.net")};

}  // namespace

PCB_FUZZ_TARGET(fuzzreaders::kesto_case(data, size, files))
