// The library's shutdown path run from a static destructor, after static
// destruction has begun: an object constructed before the platform and the
// netlist library are first used is destroyed after their own statics would
// be, and stops the library and deletes the work files from its destructor
// (as a benchmark's or a program's clean-up may). Fails with exit code 1
// when a work file is left; the sanitizer build catches a use after free.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "netlist/netlist.h"
#include "platform/platform.h"
#include "tests/netlist/builder.h"

namespace {

bool exists(const char* name) {
  struct stat st;
  return ::lstat(name, &st) == 0;
}

struct LateCleanUp {
  std::filesystem::path dir;
  ~LateCleanUp() {
    netlist::nlstop();
    netlist::nldelwkf();
    // Names still resolve case-insensitively through the directory cache.
    bool ok = !exists("CDEF.WKF") && !exists("CBUF.WKF") && platform::is_file("n.net") &&
              platform::remove("n.net") == 0 && !exists("N.NET");
    std::error_code ec;
    std::filesystem::current_path("/", ec);
    std::filesystem::remove_all(dir, ec);
    if (!ok) {
      std::fputs("work files left after the late clean-up\n", stderr);
      ::_exit(1);
    }
  }
};

}  // namespace

int main() {
  // Constructed before anything else is used, so destroyed after it all.
  static LateCleanUp late;
  char tmpl[] = "/tmp/nlexit-XXXXXX";
  if (!::mkdtemp(tmpl)) return 2;
  late.dir = tmpl;
  std::filesystem::current_path(late.dir);
  nltest::Builder b;
  int res = b.def("RES", 7, {"1", "2"});
  b.net("A");
  b.net("B");
  b.inst("R1", res, {0, 1}, {{"PECREFD", "R1"}});
  std::ofstream("N.NET", std::ios::binary) << b.bytes();
  // Loads and starts: the work files exist and the directory cache holds
  // the scratch directory's listing when main returns.
  if (netlist::nlloadnl("n.net") != 0 || netlist::nlstart() != 0) return 3;
  if (!exists("CDEF.WKF")) return 4;
  return 0;
}
