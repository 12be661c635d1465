// The version-2 header hook of the load and the 8-byte name helpers.
#include "netlist/internal.h"

namespace netlist {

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
