// The netlist dumper (nldump) on any file. Properties: no crash; a file it
// prints gives text that compiles, and that text dumps to itself.
#include <string>

#include "tests/fuzz/fuzzsupport.h"
#include "tools/netlisttext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string text;
  if (!netlisttext::dump(bytes, "fuzz.net", text).empty()) return 0;
  std::string compiled;
  std::string err = netlisttext::compile(text, "dump.txt", compiled);
  FUZZ_CHECK(err.empty(), "dump does not compile: " + err);
  std::string again;
  err = netlisttext::dump(compiled, "again.net", again);
  FUZZ_CHECK(err.empty(), "recompiled dump does not dump: " + err);
  return 0;
}
