// Netlist database internals: the process-wide state, the byte codecs of the
// records, the cache and work-file routines and the in-memory mirrors that
// speed up the net and owner searches.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "netlist/netlist.h"

namespace netlist {

// ---- little-endian codecs -------------------------------------------------

inline int16_t get16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
inline int32_t get32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) |
                              (static_cast<uint32_t>(p[3]) << 24));
}
inline void put16(uint8_t* p, int v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(uint8_t* p, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

// Field offsets of the 34-byte header (version 3).
namespace hdr {
constexpr int version = 0, format = 2, ncmpdef = 4, ncmpinv = 6, npindef = 8, npininv = 10,
              nnodes = 12, ngnodes = 14, nparams = 16, cbufsiz = 18, reserved1 = 22,
              reserved2 = 26, reserved3 = 30, reserved4 = 32;
// Version 2: words only; cbufsiz at 18, reserved words at 20, 22, 24, 26.
constexpr int v2cbufsiz = 18, v2res1 = 20, v2res2 = 22, v2res3 = 24, v2res4 = 26;
}  // namespace hdr

Header decode_header(const uint8_t* p);          // 34 bytes
Header widen_header2(const uint8_t* p);           // 28 bytes of a version-2 header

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

// nlnamcmp, in line for the attribute searches.
inline int name_cmp(const char* recname, const char* name, int len) {
  for (int i = 0; i < len; ++i) {
    unsigned char a = static_cast<unsigned char>(recname[i]);
    unsigned char b = static_cast<unsigned char>(name[i]);
    bool aend = a == ' ' || a == '\0', bend = b == ' ' || b == '\0';
    if (aend && bend) return 0;
    if (a != b) return a - b;
  }
  return 0;
}

// Field offsets of the records. Names are 8 bytes at offset 0.
//   CDEF 14 bytes: cmptype 0, extname 2, numpins 4, numchild 6, cdefpins 8, cdefpars 10, numcdinv 12
//   PDEF 12 bytes: name 0, electype 8 (byte), leqval 9 (byte), pdefpars 10
//   NODE 12 bytes: name 0, gnode 8, nodepars 10
//   CINV 18 bytes: name 0, cdefid 8, cinvpins 10, cinvpars 12, compchild 14, parentid 16
//   PARM 16 bytes: name 0, parmkind 8, strid 10 (long), nextpar 14
namespace cdefo {
constexpr int cmptype = 0, extname = 2, numpins = 4, numchild = 6, cdefpins = 8, cdefpars = 10,
              numcdinv = 12;
}
namespace pdefo {
constexpr int name = 0, electype = 8, leqval = 9, pdefpars = 10;
}
namespace nodeo {
constexpr int name = 0, gnode = 8, nodepars = 10;
}
namespace cinvo {
constexpr int name = 0, cdefid = 8, cinvpins = 10, cinvpars = 12, compchild = 14, parentid = 16;
}
namespace parmo {
constexpr int name = 0, parmkind = 8, strid = 10, nextpar = 14;
}

inline Cdef decode_cdef(const uint8_t* p) {
  Cdef r;
  r.cmptype = get16(p + cdefo::cmptype);
  r.extname = get16(p + cdefo::extname);
  r.numpins = get16(p + cdefo::numpins);
  r.numchild = get16(p + cdefo::numchild);
  r.cdefpins = get16(p + cdefo::cdefpins);
  r.cdefpars = get16(p + cdefo::cdefpars);
  r.numcdinv = get16(p + cdefo::numcdinv);
  return r;
}

inline Pdef decode_pdef(const uint8_t* p) {
  Pdef r;
  copy_name8(r.name, p + pdefo::name);
  r.electype = p[pdefo::electype];
  r.leqval = p[pdefo::leqval];
  r.pdefpars = get16(p + pdefo::pdefpars);
  return r;
}

inline Node decode_node(const uint8_t* p) {
  Node r;
  copy_name8(r.name, p + nodeo::name);
  r.gnode = get16(p + nodeo::gnode);
  r.nodepars = get16(p + nodeo::nodepars);
  return r;
}

inline Cinv decode_cinv(const uint8_t* p) {
  Cinv r;
  copy_name8(r.name, p + cinvo::name);
  r.cdefid = get16(p + cinvo::cdefid);
  r.cinvpins = get16(p + cinvo::cinvpins);
  r.cinvpars = get16(p + cinvo::cinvpars);
  r.compchild = get16(p + cinvo::compchild);
  r.parentid = get16(p + cinvo::parentid);
  return r;
}

inline Parm decode_parm(const uint8_t* p) {
  Parm r;
  copy_name8(r.name, p + parmo::name);
  r.parmkind = get16(p + parmo::parmkind);
  r.strid = get32(p + parmo::strid);
  r.nextpar = get16(p + parmo::nextpar);
  return r;
}

// ---- cache keys -------------------------------------------------------------

constexpr int kKeyCdef = 1, kKeyPdef = 2, kKeyCinv = 3, kKeyNode = 4, kKeyParm = 5, kKeyPnod = 6,
              kKeyCbuf = 7, kKeyIntg = 8, kKeyReal = 9;

struct KeyInfo {
  const char* name;   // in fill messages (CHAR for CBUF)
  const char* xname;  // in allocation, open and close messages
  const char* file;   // work file
  int size;           // element size
  int sizeidx;        // entry of the size table
};
extern const KeyInfo kKeys[8];  // index 1..7

// Orders in which the routines visit the kinds.
extern const int kSectionOrder[7];  // CDEF PDEF NODE CINV PNOD PARM CBUF (file, nldelwkf)
extern const int kHeapOrder[7];     // CDEF PDEF NODE CINV PARM PNOD CBUF (alloc, open, close, flush)

constexpr uint16_t kDefaultSizes[9] = {100, 500, 300, 500, 1500, 400, 6500, 1000, 1000};

// ---- state -------------------------------------------------------------------

struct Cache {
  uint8_t* buf = nullptr;
  int32_t first = -1, last = -1;
  bool dirty = false;
  uint16_t count = 0;  // elements allocated
};

struct ParWalk {
  int owner = -1, next = -1;
  int steps = 0;  // records given out, bounds a looping chain
};

struct PinWalk {
  int inst = -1, remaining = 0, nextpnod = -1, nextpdef = -1;
};

// A whole work file held in memory, used where the result is the same as
// reading it through its cache. Built lazily after nlstart; `state` 0 not
// built, 1 usable, -1 not usable (the file does not match the header, or
// memory ran out): the routines then work through the caches alone.
struct Mirror {
  int state = 0;
  std::vector<uint8_t> raw;
  int32_t records = 0;
};

struct Mirrors {
  Mirror pnod, cinv, cdef;
  // PNOD indexes of every node value, grouped by value in increasing index
  // order (counting sort over the 16-bit values): value v owns
  // order[start[v + 32768]] .. order[start[v + 32769] - 1].
  std::vector<int32_t> start, order;
  int owners = 0;  // owner mirrors: 0 not built, 1 usable, -1 not usable
};

struct State {
  bool started = false;
  bool firststart = true;
  Header header;
  int nlfile = -1;
  int wk[8] = {-1, -1, -1, -1, -1, -1, -1, -1};  // by cache key 1..7
  Cache cache[10];                               // by cache key 1..9
  uint16_t sizes[9] = {100, 500, 300, 500, 1500, 400, 6500, 1000, 1000};
  int cdfcursor = -1, civcursor = -1;
  ParWalk par[5];  // by chain key 1..4
  PinWalk pin;
  Mirrors mirrors;
  std::vector<char> strbuf;  // PECPNUM values of any length a CBUF window can hold
  std::string lastpath;      // the netlist of the last load
  std::string lastfail;      // the last logged failure, for the user's line
};

// The one library state. A plain global rather than a function-local
// static: every access routine reads it, and the guard check showed up in
// profiles.
// It is never destroyed, so that a program or test may still stop the
// library and delete its work files from a static destructor or an exit
// handler.
union StateStorage {
  State s;
  StateStorage() : s() {}
  ~StateStorage() {}
};
extern StateStorage g_state;
inline State& nlstate() { return g_state.s; }

// ---- messages ----------------------------------------------------------------

std::string nlfmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Logs, stops the library, returns -99.
int nlfail(const char* caller, const std::string& text);
extern const char* const kNotStarted;  // "NLSTART not called or previous error. "
extern const char* const kNegativeId;  // "Record id must be >= 0. "

// ---- files (load) ----------------------------------------------------------

int nlsecopy(int src, int dst, int32_t count);
long nlrdlong(int handle, void* buf, long count);
long nlwrlong(int handle, const void* buf, long count);
void* nlalloc(long count, long size);
int nlpar2cv(int par2, int parm, int count);
void nlsethd2(const uint8_t* header2);

// ---- caches ------------------------------------------------------------------

int nlfillmm(int key, int32_t id);
int nlflshmm(int key);
int nlhpalct();
int nlhpfree();
int nlwkopen();
int nlwkclos();
int nlreset();
// True when record `id` lies in the window of the key's cache.
inline bool inwindow(int key, int32_t id) {
  const Cache& c = g_state.s.cache[key];
  return c.first != -1 && c.first <= id && id <= c.last;
}
// Sets the cache of the key to the window a fill at `id` would give, from
// the mirror (valid only for a usable mirror and 0 <= id < records).
void fill_from_mirror(int key, const Mirror& m, int32_t id);

// ---- searches ------------------------------------------------------------------

int nlsrcciv(int p2ndid, int32_t& position);
// Builds the PNOD mirror and node index (returns true when usable).
bool pnod_index();
// Builds the CINV and CDEF mirrors (returns true when usable).
bool owner_mirrors();

}  // namespace netlist
