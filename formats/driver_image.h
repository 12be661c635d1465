// Driver image files: a relocatable executable image ("MZ" header) whose
// load image begins with up to 8 module headers of 24 bytes. Read by the
// driver binding, written (console/driver_image.h) by tools/drvimg and by
// tests. Words go through the byte codec (platform/bytes.h).
#pragma once

#include "formats/fields.h"

namespace console::drvimage {

// Executable header: 28 bytes at the start of the file, 16-bit words.
constexpr int kExeHeaderSize = 28;
constexpr int kMagic = 0;          // the bytes "MZ"
constexpr int kLastPageBytes = 2;  // bytes used in the last 512-byte page
constexpr int kPages = 4;          // pages of the file, the last one included
constexpr int kRelocCount = 6;     // relocation entries
constexpr int kHeaderParas = 8;    // header size in 16-byte paragraphs
constexpr int kRelocTable = 24;    // file offset of the relocation table
constexpr int kOverlay = 26;       // overlay number, left 0
constexpr int kPageSize = 512;
constexpr int kParagraph = 16;
// A relocation entry: offset word, then segment word, of the relocated
// word's place in the load image.
constexpr int kRelocEntrySize = 4;

// Module header at load-image offsets 0, 24, 48, ...
constexpr int kModuleSize = 24;
constexpr int kMaxModules = 8;
constexpr int kModSignature = 0;   // 4 bytes "MOKA"
constexpr int kModCode = 4;        // 2 characters: SP, GS, TS, GI
constexpr int kModVersion = 6;     // 16-bit
constexpr int kModTableOffset = 8;   // operation table: offset word
constexpr int kModTableSegment = 10;  // then segment word (relocated)
constexpr int kModUnused = 12;        // to the end of the header, left 0
constexpr char kSignature[4] = {'M', 'O', 'K', 'A'};

static_assert(formats::fills({{kMagic, 2}, {kLastPageBytes, 2}, {kPages, 2}, {kRelocCount, 2}, {kHeaderParas, 2},
                              {kRelocTable, 2}, {kOverlay, 2}},
                             kExeHeaderSize));
static_assert(formats::fills({{kModSignature, 4}, {kModCode, 2}, {kModVersion, 2}, {kModTableOffset, 2},
                              {kModTableSegment, 2}, {kModUnused, 12}},
                             kModuleSize));

// Slots of an operation table written by the builder (far pointers).
constexpr int kTableSlots = 18;

}  // namespace console::drvimage
