// A plain load of a netlist through nlloadnl and a read of every record:
// definitions with their names, pin definitions, nets, instances with their
// pin walks, parameters with their strings, pin-to-node entries. The
// yardstick of the comparison benchmark, in process and as a program.
#pragma once

#include "netlist/netlist.h"

namespace benchwalk {

// Sum of what was read (so that nothing is optimised away), or -1 when the
// file does not load.
inline long load_and_walk(const char* file) {
  static char buf[256];
  long sum = 0;
  if (netlist::nlloadnl(file) != 0) return -1;
  const netlist::Header h = netlist::nlheader();
  (void)netlist::nlstart();
  for (int i = 0; i < h.ncmpdef; ++i) {
    netlist::Cdef d;
    sum += netlist::nlgetcdn(i, buf, sizeof buf) + netlist::nlgetcdf(i, d);
  }
  for (int i = 0; i < h.npindef; ++i) {
    netlist::Pdef pd;
    sum += netlist::nlgetpin(i, pd);
  }
  for (int i = 0; i < h.nnodes; ++i) {
    netlist::Node n;
    sum += netlist::nlfndnod(i, n);
  }
  for (int i = 0; i < h.ncmpinv; ++i) {
    netlist::Cinv c;
    netlist::Pdef pd;
    int p2n = 0, node = 0;
    sum += netlist::nlgetciv(i, c);
    for (int r = netlist::nl1stpin(i, p2n, pd, node); r == 0; r = netlist::nlnxtpin(i, p2n, pd, node))
      sum += node;
  }
  for (int i = 0; i < h.nparams; ++i) {
    netlist::Parm par;
    sum += netlist::nlgetpar(i, par);
    sum += netlist::nlgetstr(par.strid, buf, sizeof buf);
  }
  for (int i = 0; i < h.npininv; ++i) {
    int node = 0;
    sum += netlist::nlgnodid(i, node) + node;
  }
  netlist::nlstop();
  netlist::nldelwkf();
  return sum < 0 ? 0 : sum;
}

}  // namespace benchwalk
