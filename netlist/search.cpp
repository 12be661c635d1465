// Pins of a net and owner of a pin.
//
// Both searches walk windows of a cache from a start position. When the
// work files match the header, whole-file mirrors in memory give the answer
// directly and the caches are left in exactly the window the walk would have
// ended in; otherwise the walks run through the caches.
#include <algorithm>
#include <new>

#include "netlist/internal.h"
#include "platform/platform.h"

namespace netlist {

namespace {

const Header& head() { return nlstate().header; }

}  // namespace

bool load_mirror(int key, int32_t records, Mirror& m) {
  int h = nlstate().wk[key];
  long bytes = static_cast<long>(records) * kKeys[key].size;
  if (records > 0 && m.records == records && static_cast<long>(m.raw.size()) == bytes) return true;
  if (records <= 0 || h < 0 || platform::size(h) != bytes) return false;
  try {
    m.raw.resize(static_cast<std::size_t>(bytes));
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (platform::read_at(h, m.raw.data(), bytes, 0) != bytes) return false;
  m.records = records;
  return true;
}

Mirror* mirror_of(int key, int32_t& records) {
  Mirrors& m = nlstate().mirrors;
  const Header& h = head();
  switch (key) {
    case kKeyCdef: records = h.ncmpdef; return &m.cdef;
    case kKeyPdef: records = h.npindef; return &m.pdef;
    case kKeyCinv: records = h.ncmpinv; return &m.cinv;
    case kKeyNode: records = h.nnodes; return &m.node;
    case kKeyParm: records = h.nparams; return &m.parm;
    case kKeyPnod: records = h.npininv; return &m.pnod;
    case kKeyCbuf: records = h.cbufsiz > kFillMirrorMost ? 0 : h.cbufsiz; return &m.cbuf;
    default: records = 0; return nullptr;
  }
}

const Mirror* fill_mirror(int key) {
  int32_t records = 0;
  Mirror* mirror = mirror_of(key, records);
  if (!mirror) return nullptr;
  int& state = nlstate().mirrors.fills[key];
  if (state == 0)
    state = static_cast<long>(records) * kKeys[key].size <= kFillMirrorMost && load_mirror(key, records, *mirror) ? 1 : -1;
  return state > 0 ? mirror : nullptr;
}

namespace {

// Binary search of one CINV window of n records for the instance whose pin
// range holds p2ndid. pins(j) is the cinvpins of window record j;
// numpins(j, np) gives its definition's pin count (0, or a failure code).
template <class Pins, class NumPins>
int search_window(int32_t n, int p2ndid, Pins pins, NumPins numpins, int32_t& position) {
  int32_t lo = 0, hi = n - 1;
  position = hi;
  while (lo <= hi) {
    int32_t m = lo + (hi - lo) / 2, k = m;
    // Instances without pins carry -1: step over them.
    while (k <= hi && pins(k) == -1) ++k;
    if (k > hi) {
      k = m;
      while (k >= lo && pins(k) == -1) --k;
      if (k < lo) return -1;
    }
    int np = 0;
    int r = numpins(k, np);
    if (r != 0) return r;
    int first = pins(k);
    if (first <= p2ndid && p2ndid < first + np) {
      position = k;
      return 0;
    }
    if (first < p2ndid)
      lo = k + 1;
    else
      hi = k - 1;
  }
  return -1;
}

int cinv_pins(const uint8_t* rec) { return le::get_i16(rec + layout::cinv::cinvpins); }
int cinv_cdef(const uint8_t* rec) { return le::get_i16(rec + layout::cinv::cdefid); }

// The window walk of nlpn2idc done on the mirrors: 0 with the instance, and
// the CINV and CDEF caches set to the windows the walk through the caches
// would leave; -1 when the walk would not end in a plain success (the caller
// then walks through the caches, which reports what went wrong).
int locate_mirrored(int p2ndid, int32_t& inst, int& pinpos) {
  State& s = nlstate();
  const Mirrors& m = s.mirrors;
  const Cache& ci = s.cache[kKeyCinv];
  const Cache& cd = s.cache[kKeyCdef];
  int32_t n = m.cinv.records, nd = m.cdef.records;
  int32_t wf = ci.first, wl = ci.last, df = cd.first, dl = cd.last;
  auto fill = [&](int32_t w) {
    wf = w;
    wl = w + std::min<int32_t>(ci.count, n - w) - 1;
  };
  if (wf == -1) fill(0);
  for (int32_t w = 0; w <= n - 1; w = wl + 1) {
    if (!(wf != -1 && wf <= w && w <= wl)) fill(w);
    const uint8_t* base = m.cinv.raw.data() + static_cast<std::size_t>(wf) * kCinvSize;
    auto pins = [&](int32_t j) { return cinv_pins(base + j * kCinvSize); };
    if (wf == wl && p2ndid < pins(0)) return -1;
    auto numpins = [&](int32_t j, int& np) {
      int id = cinv_cdef(base + j * kCinvSize);
      if (!(df != -1 && df <= id && id <= dl)) {
        df = id;
        dl = id + std::min<int32_t>(cd.count, nd - id) - 1;
      }
      np = le::get_i16(m.cdef.raw.data() + static_cast<std::size_t>(id) * kCdefSize + layout::cdef::numpins);
      return 0;
    };
    int32_t j;
    if (search_window(wl - wf + 1, p2ndid, pins, numpins, j) == 0) {
      if (ci.first != wf || ci.last != wl) fill_from_mirror(kKeyCinv, m.cinv, wf);
      if (cd.first != df || cd.last != dl) fill_from_mirror(kKeyCdef, m.cdef, df);
      inst = wf + j;
      pinpos = p2ndid - pins(j);
      return 0;
    }
  }
  return -1;
}

// Common path of nlpn2idc and nlpn2civ: 0 with the instance id (its record
// is then in the CINV window), -1 no owner, -99 logged.
int locate(const char* me, int p2ndid, int32_t& inst, int& pinpos) {
  State& s = nlstate();
  if (!s.started) return log_failure(me, kNotStarted);
  if (p2ndid < 0) return log_failure(me, kNegativeId);
  if (p2ndid >= head().npininv)
    return log_failure(me, format_text("Record id: %d  exceeds defined limit. ", p2ndid));
  if (owner_mirrors() && locate_mirrored(p2ndid, inst, pinpos) == 0) return 0;
  Cache& c = s.cache[kKeyCinv];
  if (c.first == -1 && nlfillmm(kKeyCinv, 0) != 0)
    return log_failure(me, "Failed to fill empty cache with id: 0. ");
  for (int32_t w = 0; w <= head().ncmpinv - 1; w = c.last + 1) {
    if (!inwindow(kKeyCinv, w) && nlfillmm(kKeyCinv, w) != 0)
      return log_failure(me, format_text("Failed to fill cache with id: %ld. ", static_cast<long>(w)));
    int32_t j;
    int r = nlsrcciv(p2ndid, j);
    if (r == 0) {
      inst = c.first + j;
      pinpos = p2ndid - cinv_pins(c.buf + static_cast<std::size_t>(j) * kCinvSize);
      return 0;
    }
    if (r != -1) return log_failure(me, "Error in locating CINV. ");
  }
  return -1;
}

}  // namespace

bool pnod_index() {
  State& s = nlstate();
  Mirrors& m = s.mirrors;
  if (m.pnod.state != 0) return m.pnod.state > 0;
  m.pnod.state = -1;
  if (!load_mirror(kKeyPnod, head().npininv, m.pnod)) return false;
  try {
    // Counting sort of the PNOD indexes by node value, over the values
    // that occur (mostly -1 to nnodes - 1).
    int32_t n = m.pnod.records;
    int lo = 32767, hi = -32768;
    for (int32_t i = 0; i < n; ++i) {
      const int v = decode_pnod(&m.pnod.raw[2 * i]);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    m.lowest = lo;
    m.start.assign(static_cast<std::size_t>(hi - lo) + 2, 0);
    for (int32_t i = 0; i < n; ++i) ++m.start[decode_pnod(&m.pnod.raw[2 * i]) - lo + 1];
    for (std::size_t v = 1; v < m.start.size(); ++v) m.start[v] += m.start[v - 1];
    m.order.resize(static_cast<std::size_t>(n));
    std::vector<int32_t> next(m.start.begin(), m.start.end() - 1);
    for (int32_t i = 0; i < n; ++i) m.order[next[decode_pnod(&m.pnod.raw[2 * i]) - lo]++] = i;
  } catch (const std::bad_alloc&) {
    m.start.clear();
    m.order.clear();
    return false;
  }
  m.pnod.state = 1;
  return true;
}

bool owner_mirrors() {
  State& s = nlstate();
  Mirrors& m = s.mirrors;
  if (m.owners != 0) return m.owners > 0;
  m.owners = -1;
  const Header& h = head();
  if (!load_mirror(kKeyCinv, h.ncmpinv, m.cinv) || !load_mirror(kKeyCdef, h.ncmpdef, m.cdef))
    return false;
  // The definitions the search reads must be ones nlgetcdf gives without failure.
  for (int32_t i = 0; i < m.cinv.records; ++i) {
    int d = cinv_cdef(&m.cinv.raw[static_cast<std::size_t>(i) * kCinvSize]);
    if (d < 0 || d >= h.ncmpdef) return false;
  }
  for (int32_t i = 0; i < m.cdef.records; ++i) {
    Cdef d = decode_cdef(&m.cdef.raw[static_cast<std::size_t>(i) * kCdefSize]);
    if (d.numpins > 0 && (d.cdefpins < 0 || d.cdefpins + d.numpins > h.npindef)) return false;
  }
  m.owners = 1;
  return true;
}

bool owner_index() {
  Mirrors& m = nlstate().mirrors;
  if (m.ownerstate != 0) return m.ownerstate > 0;
  m.ownerstate = -1;
  if (!owner_mirrors()) return false;
  const int32_t npins = head().npininv > 0 ? head().npininv : 0;
  try {
    m.owner.assign(static_cast<std::size_t>(npins), -1);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // With ranges apart and in increasing order (instances without pins carry
  // -1), the binary search of every window finds the one range that holds
  // a pin, so the table gives what the search gives.
  long end = 0, last = -1;
  for (int32_t i = 0; i < m.cinv.records; ++i) {
    const uint8_t* rec = &m.cinv.raw[static_cast<std::size_t>(i) * kCinvSize];
    const int first = cinv_pins(rec);
    if (first == -1) continue;
    const int np = le::get_i16(m.cdef.raw.data() +
                               static_cast<std::size_t>(cinv_cdef(rec)) * kCdefSize +
                               layout::cdef::numpins);
    if (first < 0 || first <= last || first < end || first + static_cast<long>(std::max(np, 0)) > npins) {
      m.owner.clear();
      return false;
    }
    for (int p = 0; p < np; ++p) m.owner[static_cast<std::size_t>(first + p)] = (i << 16) | p;
    last = first;
    end = first + static_cast<long>(std::max(np, 0));
  }
  m.ownerstate = 1;
  return true;
}

int pins_of_net(int nodeid, const int32_t*& pins, int32_t& count) {
  State& s = nlstate();
  if (!s.started || nodeid < -32768 || nodeid > 32767 || !pnod_index()) return -1;
  const Mirrors& m = s.mirrors;
  const long at = static_cast<long>(nodeid) - m.lowest;
  pins = m.order.data();
  count = 0;
  if (at < 0 || at + 1 >= static_cast<long>(m.start.size())) return 0;
  pins += m.start[at];
  count = m.start[at + 1] - m.start[at];
  return 0;
}

bool owners_known() { return nlstate().started && owner_index(); }

int owner_of_pin(int p2ndid, int& cinvid, int& pinpos) {
  State& s = nlstate();
  if (!s.started || p2ndid < 0 || p2ndid >= head().npininv || !owner_index()) return -1;
  const Mirrors& m = s.mirrors;
  const int32_t at = m.owner[static_cast<std::size_t>(p2ndid)];
  if (at < 0) return -1;
  cinvid = at >> 16;
  pinpos = at & 0xffff;
  return 0;
}

int nlnod2pn(int nodeid, int& p2ndid, int& start) {
  static const char* me = "nlnod2pn";
  State& s = nlstate();
  if (!s.started) return log_failure(me, kNotStarted);
  if (start < 0) return log_failure(me, "Starting id must be >= 0. ");
  int32_t n = head().npininv, pos = start;
  Cache& c = s.cache[kKeyPnod];
  if (pnod_index()) {
    const Mirrors& m = s.mirrors;
    int32_t found = -1;
    const long at = static_cast<long>(nodeid) - m.lowest;
    if (at >= 0 && at + 1 < static_cast<long>(m.start.size())) {
      auto b = m.order.begin() + m.start[at];
      auto e = m.order.begin() + m.start[at + 1];
      auto it = std::lower_bound(b, e, start);
      if (it != e) found = *it;
    }
    if (pos >= n) return -1;
    if (inwindow(kKeyPnod, pos)) {
      if (found != -1 && found <= c.last) {
        p2ndid = found;
        start = found + 1;
        return 0;
      }
      pos = c.last + 1;
      if (pos >= n) return -1;
    }
    // The walk fills windows at pos, pos + count, ... and stops in the one
    // holding the match, or in the last one.
    int32_t target = found != -1 ? found : n - 1;
    fill_from_mirror(kKeyPnod, m.pnod, pos + (target - pos) / c.count * c.count);
    if (found == -1) return -1;
    p2ndid = found;
    start = found + 1;
    return 0;
  }
  for (;;) {
    if (pos >= n) return -1;
    if (!inwindow(kKeyPnod, pos) && nlfillmm(kKeyPnod, pos) != 0)
      return log_failure(me, format_text("Failed to fill cache with id: %ld.", static_cast<long>(pos)));
    for (int32_t i = pos; i <= c.last; ++i) {
      if (decode_pnod(c.buf + static_cast<std::size_t>(i - c.first) * kPnodSize) == nodeid) {
        p2ndid = i;
        start = i + 1;
        return 0;
      }
    }
    pos = c.last + 1;
  }
}

int nlsrcciv(int p2ndid, int32_t& position) {
  static const char* me = "nlsrcciv";
  State& s = nlstate();
  if (!s.started) return log_failure(me, kNotStarted);
  if (p2ndid < 0) return log_failure(me, kNegativeId);
  const Cache& c = s.cache[kKeyCinv];
  if (c.first == -1) return -1;
  auto pins = [&](int32_t j) { return cinv_pins(c.buf + static_cast<std::size_t>(j) * kCinvSize); };
  if (c.first == c.last && p2ndid < pins(0))
    return log_failure(me, format_text("Last cinvpins: %d > p2ndid: %d. ", pins(0), p2ndid));
  auto numpins = [&](int32_t j, int& np) {
    int id = cinv_cdef(c.buf + static_cast<std::size_t>(j) * kCinvSize);
    Cdef d;
    if (nlgetcdf(id, d) != 0) return log_failure(me, format_text("Failed to get CDEF id: %d.", id));
    np = d.numpins;
    return 0;
  };
  return search_window(c.last - c.first + 1, p2ndid, pins, numpins, position);
}

int nlpn2idc(int p2ndid, int& cinvid, int& pinpos) {
  cinvid = pinpos = -1;
  int32_t inst;
  int pos;
  int r = locate("nlpn2idc", p2ndid, inst, pos);
  if (r != 0) return r;
  cinvid = inst;
  pinpos = pos;
  return 0;
}

int nlpn2civ(int p2ndid, Cinv& rec, int& pinpos) {
  int32_t inst;
  int pos;
  int r = locate("nlpn2civ", p2ndid, inst, pos);
  if (r != 0) return r;
  const Cache& c = nlstate().cache[kKeyCinv];
  rec = decode_cinv(c.buf + static_cast<std::size_t>(inst - c.first) * kCinvSize);
  pinpos = pos;
  return 0;
}

// ---- nodes of an instance's pins -------------------------------------------

int nodes_of_pins(int32_t first, int count, int16_t* nodes) {
  State& s = nlstate();
  const Header& h = head();
  if (!s.started || first < 0 || count < 0 || static_cast<long>(first) + count > h.npininv || !pnod_index())
    return -1;
  const Mirror& m = s.mirrors.pnod;
  for (int k = 0; k < count; ++k) {
    const int v = decode_pnod(&m.raw[2 * static_cast<std::size_t>(first + k)]);
    if (v < -1 || v >= h.nnodes) return -1;  // nlgnodid refuses it
    nodes[k] = static_cast<int16_t>(v);
  }
  return 0;
}

// ---- owners known without their table ------------------------------------

bool owner_ranges_apart() {
  State& s = nlstate();
  if (!s.started) return false;
  Mirrors& m = s.mirrors;
  if (m.ownerstate != 0) return m.ownerstate > 0;
  if (!owner_mirrors()) return false;
  // The test the owner table is filled under, without filling it.
  const int32_t npins = head().npininv > 0 ? head().npininv : 0;
  long end = 0, last = -1;
  for (int32_t i = 0; i < m.cinv.records; ++i) {
    const uint8_t* rec = &m.cinv.raw[static_cast<std::size_t>(i) * kCinvSize];
    const int first = cinv_pins(rec);
    if (first == -1) continue;
    const int np = le::get_i16(m.cdef.raw.data() + static_cast<std::size_t>(cinv_cdef(rec)) * kCdefSize +
                               layout::cdef::numpins);
    if (first < 0 || first <= last || first < end || first + static_cast<long>(std::max(np, 0)) > npins)
      return false;
    last = first;
    end = first + static_cast<long>(std::max(np, 0));
  }
  return true;
}

}  // namespace netlist
