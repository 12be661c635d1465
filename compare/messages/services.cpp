// Files the comparison routines share: netlist open, binary work files and
// the debug trace files.
#include <cstdio>

#include "compare/messages/messages.h"
#include "netlist/netlist.h"
#include "platform/platform.h"

namespace cpmsg {

namespace {

// Routine 523 over either load.
int open_netlist(const char* path, int (*load)(const char*)) {
  // The load must come first because nlstart works on the files it writes. Each step raises its
  // own key, so the error file tells which one failed.
  if (load(path) != 0) {
    cpfatmsg(msgkey::kNlOpenNetlistWorkFilesLoad, kErrFile);
    return -1;
  }
  if (netlist::nlstart() != 0) {
    cpfatmsg(msgkey::kNlOpenNetlistDatabaseWorkStart, kErrFile);
    return -1;
  }
  return 0;
}

}  // namespace

int cpnlopen(const char* path) { return open_netlist(path, netlist::nlloadnl); }

int open_definitions(const char* path) { return open_netlist(path, netlist::load_definitions); }

int cpopnfil(const char* name) {
  // A work file of the run: never written through a link of its name.
  int h = platform::open(name, platform::Open::work);
  // Second attempt when the first open fails; a directory of that name is left to fail.
  if (h < 0 && !platform::is_dir(name)) h = platform::open(name, platform::Open::fresh);
  if (h <= 0) {
    // Handle 0 is a valid descriptor but ncclsfil ignores it, so it is given back here and
    // reported as a failure.
    if (h == 0) platform::close(h);
    cpfatmsg(msgkey::kOpenFileWorkFileOpen, kErrFile);
    return -1;
  }
  return h;
}

int ncclsfil(int handle) {
  if (handle <= 0) return 0;
  if (platform::close(handle) != 0) {
    cpfatmsg(msgkey::kCloseFileWorkFileClose, kErrFile);
    return -1;
  }
  return 0;
}

void ncdbgopn() {
  // Streams of an earlier call are closed first, so the function can be called again.
  ncdbgcls();
  int16_t* level = state().settings.debug;
  level[0] = level[1] = level[2] = 0;
  if (platform::TextFile in{platform::open_text(kDebugInName, "rt")}) {
    char line[81] = {};
    if (std::fgets(line, sizeof line, in.get())) {
      int v[3] = {0, 0, 0};
      int n = std::sscanf(line, "%d %d %d", &v[0], &v[1], &v[2]);
      // Only the numbers converted are taken: "2 x 1" gives levels 2, 0, 0. An empty line gives a
      // negative n and leaves all three at 0.
      for (int i = 0; i < n && i < 3; ++i) level[i] = static_cast<int16_t>(v[i]);
    }
  }
  for (int i = 0; i < 3; ++i) {
    if (level[i] == 0) continue;
    state().dbg[i].reset(platform::open_text(kDebugOutNames[i], "wt+x"));
    if (!state().dbg[i]) {
      constexpr Key kNotCreated[3] = {msgkey::kDebugLevel1Create, msgkey::kDebugLevel2Create,
                                       msgkey::kDebugLevel3Create};
      cpfatmsg(kNotCreated[i], kErrFile);
      // Turning the level off keeps settings and streams in step: a nonzero level has an open
      // stream.
      level[i] = 0;
    }
  }
}

void ncdbgcls() {
  for (platform::TextFile& f : state().dbg) f.reset();
}

// Levels count from 1 and the array from 0. Callers must test for null before writing.
std::FILE* ncdbg(int n) {
  if (n < 1 || n > 3) return nullptr;
  return state().dbg[n - 1].get();
}

}  // namespace cpmsg
