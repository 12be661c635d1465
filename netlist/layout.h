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
#include <string_view>

#include "platform/bytes.h"

namespace netlist {

// ---- records -----------------------------------------------------------------

// In-memory netlist header, always in the version-3 form.
struct Header {
  int16_t version = 0;
  int16_t format = 0;   // 10 schematic, other values board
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

// ---- header ----------------------------------------------------------------------

// `p` holds kHeader3Size bytes.
inline Header decode_header(const uint8_t* p) {
  namespace le = platform::le;
  namespace o = layout::hdr;
  Header h;
  h.version = le::get_i16(p + o::version);
  h.format = le::get_i16(p + o::format);
  h.ncmpdef = le::get_i16(p + o::ncmpdef);
  h.ncmpinv = le::get_i16(p + o::ncmpinv);
  h.npindef = le::get_i16(p + o::npindef);
  h.npininv = le::get_i16(p + o::npininv);
  h.nnodes = le::get_i16(p + o::nnodes);
  h.ngnodes = le::get_i16(p + o::ngnodes);
  h.nparams = le::get_i16(p + o::nparams);
  h.cbufsiz = le::get_i32(p + o::cbufsiz);
  h.reserved1 = le::get_i32(p + o::reserved1);
  h.reserved2 = le::get_i32(p + o::reserved2);
  h.reserved3 = le::get_i16(p + o::reserved3);
  h.reserved4 = le::get_i16(p + o::reserved4);
  return h;
}

// A version-2 header (kHeader2Size bytes) in the wide form, `version` as
// stored: the words at 18, 20 and 22 widen into `cbufsiz`, `reserved1` and
// `reserved2`, the words at 24 and 26 are `reserved3` and `reserved4`.
inline Header decode_header2(const uint8_t* p) {
  namespace le = platform::le;
  namespace o = layout::hdr2;
  uint8_t wide[kHeader3Size] = {};
  std::memcpy(wide, p, layout::hdr::cbufsiz);  // the words up to nparams are shared
  Header h = decode_header(wide);
  h.cbufsiz = le::get_i16(p + o::cbufsiz);
  h.reserved1 = le::get_i16(p + o::reserved1);
  h.reserved2 = le::get_i16(p + o::reserved2);
  h.reserved3 = le::get_i16(p + o::reserved3);
  h.reserved4 = le::get_i16(p + o::reserved4);
  return h;
}

// The database's in-memory header of a version-2 file: as read, version 3.
inline Header widen_header2(const uint8_t* p) {
  Header h = decode_header2(p);
  h.version = 3;
  return h;
}

// Writes kHeader3Size bytes.
inline void encode_header(const Header& h, uint8_t* p) {
  namespace le = platform::le;
  namespace o = layout::hdr;
  le::put_i16(p + o::version, h.version);
  le::put_i16(p + o::format, h.format);
  le::put_i16(p + o::ncmpdef, h.ncmpdef);
  le::put_i16(p + o::ncmpinv, h.ncmpinv);
  le::put_i16(p + o::npindef, h.npindef);
  le::put_i16(p + o::npininv, h.npininv);
  le::put_i16(p + o::nnodes, h.nnodes);
  le::put_i16(p + o::ngnodes, h.ngnodes);
  le::put_i16(p + o::nparams, h.nparams);
  le::put_i32(p + o::cbufsiz, h.cbufsiz);
  le::put_i32(p + o::reserved1, h.reserved1);
  le::put_i32(p + o::reserved2, h.reserved2);
  le::put_i16(p + o::reserved3, h.reserved3);
  le::put_i16(p + o::reserved4, h.reserved4);
}

// Writes kHeader2Size bytes: the wide fields narrowed to words.
inline void encode_header2(const Header& h, uint8_t* p) {
  namespace le = platform::le;
  namespace o = layout::hdr2;
  uint8_t wide[kHeader3Size];
  encode_header(h, wide);
  std::memcpy(p, wide, layout::hdr::cbufsiz);
  le::put_i16(p + o::cbufsiz, static_cast<int16_t>(h.cbufsiz));
  le::put_i16(p + o::reserved1, static_cast<int16_t>(h.reserved1));
  le::put_i16(p + o::reserved2, static_cast<int16_t>(h.reserved2));
  le::put_i16(p + o::reserved3, h.reserved3);
  le::put_i16(p + o::reserved4, h.reserved4);
}

// ---- records -----------------------------------------------------------------------

inline Cdef decode_cdef(const uint8_t* p) {
  namespace le = platform::le;
  namespace o = layout::cdef;
  Cdef r;
  r.cmptype = le::get_i16(p + o::cmptype);
  r.extname = le::get_i16(p + o::extname);
  r.numpins = le::get_i16(p + o::numpins);
  r.numchild = le::get_i16(p + o::numchild);
  r.cdefpins = le::get_i16(p + o::cdefpins);
  r.cdefpars = le::get_i16(p + o::cdefpars);
  r.numcdinv = le::get_i16(p + o::numcdinv);
  return r;
}

inline void encode_cdef(const Cdef& r, uint8_t* p) {
  namespace le = platform::le;
  namespace o = layout::cdef;
  le::put_i16(p + o::cmptype, r.cmptype);
  le::put_i16(p + o::extname, r.extname);
  le::put_i16(p + o::numpins, r.numpins);
  le::put_i16(p + o::numchild, r.numchild);
  le::put_i16(p + o::cdefpins, r.cdefpins);
  le::put_i16(p + o::cdefpars, r.cdefpars);
  le::put_i16(p + o::numcdinv, r.numcdinv);
}

// Decoders copy names as nlnamcpy does; encoders write the 8 name bytes as
// they are.
inline Pdef decode_pdef(const uint8_t* p) {
  namespace o = layout::pdef;
  Pdef r;
  copy_name8(r.name, p + o::name);
  r.electype = p[o::electype];
  r.leqval = p[o::leqval];
  r.pdefpars = platform::le::get_i16(p + o::pdefpars);
  return r;
}

inline void encode_pdef(const Pdef& r, uint8_t* p) {
  namespace o = layout::pdef;
  std::memcpy(p + o::name, r.name, kNameSize);
  p[o::electype] = r.electype;
  p[o::leqval] = r.leqval;
  platform::le::put_i16(p + o::pdefpars, r.pdefpars);
}

inline Node decode_node(const uint8_t* p) {
  namespace le = platform::le;
  namespace o = layout::node;
  Node r;
  copy_name8(r.name, p + o::name);
  r.gnode = le::get_i16(p + o::gnode);
  r.nodepars = le::get_i16(p + o::nodepars);
  return r;
}

inline void encode_node(const Node& r, uint8_t* p) {
  namespace le = platform::le;
  namespace o = layout::node;
  std::memcpy(p + o::name, r.name, kNameSize);
  le::put_i16(p + o::gnode, r.gnode);
  le::put_i16(p + o::nodepars, r.nodepars);
}

inline Cinv decode_cinv(const uint8_t* p) {
  namespace le = platform::le;
  namespace o = layout::cinv;
  Cinv r;
  copy_name8(r.name, p + o::name);
  r.cdefid = le::get_i16(p + o::cdefid);
  r.cinvpins = le::get_i16(p + o::cinvpins);
  r.cinvpars = le::get_i16(p + o::cinvpars);
  r.compchild = le::get_i16(p + o::compchild);
  r.parentid = le::get_i16(p + o::parentid);
  return r;
}

inline void encode_cinv(const Cinv& r, uint8_t* p) {
  namespace le = platform::le;
  namespace o = layout::cinv;
  std::memcpy(p + o::name, r.name, kNameSize);
  le::put_i16(p + o::cdefid, r.cdefid);
  le::put_i16(p + o::cinvpins, r.cinvpins);
  le::put_i16(p + o::cinvpars, r.cinvpars);
  le::put_i16(p + o::compchild, r.compchild);
  le::put_i16(p + o::parentid, r.parentid);
}

// A PNOD entry: the NODE id of one pin.
inline int16_t decode_pnod(const uint8_t* p) { return platform::le::get_i16(p); }
inline void encode_pnod(int16_t nodeid, uint8_t* p) { platform::le::put_i16(p, nodeid); }

inline Parm decode_parm(const uint8_t* p) {
  namespace le = platform::le;
  namespace o = layout::parm;
  Parm r;
  copy_name8(r.name, p + o::name);
  r.parmkind = le::get_i16(p + o::parmkind);
  r.strid = le::get_i32(p + o::strid);
  r.nextpar = le::get_i16(p + o::nextpar);
  return r;
}

inline void encode_parm(const Parm& r, uint8_t* p) {
  namespace le = platform::le;
  namespace o = layout::parm;
  std::memcpy(p + o::name, r.name, kNameSize);
  le::put_i16(p + o::parmkind, r.parmkind);
  le::put_i32(p + o::strid, r.strid);
  le::put_i16(p + o::nextpar, r.nextpar);
}

// A version-2 parameter in the wide form: `strid` sign-extended.
inline Parm decode_par2(const uint8_t* p) {
  namespace le = platform::le;
  namespace o = layout::par2;
  Parm r;
  copy_name8(r.name, p + o::name);
  r.parmkind = le::get_i16(p + o::parmkind);
  r.strid = le::get_i16(p + o::strid);
  r.nextpar = le::get_i16(p + o::nextpar);
  return r;
}

inline void encode_par2(const Parm& r, uint8_t* p) {
  namespace le = platform::le;
  namespace o = layout::par2;
  std::memcpy(p + o::name, r.name, kNameSize);
  le::put_i16(p + o::parmkind, r.parmkind);
  le::put_i16(p + o::strid, static_cast<int16_t>(r.strid));
  le::put_i16(p + o::nextpar, r.nextpar);
}

}  // namespace netlist
