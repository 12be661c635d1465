// Rule 10: the sums of the numeric values of the configured attributes.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "rules/internal.h"

namespace rules {

namespace {

// Reads a decimal number from the start of `s` as a C library's %f of the
// old platform did: blanks, an optional sign, digits with an optional
// fraction, an optional exponent. Hexadecimal, "inf" and "nan" are not
// numbers here.
bool read_number(const char* s, float& v) {
  const char* p = s;
  while (*p == ' ' || *p == '\t') ++p;
  const char* start = p;
  if (*p == '+' || *p == '-') ++p;
  int digits = 0;
  while (*p >= '0' && *p <= '9') ++p, ++digits;
  if (*p == '.') {
    ++p;
    while (*p >= '0' && *p <= '9') ++p, ++digits;
  }
  if (digits == 0) return false;
  if (*p == 'e' || *p == 'E') {
    const char* e = p + 1;
    if (*e == '+' || *e == '-') ++e;
    if (*e >= '0' && *e <= '9') {
      while (*e >= '0' && *e <= '9') ++e;
      p = e;
    }
  }
  std::string text(start, p);
  v = std::strtof(text.c_str(), nullptr);
  return true;
}

}  // namespace

void rcsumatt() {
  RunState& s = rc();
  char value[kAttrBuf];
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
      if (read_number(value, v)) {
        s.rckwsum[k] += v;
      } else {
        if (flush_pass_records() != 0) return;  // the pass ends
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
    std::fprintf(s.repf.get(), "%-8s %17.6f\n", s.rckeywd[k], static_cast<double>(s.rckwsum[k]));
  }
}

}  // namespace rules
