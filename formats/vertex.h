// The vertex detail file CPLIB.$VX of a comparison: one record of 48 bytes
// per vertex, in vertex order. Dependency-free.
#pragma once

#include "formats/fields.h"

namespace model {

constexpr const char* kVxFileName = "CPLIB.$VX";
// Detail record size and field offsets.
constexpr int kVxRecSize = 48;
constexpr int kVxParent = 0, kVxTag = 2, kVxDefname = 4, kVxUsername = 17, kVxRefname = 26,
              kVxParttype = 35;
static_assert(formats::fills({{kVxParent, 2}, {kVxTag, 2}, {kVxDefname, 13}, {kVxUsername, 9}, {kVxRefname, 9},
                              {kVxParttype, 13}},
                             kVxRecSize));

}  // namespace model
