// Loading a netlist into the graph: component vertices with their pin
// edges, then net vertices with theirs (like-for-like runs).
#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <string_view>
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

// Attribute values are read into a generous buffer and cut to the field.
constexpr std::size_t kValueSize = 256;

// Side being loaded: 0 or 1.
int side() { return graph().sidesloaded > 0 ? 1 : 0; }

// Definition entries of the side being loaded: [from, to).
void side_defs(int& from, int& to) {
  Graph& g = graph();
  int n1 = g.ndefs1 >= 0 ? g.ndefs1 : cpmsg::settings().ncmpdef[0];
  if (n1 > static_cast<int>(g.defs.size())) n1 = static_cast<int>(g.defs.size());
  if (side() == 0) {
    from = 0;
    to = n1;
  } else {
    from = n1;
    to = static_cast<int>(g.defs.size());
  }
}

void set_pin(Edge& ed, uint16_t id) { ed.pinid = static_cast<int16_t>(id); }

void blanks8(char* f) {
  std::memset(f, ' ', 8);
  f[8] = '\0';
}

// Pin-number id of the pin-number string read into buf (empty when absent).
int intern(const char* buf, uint16_t& label) {
  int16_t id;
  if (ncpinid(buf, id) != 0) return -1;
  label = static_cast<uint16_t>(id);
  return 0;
}

// The 8 bytes of a record name as one word, zero from its first NUL on, so
// that equal names give equal words (read whole: building the name byte by
// byte and reading it back at once would stall the load).
uint64_t name_word(const char* name) {
  static_assert(std::endian::native == std::endian::little);
  uint64_t w;
  std::memcpy(&w, name, sizeof w);
  const uint64_t zero = (w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull;
  if (zero != 0) w &= ((zero & (~zero + 1)) >> 7) - 1;  // keep the bytes before the first NUL
  return w;
}

// The definition of a CDEF id with its name, read once per side.
CdefSeen* read_cdef(int cdefid) {
  LoadState& ls = load_state();
  bool cacheable = cdefid >= 0 && cdefid < static_cast<int>(ls.cdefseen.size());
  if (cacheable && ls.cdefseen[cdefid].read) return &ls.cdefseen[cdefid];
  CdefSeen& c = cacheable ? ls.cdefseen[cdefid] : ls.once;
  c = CdefSeen{};
  if (netlist::nlfndcdf(cdefid, c.cdef, c.name, sizeof c.name) != 0) return nullptr;
  c.read = 1;
  return &c;
}

}  // namespace

LoadState g_load;

LoadState& load_state() { return g_load; }

void trace_definition(std::FILE* dbg, const char* const (&formats)[8], const char* name,
                      const netlist::Cdef& cdef) {
  const int fields[7] = {cdef.cmptype,  cdef.extname,  cdef.numpins, cdef.numchild,
                         cdef.cdefpins, cdef.cdefpars, cdef.numcdinv};
  std::fprintf(dbg, formats[0], name);
  for (int i = 0; i < 7; ++i) std::fprintf(dbg, formats[i + 1], fields[i]);
}

void load_reset() { g_load = LoadState{}; }

int PinNumbers::token(const netlist::Cinv& inst, int k, char* buf, std::size_t bufsize) {
  auto refp = [&] {
    ++delegated;
    return netlist::nlgtrefp(inst, k, buf, bufsize);
  };
  if (state == 0) {
    if (k != 0) {
      int r = refp();
      if (r == -1) state = -1;
      if (r == 0) state = 2;
      return r;
    }
    const char* v = nullptr;
    int r = netlist::pin_number_value(inst, v);
    if (r == -1) state = -1;
    if (r != 0) return r;
    value.assign(v);
    state = 1;
    cursor = {};
  }
  if (state == -1) return -1;
  if (state == 2 || k < cursor.index) return refp();
  std::string_view tok;
  if (!netlist::pin_number_token(value, k, cursor, tok) || tok.size() + 1 > bufsize) return refp();
  std::memcpy(buf, tok.data(), tok.size());
  buf[tok.size()] = '\0';
  return 0;
}

// ---- instance pins (routine 35) ------------------------------------------------

int nctrcip(int cinvid, int numpins, int netbase, const netlist::Cinv& cinv) {
  Graph& g = graph();
  LoadState& ls = load_state();
  std::FILE* dbg1 = cpmsg::ncdbg(1);
  if (numpins == 0) return 0;
  if (numpins < 0) return raise_key(msgkey::kInstPinsCountMismatch);
  if (!platform::may_allocate()) return raise_key(msgkey::kInstPinsNoMemPinEdgesComponent);
  // The edges are written in the store itself, or when it has no room for
  // them in the work array, which ncaddedg then refuses.
  NewEdges direct(numpins);
  std::vector<Edge>& spare = ls.work;
  if (!direct.data()) spare.assign(numpins, Edge{});
  Edge* work = direct.data() ? direct.data() : spare.data();
  CdefSeen* cd = read_cdef(cinv.cdefid);
  if (!cd) return raise_key(msgkey::kInstPinsDefinitionNotInTable);
  if (cd->entry < 0) {
    char shortname[13];
    base_name(cd->name, shortname);
    int from, to;
    side_defs(from, to);
    cd->entry = find_definition(shortname, from, to);
    if (cd->entry < 0) return raise_key(msgkey::kInstPinsDefinitionNotInTable);
  }
  const DefEntry& d = g.defs[cd->entry];
  int nnodes = netlist::nlheader().nnodes;

  PinNumbers& pnum = ls.pnum;
  if (pnum.ahead != cinvid) pnum.restart();
  pnum.ahead = -1;
  // Instances of one definition mostly share their PECPNUM value: the
  // labels of the last instance whose tokens were all cut here are reused
  // for an instance with the same value (the same tokens give the same ids;
  // interning them again would add nothing).
  const bool memo = cinv.cdefid >= 0 && cinv.cdefid < static_cast<int>(ls.cdefseen.size());
  bool reuse = false, cut = true;
  std::vector<uint16_t>& labels = ls.labels;
  labels.clear();
  // Every instance of a definition reads the same pin definitions: once
  // one walk of them has matched every pin name, the nodes of the later
  // instances' pins are read at once and the pins take the LEQ values found.
  std::vector<int16_t>& nodes = ls.nodes;
  bool bulk = false;
  if (memo && static_cast<int>(cd->pinleq.size()) == numpins) {
    nodes.resize(numpins);
    bulk = netlist::nodes_of_pins(cinv.cinvpins, numpins, nodes.data()) == 0;
  }
  // A value read with the reference name and equal to the remembered one
  // cuts into the remembered tokens from the first pin on (their strings
  // are interned already, so interning them again would change nothing).
  if (bulk && pnum.state != 0 && cd->pnumstate == pnum.state &&
      static_cast<int>(cd->pnumlabels.size()) == numpins && cd->pnumvalue == pnum.value)
    reuse = true;
  int p2nd = cinv.cinvpins, node = bulk ? nodes[0] : -1;
  netlist::Pdef pd;
  int r = 0;
  if (!bulk) r = netlist::nl1stpin(cinvid, p2nd, pd, node);
  if (r == -99) return raise_key(msgkey::kInstPinsFirstPinComponentRead);
  int k = 0;
  while (r == 0) {
    if (bulk && reuse) {
      // Nodes, LEQ values and labels of the remaining pins are all known:
      // the same edges and pin records as the general steps, in one loop.
      const int32_t nseen = static_cast<int32_t>(ls.seen.size());
      const uint16_t* known = cd->pnumlabels.data();
      const int16_t* leqs = cd->pinleq.data();
      for (; k < numpins; ++k) {
        const int nd = nodes[k];
        if (nd >= nnodes) return raise_key(msgkey::kInstPinsNextPinComponentRead);
        const uint16_t label = known[k];
        Edge& e = work[k];
        e.vertex = static_cast<int16_t>(nd < 0 ? nd : netbase + nd);
        e.pos = static_cast<int16_t>(k);
        e.leq = leqs[k];
        e.pinid = static_cast<int16_t>(label);
        const int32_t p = cinv.cinvpins + k;
        if (p >= 0 && p < nseen)
          ls.seen[p] = PinSeen{static_cast<int16_t>(cinvid), static_cast<uint16_t>(k), static_cast<int16_t>(label)};
      }
      break;
    }
    if (k >= numpins) {
      raise_key(msgkey::kInstPinsCountMismatch);
      cpmsg::screen_printf(" ERROR in nctrcip  pinnmun = %d  !=  numpins = %d\n", k, numpins);
      return -1;
    }
    if (node >= nnodes) return raise_key(msgkey::kInstPinsNextPinComponentRead);  // net out of range
    PinSeen* seen = p2nd >= 0 && p2nd < static_cast<int>(ls.seen.size()) ? &ls.seen[p2nd] : nullptr;
    if (seen) seen->cinv = -1;
    auto remember = [&](uint16_t label) {
      if (seen) *seen = PinSeen{static_cast<int16_t>(cinvid), static_cast<uint16_t>(k), static_cast<int16_t>(label)};
    };
    Edge& ed = work[k];
    ed.vertex = static_cast<int16_t>(node < 0 ? node : netbase + node);
    ed.pos = static_cast<int16_t>(k);
    if (bulk) {
      ed.leq = cd->pinleq[k];
    } else {
      const uint64_t pname = name_word(pd.name);
      // Pin k of an instance is normally the definition's pin k.
      int found = -1;
      // The table's names are NUL-padded: equal strings, equal words.
      if (k < static_cast<int>(d.pinnames.size()) && name_word(d.pinnames[k].data()) == pname)
        found = d.firstpin[k];
      for (int i = 0; found < 0 && i < static_cast<int>(d.pinnames.size()); ++i)
        if (name_word(d.pinnames[i].data()) == pname) found = i;
      if (found < 0) return raise_key(msgkey::kInstPinsNotDefinitionPin);
      ed.leq = d.leq[found];
    }
    if (reuse) {
      uint16_t label = cd->pnumlabels[k];
      set_pin(ed, label);
      remember(label);
    } else {
      char buf[kValueSize];
      buf[0] = '\0';
      int pr = pnum.token(cinv, k, buf, sizeof buf);
      if (pr == -99) {
        cut = false;
        cpmsg::cpfatmsg(msgkey::kInstPinsPinNumberRead, cpmsg::kErrFile);
        if (dbg1) std::fprintf(dbg1, "pinnum: %d , buffer: FATAL\n", k);
      } else {
        if (pr != 0) buf[0] = '\0';
        uint16_t label;
        if (intern(buf, label) != 0) return -1;  // (526, 1) raised
        set_pin(ed, label);
        remember(label);
        labels.push_back(label);
      }
      if (k == 0 && memo && cd->pnumstate != 0 && cd->pnumstate == pnum.state &&
          static_cast<int>(cd->pnumlabels.size()) == numpins && cd->pnumvalue == pnum.value)
        reuse = true;
    }
    ++k;
    if (bulk) {
      r = k < numpins ? 0 : -1;  // where the walk ends
      p2nd = cinv.cinvpins + k;
      node = r == 0 ? nodes[k] : -1;
      continue;
    }
    r = netlist::nlnxtpin(cinvid, p2nd, pd, node);
    if (r == -99) return raise_key(msgkey::kInstPinsNextPinComponentRead);
  }
  if (k != numpins) {
    raise_key(msgkey::kInstPinsCountMismatch);
    if (dbg1) std::fprintf(dbg1, "ERROR in nctrcip pinnmun = %d  !=  numpins = %d\n", k, numpins);
    return -1;
  }
  if (memo && !bulk) {
    cd->pinleq.resize(numpins);
    for (int i = 0; i < numpins; ++i) cd->pinleq[i] = work[i].leq;
  }
  if (memo && !reuse && cut && pnum.delegated == 0 && (pnum.state == 1 || pnum.state == -1) &&
      static_cast<int>(labels.size()) == numpins) {
    cd->pnumstate = static_cast<int16_t>(pnum.state);
    cd->pnumvalue = pnum.value;
    cd->pnumlabels = labels;
  }
  if (direct.data())
    direct.keep();
  else if (ncaddedg(numpins, work) != 0)
    return raise_key(msgkey::kInstPinsPinEdgesComponentAdd);
  g.nextedge += numpins;
  return 0;
}

// ---- component builder (routine 33) ----------------------------------------------

int nctrcmps() {
  Graph& g = graph();
  std::FILE* dbg1 = cpmsg::ncdbg(1);
  const int base = g.secbase;
  const int netbase = base + netlist::nlheader().ncmpinv;
  const int usenames = cpmsg::settings().usenames;
  netlist::Cinv inst;
  int id = -1;
  int r = netlist::nl1stciv(inst, id);
  if (r == -99) return raise_key(msgkey::kCompsFirstComponentInstanceRead);
  bool first = true;
  while (r == 0) {
    if (dbg1) {
      std::fprintf(dbg1, "\n   cinv name: %.8s  cdefid: %d      numvtx :  %d\n", inst.name,
                   inst.cdefid, g.numvtx);
      std::fprintf(dbg1, "   cinv pins: %d    cinv pars: %d", inst.cinvpins, inst.cinvpars);
      std::fprintf(dbg1, "   compchild: %d    parentid: %d\n", inst.compchild, inst.parentid);
    }
    CdefSeen* cd = read_cdef(inst.cdefid);
    if (!cd) return raise_key(msgkey::kCompsDefinitionComponentInstanceRead);
    const netlist::Cdef& cdef = cd->cdef;
    const char* ext = cd->name;
    if (dbg1) {
      constexpr const char* kTrace[8] = {
          "    cdef name: %s",     "    cdef cmptype: %d\n",  "    cdef extname: %d",
          "    cdef numpins: %d\n", "    cdef numchild: %d",  "    cdef cdefpins: %d\n",
          "    cdef cdefpars: %d", "    cdef numcdinv: %d\n"};
      trace_definition(dbg1, kTrace, ext, cdef);
    }
    Vtx v;
    bool excluded = cdef.cmptype == -2 || cdef.cmptype == -1 || cdef.numchild > 0 || first;
    v.kind = excluded ? kExcluded : kComponent;
    v.status = excluded ? kMatched : kNew;
    v.tag = 0;
    v.parent = static_cast<int16_t>(base + inst.parentid);
    if (!cd->based) {
      base_name(ext, cd->shortname);
      cd->based = 1;
    }
    std::memcpy(v.defname, cd->shortname, sizeof v.defname);
    copy_record_name(v.username, inst.name);
    char ref[kValueSize];
    ref[0] = '\0';
    // The reference name and the PECPNUM value come from one walk of the
    // parameters when it needs no cache fill; the value then waits in the
    // pin numbers for nctrcip. Only for a definition held in the table, so
    // that nothing reads parameters or strings between here and there.
    PinNumbers& pnum = load_state().pnum;
    pnum.restart();
    int rr = -1, pr = -1;
    std::string_view pv;
    const bool held = inst.cdefid >= 0 && inst.cdefid < static_cast<int>(load_state().cdefseen.size());
    if (held && netlist::instance_names(inst, ref, sizeof ref, rr, pv, pr) == 0) {
      pnum.state = pr == 0 ? 1 : -1;
      pnum.value.assign(pv);
      pnum.ahead = id;
    } else {
      rr = netlist::nlgtrefn(inst, ref, sizeof ref);
    }
    if (rr == -99) {
      raise_key(msgkey::kCompsRefdesRead);
      if (dbg1)
        std::fprintf(dbg1, "defname: %s, username: %s, refname: FATAL \n", v.defname,
                     v.username);
      return -1;
    }
    if (rr != 0) ref[0] = '\0';
    copy_record_name(v.refname, ref);
    v.parttype[0] = '\0';
    v.numedges = cdef.numpins;
    v.edges = g.nextedge;
    // Without names the colour depends on the definition alone.
    if (usenames == 1) {
      v.newcolor = nccmpclr(v, usenames, 0);
    } else {
      if (!cd->colored) {
        cd->color = nccmpclr(v, usenames, 0);
        cd->colored = 1;
      }
      v.newcolor = cd->color;
    }
    if (put_in_block(v.newcolor, g.numvtx, v.tag, v.kind) != 0) return raise_key(msgkey::kCompsComponentVertexBlockAdd);
    if (ncaddvtx(v) != 0) return raise_key(msgkey::kCompsComponentVertexGraphAdd);
    if (nctrcip(id, cdef.numpins, netbase, inst) != 0) return raise_key(msgkey::kCompsPinEdgesComponentBuild);
    ++g.numvtx;
    first = false;
    r = netlist::nlnxtciv(inst, id);
    if (r == -99) return raise_key(msgkey::kCompsNextComponentInstanceRead);
  }
  return 0;
}

// ---- net pins (routine 40) ------------------------------------------------------

namespace {

// Pin-number id of pin `pos` of instance `cinvid` (routine 529).
int pin_number(int cinvid, int pos, uint16_t& label) {
  netlist::Cinv inst;
  if (netlist::nlgetciv(cinvid, inst) != 0) return raise_key(msgkey::kNetPinInstancePinNetRead);
  char buf[kValueSize] = {};
  int r = netlist::nlgtrefp(inst, pos, buf, sizeof buf);
  if (r == -99) return raise_key(msgkey::kNetPinPinNumberRead);
  if (r != 0) buf[0] = '\0';
  return intern(buf, label);
}

// Builds the edges of a net from its PNOD indexes, in index order. With
// `known` (every pin's owner is the instance whose walk read it) a pin the
// instance walk read needs no owner lookup.
int net_pins(const int32_t* pins, int count, int base, bool known) {
  Graph& g = graph();
  LoadState& ls = load_state();
  if (count == 0) return 0;
  if (!platform::may_allocate()) return raise_key(msgkey::kNetPinsNoMemPinEdgesNet);
  NewEdges direct(count);
  std::vector<Edge>& spare = ls.work;
  if (!direct.data()) spare.assign(count, Edge{});
  Edge* work = direct.data() ? direct.data() : spare.data();
  const int ncmpinv = netlist::nlheader().ncmpinv;
  for (int n = 0; n < count; ++n) {
    int p2nd = pins[n];
    const PinSeen* seen =
        p2nd >= 0 && p2nd < static_cast<int>(ls.seen.size()) && ls.seen[p2nd].cinv >= 0 ? &ls.seen[p2nd] : nullptr;
    int cinvid = -1, pos = -1;
    uint16_t label = 0;
    if (known && seen) {
      cinvid = seen->cinv;
      pos = seen->pos;
      label = static_cast<uint16_t>(seen->label);
    } else {
      if (netlist::owner_of_pin(p2nd, cinvid, pos) != 0 &&
          (netlist::nlpn2idc(p2nd, cinvid, pos) != 0 || cinvid < 0 || cinvid >= ncmpinv || pos < 0))
        return raise_key(msgkey::kNetPinsInstanceOwnsPinFind);
      // The label the instance pins saw belongs to this owner only when the
      // instance walk gave the same owner (overlapping pin ranges do not).
      if (seen && seen->cinv == cinvid && seen->pos == pos)
        label = static_cast<uint16_t>(seen->label);
      else if (pin_number(cinvid, pos, label) != 0)
        return raise_key(msgkey::kNetPinsPinNumberPinRead);
    }
    if (pos > kMaxPinPos) return raise_key(msgkey::kNetPinsInstanceOwnsPinFind);  // no instance has that many pins
    Edge& ed = work[n];
    ed.vertex = static_cast<int16_t>(base + cinvid);
    ed.pos = static_cast<int16_t>(pos);
    set_pin(ed, label);
    ed.leq = 0;
  }
  if (direct.data())
    direct.keep();
  else if (ncaddedg(count, work) != 0)
    return raise_key(msgkey::kNetPinsPinEdgesNetAdd);
  g.nextedge += count;
  return 0;
}

}  // namespace

// ---- net builder (routine 39) ---------------------------------------------------

int nctrnets() {
  Graph& g = graph();
  std::FILE* dbg1 = cpmsg::ncdbg(1);
  const int base = g.secbase;
  const int nnodes = netlist::nlheader().nnodes;
  const int usenames = cpmsg::settings().usenames;
  std::vector<int32_t>& pins = load_state().pins;
  const std::vector<PinSeen>& seen = load_state().seen;
  const auto nseen = static_cast<uint32_t>(seen.size());
  const bool known = netlist::owner_ranges_apart();
  // The pins of the next net, asked for one net ahead: their records are
  // fetched into the cache while this net is built.
  const int32_t* ahead = nullptr;
  int32_t aheadcount = 0;
  bool haveahead = false;
  // A net takes its block once the next net's edges and colour are known,
  // so that the colour index of the waiting net is fetched meanwhile. Only
  // where the order cannot show: no allocation budget (the seam answers
  // every question yes), room for the vertex of every net (placing one then
  // cannot fail), and a colour read from rows stored before the nets (a net
  // whose edges reach further waits for the net before it to be placed).
  const int compend = g.numvtx;
  const bool overlap = platform::faults().alloc_budget < 0 &&
                       static_cast<long>(g.vtxstored) + nnodes <= g.vtxcap;
  Vtx waiting;
  bool held = false;
  auto place = [&](Vtx& w) {
    if (put_in_block(w.newcolor, g.numvtx, w.tag, w.kind) != 0) return raise_key(msgkey::kNetsNetVertexBlockAdd);
    if (ncaddvtx(w) != 0) return raise_key(msgkey::kNetsNetVertexGraphAdd);
    ++g.numvtx;
    return 0;
  };
  auto flush = [&] {
    if (!held) return 0;
    held = false;
    return place(waiting);
  };
  // A failure of a net is reported after the net before it was placed, as
  // it would have been without the overlap.
  auto fail = [&] {
    (void)flush();
    return -1;
  };
  for (int n = 0; n < nnodes; ++n) {
    netlist::Node node;
    int r = netlist::nlfndnod(n, node);
    if (r != 0) {
      raise_key(msgkey::kNetsNetNetlistRead);
      if (dbg1) std::fprintf(dbg1, " ERROR from nlfndnod in nctrnets retcode=%d nodeid=%d\n", r, n);
      return fail();
    }
    Vtx v;
    v.kind = kNet;
    v.status = kNew;
    v.tag = 0;
    v.parent = static_cast<int16_t>(node.gnode >= 0 ? base + node.gnode : base);
    blanks8(v.defname);
    blanks8(v.refname);
    blanks8(v.parttype);
    copy_record_name(v.username, node.name);
    // The pins of the net, from the database's index or, when it cannot
    // answer, from one walk that the net pin builder then reads again.
    const int32_t* run;
    std::size_t count;
    int32_t indexed = 0;
    if (haveahead) {
      run = ahead;
      count = static_cast<std::size_t>(aheadcount);
    } else if (netlist::pins_of_net(n, run, indexed) == 0) {
      count = static_cast<std::size_t>(indexed);
    } else {
      pins.clear();
      int p2nd = -1, start = 0;
      while ((r = netlist::nlnod2pn(n, p2nd, start)) == 0) pins.push_back(p2nd);
      if (r == -99) {
        raise_key(msgkey::kNetPinCountCount);
        raise_key(msgkey::kNetsPinsNetCount);
        return fail();
      }
      run = pins.data();
      count = pins.size();
    }
    haveahead = n + 1 < nnodes && netlist::pins_of_net(n + 1, ahead, aheadcount) == 0;
    if (haveahead) {
      const int32_t first = std::min<int32_t>(aheadcount, 16);
      for (int32_t i = 0; i < first; ++i)
        if (static_cast<uint32_t>(ahead[i]) < nseen) __builtin_prefetch(&seen[ahead[i]]);
    }
    if (count > 32767) {
      raise_key(msgkey::kNetsPinsNetCount);
      return fail();
    }
    v.numedges = static_cast<int16_t>(count);
    v.edges = g.nextedge;
    if (net_pins(run, static_cast<int>(count), base, known) != 0) {
      raise_key(msgkey::kNetsPinEdgesNetBuild);
      return fail();
    }
    if (held) {
      const Edge* e = edges_at(v.edges);
      for (std::size_t i = 0; i < count; ++i)
        if (e[i].vertex >= compend) {
          if (flush() != 0) return -1;
          break;
        }
    }
    if (ncnetclr(v, 0, usenames, 0, v.newcolor) != 0) {
      raise_key(msgkey::kNetsColourNetCompute);
      return fail();
    }
    // Both colour indexes are read by the block search: fetched together.
    const uint16_t slot = static_cast<uint16_t>(v.newcolor);
    if (slot < g.colopen.size() && slot < g.bycolor.size()) {
      __builtin_prefetch(&g.colopen[slot]);
      __builtin_prefetch(&g.bycolor[slot]);
    }
    if (flush() != 0) return -1;
    if (!overlap) {
      if (place(v) != 0) return -1;
      continue;
    }
    waiting = v;
    held = true;
  }
  return flush();
}

// ---- load step (routine 4) ------------------------------------------------------

int ncldside(const char* path, int format, int ncmpinv, int mixed) {
  (void)ncmpinv;
  Graph& g = graph();
  LoadState& ls = load_state();
  int rc = 0;
  bool opened = cpmsg::cpnlopen(path) == 0;
  if (opened) {
    const netlist::Header& h = netlist::nlheader();
    ls.seen.assign(std::max<int>(h.npininv, 0), PinSeen{});
    ls.cdefseen.assign(std::max<int>(h.ncmpdef, 0), CdefSeen{});
  }
  if (!opened) {
    raise_key(msgkey::kSideNetlistOpen);
    rc = -1;
  } else if (mixed == 1) {
    cpmsg::Key failed;
    if (ncldmix(format, failed) != 0) {
      raise_key(failed);
      rc = -1;
    }
  } else if (nctrcmps() != 0) {
    raise_key(msgkey::kSideComponentVerticesNetlistBuild);
    rc = -1;
  } else if (nctrnets() != 0) {
    raise_key(msgkey::kSideNetVerticesNetlistBuild);
    rc = -1;
  }
  // The pin tables keep their memory for the next side (released with the graph).
  ls.seen.clear();
  ls.cdefseen = {};
  netlist::Header h = netlist::nlheader();
  netlist::nlstop();
  netlist::nldelwkf();
  if (std::FILE* dbg3 = cpmsg::ncdbg(3))
    std::fprintf(dbg3, "\n   ncmpinv : %d   nnodes : %d   graph. numvtx : %d \n", h.ncmpinv,
                 h.nnodes, g.numvtx);
  ++g.sidesloaded;
  return rc;
}

}  // namespace model
