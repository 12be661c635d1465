// The part-reference file: one definition of its binary layout, shared by
// the comparison program's reader and the tools that write and print it.
// Header-only and dependency-free apart from the byte codec.
//
// Little-endian throughout. Bytes 0 to 319 are not read; a 30-byte header at
// offset 320; n SPKSR records of 100 bytes from offset 350; then the PIN=NET
// pairs of 18 bytes, addressed by index from 0; two optional text blocks
// anywhere, located by the header. Text fields are NUL-terminated within
// their width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "formats/fields.h"
#include "platform/bytes.h"

namespace prtfile {

constexpr long kHeaderOffset = 320;
constexpr int kHeaderSize = 30;
// Header fields (offsets within the header).
constexpr int kHdrKind = 2;       // word: 400
constexpr int kHdrCount = 4;      // word: number of SPKSR records
constexpr int kHdrText1Off = 18;  // long: file offset of text block 1, <= 0 none
constexpr int kHdrText1Len = 22;  // word
constexpr int kHdrText2Off = 24;  // long
constexpr int kHdrText2Len = 28;  // word
constexpr int16_t kKind = 400;

constexpr long kRecordsOffset = 350;
constexpr int kRecordSize = 100;
// SPKSR record fields.
constexpr int kRecPartType = 14, kRecPartTypeSize = 41;  // part type, at most 40 characters
constexpr int kRecPinNetCount = 55;                      // word
constexpr int kRecPinNetFirst = 57;                      // word: first pair, -1 none
constexpr int kRecSymbol = 59, kRecSymbolSize = 41;      // symbol name, at most 40 characters

// PIN=NET pair fields.
constexpr int kPairSize = 18;
constexpr int kPairPin = 0, kPairPinSize = 8;   // at most 7 characters
constexpr int kPairNet = 8, kPairNetSize = 10;  // at most 8 characters (9 written)

static_assert(formats::fills({{kHdrKind, 2}, {kHdrCount, 2}, {kHdrText1Off, 4}, {kHdrText1Len, 2},
                              {kHdrText2Off, 4}, {kHdrText2Len, 2}},
                             kHeaderSize));
static_assert(formats::fills({{kRecPartType, kRecPartTypeSize}, {kRecPinNetCount, 2}, {kRecPinNetFirst, 2},
                              {kRecSymbol, kRecSymbolSize}},
                             kRecordSize));
static_assert(formats::fills({{kPairPin, kPairPinSize}, {kPairNet, kPairNetSize}}, kPairSize));
static_assert(kHeaderOffset + kHeaderSize == kRecordsOffset);

// A text block is read into 512 bytes: at most 511 of them.
constexpr int kTextBlockMax = 511;

// ---- text fields ---------------------------------------------------------------

// A text field of `width` bytes into `out` (width bytes): cut at its NUL,
// and NUL-ended even when the file filled the whole field.
inline void get_text(const uint8_t* p, int width, char* out) {
  int n = 0;
  while (n < width - 1 && p[n] != 0) {
    out[n] = static_cast<char>(p[n]);
    ++n;
  }
  std::memset(out + n, 0, static_cast<std::size_t>(width - n));
}
// Writes text into a field of `width` bytes, NUL-padded; false when it does
// not fit with its terminator.
inline bool put_text(uint8_t* p, int width, const char* text) {
  std::size_t n = std::strlen(text);
  if (n + 1 > static_cast<std::size_t>(width)) return false;
  std::memset(p, 0, static_cast<std::size_t>(width));
  std::memcpy(p, text, n);
  return true;
}

// ---- records -----------------------------------------------------------------

struct Header {
  int16_t kind = 0;
  int16_t count = 0;
  int32_t text1off = 0;
  int16_t text1len = 0;
  int32_t text2off = 0;
  int16_t text2len = 0;
};

inline Header get_header(const uint8_t* p) {
  Header h;
  h.kind = platform::le::get_i16(p + kHdrKind);
  h.count = platform::le::get_i16(p + kHdrCount);
  h.text1off = platform::le::get_i32(p + kHdrText1Off);
  h.text1len = platform::le::get_i16(p + kHdrText1Len);
  h.text2off = platform::le::get_i32(p + kHdrText2Off);
  h.text2len = platform::le::get_i16(p + kHdrText2Len);
  return h;
}
inline void put_header(uint8_t* p, const Header& h) {
  std::memset(p, 0, kHeaderSize);
  platform::le::put_i16(p + kHdrKind, h.kind);
  platform::le::put_i16(p + kHdrCount, h.count);
  platform::le::put_i32(p + kHdrText1Off, h.text1off);
  platform::le::put_i16(p + kHdrText1Len, h.text1len);
  platform::le::put_i32(p + kHdrText2Off, h.text2off);
  platform::le::put_i16(p + kHdrText2Len, h.text2len);
}

struct Record {
  char parttype[kRecPartTypeSize] = {};
  int16_t pinnets = 0;   // number of PIN=NET pairs
  int16_t firstpair = -1;
  char symbol[kRecSymbolSize] = {};
};

inline Record get_record(const uint8_t* p) {
  Record r;
  get_text(p + kRecPartType, kRecPartTypeSize, r.parttype);
  r.pinnets = platform::le::get_i16(p + kRecPinNetCount);
  r.firstpair = platform::le::get_i16(p + kRecPinNetFirst);
  get_text(p + kRecSymbol, kRecSymbolSize, r.symbol);
  return r;
}
inline bool put_record(uint8_t* p, const Record& r) {
  std::memset(p, 0, kRecordSize);
  platform::le::put_i16(p + kRecPinNetCount, r.pinnets);
  platform::le::put_i16(p + kRecPinNetFirst, r.firstpair);
  return put_text(p + kRecPartType, kRecPartTypeSize, r.parttype) &&
         put_text(p + kRecSymbol, kRecSymbolSize, r.symbol);
}

// File offset of pair `index` in a file of `count` records (32-bit).
inline long pair_offset(int count, int index) {
  return kRecordsOffset + static_cast<long>(kRecordSize) * count +
         static_cast<long>(kPairSize) * index;
}

// Pin and net name of a pair, each NUL-ended within its field.
inline void get_pair(const uint8_t* p, char* pin, char* net) {
  get_text(p + kPairPin, kPairPinSize, pin);
  get_text(p + kPairNet, kPairNetSize, net);
}
inline bool put_pair(uint8_t* p, const char* pin, const char* net) {
  return put_text(p + kPairPin, kPairPinSize, pin) && put_text(p + kPairNet, kPairNetSize, net);
}

}  // namespace prtfile
