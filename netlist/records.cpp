// Byte layouts of the header and the records, and the 8-byte name helpers.
#include <cstring>

#include "netlist/internal.h"

namespace netlist {

Header decode_header(const uint8_t* p) {
  Header h;
  h.version = get16(p + hdr::version);
  h.format = get16(p + hdr::format);
  h.ncmpdef = get16(p + hdr::ncmpdef);
  h.ncmpinv = get16(p + hdr::ncmpinv);
  h.npindef = get16(p + hdr::npindef);
  h.npininv = get16(p + hdr::npininv);
  h.nnodes = get16(p + hdr::nnodes);
  h.ngnodes = get16(p + hdr::ngnodes);
  h.nparams = get16(p + hdr::nparams);
  h.cbufsiz = get32(p + hdr::cbufsiz);
  h.reserved1 = get32(p + hdr::reserved1);
  h.reserved2 = get32(p + hdr::reserved2);
  h.reserved3 = get16(p + hdr::reserved3);
  h.reserved4 = get16(p + hdr::reserved4);
  return h;
}

Header widen_header2(const uint8_t* p) {
  // Offsets 2..16 are shared; the words at 18, 20 and 22 widen into the
  // longs at 18, 22 and 26, the words at 24 and 26 move to 30 and 32.
  uint8_t wide[kHeader3Size] = {};
  std::memcpy(wide, p, 18);
  Header h = decode_header(wide);
  h.version = 3;
  h.cbufsiz = get16(p + hdr::v2cbufsiz);
  h.reserved1 = get16(p + hdr::v2res1);
  h.reserved2 = get16(p + hdr::v2res2);
  h.reserved3 = get16(p + hdr::v2res3);
  h.reserved4 = get16(p + hdr::v2res4);
  return h;
}

void nlsethd2(const uint8_t* header2) { nlstate().header = widen_header2(header2); }

int nlnamcpy(char* dst, const char* src, int len) {
  int i = 0;
  while (i < len && src[i] != ' ' && src[i] != '\0') {
    dst[i] = src[i];
    ++i;
  }
  if (i < len) {
    dst[i] = '\0';
    for (int j = i + 1; j < len; ++j) dst[j] = ' ';
  }
  return i;
}

int nlnamcmp(const char* recname, const char* name, int len) { return name_cmp(recname, name, len); }

}  // namespace netlist
