// The part-reference reader and dumper on a fuzzed part-reference file.
#include "platform/platform.h"
#include "tests/fuzz/fuzzsupport.h"
#include "tests/fuzz/readers.h"

namespace {

std::string slurp(const std::string& path) {
  std::string bytes;
  if (std::FILE* f = platform::open_text(path, "rb")) {
    char buf[8192];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    std::fclose(f);
  }
  if (bytes.empty()) fuzzsupport::fail("cannot read", path);
  return bytes;
}

// Read before the first run changes the current directory.
const fuzzreaders::KestoFiles files{slurp(PCB_BUILD_DIR "/bin/KESTO.MSG"),
                                   slurp(PCB_BUILD_DIR "/samples/board.net"),
                                   slurp(PCB_BUILD_DIR "/samples/schem.net")};

}  // namespace

PCB_FUZZ_TARGET(fuzzreaders::partref_case(data, size, files))
