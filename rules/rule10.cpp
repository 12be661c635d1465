// Rule 10: the sums of the numeric values of the configured attributes.
#include <cstdio>

#include "rules/internal.h"

namespace rules {

void rcsumatt() {
  RunState& s = rc();
  static char value[kAttrBuf];
  netlist::Parm par;
  // A chain longer than the parameter table is a cycle in a damaged netlist.
  long steps = netlist::nlheader().nparams + 1L;
  int r = netlist::nl1stpar(netlist::kParCinv, s.rcinst, par);
  while (r == 0 && steps-- > 0) {
    for (int k = 0; k < s.rcnkeywd && k < kMaxKeywords; ++k) {
      if (netlist::nlnamcmp(par.name, s.rckeywd[k], kKeywordLen) != 0) continue;
      s.rckwfnd[k] = 1;
      if (netlist::nlgetstr(par.strid, value, sizeof value) != 0) continue;
      for (char* p = value; *p; ++p)
        if (*p == '(' || *p == ')' || *p == ',' || *p == '"') *p = ' ';
      float v = 0.0f;
      if (std::sscanf(value, "%f", &v) == 1) {
        s.rckwsum[k] += v;
      } else {
        if (rcscflsh() != 0) return;  // the pass ends
        s.rckwidx = static_cast<int16_t>(k);
        rcmsg(14);
      }
    }
    r = netlist::nlnxtpar(netlist::kParCinv, s.rcinst, par);
  }
}

void rcsumrep() {
  RunState& s = rc();
  for (int k = 0; k < s.rcnkeywd && k < kMaxKeywords; ++k) {
    if (!s.rckwfnd[k]) {
      s.rckwidx = static_cast<int16_t>(k);
      rcmsg(15);
    }
    std::fprintf(s.repf, "%-8s %17.6f\n", s.rckeywd[k], static_cast<double>(s.rckwsum[k]));
  }
}

}  // namespace rules
