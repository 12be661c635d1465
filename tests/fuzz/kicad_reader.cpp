// The KiCad import as a fuzz reader: what imports is a netlist file the
// dumper prints in the compiler's own layout, and the database loads and
// walks.
#include <string>
#include <vector>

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

namespace {

// "NAME:LINE:COL: what" for a place in the file; a count beyond the format
// and a file of the other kind have no place.
bool placed_message(const std::string& m, const std::string& name) {
  if (m.rfind(name + ":", 0) != 0) return false;
  std::size_t i = name.size() + 1, digits = 0;
  for (int field = 0; field < 2; ++field, ++i) {
    for (digits = 0; i < m.size() && m[i] >= '0' && m[i] <= '9'; ++i) ++digits;
    if (digits == 0 || i >= m.size() || m[i] != ':') break;
  }
  if (digits > 0 && i <= m.size() && m.compare(i - 1, 2, ": ") == 0) return true;
  return m.find(", more than the 32767 a netlist file holds") != std::string::npos ||
         m == name + ": is a netlist export, not a board file";
}

// An imported netlist file: dumps and compiles back to the same bytes, and loads.
void check_netlist(const std::string& bytes, const std::string& what) {
  std::string dumped, again;
  std::string err = netlisttext::dump(bytes, "fuzz.net", dumped);
  FUZZ_CHECK(err.empty(), what + " does not dump: " + err);
  err = netlisttext::compile(dumped, "dump.txt", again);
  FUZZ_CHECK(err.empty() && again == bytes, what + ": its dump compiles to other bytes: " + err);
  std::string load = netlist_case(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  FUZZ_CHECK(load.rfind("load 0,", 0) == 0, what + " does not load: " + load);
}

}  // namespace

std::string kicadpcb_case(const uint8_t* data, std::size_t size, const std::string& export_text) {
  const std::string name = "fuzz.kicad_pcb";
  std::string text(reinterpret_cast<const char*>(data), size);
  const bool pair = size % 2 == 1;
  std::string a, b;
  std::vector<std::string> warnings;
  std::string err = pair ? kicad::import_pair(export_text, "sample.net", text, name, a, b, &warnings)
                         : kicad::import(text, name, false, a, &warnings);
  if (!err.empty()) {
    FUZZ_CHECK(placed_message(err, name), "message without file, line and column: " + err);
    FUZZ_CHECK(warnings.empty(), "warnings of a refused file");
    return err;
  }
  for (const std::string& w : warnings)
    FUZZ_CHECK(w.rfind(name + ":", 0) == 0 || w.rfind("sample.net:", 0) == 0, "warning without its file: " + w);
  std::string a2, b2;
  std::vector<std::string> w2;
  std::string again = pair ? kicad::import_pair(export_text, "sample.net", text, name, a2, b2, &w2)
                           : kicad::import(text, name, false, a2, &w2);
  FUZZ_CHECK(again.empty() && a2 == a && b2 == b && w2 == warnings, "a second import gives another result");
  check_netlist(a, pair ? "the schematic of the pair" : "the imported board");
  if (pair) check_netlist(b, "the board of the pair");
  return pair ? "pair ok" : "ok";
}

}  // namespace fuzzreaders
