// Netlist file layout shared by the text compiler and the dumper: offsets,
// record sizes, little-endian codecs and the decoded records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace netlisttext {

// ---- layout ----------------------------------------------------------------

constexpr long kHeaderAt = 320;  // bytes 0..319 are not interpreted
constexpr long kHeaderSize3 = 34;
constexpr long kHeaderSize2 = 28;
constexpr int kNameSize = 8;
constexpr long kMaxCount = 32767;   // every count and id is a word
constexpr long kMaxCbuf2 = 32767;   // version 2: `cbufsiz` and `strid` are words

// Header fields, offsets within the header.
namespace hdr {
constexpr int version = 0, format = 2, ncmpdef = 4, ncmpinv = 6, npindef = 8, npininv = 10,
              nnodes = 12, ngnodes = 14, nparams = 16, cbufsiz = 18;
// version 3: two reserved longs, two reserved words
constexpr int res1_3 = 22, res2_3 = 26, res3_3 = 30, res4_3 = 32;
// version 2: `cbufsiz` is a word, four reserved words
constexpr int res1_2 = 20, res2_2 = 22, res3_2 = 24, res4_2 = 26;
}  // namespace hdr

namespace cdef {
constexpr int size = 14;
constexpr int cmptype = 0, extname = 2, numpins = 4, numchild = 6, cdefpins = 8, cdefpars = 10,
              numcdinv = 12;
}  // namespace cdef

namespace pdef {
constexpr int size = 12;
constexpr int name = 0, electype = 8, leqval = 9, pdefpars = 10;
}  // namespace pdef

namespace node {
constexpr int size = 12;
constexpr int name = 0, gnode = 8, nodepars = 10;
}  // namespace node

namespace cinv {
constexpr int size = 18;
constexpr int name = 0, cdefid = 8, cinvpins = 10, cinvpars = 12, compchild = 14, parentid = 16;
}  // namespace cinv

namespace pnod {
constexpr int size = 2;
}

namespace parm {
constexpr int size = 16;
constexpr int name = 0, parmkind = 8, strid = 10, nextpar = 14;
}  // namespace parm

// Version-2 parameter record: `strid` is a word.
namespace par2 {
constexpr int size = 14;
constexpr int name = 0, parmkind = 8, strid = 10, nextpar = 12;
}  // namespace par2

// ---- codecs --------------------------------------------------------------

inline void put16(std::string& b, long at, long v) {
  b[at] = static_cast<char>(v & 0xff);
  b[at + 1] = static_cast<char>((v >> 8) & 0xff);
}
inline void put32(std::string& b, long at, long v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}
inline void put8(std::string& b, long at, long v) { b[at] = static_cast<char>(v & 0xff); }
// Name field: the characters, NUL-padded to 8 bytes.
inline void put_name(std::string& b, long at, const std::string& name) {
  for (int i = 0; i < kNameSize; ++i)
    b[at + i] = i < static_cast<int>(name.size()) ? name[i] : '\0';
}

inline int get8(const std::string& b, long at) { return static_cast<unsigned char>(b[at]); }
inline int16_t get16(const std::string& b, long at) {
  return static_cast<int16_t>(get8(b, at) | (get8(b, at + 1) << 8));
}
inline int32_t get32(const std::string& b, long at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(get8(b, at + i)) << (8 * i);
  return static_cast<int32_t>(v);
}
// A name ends at a blank or a NUL, or after 8 characters.
inline std::string get_name(const std::string& b, long at) {
  std::string s;
  for (int i = 0; i < kNameSize; ++i) {
    char c = b[at + i];
    if (c == '\0' || c == ' ') break;
    s += c;
  }
  return s;
}

// ---- decoded records -----------------------------------------------------

struct Header {
  int version = 3, format = 0, ncmpdef = 0, ncmpinv = 0, npindef = 0, npininv = 0, nnodes = 0,
      ngnodes = 0, nparams = 0;
  long cbufsiz = 0;
  long reserved[4] = {0, 0, 0, 0};  // version 3: two longs, two words; version 2: four words
};
struct Cdef {
  int cmptype = 0, extname = -1, numpins = 0, numchild = 0, cdefpins = 0, cdefpars = -1,
      numcdinv = 0;
};
struct Pdef {
  std::string name;
  int electype = 0, leqval = 0, pdefpars = -1;
};
struct Node {
  std::string name;
  int gnode = -1, nodepars = -1;
};
struct Cinv {
  std::string name;
  int cdefid = 0, cinvpins = -1, cinvpars = -1, compchild = 0, parentid = -1;
};
struct Parm {
  std::string name;
  int parmkind = 0;
  long strid = 0;
  int nextpar = -1;
};

// A whole netlist file, section by section.
struct Image {
  Header header;
  std::vector<Cdef> cdefs;
  std::vector<Pdef> pdefs;
  std::vector<Node> nodes;
  std::vector<Cinv> cinvs;
  std::vector<int> pnods;
  std::vector<Parm> parms;
  std::string cbuf;
};

// Bytes of the file; the counts and `cbufsiz` are taken from the sections.
// The caller has checked the limits of the version.
std::string encode(const Image& image);

}  // namespace netlisttext

namespace netlisttext {
// Whole-file transfers through the platform layer; "" or "path: what".
std::string read_whole(const std::string& path, std::string& bytes);
std::string write_whole(const std::string& path, const std::string& bytes);
}  // namespace netlisttext
