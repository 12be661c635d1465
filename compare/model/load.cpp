// Loading a netlist into the graph: component vertices with their pin
// edges, then net vertices with theirs (like-for-like runs).
#include <cstring>
#include <vector>

#include "compare/engine/engine.h"
#include "compare/messages/messages.h"
#include "compare/model/model.h"
#include "netlist/netlist.h"
#include "platform/platform.h"

namespace model {

namespace {

int fail(int routine, int message) {
  cpmsg::cpfatmsg(routine, message, cpmsg::kErrFile);
  return -1;
}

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

// Pin-number ids fill the low byte of a pintype; ids above 255 fold into 1..255.
uint16_t pin_label(int16_t id) {
  if (id <= 255) return static_cast<uint16_t>(id);
  return static_cast<uint16_t>((id - 1) % 255 + 1);
}

uint16_t pin_high(int k) { return static_cast<uint16_t>((k & 0xFF) << 8); }

void blanks8(char* f) {
  std::memset(f, ' ', 8);
  f[8] = '\0';
}

// Pin-number id of the pin-number string read into buf (empty when absent).
int intern(const char* buf, uint16_t& label) {
  int16_t id;
  if (ncpinid(buf, id) != 0) return -1;
  label = pin_label(id);
  return 0;
}

}  // namespace

// ---- instance pins (routine 35) ------------------------------------------------

int nctrcip(int cinvid, int numpins, int netbase, const netlist::Cinv& cinv) {
  Graph& g = graph();
  std::FILE* dbg1 = cpmsg::ncdbg(1);
  if (numpins == 0) return 0;
  if (numpins < 0) return fail(35, 3);
  if (!platform::may_allocate()) return fail(35, 1);
  std::vector<Edge> work(numpins);
  netlist::Cdef cdef;
  char ext[41] = {};
  char shortname[13];
  if (netlist::nlfndcdf(cinv.cdefid, cdef, ext, sizeof ext) != 0) return fail(35, 8);
  ncbasnam(ext, shortname);
  int from, to;
  side_defs(from, to);
  int e = ncdeffnd(shortname, from, to);
  if (e < 0) return fail(35, 8);
  const DefEntry& d = g.defs[e];
  int nnodes = netlist::nlheader().nnodes;

  int p2nd, node;
  netlist::Pdef pd;
  int r = netlist::nl1stpin(cinvid, p2nd, pd, node);
  if (r == -99) return fail(35, 2);
  int k = 0;
  while (r == 0) {
    if (k >= numpins) {
      fail(35, 3);
      std::printf(" ERROR in nctrcip  pinnmun = %d  !=  numpins = %d\n", k, numpins);
      return -1;
    }
    if (node >= nnodes) return fail(35, 5);  // net out of range
    Edge& ed = work[k];
    ed.vertex = static_cast<int16_t>(node < 0 ? node : netbase + node);
    ed.pintype = pin_high(k);
    char pname[9];
    ncnam8(pname, pd.name);
    int found = -1;
    for (int i = 0; i < d.numpins && i < static_cast<int>(d.pinnames.size()); ++i)
      if (std::strcmp(d.pinnames[i].data(), pname) == 0) {
        found = i;
        break;
      }
    if (found < 0) return fail(35, 9);
    ed.leq = d.leq[found];
    char buf[kValueSize] = {};
    int pr = netlist::nlgtrefp(cinv, k, buf, sizeof buf);
    if (pr == -99) {
      cpmsg::cpfatmsg(35, 4, cpmsg::kErrFile);
      if (dbg1) std::fprintf(dbg1, "pinnum: %d , buffer: FATAL\n", k);
    } else {
      if (pr != 0) buf[0] = '\0';
      uint16_t label;
      if (intern(buf, label) != 0) return fail(35, 2);
      ed.pintype |= label;
    }
    ++k;
    r = netlist::nlnxtpin(cinvid, p2nd, pd, node);
    if (r == -99) return fail(35, 5);
  }
  if (k != numpins) {
    fail(35, 3);
    if (dbg1) std::fprintf(dbg1, "ERROR in nctrcip pinnmun = %d  !=  numpins = %d\n", k, numpins);
    return -1;
  }
  if (ncaddedg(numpins, work.data()) != 0) return fail(35, 6);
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
  if (r == -99) return fail(33, 1);
  bool first = true;
  while (r == 0) {
    if (dbg1) {
      std::fprintf(dbg1, "\n   cinv name: %.8s  cdefid: %d      numvtx :  %d\n", inst.name,
                   inst.cdefid, g.numvtx);
      std::fprintf(dbg1, "   cinv pins: %d    cinv pars: %d", inst.cinvpins, inst.cinvpars);
      std::fprintf(dbg1, "   compchild: %d    parentid: %d\n", inst.compchild, inst.parentid);
    }
    netlist::Cdef cdef;
    char ext[41] = {};
    if (netlist::nlfndcdf(inst.cdefid, cdef, ext, sizeof ext) != 0) return fail(33, 2);
    if (dbg1) {
      std::fprintf(dbg1, "    cdef name: %s", ext);
      std::fprintf(dbg1, "    cdef cmptype: %d\n", cdef.cmptype);
      std::fprintf(dbg1, "    cdef extname: %d", cdef.extname);
      std::fprintf(dbg1, "    cdef numpins: %d\n", cdef.numpins);
      std::fprintf(dbg1, "    cdef numchild: %d", cdef.numchild);
      std::fprintf(dbg1, "    cdef cdefpins: %d\n", cdef.cdefpins);
      std::fprintf(dbg1, "    cdef cdefpars: %d", cdef.cdefpars);
      std::fprintf(dbg1, "    cdef numcdinv: %d\n", cdef.numcdinv);
    }
    Vtx v;
    bool excluded = cdef.cmptype == -2 || cdef.cmptype == -1 || cdef.numchild > 0 || first;
    v.kind = excluded ? kExcluded : kComponent;
    v.status = excluded ? kMatched : kNew;
    v.tag = 0;
    v.parent = static_cast<int16_t>(base + inst.parentid);
    ncbasnam(ext, v.defname);
    ncnam8(v.username, inst.name);
    char ref[kValueSize] = {};
    int rr = netlist::nlgtrefn(inst, ref, sizeof ref);
    if (rr == -99) {
      fail(33, 3);
      if (dbg1)
        std::fprintf(dbg1, "defname: %s, username: %s, refname: FATAL \n", v.defname,
                     v.username);
      return -1;
    }
    if (rr != 0) ref[0] = '\0';
    ncnam8(v.refname, ref);
    v.parttype[0] = '\0';
    v.numedges = cdef.numpins;
    v.edges = g.nextedge;
    v.newcolor = engine::nccmpclr(v, usenames, 0);
    if (ncblkput(v.newcolor, g.numvtx, v.tag, v.kind) != 0) return fail(33, 4);
    if (ncaddvtx(v) != 0) return fail(33, 5);
    if (nctrcip(id, cdef.numpins, netbase, inst) != 0) return fail(33, 6);
    ++g.numvtx;
    first = false;
    r = netlist::nlnxtciv(inst, id);
    if (r == -99) return fail(33, 7);
  }
  return 0;
}

// ---- net pins (routine 40) ------------------------------------------------------

namespace {

// Pin-number id of pin `pos` of instance `cinvid` (routine 529).
int pin_number(int cinvid, int pos, uint16_t& label) {
  netlist::Cinv inst;
  if (netlist::nlgetciv(cinvid, inst) != 0) return fail(529, 1);
  char buf[kValueSize] = {};
  int r = netlist::nlgtrefp(inst, pos, buf, sizeof buf);
  if (r == -99) return fail(529, 2);
  if (r != 0) buf[0] = '\0';
  return intern(buf, label);
}

int net_pins(int nodeid, int count, int base) {
  Graph& g = graph();
  if (count == 0) return 0;
  if (!platform::may_allocate()) return fail(40, 1);
  std::vector<Edge> work(count);
  const int ncmpinv = netlist::nlheader().ncmpinv;
  int p2nd = -1, start = 0, n = 0;
  int r;
  while ((r = netlist::nlnod2pn(nodeid, p2nd, start)) == 0) {
    if (n >= count) return fail(40, 4);
    int cinvid = -1, pos = -1;
    if (netlist::nlpn2idc(p2nd, cinvid, pos) != 0 || cinvid < 0 || cinvid >= ncmpinv || pos < 0)
      return fail(40, 2);
    uint16_t label = 0;
    if (pin_number(cinvid, pos, label) != 0) return fail(40, 3);
    Edge& ed = work[n++];
    ed.vertex = static_cast<int16_t>(base + cinvid);
    ed.pintype = static_cast<uint16_t>(pin_high(pos) | label);
    ed.leq = 0;
  }
  if (r == -99 || n != count) return fail(40, 4);
  if (ncaddedg(count, work.data()) != 0) return fail(40, 5);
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
  for (int n = 0; n < nnodes; ++n) {
    netlist::Node node;
    int r = netlist::nlfndnod(n, node);
    if (r != 0) {
      fail(39, 1);
      if (dbg1) std::fprintf(dbg1, " ERROR from nlfndnod in nctrnets retcode=%d nodeid=%d\n", r, n);
      return -1;
    }
    Vtx v;
    v.kind = kNet;
    v.status = kNew;
    v.tag = 0;
    v.parent = static_cast<int16_t>(node.gnode >= 0 ? base + node.gnode : base);
    blanks8(v.defname);
    blanks8(v.refname);
    blanks8(v.parttype);
    ncnam8(v.username, node.name);
    int p2nd = -1, start = 0, count = 0;
    while ((r = netlist::nlnod2pn(n, p2nd, start)) == 0) ++count;
    if (r == -99) {
      fail(530, 1);
      return fail(39, 2);
    }
    if (count > 32767) return fail(39, 2);
    v.numedges = static_cast<int16_t>(count);
    v.edges = g.nextedge;
    if (net_pins(n, count, base) != 0) return fail(39, 3);
    if (engine::ncnetclr(v, 0, usenames, 0, v.newcolor) != 0) return fail(39, 4);
    if (ncblkput(v.newcolor, g.numvtx, v.tag, v.kind) != 0) return fail(39, 5);
    if (ncaddvtx(v) != 0) return fail(39, 6);
    ++g.numvtx;
  }
  return 0;
}

// ---- load step (routine 4) ------------------------------------------------------

int ncldside(const char* path, int format, int ncmpinv) {
  (void)format;
  (void)ncmpinv;
  Graph& g = graph();
  int rc = 0;
  if (cpmsg::cpnlopen(path) != 0) {
    fail(4, 1);
    rc = -1;
  } else if (cpmsg::settings().mixed == 1) {
    // Schematic-against-board builders are not part of this build.
    fail(4, 2);
    rc = -1;
  } else if (nctrcmps() != 0) {
    fail(4, 2);
    rc = -1;
  } else if (nctrnets() != 0) {
    fail(4, 3);
    rc = -1;
  }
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
