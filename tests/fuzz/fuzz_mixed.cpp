// A whole kesto comparison of a schematic against a board, around a fuzzed
// netlist or part-reference file.
#include "tests/fuzz/fuzzsupport.h"
#include "tests/fuzz/readers.h"

namespace {

// Read before the first run changes the current directory.
const fuzzreaders::MixedFiles files{fuzzsupport::slurp(PCB_BUILD_DIR "/bin/KESTO.MSG"),
                                   fuzzsupport::slurp(PCB_BUILD_DIR "/samples/mixsch.net"),
                                   fuzzsupport::slurp(PCB_BUILD_DIR "/samples/mixbrd.net"),
                                   fuzzsupport::slurp(PCB_BUILD_DIR "/samples/mixparts.lib")};

}  // namespace

PCB_FUZZ_TARGET(fuzzreaders::mixed_case(data, size, files))
