// Record caches: one window of consecutive records per kind, refilled from
// the work file starting at the requested record (copied from the whole
// file read once, where it matches the header).
#include <algorithm>
#include <cstring>

#include "netlist/internal.h"
#include "platform/platform.h"

namespace netlist {

// Moves windows of records between seven work files and one buffer per kind, all reached through
// the shared State. nlwkopen opens the files and nlhpalct takes the buffers; from then on nlfillmm
// reads a window at a wanted id and nlflshmm writes a changed one back. nlhpfree and nlwkclos undo
// the start, and flushing has to come before both because it needs buffer and handle. kKeys,
// indexed by cache key from 1, supplies names, files and record sizes.
const KeyInfo kKeys[8] = {
    {nullptr, nullptr, nullptr, 0, 0},
    {"CDEF", "CDEF", "CDEF.WKF", kCdefSize, 0},
    {"PDEF", "PDEF", "PDEF.WKF", kPdefSize, 1},
    {"CINV", "CINV", "CINV.WKF", kCinvSize, 3},
    {"NODE", "NODE", "NODE.WKF", kNodeSize, 2},
    {"PARM", "PARM", "PARM.WKF", kParmSize, 5},
    {"PNOD", "PNOD", "PNOD.WKF", kPnodSize, 4},
    {"CHAR", "CBUF", "CBUF.WKF", 1, 6},
};

const int kSectionOrder[7] = {kKeyCdef, kKeyPdef, kKeyNode, kKeyCinv,
                              kKeyPnod, kKeyParm, kKeyCbuf};
// stop_library pairs its flush texts with these entries by position, so a new order here needs the
// same change there.
const int kHeapOrder[7] = {kKeyCdef, kKeyPdef, kKeyNode, kKeyCinv, kKeyParm, kKeyPnod, kKeyCbuf};

namespace {

// The reserved keys and unknown keys fail the same way in fill and flush.
bool bad_key(int key, const char* caller, const char* unknown) {
  // Keeps the key within 1..7 before a caller indexes kKeys, which has no entries 8 and 9.
  if (key >= kKeyCdef && key <= kKeyCbuf) return false;
  nlerrmsg(key == kKeyIntg   ? "Not implemented INTG buffer. "
           : key == kKeyReal ? "Not implemented REAL buffer. "
                             : unknown,
           caller);
  return true;
}

// Logs without stopping the library, unlike log_failure: the stop itself flushes through nlflshmm,
// whose failures are reported here.
int log99(const std::string& text, const char* caller) {
  nlerrmsg(text.c_str(), caller);
  return -99;
}

}  // namespace

int nlfillmm(int key, int32_t id) {
  static const char* me = "nlfillmm";
  State& s = nlstate();
  if (id < 0) return log99(kNegativeId, me);
  if (bad_key(key, me, "Unknow key passed in. ")) return -99;
  const KeyInfo& k = kKeys[key];
  Cache& c = s.cache[key];
  if (c.dirty && nlflshmm(key) != 0) return log99(format_text("Failed to flush %s cache. ", k.name), me);
  if (!c.buf) return log99(format_text("Cache of %s not allocated. ", k.name), me);
  if (s.emptied & (1u << key)) return log99(format_text("%s was not loaded. ", k.xname), me);
  long pos = static_cast<long>(id) * k.size;
  // Read at the position: no seek (only a closed file cannot be positioned).
  if (s.wk[key] < 0) return log99(format_text("Failed to position %s file to: %ld.", k.name, pos), me);
  const long want = static_cast<long>(c.count) * k.size;
  long n;
  if (const Mirror* m = fill_mirror(key)) {
    // The work file as one read: the bytes a read at the position gives.
    const long size = static_cast<long>(m->raw.size());
    n = pos < size ? std::min(want, size - pos) : 0;
    if (n > 0) std::memcpy(c.buf, m->raw.data() + pos, static_cast<std::size_t>(n));
  } else {
    n = read_pieces_at(s.wk[key], c.buf, want, pos);
  }
  if (n <= 0) return log99(format_text("Failed reading %s for id: %ld. ", k.name, static_cast<long>(id)), me);
  if (key == kKeyCbuf) {
    // The window ends at the last NUL read, so strings never straddle windows.
    long i = n - 1;
    while (i >= 1 && c.buf[i] != 0) --i;
    if (i < 1) return log99("Bad CHAR file format. ", me);
    c.dirty = false;
    c.first = id;
    c.last = static_cast<int32_t>(id + i);
    return 0;
  }
  if (n % k.size != 0) return log99(format_text("Bad %s file format. ", k.name), me);
  c.dirty = false;
  c.first = id;
  c.last = static_cast<int32_t>(id + n / k.size - 1);
  return 0;
}

int nlflshmm(int key) {
  static const char* me = "nlflshmm";
  State& s = nlstate();
  if (bad_key(key, me, "Bad cache key passed in. ")) return -99;
  const KeyInfo& k = kKeys[key];
  Cache& c = s.cache[key];
  if (c.first == -1 || !c.dirty || !c.buf) return 0;
  long pos = static_cast<long>(c.first) * k.size;
  if (platform::seek(s.wk[key], pos) != pos)
    return log99(format_text("Failed to position %s file to: %ld. ", k.xname, pos), me);
  long bytes = (static_cast<long>(c.last) - c.first + 1) * k.size;
  if (nlwrlong(s.wk[key], c.buf, bytes) < bytes)
    return log99(format_text("Failed to write to %s file. ", k.name), me);
  // A mirror of the file follows the write.
  int32_t records = 0;
  if (Mirror* m = mirror_of(key, records); m && pos + bytes <= static_cast<long>(m->raw.size()))
    std::memcpy(m->raw.data() + pos, c.buf, static_cast<std::size_t>(bytes));
  c.dirty = false;
  return 0;
}

// Buffers taken before a failure stay in the state; nlstart then stops the library, which releases
// them.
int nlhpalct() {
  State& s = nlstate();
  for (int key : kHeapOrder) {
    const KeyInfo& k = kKeys[key];
    Cache& c = s.cache[key];
    c.count = s.sizes[k.sizeidx];
    c.buf = static_cast<uint8_t*>(nlalloc(c.count, k.size));
    if (!c.buf) return log99(format_text("Failed to allocate %s heap. ", k.xname), "nlhpalct");
  }
  return 0;
}

int nlhpfree() {
  // Releasing a block cannot fail on this platform.
  State& s = nlstate();
  for (int key : kHeapOrder) {
    platform::release(s.cache[key].buf);
    s.cache[key].buf = nullptr;
  }
  return 0;
}

int nlwkopen() {
  State& s = nlstate();
  int r = 0;
  for (int key : kHeapOrder) {
    const KeyInfo& k = kKeys[key];
    // The file the load just created is taken over as it is (unless the
    // open seam would refuse its name, as it would refuse the open).
    int h = s.kept[key];
    // Cleared as soon as it is taken, so that close_kept below does not close a handle now in use.
    s.kept[key] = -1;
    if (h >= 0 && platform::open_refused(k.file)) {
      platform::close(h);
      h = -1;
    }
    if (h < 0) h = platform::open(k.file, platform::Open::work);
    if (h < 0) h = platform::open(k.file, platform::Open::fresh);
    if (h < 0) {
      r = log99(format_text("Failed to open %s file. ", k.xname), "nlwkopen");
      break;
    }
    s.wk[key] = h;
  }
  // Handles the failed start did not take are not kept for a later one.
  close_kept();
  return r;
}

// `keep` is indexed by cache key, so it needs room for entries 1..7.
int nlwkclos(int* keep) {
  State& s = nlstate();
  int r = 0;
  for (int key : kHeapOrder) {
    if (s.wk[key] == -1) continue;
    if (keep) {
      keep[key] = s.wk[key];
    } else if (platform::close(s.wk[key]) != 0)
      r = log99(format_text("[WARN]:  Failed to close %s file. ", kKeys[key].xname), "nlwkclos");
    // Cleared even after a failed close, so the handle is not closed twice.
    s.wk[key] = -1;
  }
  return r;
}

// Must come before nlstart, which allocates from these sizes; stopping the library restores the
// defaults.
int nlsetcsz(const CacheSizes& sizes) {
  static const char* me = "nlsetcsz";
  State& s = nlstate();
  if (s.started) return log99("Database accessing has already started. ", me);
  static const struct {
    const char* name;
    unsigned size;
  } kinds[7] = {{"CDEF", kCdefSize}, {"PDEF", kPdefSize}, {"NODE", kNodeSize}, {"CINV", kCinvSize},
                {"PNOD", kPnodSize}, {"PARM", kParmSize}, {"CBUF", 1}};
  for (int i = 0; i < 7; ++i) {
    uint32_t count = sizes.count[i];
    if (count == 0) return log99(format_text("%s number of elements must be > 0. ", kinds[i].name), me);
    // The same limit as in nlalloc: 4062 PARM records of 16 bytes (64992) pass, 4063 (65008) do
    // not.
    if (count * kinds[i].size > 65000)
      return log99(format_text("%s cache size exceeds 65000. ", kinds[i].name), me);
  }
  // Stored only after all seven passed, so a refused call changes no size.
  for (int i = 0; i < 7; ++i) s.sizes[i] = sizes.count[i];
  return 0;
}

void fill_from_mirror(int key, const Mirror& m, int32_t id) {
  Cache& c = nlstate().cache[key];
  int size = kKeys[key].size;
  // Cut at the end of the mirror: 100 elements, 130 records and id 90 give 40 records, window
  // 90..129.
  int32_t n = std::min<int32_t>(c.count, m.records - id);
  std::memcpy(c.buf, m.raw.data() + static_cast<std::size_t>(id) * size,
              static_cast<std::size_t>(n) * size);
  c.dirty = false;
  c.first = id;
  c.last = id + n - 1;
}

}  // namespace netlist
