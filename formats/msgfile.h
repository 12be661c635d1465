// The message file KESTO.MSG, shared by its builder (tools/msgc) and its
// reader. Header-only and dependency-free apart from the byte codec.
//
// Layout (little-endian): a 26-byte header with the entry count (u16 at 0)
// and the index offset (u32 at 2), the rest of the header unused; 8-byte
// index entries sorted by key with the key (u16 at 0), the text length (u16
// at 2) and the text offset (u32 at 4); texts without terminator anywhere
// in the file (the builder puts them after the index).
#pragma once

#include <cstdint>

#include "formats/fields.h"
#include "platform/bytes.h"

namespace cpmsg::msgformat {

constexpr long kHeaderSize = 26;
constexpr long kEntrySize = 8;
// A text fills an 80-byte line with its terminator.
constexpr unsigned kMaxText = 79;

namespace hdr {
constexpr int count = 0, index = 2, unused = 6;
}
namespace entry {
constexpr int key = 0, length = 2, text = 4;
}
static_assert(formats::fills({{hdr::count, 2}, {hdr::index, 4}, {hdr::unused, 20}}, kHeaderSize));
static_assert(formats::fills({{entry::key, 2}, {entry::length, 2}, {entry::text, 4}}, kEntrySize));

struct Header {
  uint16_t count = 0;
  uint32_t index = 0;  // offset of the first index entry
};
struct Entry {
  uint16_t key = 0, length = 0;
  uint32_t text = 0;  // offset of the text
};

// `p` holds kHeaderSize bytes; the unused bytes are left as they are.
inline Header decode_header(const uint8_t* p) {
  return {platform::le::get_u16(p + hdr::count), platform::le::get_u32(p + hdr::index)};
}
inline void encode_header(const Header& h, uint8_t* p) {
  platform::le::put_u16(p + hdr::count, h.count);
  platform::le::put_u32(p + hdr::index, h.index);
}

// `p` holds kEntrySize bytes.
inline Entry decode_entry(const uint8_t* p) {
  return {platform::le::get_u16(p + entry::key), platform::le::get_u16(p + entry::length),
          platform::le::get_u32(p + entry::text)};
}
inline void encode_entry(const Entry& e, uint8_t* p) {
  platform::le::put_u16(p + entry::key, e.key);
  platform::le::put_u16(p + entry::length, e.length);
  platform::le::put_u32(p + entry::text, e.text);
}

}  // namespace cpmsg::msgformat
