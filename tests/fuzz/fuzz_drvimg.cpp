// The display driver binding: a driver system file and one driver image
// (the input up to its first NUL byte, and the rest) bound on the
// in-memory screen. Every outcome is 0 (both groups bound) or -99 after the
// messages; nothing is read outside the image, and nothing stays open.
#include <cstring>

#include "console/console.h"
#include "tests/fuzz/fuzzsupport.h"

namespace {

void drvimg_case(const uint8_t* data, std::size_t size) {
  const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  std::size_t text = nul ? static_cast<std::size_t>(nul - data) : size;
  std::size_t rest = nul ? size - text - 1 : 0;
  fuzzsupport::write_input("MOKADRV.SYS", data, text);
  fuzzsupport::write_input("F.DRV", nul ? nul + 1 : data, rest);
  const int fds = fuzzsupport::open_fds();
  console::reset();
  console::use_screen(console::memory_screen());
  const unsigned both = console::request_bit(console::kSystem) | console::request_bit(console::kText);
  int r = console::cfgbind("MOKADRV.SYS", both);
  FUZZ_CHECK(r == 0 || r == -99, std::to_string(r));
  if (r == 0) {
    FUZZ_CHECK(console::group_open(console::kSystem) && console::group_open(console::kText), "");
    FUZZ_CHECK(console::screen_rows() == 25, "");
  }
  console::reset();
  FUZZ_CHECK(fuzzsupport::open_fds() == fds, "a file stays open");
  fuzzsupport::clear_scratch();
}

}  // namespace

PCB_FUZZ_TARGET(drvimg_case(data, size))
