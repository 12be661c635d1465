// The partition files of the backtracking: the block file CPLIB.B<n> and
// the member file CPLIB.M<n> of a saved partition, little-endian records.
// Dependency-free.
#pragma once

#include "formats/fields.h"

namespace engine {

// Block record: color, numvtx, status, two link words (zero on writing,
// ignored on reading).
constexpr int kPrtBlkSize = 14;
constexpr int kPrtBlkColor = 0, kPrtBlkNumvtx = 2, kPrtBlkStatus = 4, kPrtBlkMemLink = 6,
              kPrtBlkNextLink = 10;
// Member record: vertex, tag, one link word.
constexpr int kPrtMemSize = 8;
constexpr int kPrtMemVertex = 0, kPrtMemTag = 2, kPrtMemLink = 4;

static_assert(formats::fills({{kPrtBlkColor, 2}, {kPrtBlkNumvtx, 2}, {kPrtBlkStatus, 2}, {kPrtBlkMemLink, 4},
                              {kPrtBlkNextLink, 4}},
                             kPrtBlkSize));
static_assert(formats::fills({{kPrtMemVertex, 2}, {kPrtMemTag, 2}, {kPrtMemLink, 4}}, kPrtMemSize));

}  // namespace engine
