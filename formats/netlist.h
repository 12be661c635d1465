// The netlist file: header, records and their byte layout, with the encoders
// and decoders every reader and writer of the format uses (the database, the
// text compiler and dumper, the comparison program's header probe, tests).
//
// Header-only and dependency-free apart from the byte codec: the tools
// include it without linking the database.
//
// File: bytes 0..319 are not interpreted; the header follows at byte 320
// (34 bytes in version 3, 28 in version 2), then the sections CDEF, PDEF,
// NODE, CINV, PNOD, PARM (PAR2 records in version 2) and CBUF, each
// present when its count is above zero.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "formats/fields.h"
#include "platform/bytes.h"

namespace netlist {

// ---- records -----------------------------------------------------------------

// Header formats: a schematic; a board (any other value reads as a board
// too, and the programs' texts for a board are the ones of 20).
constexpr int16_t kSchematicFormat = 10;
constexpr int16_t kBoardFormat = 20;

// In-memory netlist header, always in the version-3 form.
struct Header {
  int16_t version = 0;
  int16_t format = 0;   // kSchematicFormat, other values board
  int16_t ncmpdef = 0;  // CDEF records
  int16_t ncmpinv = 0;  // CINV records
  int16_t npindef = 0;  // PDEF records
  int16_t npininv = 0;  // PNOD entries
  int16_t nnodes = 0;   // NODE records
  int16_t ngnodes = 0;  // carried only
  int16_t nparams = 0;  // PARM records
  int32_t cbufsiz = 0;  // CBUF bytes
  int32_t reserved1 = 0, reserved2 = 0;
  int16_t reserved3 = 0, reserved4 = 0;
};

struct Cdef {
  int16_t cmptype = 0, extname = 0, numpins = 0, numchild = 0, cdefpins = 0, cdefpars = 0,
          numcdinv = 0;
};
// Names are 8 bytes: characters, then a NUL and blanks when shorter; no NUL
// when exactly 8 long (print with a precision of 8).
struct Pdef {
  char name[8] = {};
  uint8_t electype = 0, leqval = 0;
  int16_t pdefpars = 0;
};
struct Node {
  char name[8] = {};
  int16_t gnode = 0, nodepars = 0;
};
struct Cinv {
  char name[8] = {};
  int16_t cdefid = 0, cinvpins = 0, cinvpars = 0, compchild = 0, parentid = 0;
};
struct Parm {
  char name[8] = {};
  int16_t parmkind = 0;
  int32_t strid = 0;
  int16_t nextpar = 0;
};

// ---- sizes and limits ----------------------------------------------------------

constexpr long kHeaderOffset = 320;
constexpr int kHeader3Size = 34, kHeader2Size = 28;
// Byte sizes of the file and work-file records.
constexpr int kCdefSize = 14, kPdefSize = 12, kNodeSize = 12, kCinvSize = 18, kPnodSize = 2,
              kParmSize = 16, kPar2Size = 14;
constexpr int kNameSize = 8;
constexpr long kMaxCount = 32767;  // every count and id is a word
constexpr long kMaxCbuf2 = 32767;  // version 2: `cbufsiz` and `strid` are words
// Longest attribute value the programs read (into buffers of 4200 bytes).
constexpr int kMaxAttrValue = 4199;

// ---- field offsets -------------------------------------------------------------

namespace layout {

// Header, version 3.
namespace hdr {
constexpr int version = 0, format = 2, ncmpdef = 4, ncmpinv = 6, npindef = 8, npininv = 10,
              nnodes = 12, ngnodes = 14, nparams = 16, cbufsiz = 18, reserved1 = 22,
              reserved2 = 26, reserved3 = 30, reserved4 = 32;
}  // namespace hdr
// Header, version 2: the words up to `nparams` as in version 3; `cbufsiz`
// and the reserved fields are words.
namespace hdr2 {
constexpr int cbufsiz = 18, reserved1 = 20, reserved2 = 22, reserved3 = 24, reserved4 = 26;
}  // namespace hdr2

namespace cdef {
constexpr int cmptype = 0, extname = 2, numpins = 4, numchild = 6, cdefpins = 8, cdefpars = 10,
              numcdinv = 12;
}
namespace pdef {
constexpr int name = 0, electype = 8, leqval = 9, pdefpars = 10;
}
namespace node {
constexpr int name = 0, gnode = 8, nodepars = 10;
}
namespace cinv {
constexpr int name = 0, cdefid = 8, cinvpins = 10, cinvpars = 12, compchild = 14, parentid = 16;
}
namespace parm {
constexpr int name = 0, parmkind = 8, strid = 10, nextpar = 14;
}
// Version-2 parameter record: `strid` is a word.
namespace par2 {
constexpr int name = 0, parmkind = 8, strid = 10, nextpar = 12;
}

// Every record filled by its fields.
static_assert(formats::fills({{hdr::version, 2}, {hdr::format, 2}, {hdr::ncmpdef, 2}, {hdr::ncmpinv, 2},
                              {hdr::npindef, 2}, {hdr::npininv, 2}, {hdr::nnodes, 2}, {hdr::ngnodes, 2},
                              {hdr::nparams, 2}, {hdr::cbufsiz, 4}, {hdr::reserved1, 4}, {hdr::reserved2, 4},
                              {hdr::reserved3, 2}, {hdr::reserved4, 2}},
                             kHeader3Size));
static_assert(formats::fills({{hdr::nparams, 2}, {hdr2::cbufsiz, 2}, {hdr2::reserved1, 2}, {hdr2::reserved2, 2},
                              {hdr2::reserved3, 2}, {hdr2::reserved4, 2}},
                             kHeader2Size));
static_assert(formats::fills({{cdef::cmptype, 2}, {cdef::extname, 2}, {cdef::numpins, 2}, {cdef::numchild, 2},
                              {cdef::cdefpins, 2}, {cdef::cdefpars, 2}, {cdef::numcdinv, 2}},
                             kCdefSize));
static_assert(formats::fills({{pdef::name, kNameSize}, {pdef::electype, 1}, {pdef::leqval, 1}, {pdef::pdefpars, 2}},
                             kPdefSize));
static_assert(formats::fills({{node::name, kNameSize}, {node::gnode, 2}, {node::nodepars, 2}}, kNodeSize));
static_assert(formats::fills({{cinv::name, kNameSize}, {cinv::cdefid, 2}, {cinv::cinvpins, 2}, {cinv::cinvpars, 2},
                              {cinv::compchild, 2}, {cinv::parentid, 2}},
                             kCinvSize));
static_assert(formats::fills({{parm::name, kNameSize}, {parm::parmkind, 2}, {parm::strid, 4}, {parm::nextpar, 2}},
                             kParmSize));
static_assert(formats::fills({{par2::name, kNameSize}, {par2::parmkind, 2}, {par2::strid, 2}, {par2::nextpar, 2}},
                             kPar2Size));

}  // namespace layout

// ---- names -----------------------------------------------------------------------

// An 8-byte record name as nlnamcpy(dst, src, 8) copies it: the characters
// before the first blank or NUL, then a NUL and blanks. Done on the 8 bytes
// as one word.
inline void copy_name8(char* dst, const uint8_t* src) {
  uint64_t w = 0;
  if constexpr (std::endian::native == std::endian::little)
    std::memcpy(&w, src, 8);
  else
    for (int i = 0; i < 8; ++i) w |= static_cast<uint64_t>(src[i]) << (8 * i);
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull,
                     kBlanks = 0x2020202020202020ull;
  // High bit of each byte that is NUL or blank; exact up to the first one.
  uint64_t b = w ^ kBlanks;
  uint64_t hit = ((w - kOnes) & ~w & kHigh) | ((b - kOnes) & ~b & kHigh);
  uint64_t out = w;
  if (hit != 0) {
    int n = __builtin_ctzll(hit) >> 3;  // characters kept
    uint64_t keep = n == 0 ? 0 : ~0ull >> (64 - 8 * n);
    out = (w & keep) | (kBlanks & ~keep & ~(0xFFull << (8 * n)));
  }
  if constexpr (std::endian::native == std::endian::little)
    std::memcpy(dst, &out, 8);
  else
    for (int i = 0; i < 8; ++i) dst[i] = static_cast<char>(out >> (8 * i));
}

// Sets an 8-byte name field from `name`: its first 8 characters, then `pad`.
inline void put_name8(char* dst, std::string_view name, char pad) {
  for (std::size_t i = 0; i < static_cast<std::size_t>(kNameSize); ++i)
    dst[i] = i < name.size() ? name[i] : pad;
}

// ---- fields ----------------------------------------------------------------------

namespace layout {

// Each record's fields as the file holds them, in file order: the one place
// that ties a member to its offset and width. `f` gets word(offset, member)
// for 16-bit values, dword for 32-bit values, byte for 8-bit values and
// name for the 8-byte names. Any record type with these member names can be
// visited (the text tools' records are).
template <class R, class F>
constexpr void header_words(R& h, F&& f) {  // the words both versions share
  f.word(hdr::version, h.version);
  f.word(hdr::format, h.format);
  f.word(hdr::ncmpdef, h.ncmpdef);
  f.word(hdr::ncmpinv, h.ncmpinv);
  f.word(hdr::npindef, h.npindef);
  f.word(hdr::npininv, h.npininv);
  f.word(hdr::nnodes, h.nnodes);
  f.word(hdr::ngnodes, h.ngnodes);
  f.word(hdr::nparams, h.nparams);
}
template <class R, class F>
constexpr void header_fields(R& h, F&& f) {
  header_words(h, f);
  f.dword(hdr::cbufsiz, h.cbufsiz);
  f.dword(hdr::reserved1, h.reserved1);
  f.dword(hdr::reserved2, h.reserved2);
  f.word(hdr::reserved3, h.reserved3);
  f.word(hdr::reserved4, h.reserved4);
}
// Version 2: `cbufsiz`, `reserved1` and `reserved2` are words that widen
// into the longs of the in-memory header.
template <class R, class F>
constexpr void header2_fields(R& h, F&& f) {
  header_words(h, f);
  f.word(hdr2::cbufsiz, h.cbufsiz);
  f.word(hdr2::reserved1, h.reserved1);
  f.word(hdr2::reserved2, h.reserved2);
  f.word(hdr2::reserved3, h.reserved3);
  f.word(hdr2::reserved4, h.reserved4);
}
template <class R, class F>
constexpr void cdef_fields(R& r, F&& f) {
  f.word(cdef::cmptype, r.cmptype);
  f.word(cdef::extname, r.extname);
  f.word(cdef::numpins, r.numpins);
  f.word(cdef::numchild, r.numchild);
  f.word(cdef::cdefpins, r.cdefpins);
  f.word(cdef::cdefpars, r.cdefpars);
  f.word(cdef::numcdinv, r.numcdinv);
}
template <class R, class F>
constexpr void pdef_fields(R& r, F&& f) {
  f.name(pdef::name, r.name);
  f.byte(pdef::electype, r.electype);
  f.byte(pdef::leqval, r.leqval);
  f.word(pdef::pdefpars, r.pdefpars);
}
template <class R, class F>
constexpr void node_fields(R& r, F&& f) {
  f.name(node::name, r.name);
  f.word(node::gnode, r.gnode);
  f.word(node::nodepars, r.nodepars);
}
template <class R, class F>
constexpr void cinv_fields(R& r, F&& f) {
  f.name(cinv::name, r.name);
  f.word(cinv::cdefid, r.cdefid);
  f.word(cinv::cinvpins, r.cinvpins);
  f.word(cinv::cinvpars, r.cinvpars);
  f.word(cinv::compchild, r.compchild);
  f.word(cinv::parentid, r.parentid);
}
template <class R, class F>
constexpr void parm_fields(R& r, F&& f) {
  f.name(parm::name, r.name);
  f.word(parm::parmkind, r.parmkind);
  f.dword(parm::strid, r.strid);
  f.word(parm::nextpar, r.nextpar);
}
// Version 2: `strid` is a word, sign-extended when read.
template <class R, class F>
constexpr void par2_fields(R& r, F&& f) {
  f.name(par2::name, r.name);
  f.word(par2::parmkind, r.parmkind);
  f.word(par2::strid, r.strid);
  f.word(par2::nextpar, r.nextpar);
}

// Reads the fields of a record from its bytes. Names are copied as nlnamcpy
// copies them; into a std::string, the characters before the first blank or
// NUL.
struct FieldReader {
  const uint8_t* p;
  template <class T>
  void word(int at, T& v) const {
    v = static_cast<T>(platform::le::get_i16(p + at));
  }
  template <class T>
  void dword(int at, T& v) const {
    v = static_cast<T>(platform::le::get_i32(p + at));
  }
  template <class T>
  void byte(int at, T& v) const {
    v = static_cast<T>(p[at]);
  }
  void name(int at, char (&v)[kNameSize]) const { copy_name8(v, p + at); }
  void name(int at, std::string& v) const {
    char n[kNameSize];
    copy_name8(n, p + at);
    std::size_t len = 0;
    while (len < sizeof n && n[len] != '\0') ++len;
    v.assign(n, len);
  }
};

// Writes the fields of a record into its bytes, each cut to its width.
// Names are written as they are; from a std::string, NUL-padded.
struct FieldWriter {
  uint8_t* p;
  template <class T>
  void word(int at, const T& v) const {
    platform::le::put_i16(p + at, static_cast<int16_t>(v));
  }
  template <class T>
  void dword(int at, const T& v) const {
    platform::le::put_i32(p + at, static_cast<int32_t>(v));
  }
  template <class T>
  void byte(int at, const T& v) const {
    p[at] = static_cast<uint8_t>(v);
  }
  void name(int at, const char (&v)[kNameSize]) const { std::memcpy(p + at, v, kNameSize); }
  void name(int at, const std::string& v) const { put_name8(reinterpret_cast<char*>(p + at), v, '\0'); }
};

}  // namespace layout

// ---- encoders and decoders -----------------------------------------------------------
//
// `p` holds the record's bytes (kHeader3Size, kHeader2Size, kCdefSize, ...).
// The record type defaults to the database's own.

template <class R = Header>
R decode_header(const uint8_t* p) {
  R h;
  layout::header_fields(h, layout::FieldReader{p});
  return h;
}
template <class R>
void encode_header(const R& h, uint8_t* p) {
  layout::header_fields(h, layout::FieldWriter{p});
}
// A version-2 header in the wide form, `version` as stored.
template <class R = Header>
R decode_header2(const uint8_t* p) {
  R h;
  layout::header2_fields(h, layout::FieldReader{p});
  return h;
}
template <class R>
void encode_header2(const R& h, uint8_t* p) {
  layout::header2_fields(h, layout::FieldWriter{p});
}
// The database's in-memory header of a version-2 file: as read, version 3.
inline Header widen_header2(const uint8_t* p) {
  Header h = decode_header2(p);
  h.version = 3;
  return h;
}

#define NETLIST_LAYOUT_CODEC(record, Default)                    \
  template <class R = Default>                                   \
  R decode_##record(const uint8_t* p) {                          \
    R r;                                                         \
    layout::record##_fields(r, layout::FieldReader{p});          \
    return r;                                                    \
  }                                                              \
  template <class R>                                             \
  void encode_##record(const R& r, uint8_t* p) {                 \
    layout::record##_fields(r, layout::FieldWriter{p});          \
  }
NETLIST_LAYOUT_CODEC(cdef, Cdef)
NETLIST_LAYOUT_CODEC(pdef, Pdef)
NETLIST_LAYOUT_CODEC(node, Node)
NETLIST_LAYOUT_CODEC(cinv, Cinv)
NETLIST_LAYOUT_CODEC(parm, Parm)
NETLIST_LAYOUT_CODEC(par2, Parm)  // a version-2 parameter in the wide form
#undef NETLIST_LAYOUT_CODEC

// A PNOD entry: the NODE id of one pin.
inline int16_t decode_pnod(const uint8_t* p) { return platform::le::get_i16(p); }
inline void encode_pnod(int16_t nodeid, uint8_t* p) { platform::le::put_i16(p, nodeid); }

}  // namespace netlist
