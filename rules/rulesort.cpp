// rcfsort: the quicksort of the rule 8 and rule 9 record files.
//
// The order it leaves equal records in is part of the report, so the
// algorithm is kept step for step. It is quadratic on sorted or equal keys
// (packaging records usually arrive sorted by reference designator), so the
// records are sorted as an array in memory: each record's keys are folded
// once into a byte string whose plain byte order is the order of the keys
// (direction included), and a comparison is then one or two integer
// compares. The sorted records are written back in one piece. Only when the
// memory cannot be had does the sort work record by record in the file.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/bytes.h"
#include "platform/platform.h"
#include "rules/internal.h"

namespace rules {
namespace {

struct KeySpec {
  int nkeys = 0;
  const int* offsets = nullptr;
  const int* lengths = nullptr;
  int direction = 1;
};

// Byte length of the folded key: a text key keeps its length, an integer
// key takes two bytes.
int folded_length(const KeySpec& k) {
  int n = 0;
  for (int i = 0; i < k.nkeys; ++i) n += k.lengths[i] > 0 ? k.lengths[i] : 2;
  return n;
}

// Text keys compare as NUL-ended texts of at most their length: the bytes
// after the first NUL read as zeros. Integer keys are signed 16-bit
// little-endian; flipping the sign bit and storing them high byte first
// makes them compare as bytes. Direction -1 complements every byte, which
// reverses the order of equal-length byte strings.
void fold(const uint8_t* rec, const KeySpec& k, uint8_t* out) {
  for (int i = 0; i < k.nkeys; ++i) {
    const uint8_t* f = rec + k.offsets[i];
    if (k.lengths[i] > 0) {
      bool ended = false;
      for (int b = 0; b < k.lengths[i]; ++b) {
        if (!ended && f[b] == 0) ended = true;
        *out++ = ended ? 0 : f[b];
      }
    } else {
      platform::be::put_u16(out, platform::le::get_u16(f) ^ 0x8000u);
      out += 2;
    }
  }
  if (k.direction == -1) {
    out -= folded_length(k);
    for (int i = 0, n = folded_length(k); i < n; ++i) out[i] = static_cast<uint8_t>(~out[i]);
  }
}

// The sort itself, over any store offering cmp(a, b) (-1, 0, 1 for records
// at positions a and b), cmp_pivot(a) against the pivot taken by
// take_pivot(p), and swap(a, b). The larger part is sorted by the loop
// rather than by a second call, which keeps the order of the work and bounds
// the depth of the calls.
template <class Store>
void quicksort(Store& s, long first, long last) {
  while (first < last && s.ok()) {
    if (last - first > 2 && s.cmp(first, last) <= 0) s.swap(first, last);
    s.take_pivot(last);
    long i = first, j = last;
    do {
      while (i < j && s.cmp_pivot(i) <= 0) ++i;
      while (j > i && s.cmp_pivot(j) >= 0) --j;
      if (i < j) s.swap(i, j);
    } while (i < j && s.ok());
    s.swap(i, last);
    if (i - first < last - i) {
      quicksort(s, first, i - 1);
      first = i + 1;
    } else {
      quicksort(s, i + 1, last);
      last = i - 1;
    }
  }
}

int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// Folded keys of up to 16 bytes: two integers per record.
struct ShortKeys {
  struct Entry {
    uint64_t hi, lo;
    int32_t rec;
  };
  std::vector<Entry> e;
  Entry pivot{};
  bool ok() const { return true; }
  static int cmp_entry(const Entry& a, const Entry& b) {
    if (a.hi != b.hi) return a.hi < b.hi ? -1 : 1;
    if (a.lo != b.lo) return a.lo < b.lo ? -1 : 1;
    return 0;
  }
  int cmp(long a, long b) const { return cmp_entry(e[a], e[b]); }
  void take_pivot(long p) { pivot = e[p]; }
  int cmp_pivot(long a) const { return cmp_entry(e[a], pivot); }
  void swap(long a, long b) { std::swap(e[a], e[b]); }
};

// Longer folded keys: a permutation over the key strings.
struct LongKeys {
  std::vector<uint8_t> keys;
  std::vector<int32_t> perm;
  int len = 0;
  int32_t pivot = 0;
  bool ok() const { return true; }
  const uint8_t* key(int32_t r) const { return keys.data() + static_cast<size_t>(r) * len; }
  int cmp(long a, long b) const { return sign(std::memcmp(key(perm[a]), key(perm[b]), len)); }
  void take_pivot(long p) { pivot = perm[p]; }
  int cmp_pivot(long a) const { return sign(std::memcmp(key(perm[a]), key(pivot), len)); }
  void swap(long a, long b) { std::swap(perm[a], perm[b]); }
};

// Record by record in the file, for when the arrays cannot be allocated.
struct FileStore {
  int handle;
  int size;
  const KeySpec& keys;
  int flen;
  bool good = true;
  uint8_t ra[256], rb[256], fa[512], fb[512], fp[512];

  FileStore(int h, int sz, const KeySpec& k) : handle(h), size(sz), keys(k), flen(folded_length(k)) {}
  bool ok() const { return good; }
  bool get(long pos, uint8_t* rec) {
    if (!good) return false;
    if (platform::seek(handle, pos * size) != pos * size || platform::read(handle, rec, size) != size)
      good = false;
    return good;
  }
  bool put(long pos, const uint8_t* rec) {
    if (!good) return false;
    if (platform::seek(handle, pos * size) != pos * size || platform::write(handle, rec, size) != size)
      good = false;
    return good;
  }
  int cmp(long a, long b) {
    if (!get(a, ra) || !get(b, rb)) return 0;
    fold(ra, keys, fa);
    fold(rb, keys, fb);
    return sign(std::memcmp(fa, fb, flen));
  }
  void take_pivot(long p) {
    if (get(p, ra)) fold(ra, keys, fp);
  }
  int cmp_pivot(long a) {
    if (!get(a, ra)) return 0;
    fold(ra, keys, fa);
    return sign(std::memcmp(fa, fp, flen));
  }
  void swap(long a, long b) {
    if (a == b || !get(a, ra) || !get(b, rb)) return;
    put(a, rb);
    put(b, ra);
  }
};

// The first n bytes of a folded key (8 at most), high byte first, zeros after.
uint64_t be64(const uint8_t* p, int n) {
  uint8_t word[8] = {};
  std::memcpy(word, p, static_cast<std::size_t>(std::min(n, 8)));
  return platform::be::get_u64(word);
}

}  // namespace

int rcfsort(int handle, int direction, long first, long last, int size, int nkeys,
            const int* offsets, const int* lengths) {
  if (first >= last) return 0;
  if (first < 0 || size <= 0 || nkeys < 0 || (nkeys > 0 && (!offsets || !lengths))) return -1;
  KeySpec keys{nkeys, offsets, lengths, direction == -1 ? -1 : 1};
  for (int i = 0; i < nkeys; ++i) {
    int len = lengths[i] > 0 ? lengths[i] : 2;
    if (offsets[i] < 0 || offsets[i] + len > size) return -1;
  }
  const int flen = folded_length(keys);
  const long n = last - first + 1;
  const size_t bytes = static_cast<size_t>(n) * size;

  if (!platform::may_allocate()) {
    if (size > 256 || flen > 512) return -1;
    FileStore fs(handle, size, keys);
    quicksort(fs, first, last);
    return fs.good ? 0 : -1;
  }
  std::vector<uint8_t> recs(bytes);
  if (platform::seek(handle, first * size) != first * size ||
      platform::read(handle, recs.data(), static_cast<long>(bytes)) != static_cast<long>(bytes))
    return -1;

  std::vector<int32_t> order;
  std::vector<uint8_t> folded(static_cast<size_t>(flen > 0 ? flen : 1));
  if (flen <= 16) {
    ShortKeys s;
    s.e.resize(static_cast<size_t>(n));
    for (long r = 0; r < n; ++r) {
      fold(recs.data() + static_cast<size_t>(r) * size, keys, folded.data());
      s.e[r] = {be64(folded.data(), flen), flen > 8 ? be64(folded.data() + 8, flen - 8) : 0,
                static_cast<int32_t>(r)};
    }
    quicksort(s, 0, n - 1);
    order.resize(static_cast<size_t>(n));
    for (long r = 0; r < n; ++r) order[r] = s.e[r].rec;
  } else {
    LongKeys s;
    s.len = flen;
    s.keys.resize(static_cast<size_t>(n) * flen);
    s.perm.resize(static_cast<size_t>(n));
    for (long r = 0; r < n; ++r) {
      fold(recs.data() + static_cast<size_t>(r) * size, keys, s.keys.data() + static_cast<size_t>(r) * flen);
      s.perm[r] = static_cast<int32_t>(r);
    }
    quicksort(s, 0, n - 1);
    order = std::move(s.perm);
  }

  std::vector<uint8_t> out(bytes);
  for (long r = 0; r < n; ++r)
    std::memcpy(out.data() + static_cast<size_t>(r) * size,
                recs.data() + static_cast<size_t>(order[r]) * size, static_cast<size_t>(size));
  if (platform::seek(handle, first * size) != first * size ||
      platform::write(handle, out.data(), static_cast<long>(bytes)) != static_cast<long>(bytes))
    return -1;
  return 0;
}

}  // namespace rules
