// Lookups in the part-reference tables (symbol table and part table) that
// the builders, the refinement and the report share.
#include <algorithm>
#include <cstring>

#include "compare/model/model.h"
#include "netlist/netlist.h"

namespace model {

// Compares the exact text from the front, so case counts and the first of two equal names wins.
// The result indexes partref().parts; callers must test for -1 before they use it.
int ncprtfnd(const char* shortname) {
  const std::vector<PartEntry>& parts = partref().parts;
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (std::strcmp(parts[i].partname, shortname) == 0) return static_cast<int>(i);
  return -1;
}

int ncsymfnd(const char* shortname) {
  const std::vector<SymbolEntry>& symbols = partref().symbols;
  for (std::size_t i = 0; i < symbols.size(); ++i)
    if (std::strcmp(symbols[i].symname, shortname) == 0) return static_cast<int>(i);
  return -1;
}

int cplogpos(const char* pin, const char* defname) {
  int e = ncsymfnd(defname);
  if (e < 0) return -1;
  const SymbolEntry& s = partref().symbols[e];
  int n = s.pinspergate;
  // The symbol may declare more pins per gate than it stores logical names for; the smaller count
  // keeps the loop inside the vector.
  if (n > static_cast<int>(s.logical.size())) n = static_cast<int>(s.logical.size());
  for (int i = 0; i < n; ++i)
    if (std::strcmp(s.logical[i].data(), pin) == 0) return i;
  return s.pinspergate - 1;
}

namespace {

// Walks one run of gate-by-gate slots; true when `pin` names a slot.
bool find_slot(const std::vector<PinName>& physical, const std::vector<PinName>& logical,
               int gates, int ppg, const char* pin, int& gatebase, GatePos& out) {
  if (ppg <= 0 || gates <= 0) return false;
  // Multiplied as size_t and then cut to the names stored, so k cannot run past physical when the
  // declared gates and pins promise more.
  std::size_t slots = static_cast<std::size_t>(gates) * static_cast<std::size_t>(ppg);
  if (slots > physical.size()) slots = physical.size();
  for (std::size_t k = 0; k < slots; ++k) {
    if (std::strcmp(physical[k].data(), pin) != 0) continue;
    // Gates count from 1 and positions from 0. With gatebase 2, four pins a gate and the match at
    // k = 5, the gate is 2 + 1 + 1 = 4 and the position is 1.
    out.gate = gatebase + static_cast<int>(k / ppg) + 1;
    out.pos = static_cast<int>(k % ppg);
    out.logical = out.pos < static_cast<int>(logical.size()) ? logical[out.pos].data() : nullptr;
    return true;
  }
  // A group without the pin still uses up its gate numbers: after a group of 2 gates, the next
  // group's first gate is 3.
  gatebase += gates;
  return false;
}

}  // namespace

GatePos ncgatpos(const PartEntry& entry, const char* pin) {
  GatePos out;
  int gatebase = 0;
  // An entry without groups is searched as one single group from its own fields. A pin found
  // nowhere leaves the result at its default values.
  if (entry.groups.empty()) {
    find_slot(entry.physical, entry.logical, entry.gates, entry.pinspergate, pin, gatebase, out);
    return out;
  }
  for (const GateGroup& grp : entry.groups)
    if (find_slot(grp.physical, grp.logical, grp.gates, grp.pinspergate, pin, gatebase, out))
      break;
  return out;
}

std::size_t ncvalsize() {
  long n = static_cast<long>(netlist::nlheader().cbufsiz) + 1;
  // A cbufsiz of 100 gives 4200 and one of 5000 gives 5001; nothing above 1048576 is returned.
  return static_cast<std::size_t>(std::clamp<long>(n, 4200, 1L << 20));
}

}  // namespace model
