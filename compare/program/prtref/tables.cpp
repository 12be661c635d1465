// Symbol table and part table of the part-reference data.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "compare/messages/messages.h"
#include "compare/program/prtref/prtref.h"
#include "netlist/netlist.h"
#include "platform/platform.h"

namespace prtref {

namespace {

using cpmsg::raise_key;
using model::PinName;

// A buffer for the attribute values of the open netlist.
std::vector<char> value_buffer() { return std::vector<char>(model::ncvalsize(), '\0'); }

// The keys both tables raise, each from its own routine.
struct TableKeys {
  cpmsg::Key open, nomem, first, name, first_attr, value, next_attr, pairs, nets, next;
};
constexpr TableKeys kSymbolKeys{msgkey::kSymbolsNetlistNotOpened,     msgkey::kSymbolsNoMemOrValueRead,
                                msgkey::kSymbolsFirstDefOrNextAttrRead, msgkey::kSymbolsNameDefinitionRead,
                                msgkey::kSymbolsFirstAttributeDefinitionRead, msgkey::kSymbolsPECPKSRValueDefinitionRead,
                                msgkey::kSymbolsNextAttributeDefinitionRead, msgkey::kSymbolsPinNetPairsRead,
                                msgkey::kSymbolsPinNetNetsAdd,          msgkey::kSymbolsNextDefinitionNetlistRead};
constexpr TableKeys kPartKeys{msgkey::kPartsBoardNetlistOpen,        msgkey::kPartsNoMemPartTable,
                              msgkey::kPartsFirstDefinitionNetlistRead, msgkey::kPartsNameDefinitionRead,
                              msgkey::kPartsFirstAttributeDefinitionRead, msgkey::kPartsPECPKGValueDefinitionRead,
                              msgkey::kPartsNextAttributeDefinitionRead, msgkey::kPartsPinNetPairsRead,
                              msgkey::kPartsPinNetNetsAdd,           msgkey::kPartsNextDefinitionNetlistRead};

// How a table build failed: the table's key still to raise, or none when
// the failed step raised its own.
struct Fault {
  bool failed = false;
  std::optional<cpmsg::Key> key;
};
int fail(Fault& f, cpmsg::Key key) {
  f = {true, key};
  return -1;
}
int fail_raised(Fault& f) {
  f = {true, std::nullopt};
  return -1;
}

// First parameter of definition `id` named `name`; 0 found, -1 none, and
// the routine's failure (first = first parameter, next = next parameter).
int find_param(int id, const char* name, netlist::Parm& pm, cpmsg::Key first, cpmsg::Key next) {
  int r = netlist::nl1stpar(netlist::kParCdef, id, pm);
  while (r == 0) {
    if (netlist::nlnamcmp(pm.name, name, 8) == 0) return 0;
    r = netlist::nlnxtpar(netlist::kParCdef, id, pm);
    if (r == -99) {
      raise_key(next);
      return -99;
    }
  }
  if (r == -99) {
    raise_key(first);
    return -99;
  }
  return -1;
}

void decimal_names(std::vector<PinName>& names, int n) {
  names.assign(static_cast<std::size_t>(n), PinName{});
  for (int i = 0; i < n; ++i) cppinset(names[i], i + 1);
}

// The two lines of a definition given the default packaging data: error
// file, and on the schematic side also the screen.
void default_lines(const char* first, const char* name, bool screen) {
  char line[80];
  std::snprintf(line, sizeof line, first, name);
  const char* second = "       Assuming default packaging data.";
  cpmsg::cperrlin(line);
  cpmsg::cperrlin(second);
  if (screen) cpmsg::screen_printf("%s\n%s\n", line, second);
}

// PIN=NET pairs of a record (routine 505): 0, -1 no first index, -99 failed.
int read_pairs(const Records& rs, const prtfile::Record& rec, std::vector<model::PinNetPair>& out) {
  if (rec.firstpair == -1) return -1;
  if (!platform::may_allocate()) {
    raise_key(msgkey::kPinNetNoMemPairs);
    return -99;
  }
  std::vector<uint8_t> bytes(static_cast<std::size_t>(rec.pinnets) * prtfile::kPairSize);
  long want = static_cast<long>(bytes.size());
  if (rs.file < 0 || rec.firstpair < 0 ||
      platform::seek(rs.file, prtfile::pair_offset(rs.count, rec.firstpair)) < 0 ||
      platform::read(rs.file, bytes.data(), want) != want) {
    raise_key(msgkey::kPinNetPairsCutShort);
    return -99;
  }
  out.assign(static_cast<std::size_t>(rec.pinnets), model::PinNetPair{});
  for (int i = 0; i < rec.pinnets; ++i)
    prtfile::get_pair(bytes.data() + static_cast<std::size_t>(i) * prtfile::kPairSize, out[i].pin,
                      out[i].net);
  return 0;
}

// Adds the nets of the pairs to the PIN=NET net list (routine 506).
int add_nets(const std::vector<model::PinNetPair>& pairs) {
  model::List<model::PinNetName>& l = model::graph().pinnets;
  for (const model::PinNetPair& p : pairs) {
    bool known = false;
    for (int32_t i = l.head; i >= 0 && !known; i = l.nodes[i].next)
      known = std::strcmp(l.nodes[i].value.name, p.net) == 0;
    if (known) continue;
    model::PinNetName node;
    std::snprintf(node.name, sizeof node.name, "%s", p.net);
    if (!l.push(node)) return raise_key(msgkey::kPinNetListNoMemNode);
  }
  return 0;
}

void close_netlist() {
  netlist::nlstop();
  netlist::nldelwkf();
}

bool primitive(const netlist::Cdef& c) { return c.numchild <= 0 && c.cmptype != -1; }

// What an entry takes from its SPKSR record (the other table's name is
// already set), or without one the name derived from its own (`own` with
// `suffix`, into `other`); the full part type is then the entry's part
// name `partname`. `lenient`: a record without a first pair leaves the
// entry without pairs instead of failing.
template <class Entry>
int take_record(const Records& rs, const prtfile::Record* rec, Entry& e, const char* own,
                const char* suffix, char* other, const char* partname, bool lenient, const TableKeys& keys,
                Fault& f) {
  if (!rec) {
    cpdefnam(own, suffix, other);
    std::snprintf(e.fullpart, sizeof e.fullpart, "%s", partname);
    e.pinnets = 0;
    return 0;
  }
  std::snprintf(e.fullpart, sizeof e.fullpart, "%s", rec->parttype);
  e.pinnets = rec->pinnets;
  if (e.pinnets > 0) {
    model::graph().pinnetflag = 1;
    int r = read_pairs(rs, *rec, e.pairs);
    if (lenient ? r == -99 : r != 0) return fail(f, keys.pairs);
    if (add_nets(e.pairs) != 0) return fail(f, keys.nets);
  }
  return 0;
}

// ---- one symbol-table entry ---------------------------------------------------

// The entry of schematic definition k; 0, or -1 with the failure in f.
int symbol_entry(const Records& rs, int id, int k, model::SymbolEntry& e, const netlist::Cdef& cdef,
                 std::vector<char>& value, Fault& f) {
  model::Graph& g = model::graph();
  char ext[41] = {};
  if (netlist::nlgetcdn(id, ext, sizeof ext) != 0) return fail(f, kSymbolKeys.name);
  model::base_name(ext, e.symname);
  if (!primitive(cdef)) return 0;
  const int numpins = std::max<int>(cdef.numpins, 0);

  netlist::Parm pm;
  int r = find_param(id, "PECPKSR", pm, kSymbolKeys.first_attr, kSymbolKeys.next_attr);
  if (r < -1) return fail_raised(f);
  bool have = false;
  if (r == 0) {
    if (netlist::nlgetstr(pm.strid, value.data(), value.size()) != 0) return fail(f, kSymbolKeys.value);
    int pr = cppksr(value.data(), numpins, e);
    if (pr < 0) return fail_raised(f);
    have = pr == 0;
    if (pr == kBadValue) default_lines("Error: Bad PKSR Data for component %s.", ext, true);
  } else {
    default_lines("Error: Could not find PKSR Data for component %s.", ext, true);
  }
  if (!have) {
    if (model::ncpairadd(g.schnopkg, static_cast<int16_t>(k), -1) != 0) return fail(f, msgkey::kSymbolsNoMemNoPackagingList);
    e.gates = 1;
    e.pinspergate = static_cast<int16_t>(numpins);
    if (!platform::may_allocate()) return fail(f, msgkey::kSymbolsNoMemDefaultPhysicalPin);
    decimal_names(e.physical, numpins);
  }

  // Logical pin names (routine 564).
  if (!platform::may_allocate()) {
    raise_key(msgkey::kLogicalPinsNoMemNames);
    return fail(f, msgkey::kSymbolsLogicalPinNamesRead);
  }
  e.logical.assign(static_cast<std::size_t>(numpins), PinName{});
  for (int i = 0; i < numpins; ++i) {
    netlist::Pdef pd;
    if (netlist::nlgetpin(cdef.cdefpins + i, pd) != 0) {
      raise_key(msgkey::kLogicalPinsPinDefinitionRead);
      return fail(f, msgkey::kSymbolsLogicalPinNamesRead);
    }
    model::copy_record_name(e.logical[i].data(), pd.name);
  }
  cplogsrt(e);

  const prtfile::Record* rec = nullptr;
  for (const prtfile::Record& r : rs.recs)
    if (!rec && std::strcmp(r.symbol, e.symname) == 0) rec = &r;
  if (rec) model::base_name(rec->parttype, e.parttype);
  // Any failure to read the pairs fails the symbol table.
  return take_record(rs, rec, e, e.symname, ".PRT", e.parttype, e.parttype, false, kSymbolKeys, f);
}

// ---- one part-table entry --------------------------------------------------------

int part_entry(const Records& rs, int id, int k, model::PartEntry& e, const netlist::Cdef& cdef,
               std::vector<char>& value, long& gates, long& pins, Fault& f) {
  model::Graph& g = model::graph();
  char ext[41] = {};
  if (netlist::nlgetcdn(id, ext, sizeof ext) != 0) return fail(f, kPartKeys.name);
  model::base_name(ext, e.partname);
  const long m = std::max<int>(cdef.numcdinv, 0);
  const int numpins = std::max<int>(cdef.numpins, 0);
  if (!primitive(cdef)) {
    gates += m;
    pins += numpins * m;
    return 0;
  }

  netlist::Parm pm;
  int r = find_param(id, "PECPKG", pm, kPartKeys.first_attr, kPartKeys.next_attr);
  if (r < -1) return fail_raised(f);
  bool have = false;
  if (r == 0) {
    if (netlist::nlgetstr(pm.strid, value.data(), value.size()) != 0) return fail(f, kPartKeys.value);
    int gg = 0, pp = 0;
    model::PartEntry parsed;
    int pr = cprdpkg(value.data(), parsed, numpins, gg, pp);
    if (pr < 0) return fail_raised(f);
    if (pr == 0) {
      std::memcpy(parsed.partname, e.partname, sizeof e.partname);
      e = std::move(parsed);
      gates += m * gg;
      pins += m * pp;
      have = true;
    } else {
      default_lines("Error: Bad SPKG Data for component %s.", ext, false);
    }
  } else {
    default_lines("Error: Could not find SPKG Data for component %s.", ext, false);
  }
  if (!have) {
    if (model::ncpairadd(g.brdnopkg, -1, static_cast<int16_t>(k)) != 0) return fail(f, msgkey::kPartsNoMemNoPackagingList);
    e.gates = 1;
    e.pinspergate = static_cast<int16_t>(numpins);
    gates += m;
    pins += numpins * m;
    if (!platform::may_allocate()) return fail(f, msgkey::kPartsNoMemDefaultLogicalPin);
    decimal_names(e.logical, numpins);
  }

  r = find_param(id, "PECANPN", pm, kPartKeys.first_attr, kPartKeys.next_attr);
  if (r < -1) return fail_raised(f);
  if (r == 0 && netlist::nlgetstr(pm.strid, value.data(), value.size()) != 0) return fail(f, kPartKeys.value);
  if (!have) {
    // Default data: slot k is the part's pin k, named as the part names its
    // pins: by its PECANPN field, else by its number.
    if (!platform::may_allocate()) return fail(f, msgkey::kPartsNoMemDefaultPhysicalPin);
    e.physical = e.logical;
    if (r == 0) cpanpnpin(value.data(), e.physical);
    if (!platform::may_allocate()) return fail(f, msgkey::kPartsNoMemDefaultShareCounts);
    e.share.assign(static_cast<std::size_t>(numpins), 1);
  } else {
    if (r == 0)
      cpanpn(value.data(), e);
    else
      cppinnum(e);
    cplogsrt(e);
  }

  const prtfile::Record* rec = nullptr;
  for (const prtfile::Record& r : rs.recs) {
    char shortpart[13];
    model::base_name(r.parttype, shortpart);
    if (!rec && std::strcmp(shortpart, e.partname) == 0) rec = &r;
  }
  if (rec) model::base_name(rec->symbol, e.symname);  // already short: the same name
  // A record without a first pair gives the part no pairs.
  return take_record(rs, rec, e, e.partname, ".SYM", e.symname, e.partname, true, kPartKeys, f);
}

// Builds one table entry per definition of the netlist at `path`, in the
// order the walk gives them; a failure, with the table's key of the failed
// step (open, table, first or next definition) or of the entry, in the result. The library is stopped again; with
// `next_load` (another netlist is loaded next) a table built keeps the work
// files for that load. The walk reads definitions, their pins, parameters
// and strings alone. `ncmpinv` receives the netlist's instance count (0
// when it cannot be opened).
template <class Entry, class Build>
Fault build_table(const char* path, const TableKeys& keys, std::vector<Entry>& table, int& ncmpinv, bool next_load,
                  Build entry) {
  Fault f;
  ncmpinv = 0;
  if (cpmsg::open_definitions(path) != 0) fail(f, keys.open);
  if (!f.failed) {
    ncmpinv = std::max<int>(netlist::nlheader().ncmpinv, 0);
    if (!platform::may_allocate()) fail(f, keys.nomem);
  }
  if (!f.failed) {
    const int ncmpdef = std::max<int>(netlist::nlheader().ncmpdef, 0);
    table.assign(static_cast<std::size_t>(ncmpdef), Entry{});
    std::vector<char> value = value_buffer();
    netlist::Cdef cdef;
    int id = -1;
    int r = netlist::nl1stcdf(cdef, id);
    if (r == -99) fail(f, keys.first);
    for (int k = 0; r == 0 && !f.failed; ++k) {
      if (k >= ncmpdef) {
        fail(f, keys.next);  // more definitions than the header counts
        break;
      }
      if (entry(id, k, cdef, value, f) != 0) {
        f.failed = true;
        break;
      }
      r = netlist::nlnxtcdf(cdef, id);
      if (r == -99) fail(f, keys.next);
    }
  }
  if (!f.failed && next_load)
    netlist::keep_work_files();
  else
    close_netlist();
  return f;
}

}  // namespace

// ---- symbol table (routine 560) ---------------------------------------------------

int cpsymtab(const Records& rs, const char* schpath, std::vector<model::SymbolEntry>& symbols) {
  int ncmpinv = 0;
  // The part table's load follows.
  Fault f = build_table(schpath, kSymbolKeys, symbols, ncmpinv, true,
                        [&](int id, int k, const netlist::Cdef& cdef, std::vector<char>& value, Fault& m) {
                          return symbol_entry(rs, id, k, symbols[k], cdef, value, m);
                        });
  if (!f.failed) return 0;
  return f.key ? raise_key(*f.key) : -1;
}

// ---- part table (routine 561) ------------------------------------------------------

int cpprttab(const Records& rs, const char* brdpath, std::vector<model::PartEntry>& parts, long& gates, long& pins) {
  model::Graph& g = model::graph();
  gates = 0;
  pins = 0;
  int ncmpinv = 0;
  Fault f = build_table(brdpath, kPartKeys, parts, ncmpinv, false,
                        [&](int id, int k, const netlist::Cdef& cdef, std::vector<char>& value, Fault& m) {
                          return part_entry(rs, id, k, parts[k], cdef, value, gates, pins, m);
                        });
  int rc = 0;
  if (f.failed) rc = f.key ? raise_key(*f.key) : -1;
  if (!platform::may_allocate()) return raise_key(msgkey::kPartsNoMemFirstGateTable);
  g.firstgate.assign(static_cast<std::size_t>(ncmpinv) + 1, 0);
  return rc;
}

}  // namespace prtref
