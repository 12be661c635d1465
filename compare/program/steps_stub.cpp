// Step work of the run sequence that is not built yet: each step succeeds
// without doing anything. The debug settings are read here until the
// comparison model takes them over.
#include "compare/messages/messages.h"
#include "compare/program/steps.h"

namespace cpsteps {

void runreset() {}
int prtref(const char*, const char*, const char*) { return 0; }
int grfalc() { return 0; }
void vxfile(int) {}
int defpass(const char*, const char*) { return 0; }
int ldside(int, const char*) { return 0; }
void secbase() {}
int firstpass() { return 0; }
int refine() { return 0; }
int active() { return 1; }
int balanced() { return 0; }
int bcktrk() { return 0; }
int report(std::FILE*, const char*, const char*, const char*) { return 0; }
int grffre() { return 0; }
int blkfre() { return 0; }
int mixedfree() { return 0; }
void dbgopen() { cpmsg::ncdbgopn(); }
void dbgclose() { cpmsg::ncdbgcls(); }

}  // namespace cpsteps
