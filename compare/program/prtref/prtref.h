// Part-reference data of a schematic-against-board run.
//
// Before either side of the graph is built, cpprtref gathers how the gates
// of the schematic are packaged into the parts of the board: the symbol
// table (one entry per schematic definition), the part table (one per board
// definition), the PIN=NET net list, the two lists of definitions without
// packaging data, and the first-gate table. It reads the packaging
// attributes of the definitions (PECPKSR, PECPKG, PECANPN) and the optional
// part-reference file (layout in formats/partref.h). The two tables and
// the board's gate totals are one value (model::PartRef) that the caller
// owns; the lists and the first-gate table live in model::graph() and are
// freed by the run sequence.
//
// Routines return 0, or -1 after raising their (routine, message) keys.
#pragma once

#include <cstdint>
#include <vector>

#include "compare/model/model.h"
#include "formats/partref.h"

namespace prtref {

// Loads the part-reference data (routine 502) from the schematic netlist,
// the board netlist and the part-reference file (empty path: none).
// `out` receives the tables and the board's gate and gate-pin totals.
[[nodiscard]] int cpprtref(const char* schpath, const char* brdpath, const char* prtpath, model::PartRef& out);

// SPKSR records as cpprtref read them (symbol names already short), with
// the file that holds their PIN=NET pairs.
struct Records {
  std::vector<prtfile::Record> recs;
  int file = -1;       // open part-reference file, -1 none
  int16_t count = 0;   // the header's record count
};

// Symbol table from the schematic netlist (routine 560).
[[nodiscard]] int cpsymtab(const Records& records, const char* schpath, std::vector<model::SymbolEntry>& symbols);
// Part table from the board netlist (routine 561); always hands back its
// totals and allocates the first-gate table, also after a failure.
[[nodiscard]] int cpprttab(const Records& records, const char* brdpath, std::vector<model::PartEntry>& parts,
                           long& gates, long& pins);

// Parsing of a packaging attribute value: 0 parsed, -1 failed after raising
// a key, kBadValue for a value the program cannot use (the entry is left
// for the default packaging data).
constexpr int kBadValue = 1;

// PECPKSR value (routine 503) of a symbol with `numpins` pins: gate count,
// pins per gate and physical pin names.
[[nodiscard]] int cppksr(const char* value, int numpins, model::SymbolEntry& entry);
// PECPKG value (routine 562) of a board part with `numpins` pins: the
// entry's groups, share marking; gates and pins per instance.
[[nodiscard]] int cprdpkg(const char* value, model::PartEntry& entry, int numpins, int& gates,
                          int& pins);
// PECANPN renaming (routine 565) of the physical pin slots that hold pin indexes.
void cpanpn(const char* value, model::PartEntry& entry);
// Pin k of a part without PECPKG data takes field k of its PECANPN value,
// where there is one.
void cpanpnpin(const char* value, std::vector<model::PinName>& pins);
// The decimal text of a pin number (at most 8 digits) into a pin name slot.
void cppinset(model::PinName& slot, long number);
// Pin-number conversion (routine 566): index k becomes the text of k + 1.
void cppinnum(model::PartEntry& entry);
// Logical-name sort (routine 567), keeping the physical slots aligned.
void cplogsrt(model::SymbolEntry& entry);
void cplogsrt(model::PartEntry& entry);

// Stem of a name (up to its last dot; the whole name when it has none or
// its only dot is the first character) followed by `suffix`, cut to 12
// characters, into out (13 bytes).
void cpdefnam(const char* name, const char* suffix, char* out);

}  // namespace prtref
