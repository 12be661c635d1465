// Writing driver image files (layout in formats/driver_image.h).
#pragma once

#include <cstdint>
#include <vector>

#include "formats/driver_image.h"

namespace console::drvimage {

// One module to write: group code and version.
struct ModuleEntry {
  char code[2];
  uint16_t version;
};

// A whole image file: header, relocation table, then the load image with
// one header and one operation table per module (every table entry a far
// pointer to a return stub, its segment word relocated).
std::vector<uint8_t> build(const std::vector<ModuleEntry>& modules);

}  // namespace console::drvimage
