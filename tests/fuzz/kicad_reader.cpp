// The KiCad import as a fuzz reader: what imports is a netlist file the
// dumper prints in the compiler's own layout, and the database loads and
// walks.
#include <string>

#include "tests/fuzz/fuzzsupport.h"
#include "tests/fuzz/readers.h"
#include "tools/kicad.h"
#include "tools/netlisttext.h"

namespace fuzzreaders {

std::string kicad_case(const uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  const bool schematic = size > 0 && (data[size - 1] & 1) != 0;
  std::string bytes;
  std::string err = kicad::import(text, "fuzz.net", schematic, bytes);
  if (!err.empty()) {
    FUZZ_CHECK(err.rfind("fuzz.net:", 0) == 0, "message without the file name: " + err);
    return err;
  }
  std::string again;
  FUZZ_CHECK(kicad::import(text, "fuzz.net", schematic, again).empty() && again == bytes,
             "a second import gives other bytes");
  std::string dumped;
  std::string derr = netlisttext::dump(bytes, "fuzz.net", dumped);
  FUZZ_CHECK(derr.empty(), "imported netlist does not dump: " + derr);
  FUZZ_CHECK(dumped.rfind("netlist ", 0) == 0, "imported netlist is not laid out as compiled");
  derr = netlisttext::compile(dumped, "dump.txt", again);
  FUZZ_CHECK(derr.empty() && again == bytes, "dump of the import compiles to other bytes: " + derr);
  std::string load = netlist_case(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  // The walk also asks for ids out of range on purpose: only the load must succeed.
  FUZZ_CHECK(load.rfind("load 0,", 0) == 0, "imported netlist does not load: " + load);
  return "ok";
}

}  // namespace fuzzreaders
