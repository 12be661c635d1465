// The record files of vanto's rules 8 and 9: VANTO2.$$$ (one packaging
// record per packed gate) and VANTO3.$$$ (one page connector record per
// connector). 16-bit integers little-endian; name fields as nlnamcpy with
// the field length. Dependency-free.
#pragma once

#include "formats/fields.h"

namespace rules {

constexpr int kPkrecSize = 27, kPkrecRefd = 0, kPkrecSect = 8, kPkrecCinv = 10,
              kPkrecPart = 12, kPkrecPartLen = 15;
constexpr int kPgrecSize = 18, kPgrecNet = 0, kPgrecVal = 8, kPgrecParent = 16;

static_assert(formats::fills({{kPkrecRefd, 8}, {kPkrecSect, 2}, {kPkrecCinv, 2}, {kPkrecPart, kPkrecPartLen}},
                             kPkrecSize));
static_assert(formats::fills({{kPgrecNet, 8}, {kPgrecVal, 8}, {kPgrecParent, 2}}, kPgrecSize));

}  // namespace rules
