// Loading a netlist into the graph in a schematic-against-board run: one
// vertex per schematic gate, one per gate of a board part (split by the
// part-reference data), one per net on both sides.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "compare/messages/messages.h"
#include "compare/model/colour.h"
#include "compare/model/load_state.h"
#include "compare/model/model.h"
#include "netlist/netlist.h"
#include "platform/platform.h"

namespace model {

namespace {

using cpmsg::raise_key;

// A definition of the open netlist as the builders need it, read once.
struct DefSeen {
  int16_t read = 0;
  netlist::Cdef cdef;
  char ext[41] = {};
  char shortname[13] = {};
  int entry = -1;  // definition table entry on this side
  int table = -1;  // symbol-table or part-table entry
  // Schematic: LEQ of the net edge of each pin position (-32768 not yet known).
  std::vector<int16_t> netleq;
  // Definition pin name of each pin position (the names the board builders
  // match), made on first use.
  std::vector<PinName> pinnames;
  // Board: what a gate pin of each physical slot (gate by gate, across the
  // gate groups) found, and what each pin position maps to on the net side.
  struct Slot {
    int16_t made = 0;
    int16_t pin = -1;  // position of the instance pin of that name, -1 none
    int16_t id = 0;
    int16_t leq = 0;
    int16_t leqok = 0;
  };
  std::vector<Slot> slots;
  struct PinGate {
    int16_t made = 0;
    int16_t gate = 0;  // gates before the pin's gate within the part
    int16_t pos = -1;
    int16_t share = 1;
    int16_t id = 0;
    int16_t leq = 0;
    int16_t leqok = 0;
  };
  std::vector<PinGate> pingates;
  // What a position beyond the definition's pins gives, made each time.
  PinName strayname{};
  PinGate straygate;

  // Definition pin name of position k, by the definition table's rule.
  const char* pinname(int k, int deffrom) {
    if (pinnames.empty() && cdef.numpins > 0) {
      pinnames.assign(static_cast<std::size_t>(cdef.numpins), PinName{});
      for (int i = 0; i < cdef.numpins; ++i)
        definition_pin_name(shortname, i, pinnames[i].data(), pinnames[i].size(), 1, deffrom);
    }
    if (k >= 0 && k < static_cast<int>(pinnames.size())) return pinnames[k].data();
    definition_pin_name(shortname, k, strayname.data(), strayname.size(), 1, deffrom);
    return strayname.data();
  }
};

// A pin-to-node entry as the instance pins met it.
struct PinSeen {
  int32_t cinv = -1;  // owner; -2 met twice (the library decides)
  int16_t pos = -1;
  int16_t id = 0;     // schematic: pin-number id interned for the gate, 0 none
};

// One load step of a mixed run: where its definitions and vertices are,
// and what the component pass learnt for the net pass.
struct Side {
  int index = 0;        // 0 schematic, 1 board
  int base = 0;         // second-netlist base (0 for side 1)
  int deffrom = 0;      // definition entries of this side: [deffrom, defto)
  int defto = 0;
  int32_t firstedge = 0;  // first edge of this side's components
  std::vector<char> value;  // attribute values of the open netlist
  std::vector<DefSeen> defs;     // by CDEF id
  std::vector<int16_t> cdefof;   // CDEF id of each CINV id, -1 not read
  std::vector<PinSeen> pnods;    // by PNOD index
  DefSeen stray;                 // a CDEF id outside the table: read every time
  PinNumbers pnum;               // pin-number tokens of the gate being built

  // The definition of a CDEF id, read with its name once; null on failure.
  DefSeen* def(int cdefid) {
    bool kept = cdefid >= 0 && cdefid < static_cast<int>(defs.size());
    if (kept && defs[cdefid].read) return &defs[cdefid];
    DefSeen& d = kept ? defs[cdefid] : stray;
    d = DefSeen{};
    if (netlist::nlfndcdf(cdefid, d.cdef, d.ext, sizeof d.ext) != 0) return nullptr;
    base_name(d.ext, d.shortname);
    d.entry = find_definition(d.shortname, deffrom, defto);
    d.table = index == 0 ? ncsymfnd(d.shortname) : ncprtfnd(d.shortname);
    d.read = 1;
    return &d;
  }
  // Notes the owner of a pin-to-node entry met by the instance pins.
  void seen(int p2nd, int cinvid, int pos, int16_t id) {
    if (p2nd < 0 || p2nd >= static_cast<int>(pnods.size())) return;
    PinSeen& p = pnods[p2nd];
    p.cinv = p.cinv == -1 ? cinvid : -2;
    p.pos = static_cast<int16_t>(pos);
    p.id = id;
  }
};

void side_of(Side& s) {
  Graph& g = graph();
  s.index = g.sidesloaded > 0 ? 1 : 0;
  s.base = g.secbase;
  int n1 = g.ndefs1 >= 0 ? g.ndefs1 : cpmsg::settings().ncmpdef[0];
  n1 = std::clamp(n1, 0, static_cast<int>(g.defs.size()));
  s.deffrom = s.index == 0 ? 0 : n1;
  s.defto = s.index == 0 ? n1 : static_cast<int>(g.defs.size());
  s.value.assign(ncvalsize(), '\0');
  const netlist::Header& h = netlist::nlheader();
  s.defs.assign(static_cast<std::size_t>(std::max<int>(h.ncmpdef, 0)), DefSeen{});
  s.cdefof.assign(static_cast<std::size_t>(std::max<int>(h.ncmpinv, 0)), -1);
  s.pnods.assign(static_cast<std::size_t>(std::max<int>(h.npininv, 0)), PinSeen{});
}

void set_label(Edge& ed, int16_t id) { ed.pinid = id; }

void upper(char* s) {
  for (; *s; ++s)
    if (*s >= 'a' && *s <= 'z') *s = static_cast<char>(*s - 'a' + 'A');
}

void blanks8(char* f) {
  std::memset(f, ' ', 8);
  f[8] = '\0';
}

// ---- jumper marking (routine 590) ----------------------------------------------

int mark_jumpers() {
  Graph& g = graph();
  const int ncmpdef = std::max<int>(netlist::nlheader().ncmpdef, 0);
  if (!platform::may_allocate()) return raise_key(msgkey::kJumpersFirstDefinitionBoardRead);
  g.jumper.assign(static_cast<std::size_t>(ncmpdef), 0);
  std::vector<char> value(ncvalsize(), '\0');
  netlist::Cdef cdef;
  int id = -1;
  int r = netlist::nl1stcdf(cdef, id);
  if (r == -99) return raise_key(msgkey::kJumpersFirstDefinitionBoardRead);
  while (r == 0) {
    if (cdef.numchild <= 0 && cdef.cmptype != -1 && id >= 0 && id < ncmpdef) {
      netlist::Parm pm;
      int pr = netlist::nl1stpar(netlist::kParCdef, id, pm);
      if (pr == -99) {
        raise_key(msgkey::kSymbolsNetlistNotOpened);
        return raise_key(msgkey::kJumpersJUMPERAttributeDefinitionTest);
      }
      while (pr == 0) {
        if (netlist::nlnamcmp(pm.name, "$JUMPER", 8) == 0) {
          if (netlist::nlgetstr(pm.strid, value.data(), value.size()) != 0) {
            raise_key(msgkey::kSymbolsNoMemOrValueRead);
            return raise_key(msgkey::kJumpersJUMPERAttributeDefinitionTest);
          }
          if (std::strcmp(value.data(), "TRUE") == 0) g.jumper[id] = 1;
        }
        pr = netlist::nlnxtpar(netlist::kParCdef, id, pm);
        if (pr == -99) {
          raise_key(msgkey::kSymbolsFirstDefOrNextAttrRead);
          return raise_key(msgkey::kJumpersJUMPERAttributeDefinitionTest);
        }
      }
    }
    r = netlist::nlnxtcdf(cdef, id);
    if (r == -99) return raise_key(msgkey::kJumpersNextDefinitionBoardRead);
  }
  return 0;
}

// ---- instance attributes -----------------------------------------------------------

// COMPARE test (routine 141): 1 when the instance has COMPARE = MECH.
int compare_mech(Side& s, int cinvid, int16_t& tag) {
  netlist::Parm pm;
  int r = netlist::nl1stpar(netlist::kParCinv, cinvid, pm);
  if (r == -99) return raise_key(msgkey::kCompareAttrFirstAttributeInstanceRead);
  while (r == 0) {
    if (netlist::nlnamcmp(pm.name, "COMPARE", 8) == 0) {
      if (netlist::nlgetstr(pm.strid, s.value.data(), s.value.size()) != 0) return raise_key(msgkey::kCompareAttrValueAttributeRead);
      std::string v(s.value.data());
      std::size_t a = v.find_first_not_of(' '), b = v.find_last_not_of(' ');
      v = a == std::string::npos ? "" : v.substr(a, b - a + 1);
      if (platform::upper(v) == "MECH") {
        tag = 1;
        return 0;
      }
    }
    r = netlist::nlnxtpar(netlist::kParCinv, cinvid, pm);
    if (r == -99) return raise_key(msgkey::kCompareAttrNextAttributeInstanceRead);
  }
  return 0;
}

// Adds a pin assignment (routine 571): a second net for the same pin of
// the same gate is a failure.
int add_assign(const char* refname, const char* parttype, const std::string& pin,
               const std::string& net) {
  List<PinAssign>& l = graph().assigns;
  for (int32_t i = l.head; i >= 0; i = l.nodes[i].next) {
    const PinAssign& a = l.nodes[i].value;
    if (std::strcmp(a.refname, refname) != 0 || pin != a.pin) continue;
    if (net == a.net) return 0;
    return raise_key(msgkey::kPinAssignTwoNets);
  }
  PinAssign a;
  a.status = 4;
  std::snprintf(a.refname, sizeof a.refname, "%s", refname);
  std::snprintf(a.parttype, sizeof a.parttype, "%s", parttype);
  std::snprintf(a.pin, sizeof a.pin, "%s", pin.c_str());
  std::snprintf(a.net, sizeof a.net, "%s", net.c_str());
  if (!l.push(a)) return raise_key(msgkey::kPinAssignNoMemPinAssignmentRecord);
  return 0;
}

bool name_char(char c) {
  return c != '\0' && c != ' ' && c != '"' && c != '(' && c != ')' && c != ',' && c != '=';
}

}  // namespace

// PWGD value (routine 569): PIN=NET entries for one gate.
int ncpwgd(const char* value, const char* refname, const char* parttype) {
  const char* p = value;
  auto read_name = [&](std::size_t max, std::string& out) {
    out.clear();
    while (name_char(*p)) {
      char c = *p++;
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      out += c;
    }
    return out.size() <= max;
  };
  while (true) {
    while (*p && !name_char(*p)) ++p;
    if (!*p) return 0;
    std::string pin, net;
    if (!read_name(7, pin)) return raise_key(msgkey::kPwgdEntryNotPinNet);
    while (*p == ' ' || *p == ',') ++p;
    if (*p != '=') return raise_key(msgkey::kPwgdEntryNotPinNet);
    ++p;
    if (!read_name(8, net)) return raise_key(msgkey::kPwgdEntryNotPinNet);
    if (add_assign(refname, parttype, pin, net) != 0) {
      raise_key(msgkey::kPwgdPinAssignmentAdd);
      return raise_key(msgkey::kPwgdEntryNotPinNet);
    }
  }
}

namespace {

// Gate attributes (routine 563): PRT replaces the part type, PWGD assigns
// pins to nets.
int gate_attributes(Side& s, int cinvid, Vtx& v) {
  netlist::Parm pm;
  int r = netlist::nl1stpar(netlist::kParCinv, cinvid, pm);
  if (r == -99) return raise_key(msgkey::kGateAttrsFirstAttributeGateRead);
  while (r == 0) {
    bool prt = netlist::nlnamcmp(pm.name, "PRT", 8) == 0;
    bool pwgd = netlist::nlnamcmp(pm.name, "PWGD", 8) == 0;
    if (prt || pwgd) {
      if (netlist::nlgetstr(pm.strid, s.value.data(), s.value.size()) != 0) return raise_key(msgkey::kGateAttrsValueAttributeRead);
      if (prt) {
        base_name(s.value.data(), v.parttype);
        upper(v.parttype);
      } else {
        graph().assignflag = 1;
        if (ncpwgd(s.value.data(), v.refname, v.parttype) != 0) return raise_key(msgkey::kGateAttrsPwgdNotValid);
      }
    }
    r = netlist::nlnxtpar(netlist::kParCinv, cinvid, pm);
    if (r == -99) return raise_key(msgkey::kGateAttrsNextAttributeGateRead);
  }
  return 0;
}

// Pins of an instance: (definition pin name, node) by pin position.
struct InstPin {
  char name[9] = {};
  int node = -1;
};

int instance_pins(Side& s, int cinvid, DefSeen& ds, std::vector<InstPin>& out) {
  out.clear();
  int p2nd, node;
  netlist::Pdef pd;
  const int nnodes = netlist::nlheader().nnodes;
  int r = netlist::nl1stpin(cinvid, p2nd, pd, node);
  for (int k = 0; r == 0; ++k) {
    if (node >= nnodes) return -1;  // a net out of range
    InstPin ip;
    std::memcpy(ip.name, ds.pinname(k, s.deffrom), sizeof ip.name);
    ip.node = node;
    out.push_back(ip);
    s.seen(p2nd, cinvid, k, 0);
    r = netlist::nlnxtpin(cinvid, p2nd, pd, node);
  }
  return r == -99 ? -1 : 0;
}

// Net name of a node, empty for an unconnected pin (routine 539).
int node_name(int node, char* out) {
  out[0] = '\0';
  if (node < 0) return 0;
  netlist::Node n;
  if (netlist::nlfndnod(node, n) != 0) return -1;
  copy_record_name(out, n.name);
  return 0;
}

int add_check(const char* part, const char* defname, const char* pin, const char* net,
              int16_t status) {
  PinAssign c;
  c.status = status;
  std::snprintf(c.refname, sizeof c.refname, "%s", part);
  std::snprintf(c.parttype, sizeof c.parttype, "%s", defname);
  std::snprintf(c.pin, sizeof c.pin, "%s", pin);
  std::snprintf(c.net, sizeof c.net, "%s", net);
  if (!graph().pinchecks.push(c)) return raise_key(msgkey::kCheckRecordNoMemPinNetCheck);
  return 0;
}

// Pin assignments of a board part (routines 572 and 537): the nets its
// pins really have against the PWGD assignments of its gates, or else
// against the PIN=NET pairs of its part-table entry. `pins` are the part's
// pins as instance_pins walked them, null when that walk failed.
int check_assignments(const Vtx& v, const PartEntry& entry, const std::vector<InstPin>* walked) {
  Graph& g = graph();
  bool assigned = false;
  if (g.assignflag == 1)
    for (int32_t i = g.assigns.head; i >= 0 && !assigned; i = g.assigns.nodes[i].next)
      assigned = std::strcmp(g.assigns.nodes[i].value.refname, v.username) == 0;
  if (!assigned && entry.pairs.empty()) return 0;
  if (!walked) return assigned ? raise_key(msgkey::kAssignCheckPinsBoardPartWalk) : raise_key(msgkey::kPinNetCheckPinsBoardPartWalk);
  const std::vector<InstPin>& pins = *walked;
  auto find = [&](const char* pin) -> const InstPin* {
    for (const InstPin& ip : pins)
      if (std::strcmp(ip.name, pin) == 0) return &ip;
    return nullptr;
  };
  char net[9];
  if (assigned) {
    for (int32_t i = g.assigns.head; i >= 0; i = g.assigns.nodes[i].next) {
      PinAssign& a = g.assigns.nodes[i].value;
      if (std::strcmp(a.refname, v.username) != 0) continue;
      const InstPin* ip = find(a.pin);
      if (!ip) continue;
      if (node_name(ip->node, net) != 0) return raise_key(msgkey::kAssignCheckNetNamePartRead);
      const bool same = std::strcmp(net, a.net) == 0;
      if (add_check(v.username, v.defname, a.pin, net, same ? 2 : 3) != 0) return raise_key(msgkey::kAssignCheckPinNetCheckAdd);
      if (same) a.status = 2;
    }
    return 0;
  }
  for (const PinNetPair& pr : entry.pairs) {
    const InstPin* ip = find(pr.pin);
    if (!ip) continue;
    if (node_name(ip->node, net) != 0) return raise_key(msgkey::kPinNetCheckPinActualNetFind);
    const bool same = std::strcmp(net, pr.net) == 0;
    if (add_check(v.username, v.defname, pr.pin, net, same ? 2 : 3) != 0) return raise_key(msgkey::kPinNetCheckNoMemPinNetCheck);
    if (same) continue;
    for (int32_t i = g.pinnets.head; i >= 0; i = g.pinnets.nodes[i].next)
      if (std::strcmp(g.pinnets.nodes[i].value.name, pr.net) == 0) g.pinnets.nodes[i].value.used = 1;
    if (add_check(v.username, v.defname, pr.pin, pr.net, 4) != 0) return raise_key(msgkey::kPinNetCheckNoMemPinNetCheck);
  }
  return 0;
}

// ---- component edges ---------------------------------------------------------------

// LEQ of a board pin name in its definition (routine 595): by alternate
// name, or by the pin number the name states.
bool name_leq(const DefEntry& d, const char* name, int16_t& leq) {
  if (!d.altnames.empty()) {
    for (int i = 0; i < d.numpins; ++i)
      if (std::strcmp(d.altnames[i].data(), name) == 0) {
        leq = d.leq[i];
        return true;
      }
    return false;
  }
  const char* p = name;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p < '0' || *p > '9') return false;
  long n = 0;
  while (*p >= '0' && *p <= '9' && n <= 32767) n = n * 10 + (*p++ - '0');
  if (n < 1 || n > d.numpins) return false;
  leq = d.leq[n - 1];
  return true;
}

// Schematic gate pins (nccipsch, routine 44). The edges hold node ids; the
// net base is added once the side's components are all built.
int gate_pins(Side& s, int cinvid, const Vtx& v, const netlist::Cinv& cinv, int entry) {
  Graph& g = graph();
  std::FILE* dbg1 = cpmsg::ncdbg(1);
  const int numpins = v.numedges;
  if (numpins <= 0) return 0;
  if (!platform::may_allocate()) return raise_key(msgkey::kSchGatePinsNoMemPinEdgesSchematic);
  std::vector<Edge> work(static_cast<std::size_t>(numpins));
  if (entry < 0) return raise_key(msgkey::kSchGatePinsDefinitionNotInTable);
  const DefEntry& d = g.defs[entry];
  const int nnodes = netlist::nlheader().nnodes;
  s.pnum.restart();
  int p2nd, node;
  netlist::Pdef pd;
  int r = netlist::nl1stpin(cinvid, p2nd, pd, node);
  if (r == -99) return raise_key(msgkey::kSchGatePinsFirstPinSchematicRead);
  int k = 0;
  for (; r == 0; ++k) {
    if (k >= numpins) {
      raise_key(msgkey::kSchGatePinsCountMismatch);
      if (dbg1) std::fprintf(dbg1, " ERROR in nccipsch  pinnmun = %d >= numpins = %d\n", k, numpins);
      return -1;
    }
    if (node >= nnodes) return raise_key(msgkey::kSchGatePinsNextPinSchematicRead);  // net out of range
    Edge& ed = work[k];
    ed.vertex = static_cast<int16_t>(node);
    ed.pos = static_cast<int16_t>(k);
    char pname[9];
    copy_record_name(pname, pd.name);
    int found = -1;
    for (int i = 0; found < 0 && i < static_cast<int>(d.pinnames.size()); ++i)
      if (std::strcmp(d.pinnames[i].data(), pname) == 0) found = i;
    if (found < 0) return raise_key(msgkey::kSchGatePinsNotDefinitionPin);
    ed.leq = d.leq[found];
    char buf[256] = {};
    int pr = s.pnum.token(cinv, k, buf, sizeof buf);
    if (pr == -99) {
      cpmsg::cpfatmsg(msgkey::kSchGatePinsPinNumberRead, cpmsg::kErrFile);
      if (dbg1) std::fprintf(dbg1, "pinnum: %d , buffer: FATAL\n", k);
    } else {
      if (pr != 0) buf[0] = '\0';
      int16_t id;
      if (ncpinid(buf, id) != 0) return -1;
      set_label(ed, id);
    }
    s.seen(p2nd, cinvid, k, ed.pinid);
    r = netlist::nlnxtpin(cinvid, p2nd, pd, node);
    if (r == -99) return raise_key(msgkey::kSchGatePinsNextPinSchematicRead);
  }
  if (k != numpins) {
    raise_key(msgkey::kSchGatePinsCountMismatch);
    if (dbg1) std::fprintf(dbg1, "  ERROR in nccipsch pinnmun = %d != numpins = %d\n", k, numpins);
    return -1;
  }
  if (ncaddedg(numpins, work.data()) != 0) return raise_key(msgkey::kSchGatePinsPinEdgesSchematicAdd);
  g.nextedge += numpins;
  return 0;
}

// Board gate pins (routines 45 and 107): the pins at the positions of one
// gate, found among the instance's pins by name. `physical` holds the
// gate's slot names, or is null for a part without a part-table entry;
// `slot` is the gate's first slot. What a slot finds depends on the
// definition only and is kept with it (the first gate that asks interns
// its names, in the order the gates are built).
// The keys board_gate_pins raises: those of the board gate pins, or of the
// gate-group gates.
struct GatePinKeys {
  cpmsg::Key undefined, nomem, add;
};
constexpr GatePinKeys kBoardGateKeys{msgkey::kBrdGatePinsDefinitionNotInTable, msgkey::kBrdGatePinsNoMemPinEdgesBoard,
                                     msgkey::kBrdGatePinsPinEdgesBoardAdd};
constexpr GatePinKeys kGroupGateKeys{msgkey::kGroupPinsDefinitionNotInTable, msgkey::kGroupPinsNoMemPinEdgesGate,
                                     msgkey::kGroupPinsPinEdgesGateAdd};

int board_gate_pins(const Side& s, const GatePinKeys& keys, DefSeen& ds, const std::vector<InstPin>& pins,
                    const PinName* physical, int slot, int ppg, bool leq_by_position) {
  Graph& g = graph();
  if (ppg <= 0) return 0;
  if (ds.entry < 0) return raise_key(keys.undefined);
  const DefEntry& d = g.defs[ds.entry];
  if (!platform::may_allocate()) return raise_key(keys.nomem);
  if (ds.slots.size() < static_cast<std::size_t>(slot + ppg)) ds.slots.resize(slot + ppg);
  std::vector<Edge> work(static_cast<std::size_t>(ppg));
  for (int j = 0; j < ppg; ++j) {
    DefSeen::Slot& sl = ds.slots[slot + j];
    if (!sl.made) {
      char name[9];
      std::memcpy(name, physical ? physical[j].data() : ds.pinname(j, s.deffrom), sizeof name);
      if (ncpinid(name, sl.id) != 0) return -1;
      for (int k = 0; k < ds.cdef.numpins && sl.pin < 0; ++k)
        if (std::strcmp(ds.pinname(k, s.deffrom), name) == 0) sl.pin = static_cast<int16_t>(k);
      sl.leqok = leq_by_position || name_leq(d, name, sl.leq);
      if (leq_by_position) sl.leq = j < static_cast<int>(d.leq.size()) ? d.leq[j] : 0;
      sl.made = 1;
    }
    // Only a look-up by name fails, and gate groups look up by position.
    if (!sl.leqok) return raise_key(msgkey::kBrdGatePinsPhysicalPinNotPartPin);
    Edge& ed = work[j];
    // A name that no pin of the instance has is an unconnected pin.
    ed.vertex = sl.pin >= 0 && sl.pin < static_cast<int>(pins.size())
                    ? static_cast<int16_t>(pins[sl.pin].node)
                    : -1;
    ed.pos = static_cast<int16_t>(j);
    set_label(ed, sl.id);
    ed.leq = sl.leq;
  }
  if (ncaddedg(ppg, work.data()) != 0) return raise_key(keys.add);
  g.nextedge += ppg;
  return 0;
}

// Colours a component vertex, puts it into its block and appends it.
int add_component(Vtx& v, cpmsg::Key block_failed, cpmsg::Key add_failed) {
  Graph& g = graph();
  v.newcolor = nccmpclr(v, 0, 1);
  if (put_in_block(v.newcolor, g.numvtx, v.tag, v.kind) != 0) return raise_key(block_failed);
  if (ncaddvtx(v) != 0) return raise_key(add_failed);
  ++g.numvtx;
  return 0;
}

// ---- component builder (routine 43) ------------------------------------------------

int build_components(Side& s) {
  Graph& g = graph();
  std::FILE* dbg1 = cpmsg::ncdbg(1);
  const bool board = s.index == 1;
  const int ncmpinv = std::max<int>(netlist::nlheader().ncmpinv, 0);
  if (board && static_cast<int>(g.firstgate.size()) < ncmpinv + 1)
    g.firstgate.resize(static_cast<std::size_t>(ncmpinv) + 1, 0);
  std::vector<InstPin> pins;
  netlist::Cinv inst;
  int id = -1;
  int r = netlist::nl1stciv(inst, id);
  if (r == -99) return raise_key(msgkey::kMixCompsFirstComponentInstanceRead);
  bool first = true;
  while (r == 0) {
    if (dbg1) {
      std::fprintf(dbg1, "\n");
      std::fprintf(dbg1, "         cinv name: %.8s  cdefid: %d  numvtx :  %d\n", inst.name,
                   inst.cdefid, g.numvtx);
      std::fprintf(dbg1, "         cinv pins: %d    cinv pars: %d", inst.cinvpins, inst.cinvpars);
      std::fprintf(dbg1, "         compchild: %d    parentid: %d\n", inst.compchild, inst.parentid);
    }
    DefSeen* ds = s.def(inst.cdefid);
    if (!ds) return raise_key(msgkey::kMixCompsDefinitionComponentInstanceRead);
    if (id >= 0 && id < static_cast<int>(s.cdefof.size())) s.cdefof[id] = inst.cdefid;
    const netlist::Cdef& cdef = ds->cdef;
    const char* ext = ds->ext;
    if (dbg1) {
      constexpr const char* kTrace[8] = {
          "             cdef name: %s",   "          cdef cmptype: %d\n",
          "          cdef extname: %d",   "          cdef numpins: %d\n",
          "         cdef numchild: %d",   "         cdef cdefpins: %d\n",
          "         cdef cdefpars: %d",   "         cdef numcdinv: %d\n"};
      trace_definition(dbg1, kTrace, ext, cdef);
    }
    Vtx v;
    const bool excluded = cdef.cmptype == -2 || cdef.cmptype == -1 || cdef.numchild > 0 || first;
    first = false;
    v.kind = excluded ? kExcluded : kComponent;
    v.status = excluded ? kMatched : kNew;
    v.tag = 0;
    if (board && !excluded) {
      if (compare_mech(s, id, v.tag) != 0) return raise_key(msgkey::kMixCompsCOMPAREAttributeBoardTest);
      if (inst.cdefid >= 0 && inst.cdefid < static_cast<int>(g.jumper.size()) && g.jumper[inst.cdefid])
        v.tag = 1;
    }
    v.parent = static_cast<int16_t>(s.base + inst.parentid);
    copy_record_name(v.username, inst.name);
    upper(v.username);
    std::memcpy(v.defname, ds->shortname, sizeof v.defname);
    v.parttype[0] = '\0';
    v.numedges = cdef.numpins;
    const int entry = ds->table;
    const int defentry = ds->entry;
    int nvtx = 1;
    const PartEntry* part = nullptr;
    bool walked = false;  // the part's pins are in `pins` already
    int walk = 0;         // and instance_pins returned this
    if (excluded || entry < 0) {
      std::memcpy(v.refname, v.username, sizeof v.refname);
      if (!excluded) v.status = kSuspect;
    } else if (!board) {
      char ref[256] = {};
      int rr = netlist::nlgtrefn(inst, ref, sizeof ref);
      if (rr == -99) {
        raise_key(msgkey::kMixCompsRefdesRead);
        if (dbg1)
          std::fprintf(dbg1, "defname: %s username: %s refname: FATAL\n", v.defname, v.username);
        return -1;
      }
      if (rr != 0) ref[0] = '\0';
      copy_record_name(v.refname, ref);
      std::memcpy(v.parttype, partref().symbols[entry].parttype, sizeof v.parttype);
      if (gate_attributes(s, id, v) != 0) return raise_key(msgkey::kMixCompsGateAttributesSchematicRead);
      upper(v.parttype);
    } else {
      part = &partref().parts[entry];
      if (v.username[0] == 'U' && v.username[1] == 'C' && !g.sysnamed.push(g.numvtx)) {
        raise_key(msgkey::kSysNamedNoMemList);
        return raise_key(msgkey::kMixCompsSystemNamedBoardList);
      }
      std::memcpy(v.refname, v.username, sizeof v.refname);
      std::memcpy(v.parttype, v.defname, sizeof v.parttype);
      // One walk of the part's pins serves the assignment check and the gates.
      walk = instance_pins(s, id, *ds, pins);
      walked = true;
      if (check_assignments(v, *part, walk == 0 ? &pins : nullptr) != 0) return raise_key(msgkey::kMixCompsPinAssignmentsBoardCheck);
      if (part->groups.empty()) {
        v.numedges = part->pinspergate;
        nvtx = part->gates;
      }
    }
    if (board && v.kind == kComponent && (walked ? walk : instance_pins(s, id, *ds, pins)) != 0)
      return raise_key(msgkey::kMixCompsGatePinEdgesBuild);
    if (part && !part->groups.empty()) {
      // Gate groups (routine 106): one vertex per gate of each group.
      int total = 0, slot = 0;
      for (const GateGroup& grp : part->groups) {
        v.numedges = grp.pinspergate;
        for (int i = 0; i < grp.gates; ++i, slot += grp.pinspergate) {
          v.edges = g.nextedge;
          if (v.kind == kComponent &&
              board_gate_pins(s, kGroupGateKeys, *ds, pins,
                              grp.physical.data() + static_cast<std::size_t>(i) * grp.pinspergate,
                              slot, grp.pinspergate, true) != 0)
            return raise_key(msgkey::kGroupsPinEdgesBuild);
          if (add_component(v, msgkey::kGroupsGateBlockAdd, msgkey::kGroupsGateGraphAdd) != 0) return raise_key(msgkey::kMixCompsGateGroupsBoardBuild);
        }
        total += grp.gates;
      }
      nvtx = total;
    } else {
      for (int i = 0; i < nvtx; ++i) {
        v.edges = g.nextedge;
        if (v.kind == kComponent) {
          if (!board) {
            if (gate_pins(s, id, v, inst, defentry) != 0) return raise_key(msgkey::kMixCompsPinEdgesSchematicBuild);
          } else {
            const PinName* slots =
                part ? part->physical.data() + static_cast<std::size_t>(i) * part->pinspergate : nullptr;
            if (part && part->physical.size() < static_cast<std::size_t>(i + 1) * part->pinspergate)
              return raise_key(msgkey::kMixCompsGatePinEdgesBuild);
            if (board_gate_pins(s, kBoardGateKeys, *ds, pins, slots, i * v.numedges, v.numedges, false) != 0)
              return raise_key(msgkey::kMixCompsGatePinEdgesBuild);
          }
        }
        if (add_component(v, msgkey::kMixCompsVertexBlockAdd, msgkey::kMixCompsVertexGraphAdd) != 0) return -1;
      }
    }
    if (board && id >= 0 && id < ncmpinv)
      g.firstgate[id + 1] = static_cast<int16_t>(g.firstgate[id] + nvtx);
    r = netlist::nlnxtciv(inst, id);
    if (r == -99) return raise_key(msgkey::kMixCompsNextComponentInstanceRead);
  }
  if (board) {
    if (!platform::may_allocate()) return raise_key(msgkey::kMixCompsJumperFlagsBoardFree);
    g.jumper = {};
  }
  return 0;
}

// ---- net pins --------------------------------------------------------------------

// Owner of a pin-to-node entry and its definition.
struct Owner {
  int cinvid = -1, pos = -1;
  int16_t id = 0;  // pin-number id the gate's pins interned, 0 none
  DefSeen* d = nullptr;
};

// The keys owner_of raises: those of the schematic or of the board net pins.
struct OwnerKeys {
  cpmsg::Key no_owner, unread, no_definition, undefined;
};
constexpr OwnerKeys kSchematicOwnerKeys{msgkey::kSchNetPinsGateOwnsPinFind, msgkey::kSchNetPinsGateSchematicNetRead,
                                        msgkey::kSchNetPinsDefinitionNameGateRead,
                                        msgkey::kSchNetPinsDefinitionNotInTable};
constexpr OwnerKeys kBoardOwnerKeys{msgkey::kBrdNetPinsPartOwnsPinFind, msgkey::kBrdNetPinsPartBoardNetRead,
                                    msgkey::kBrdNetPinsDefinitionNamePartRead, msgkey::kBrdNetPinsDefinitionNotInTable};

int owner_of(Side& s, int p2nd, Owner& o, const OwnerKeys& keys) {
  const int ncmpinv = netlist::nlheader().ncmpinv;
  const PinSeen* seen =
      p2nd >= 0 && p2nd < static_cast<int>(s.pnods.size()) ? &s.pnods[p2nd] : nullptr;
  if (seen && seen->cinv >= 0) {
    o.cinvid = seen->cinv;
    o.pos = seen->pos;
    o.id = seen->id;
  } else if (netlist::owner_of_pin(p2nd, o.cinvid, o.pos) != 0 &&
             netlist::nlpn2idc(p2nd, o.cinvid, o.pos) != 0) {
    return raise_key(keys.no_owner);
  }
  if (o.cinvid < 0 || o.pos < 0 || o.pos > kMaxPinPos || o.cinvid >= ncmpinv)
    return raise_key(keys.no_owner);
  int cdefid = o.cinvid < static_cast<int>(s.cdefof.size()) ? s.cdefof[o.cinvid] : -1;
  if (cdefid < 0) {
    netlist::Cinv inst;
    if (netlist::nlgetciv(o.cinvid, inst) != 0) return raise_key(keys.unread);
    cdefid = inst.cdefid;
  }
  o.d = s.def(cdefid);
  if (!o.d) return raise_key(keys.no_definition);
  if (o.d->entry < 0) return raise_key(keys.undefined);
  return 0;
}

// Pin-number id of a schematic pin that its gate did not intern (routine 529).
int pin_number(int cinvid, int pos, int16_t& id) {
  netlist::Cinv inst;
  if (netlist::nlgetciv(cinvid, inst) != 0) return raise_key(msgkey::kNetPinInstancePinNetRead);
  char buf[256] = {};
  int r = netlist::nlgtrefp(inst, pos, buf, sizeof buf);
  if (r == -99) return raise_key(msgkey::kNetPinPinNumberRead);
  if (r != 0) buf[0] = '\0';
  return ncpinid(buf, id);
}

// LEQ of a schematic net edge (routine 591): the LEQ of the definition
// pin named like the logical pin at this pin's position in the gate.
int16_t net_leq(DefSeen& ds, int pos) {
  const Graph& g = graph();
  const DefEntry& d = g.defs[ds.entry];
  if (pos < 0 || pos >= d.numpins || pos >= static_cast<int>(d.pinnames.size())) return 0;
  if (ds.netleq.size() != static_cast<std::size_t>(d.numpins))
    ds.netleq.assign(static_cast<std::size_t>(d.numpins), INT16_MIN);
  int16_t& leq = ds.netleq[pos];
  if (leq != INT16_MIN) return leq;
  leq = 0;
  const SymbolEntry& sym = partref().symbols[ds.table];
  int lp = cplogpos(d.pinnames[pos].data(), ds.shortname);
  if (lp >= 0 && lp < static_cast<int>(sym.logical.size()))
    for (int i = 0; i < d.numpins; ++i)
      if (std::strcmp(d.pinnames[i].data(), sym.logical[lp].data()) == 0) {
        leq = d.leq[i];
        break;
      }
  return leq;
}

// Schematic net pins (routine 50).
int schematic_net_pins(Side& s, const std::vector<int32_t>& pins, std::vector<Edge>& out) {
  Graph& g = graph();
  for (int32_t p2nd : pins) {
    Owner o;
    if (owner_of(s, p2nd, o, kSchematicOwnerKeys) != 0) return -1;
    if (o.d->table < 0) return raise_key(msgkey::kSchNetPinsNoSymbolEntry);
    Edge ed;
    int16_t id = o.id;
    if (id == 0 && pin_number(o.cinvid, o.pos, id) != 0) return raise_key(msgkey::kSchNetPinsPinNumberPinRead);
    const int vtx = s.base + o.cinvid;
    if (vtx >= g.numvtx) return raise_key(msgkey::kSchNetPinsGateVertexPinRead);
    ed.vertex = static_cast<int16_t>(vtx);
    ed.pos = static_cast<int16_t>(o.pos);
    set_label(ed, id);
    ed.leq = net_leq(*o.d, o.pos);
    if (vertex_row(vtx).kind != kComponent) ed.pos = kDroppedBare;
    out.push_back(ed);
  }
  return 0;
}

// Board pin to gate (routine 538): the gate whose physical slot names the
// pin, its position there and its share count. It depends on the
// definition and the pin position only and is kept with the definition.
const DefSeen::PinGate* pin_gate(const Side& s, DefSeen& ds, int pos) {
  Graph& g = graph();
  DefSeen::PinGate* pg = &ds.straygate;
  if (pos >= 0 && pos < ds.cdef.numpins) {
    if (ds.pingates.empty()) ds.pingates.assign(static_cast<std::size_t>(ds.cdef.numpins), {});
    pg = &ds.pingates[pos];
    if (pg->made) return pg;
  } else {
    ds.straygate = DefSeen::PinGate{};
  }
  const char* name = ds.pinname(pos, s.deffrom);
  if (ncpinid(name, pg->id) != 0) return nullptr;
  pg->leqok = name_leq(g.defs[ds.entry], name, pg->leq);
  pg->made = 1;
  if (ds.table < 0) return pg;
  const PartEntry& part = partref().parts[ds.table];
  int gatebase = 0;
  auto walk = [&](const std::vector<PinName>& physical, const std::vector<int16_t>& share,
                  int gates, int ppg) {
    if (ppg <= 0) return false;
    std::size_t n = std::min(physical.size(), static_cast<std::size_t>(gates) * ppg);
    for (std::size_t k = 0; k < n; ++k) {
      if (std::strcmp(physical[k].data(), name) != 0) continue;
      pg->gate = static_cast<int16_t>(gatebase + static_cast<int>(k / ppg));
      pg->pos = static_cast<int16_t>(k % ppg);
      pg->share = static_cast<int16_t>(k < share.size() ? std::max<int>(share[k], 1) : 1);
      return true;
    }
    gatebase += gates;
    return false;
  };
  if (part.groups.empty()) {
    walk(part.physical, part.share, part.gates, part.pinspergate);
  } else {
    for (const GateGroup& grp : part.groups)
      if (walk(grp.physical, grp.share, grp.gates, grp.pinspergate)) break;
  }
  return pg;
}

// Board net pins (routine 51): a pin shared by several gates connects the
// net to each of them, and the net is tagged.
int board_net_pins(Side& s, const std::vector<int32_t>& pins, std::vector<Edge>& out,
                   int16_t& tag) {
  Graph& g = graph();
  for (int32_t p2nd : pins) {
    Owner o;
    if (owner_of(s, p2nd, o, kBoardOwnerKeys) != 0) return -1;
    if (o.cinvid + 1 >= static_cast<int>(g.firstgate.size())) {
      raise_key(msgkey::kPinToGateBoardPartRead);
      return raise_key(msgkey::kBrdNetPinsPinBoardNetMap);
    }
    const DefSeen::PinGate* pg = pin_gate(s, *o.d, o.pos);
    if (!pg) {
      raise_key(msgkey::kPinToGateDefinitionBoardPartRead);
      return raise_key(msgkey::kBrdNetPinsPinBoardNetMap);
    }
    const int first = g.firstgate[o.cinvid] + pg->gate, end = g.firstgate[o.cinvid + 1];
    if (pg->share > 1) tag = 1;
    for (int j = 0; j < pg->share; ++j) {
      // Gates beyond the instance's own vertices are not its gates.
      if (first + j >= end) break;
      const int vtx = s.base + first + j;
      if (vtx >= g.numvtx) return raise_key(msgkey::kBrdNetPinsGateVertexPinRead);
      Edge ed;
      ed.vertex = static_cast<int16_t>(vtx);
      // A pin that no gate has (pg->pos -1) is dropped.
      ed.pos = pg->pos >= 0 ? pg->pos : kDropped;
      set_label(ed, pg->id);
      ed.leq = 0;
      if (tag != 1) {
        if (!pg->leqok) return raise_key(msgkey::kBrdNetPinsNotDefinitionPin);
        ed.leq = pg->leq;
      }
      if (vertex_row(vtx).kind != kComponent) ed.pos = kDroppedBare;
      out.push_back(ed);
    }
  }
  return 0;
}

// ---- ncnetpcb (routine 49) -------------------------------------------------------

int build_nets(Side& s) {
  Graph& g = graph();
  std::FILE* dbg1 = cpmsg::ncdbg(1);
  const int nnodes = netlist::nlheader().nnodes;
  std::vector<int32_t> pins;
  std::vector<Edge> edges;
  for (int n = 0; n < nnodes; ++n) {
    netlist::Node node;
    int r = netlist::nlfndnod(n, node);
    if (r != 0) {
      raise_key(msgkey::kMixNetsNetNetlistRead);
      if (dbg1) {
        std::fprintf(dbg1, " ERROR from nlfndnod in ncnetpcb retcode = %d", r);
        std::fprintf(dbg1, " nodeid=%d\n", n);
      }
      return -1;
    }
    Vtx v;
    v.kind = kNet;
    v.status = kNew;
    v.tag = 0;
    v.parent = static_cast<int16_t>(node.gnode >= 0 ? s.base + node.gnode : s.base);
    blanks8(v.defname);
    blanks8(v.refname);
    blanks8(v.parttype);
    copy_record_name(v.username, node.name);
    pins.clear();
    const int32_t* indexed = nullptr;
    int32_t count = 0;
    if (netlist::pins_of_net(n, indexed, count) == 0) {
      pins.assign(indexed, indexed + count);
    } else {
      int p2nd = -1, start = 0;
      while ((r = netlist::nlnod2pn(n, p2nd, start)) == 0) pins.push_back(p2nd);
      if (r == -99) {
        raise_key(msgkey::kNetPinCountCount);
        return raise_key(msgkey::kMixNetsPinsNetCount);
      }
    }
    edges.clear();
    if (s.index == 0) {
      if (schematic_net_pins(s, pins, edges) != 0) return raise_key(msgkey::kMixNetsSchematicPinEdgesBuild);
    } else if (board_net_pins(s, pins, edges, v.tag) != 0) {
      return raise_key(msgkey::kMixNetsBoardPinEdgesBuild);
    }
    if (edges.size() > 32767) return raise_key(msgkey::kMixNetsBoardPinEdgesBuild);
    v.numedges = static_cast<int16_t>(edges.size());
    v.edges = g.nextedge;
    if (!edges.empty()) {
      if (ncaddedg(v.numedges, edges.data()) != 0) return raise_key(msgkey::kMixNetsNetVertexGraphAdd);
      g.nextedge += v.numedges;
    }
    if (ncnetclr(v, 0, 0, 1, v.newcolor) != 0) return raise_key(msgkey::kMixNetsColourNetCompute);
    if (put_in_block(v.newcolor, g.numvtx, v.tag, v.kind) != 0) return raise_key(msgkey::kMixNetsNetVertexBlockAdd);
    if (ncaddvtx(v) != 0) return raise_key(msgkey::kMixNetsNetVertexGraphAdd);
    ++g.numvtx;
  }
  return 0;
}

}  // namespace

// ---- load step of a mixed run ------------------------------------------------------

int ncldmix(int format, cpmsg::Key& failed) {
  Graph& g = graph();
  Side s;
  side_of(s);
  if (format != netlist::kSchematicFormat && s.index == 1 && mark_jumpers() != 0) {
    failed = msgkey::kSideJumperDefinitionsBoardMark;
    return -1;
  }
  s.firstedge = g.nextedge;
  if (build_components(s) != 0) {
    failed = msgkey::kSideComponentVerticesNetlistBuild;
    return -1;
  }
  // Component edges name nets by node id until the number of component
  // vertices, and so the first net vertex, is known.
  const int netbase = g.numvtx;
  for (int32_t i = s.firstedge; i < g.nextedge && i < static_cast<int32_t>(g.edgestore.size()); ++i)
    if (g.edgestore[i].vertex >= 0)
      g.edgestore[i].vertex = static_cast<int16_t>(netbase + g.edgestore[i].vertex);
  if (build_nets(s) != 0) {
    failed = msgkey::kSideNetVerticesNetlistBuild;
    return -1;
  }
  return 0;
}

}  // namespace model
