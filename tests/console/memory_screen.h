// The in-memory screen bound through the real driver binding: driver
// files written into a directory and MOKADRV_DIR naming it.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/driver_image.h"
#include "tests/support/support.h"

namespace screentest {

inline std::string bytes_of(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Row `row` of a screen kept by console::record_screens.
inline std::string row_of(const std::string& screen, int row) {
  std::size_t at = 0;
  for (int r = 0; r < row && at != std::string::npos; ++r) {
    at = screen.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos) return "";
  return screen.substr(at, screen.find('\n', at) - at);
}

// Writes MOKADRV.SYS (the given text, or SYSTEM and DISPLAY lines) and the
// two driver images into `dir`.
inline void write_drivers(const std::string& dir,
                          const std::string& sys = "SYSTEM MOKASP.DRV\nDISPLAY MOKATS.DRV\n") {
  testsupport::write_file(dir + "/MOKASP.DRV", bytes_of(console::drvimage::build({{{'S', 'P'}, 8}})));
  testsupport::write_file(dir + "/MOKATS.DRV", bytes_of(console::drvimage::build({{{'T', 'S'}, 20}})));
  testsupport::write_file(dir + "/MOKADRV.SYS", sys);
}

// For the life of the object: driver files in `dir`, MOKADRV_DIR set to
// it, the in-memory screen as the text screen implementation.
class MemoryScreen {
 public:
  explicit MemoryScreen(const std::string& dir, int rows = 25) {
    console::reset();
    write_drivers(dir);
    ::setenv("MOKADRV_DIR", dir.c_str(), 1);
    console::use_screen(console::memory_screen());
    console::memory_rows(rows);
  }
  ~MemoryScreen() {
    console::reset();
    ::unsetenv("MOKADRV_DIR");
  }
  MemoryScreen(const MemoryScreen&) = delete;
  MemoryScreen& operator=(const MemoryScreen&) = delete;
};

}  // namespace screentest
