// Logic-equivalence (LEQ) values of a schematic-against-board run: each
// definition's values are normalised, a board part's are checked against
// the schematic gates the part-reference data packages into it, and the
// parts and gates that disagree are listed for the report.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "compare/messages/messages.h"
#include "compare/model/model.h"
#include "platform/platform.h"

namespace model {

namespace {

using cpmsg::raise_key;

constexpr int16_t kCancelled = -9;

// Name of board pin p as the part-reference data names it: its alternate
// name, else its number.
void board_pin_name(const DefEntry& d, int p, char* out) {
  std::memset(out, 0, 9);
  if (!d.altnames.empty())
    std::memcpy(out, d.altnames[p].data(), 8);
  else
    std::to_chars(out, out + 8, p + 1);
}

// Gate and position of every board pin of a definition, as the part-table
// entry packages it.
std::vector<GatePos> gate_positions(const DefEntry& d, const PartEntry& part) {
  std::vector<GatePos> at(static_cast<std::size_t>(d.numpins));
  for (int p = 0; p < d.numpins; ++p) {
    char name[9];
    board_pin_name(d, p, name);
    at[p] = ncgatpos(part, name);
  }
  return at;
}

// Normalises a schematic entry: a nonzero LEQ survives only when at least
// two pins share it.
void normalise_schematic(DefEntry& d, std::vector<char>& flag) {
  const int n = d.numpins;
  for (int i = 0; i < n; ++i) {
    if (flag[i]) continue;
    flag[i] = 1;
    if (d.leq[i] == 0) continue;
    bool partner = false;
    for (int j = i + 1; j < n; ++j)
      if (!flag[j] && d.leq[j] == d.leq[i]) flag[j] = 1, partner = true;
    if (!partner) d.leq[i] = 0;
  }
}

// Normalises a board entry by the gates of its pins; false when the
// definition is inconsistent.
bool normalise_board(DefEntry& d, const PartEntry& part, std::vector<char>& flag) {
  const int n = d.numpins;
  const std::vector<GatePos> at = gate_positions(d, part);
  for (int i = 0; i < n; ++i) {
    if (flag[i] || d.leq[i] == 0) continue;
    flag[i] = 1;
    const int16_t v = d.leq[i];
    bool partner = false;
    for (int j = i + 1; j < n; ++j) {
      if (flag[j] || d.leq[j] != v) continue;
      const bool gi = at[i].gate >= 0, gj = at[j].gate >= 0;
      if (gi && gj && at[i].gate == at[j].gate) {
        flag[j] = 1;
        partner = true;
      } else if (!gi && !gj) {
        d.leq[i] = d.leq[j] = 0;
        flag[j] = 1;
        partner = true;
      } else {
        d.leq[i] = d.leq[j] = 0;  // one pin in no gate, or two gates
        return false;
      }
    }
    if (!partner) d.leq[i] = 0;
  }
  // The first gated pin without equivalence sets the rule for the other
  // gates: equal LEQ at its position, other LEQs elsewhere.
  int r = -1;
  for (int p = 0; p < n && r < 0; ++p)
    if (at[p].gate >= 0 && d.leq[p] == 0) r = p;
  if (r < 0) return true;
  for (int j = r + 1; j < n; ++j) {
    if (at[j].gate < 0 || at[j].gate == at[r].gate) continue;
    const bool same = at[j].pos == at[r].pos;
    if ((d.leq[j] == d.leq[r]) != same) return false;
  }
  return true;
}

// Board check of a board entry (routine 587).
int board_check(int entry, bool consistent) {
  Graph& g = graph();
  DefEntry& d = g.defs[entry];
  if (!platform::may_allocate()) return raise_key(msgkey::kBoardCheckNoMemNewLEQValues);
  std::vector<int16_t> fresh(static_cast<std::size_t>(d.numpins), -2);
  const int pe = ncprtfnd(d.name);
  if (pe < 0) return raise_key(msgkey::kBoardCheckNoPartrefEntry);
  const PartEntry& part = partref().parts[pe];
  const int want = 1 + static_cast<int>(part.groups.size());
  const int n1 = g.ndefs1 >= 0 ? g.ndefs1 : 0;
  std::vector<int> sch;
  for (const SymbolEntry& sym : partref().symbols) {
    if (static_cast<int>(sch.size()) >= want) break;
    if (std::strcmp(sym.parttype, d.name) != 0) continue;
    int e = find_definition(sym.symname, 0, n1);
    if (e >= 0) sch.push_back(e);
  }
  if (!consistent || (want == 1 && sch.empty())) {
    consistent = false;
  } else {
    // The board pins' gates, looked up once for all the schematic gates.
    const std::vector<GatePos> gates = gate_positions(d, part);
    for (int e : sch) {
      const DefEntry& s = g.defs[e];
      for (int p = 0; p < d.numpins && consistent; ++p) {
        const GatePos& at = gates[p];
        if (at.gate < 0 || !at.logical) {
          fresh[p] = 0;
          continue;
        }
        int sp = -1;
        for (int i = 0; i < s.numpins && sp < 0; ++i)
          if (std::strcmp(s.pinnames[i].data(), at.logical) == 0) sp = i;
        if (sp < 0) {
          if (part.groups.empty()) consistent = false;
          continue;
        }
        if ((d.leq[p] == 0) != (s.leq[sp] == 0)) consistent = false;
        fresh[p] = s.leq[sp];
      }
    }
  }
  if (consistent) {
    for (int p = 0; p < d.numpins; ++p) d.leq[p] = fresh[p] < 0 ? kCancelled : fresh[p];
    return 0;
  }
  for (int16_t& l : d.leq) l = kCancelled;
  for (int e : sch)
    for (int16_t& l : g.defs[e].leq) l = kCancelled;
  if (sch.empty()) return ncpairadd(g.leqbad, -1, static_cast<int16_t>(entry)) != 0 ? raise_key(msgkey::kBoardCheckLEQDisagreementList) : 0;
  for (int e : sch)
    if (ncpairadd(g.leqbad, static_cast<int16_t>(e), static_cast<int16_t>(entry)) != 0)
      return raise_key(msgkey::kBoardCheckLEQNoSchematicList);
  return 0;
}

}  // namespace

int ncleqnrm(int entry, int format, bool& consistent) {
  Graph& g = graph();
  DefEntry& d = g.defs[entry];
  consistent = true;
  bool any = false;
  for (int16_t l : d.leq) any = any || l != 0;
  if (!any) return 0;
  if (!platform::may_allocate()) return raise_key(msgkey::kLeqNormNoMemPinWorkFlags);
  std::vector<char> flag(static_cast<std::size_t>(d.numpins), 0);
  if (format == netlist::kSchematicFormat) {
    normalise_schematic(d, flag);
    return 0;
  }
  int pe = ncprtfnd(d.name);
  if (pe < 0) return raise_key(msgkey::kLeqNormNoPartrefEntry);
  consistent = normalise_board(d, partref().parts[pe], flag);
  return 0;
}

int ncleqchk(int entry, bool consistent) { return board_check(entry, consistent); }

int ncleqend() {
  Graph& g = graph();
  const int n1 = g.ndefs1 >= 0 ? g.ndefs1 : 0;
  for (int32_t i = g.leqbad.head; i >= 0; i = g.leqbad.nodes[i].next) {
    const Pair pr = g.leqbad.nodes[i].value;
    const int pe = ncprtfnd(g.defs[pr.second].name);
    if (pe < 0) return raise_key(msgkey::kCancelNoPartrefEntry);
    if (partref().parts[pe].groups.empty() || pr.first < 0) continue;
    const int se = ncsymfnd(g.defs[pr.first].name);
    if (se < 0) return raise_key(msgkey::kCancelNoSymbolEntry);
    const int be = find_definition(partref().symbols[se].parttype, n1, static_cast<int>(g.defs.size()));
    if (be < 0 || g.defs[be].leq.empty() || g.defs[be].leq[0] == kCancelled) continue;
    for (int16_t& l : g.defs[be].leq) l = kCancelled;
  }
  return 0;
}

}  // namespace model
