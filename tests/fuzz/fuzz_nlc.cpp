// The text netlist compiler. Properties: no crash; a text that compiles
// dumps without error, and the dump compiles to the same bytes.
#include <string>

#include "tests/fuzz/fuzzsupport.h"
#include "tools/netlisttext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string bytes;
  if (!netlisttext::compile(text, "fuzz.txt", bytes).empty()) return 0;
  std::string dumped;
  std::string err = netlisttext::dump(bytes, "fuzz.net", dumped);
  FUZZ_CHECK(err.empty(), "compiled netlist does not dump: " + err);
  std::string again;
  err = netlisttext::compile(dumped, "dump.txt", again);
  FUZZ_CHECK(err.empty(), "dump does not compile: " + err);
  FUZZ_CHECK(again == bytes, "dump compiles to other bytes");
  return 0;
}
