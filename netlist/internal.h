// Netlist database internals: the process-wide state, the cache and
// work-file routines and the in-memory mirrors that speed up the net and
// owner searches.
#pragma once

// Private to the netlist library and its own tests, which alone are compiled
// with PCB_NETLIST_INTERNALS.
#ifndef PCB_NETLIST_INTERNALS
#error "netlist/internal.h is private to the netlist library"
#endif

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "netlist/netlist.h"

namespace netlist {

namespace le = platform::le;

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

// Bytes that a read fills: resizing leaves them as they are (no zeroing
// of what is overwritten at once).
template <class T>
struct UninitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitAllocator<U>;
  };
  UninitAllocator() = default;
  template <class U>
  UninitAllocator(const UninitAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
};

// A whole work file held in memory, used where the result is the same as
// reading it through its cache. Built lazily after nlstart; `state` 0 not
// built, 1 usable, -1 not usable (the file does not match the header, or
// memory ran out): the routines then work through the caches alone.
struct Mirror {
  int state = 0;
  std::vector<uint8_t, UninitAllocator<uint8_t>> raw;
  int32_t records = 0;
};

struct Mirrors {
  Mirror pnod, cinv, cdef, pdef, node, parm, cbuf;
  // Cache fills from the mirrors, by cache key: 0 not tried, 1 the fills
  // copy from the mirror, -1 they read the work file.
  int fills[8] = {};
  // PNOD indexes of every node value, grouped by value in increasing index
  // order (counting sort over the values from `lowest` to the highest):
  // value v owns order[start[v - lowest]] .. order[start[v - lowest + 1] - 1].
  std::vector<int32_t> start, order;
  int lowest = 0;
  int owners = 0;  // owner mirrors: 0 not built, 1 usable, -1 not usable
  // Instance and pin position of every PNOD index, as instance << 16 |
  // position (-1 none; both are below 32768), from the owner mirrors when
  // the pin ranges lie in id order, apart and increasing: then it is the
  // answer of the owner search, read with one look-up. 0 not built, 1
  // usable, -1 not usable.
  std::vector<int32_t> owner;
  int ownerstate = 0;
};

struct State {
  bool started = false;
  bool firststart = true;
  Header header;
  int nlfile = -1;
  long nlsize = -1;                              // bytes of the netlist file being loaded
  int wk[8] = {-1, -1, -1, -1, -1, -1, -1, -1};  // by cache key 1..7
  // Work files the last load created, left open for the next nlstart to
  // take over instead of opening them again (by cache key; -1 none).
  int kept[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  // Work files of the previous netlist left in place by keep_work_files,
  // emptied and written again by the next load instead of being deleted
  // and created again (by cache key; -1 none).
  int spare[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  // Sections (bit 1 << cache key) the last load left out of their work
  // files: reading them is refused.
  unsigned emptied = 0;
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

std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Logs, stops the library, returns -99.
int log_failure(const char* caller, const std::string& text);
extern const char* const kNotStarted;  // "NLSTART not called or previous error. "
extern const char* const kNegativeId;  // "Record id must be >= 0. "

// ---- files (load) ----------------------------------------------------------

// Copies `count` bytes from byte `at` of `src` (of `srcsize` bytes, -1 not
// known) to the current position of `dst`.
int nlsecopy(int src, long at, int dst, int32_t count, long srcsize);
// nlrdlong at an absolute position, the file position left as it was.
long read_pieces_at(int handle, void* buf, long count, long position);

// ---- mirrors ---------------------------------------------------------------------

// Reads the whole work file of `key` into m when it holds exactly `records`
// records (once per start: a mirror read already is kept).
bool load_mirror(int key, int32_t records, Mirror& m);
// The mirror of the work file of `key` (read or not) and the records it
// holds when it is read; null for a key without a work file.
Mirror* mirror_of(int key, int32_t& records);
// The mirror that the cache fills of `key` copy from, when its work file
// matches the header and is no larger than kFillMirrorMost; null: the
// fills read the work file.
const Mirror* fill_mirror(int key);
constexpr long kFillMirrorMost = 8L << 20;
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
// Closes the work files a load left open for the next start.
void close_kept();
// Closes the work files; with `keep`, hands their handles over to it instead.
int nlwkclos(int* keep = nullptr);
// Closes the spare work files and deletes them.
void drop_spares();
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
// Builds the owner of every pin from the owner mirrors (true when usable).
bool owner_index();

}  // namespace netlist
