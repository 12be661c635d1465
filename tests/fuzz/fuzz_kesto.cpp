// A whole kesto comparison of a fuzzed netlist against a sample.
#include <cstdlib>

#include "platform/platform.h"
#include "tests/fuzz/fuzzsupport.h"
#include "tests/fuzz/readers.h"

namespace {
fuzzreaders::KestoFiles files;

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
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  files.msg = slurp(PCB_BUILD_DIR "/bin/KESTO.MSG");
  files.board = slurp(PCB_BUILD_DIR "/samples/board.net");
  files.schem = slurp(PCB_BUILD_DIR "/samples/schem.net");
  fuzzsupport::enter_scratch();
  // KESTO.MSG is found in the current directory, the first place searched.
  setenv("PATH", "/nonexistent-pcbfuzz", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzreaders::kesto_case(data, size, files);
  return 0;
}
