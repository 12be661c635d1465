// Placeholder bodies of the rule routines until the rules are written.
#include "rules/internal.h"

namespace rules {

void rcscan1() {}
void rcflopin(int) {}
void rcnetrep() {}
int rcoutnt(int) { return 0; }
void rctiedrp(int) {}
void rcdump() {}
void rcscan8(int, int) {}
int rcpksect(const char*, const char*, const char*) { return 0; }
int rcpinmat(const char*, char*) { return 0; }
int rcnxword(const char*&, char*, std::size_t) { return -1; }
void rcfwords(const char*&, int) {}
void rcunpack() {}
void rcpkrep(int) {}
void rcpgrep(int) {}
int rcsheet(int, char* buf, std::size_t bufsize) {
  if (bufsize > 0) buf[0] = '\0';
  return 0;
}
void rcsumatt() {}
void rcsumrep() {}
int rcfsort(int, int, long, long, int, int, const int*, const int*) { return 0; }

}  // namespace rules
