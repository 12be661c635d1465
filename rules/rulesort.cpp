// rcfsort: the quicksort of the rule 8 and rule 9 record files.
//
// The order it leaves equal records in is part of the report, so the
// algorithm is kept step for step. The records are sorted as an array in
// memory: each record's keys are folded once into a byte string whose plain
// byte order is the order of the keys (direction included), the folded keys
// are ranked (equal keys share a rank), and the quicksort runs over the
// ranks. The sorted records are written back in one piece. Only when the
// memory cannot be had does the sort work record by record in the file.
//
// The quicksort is quadratic on sorted or equal keys (packaging records
// usually arrive sorted by reference designator): each partition there
// scans its whole range to move one record. So the plain run gets a budget
// of comparisons a shuffled input stays well within; past it the same steps
// run again from the start with the scans answered by two trees over the
// ranks (the least and the greatest rank of each span), which find the
// record that stops a scan without looking at the ones it passes. A scan
// then costs a logarithm, and the swaps of all partitions together are at
// most n log n (a partition swaps no more records than its smaller side
// gets), so the sort costs n log^2 n whatever the order.
#include <algorithm>
#include <cstdint>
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

struct RankedRecord {
  int32_t rank, rec;
};

// The plain run over (rank, record) pairs, with a budget of comparisons:
// ok() turns false once it is spent, and the quicksort stops.
struct RankStore {
  std::vector<RankedRecord> e;
  RankedRecord pivot{};
  long budget = 0;
  bool ok() const { return budget >= 0; }
  static int order(int32_t a, int32_t b) { return a < b ? -1 : a > b ? 1 : 0; }
  int cmp(long a, long b) {
    --budget;
    return order(e[a].rank, e[b].rank);
  }
  void take_pivot(long p) { pivot = e[p]; }
  int cmp_pivot(long a) {
    --budget;
    return order(e[a].rank, pivot.rank);
  }
  void swap(long a, long b) { std::swap(e[a], e[b]); }
};

// The same steps with the scans answered by trees: a bottom-up segment tree
// holding the least and the greatest rank of each span of positions.
class TreeSort {
 public:
  explicit TreeSort(std::vector<RankedRecord>& e) : e_(e) {
    const long n = static_cast<long>(e.size());
    while (leaves_ < n) leaves_ *= 2;
    span_.assign(static_cast<std::size_t>(2 * leaves_), Span{});
    for (long i = 0; i < n; ++i) span_[leaves_ + i] = {e[i].rank, e[i].rank};
    for (long v = leaves_ - 1; v >= 1; --v) span_[v] = join(span_[2 * v], span_[2 * v + 1]);
  }

  void sort(long first, long last) {
    while (first < last) {
      if (last - first > 2 && e_[first].rank <= e_[last].rank) swap(first, last);
      const int32_t p = e_[last].rank;
      long i = first, j = last;
      do {
        // while (i < j && record i does not compare after the pivot) ++i
        i = first_above(i, j, p);
        // while (j > i && record j does not compare before the pivot) --j
        j = last_below(i, j, p);
        if (i < j) swap(i, j);
      } while (i < j);
      swap(i, last);
      if (i - first < last - i) {
        sort(first, i - 1);
        first = i + 1;
      } else {
        sort(i + 1, last);
        last = i - 1;
      }
    }
  }

 private:
  struct Span {
    int32_t lo = INT32_MAX, hi = INT32_MIN;
  };
  static Span join(const Span& a, const Span& b) {
    return {std::min(a.lo, b.lo), std::max(a.hi, b.hi)};
  }
  // Records next to the start of a scan are looked at one by one: on most
  // inputs a scan stops within a few.
  static constexpr long kProbe = 8;

  void set(long pos) {
    long v = leaves_ + pos;
    span_[v] = {e_[pos].rank, e_[pos].rank};
    for (v /= 2; v >= 1; v /= 2) span_[v] = join(span_[2 * v], span_[2 * v + 1]);
  }
  void swap(long a, long b) {
    if (a == b) return;
    std::swap(e_[a], e_[b]);
    set(a);
    set(b);
  }
  // The first position in [i, j) whose rank is above p, else j.
  long first_above(long i, long j, int32_t p) const {
    for (long stop = std::min(j, i + kProbe); i < stop; ++i)
      if (e_[i].rank > p) return i;
    if (i >= j) return j;
    // Spans of [i, j) from the left; those of the right end come in reverse.
    long l = i + leaves_, r = j + leaves_;
    long right[64];
    int nright = 0;
    while (l < r) {
      if (l & 1) {
        if (span_[l].hi > p) return down_left(l, p);
        ++l;
      }
      if (r & 1) right[nright++] = --r;
      l /= 2;
      r /= 2;
    }
    while (nright > 0) {
      const long v = right[--nright];
      if (span_[v].hi > p) return down_left(v, p);
    }
    return j;
  }
  // The last position in (i, j] whose rank is below p, else i.
  long last_below(long i, long j, int32_t p) const {
    for (long stop = std::max(i, j - kProbe); j > stop; --j)
      if (e_[j].rank < p) return j;
    if (j <= i) return i;
    long l = i + 1 + leaves_, r = j + 1 + leaves_;
    long left[64];
    int nleft = 0;
    while (l < r) {
      if (r & 1) {
        --r;
        if (span_[r].lo < p) return down_right(r, p);
      }
      if (l & 1) left[nleft++] = l++;
      l /= 2;
      r /= 2;
    }
    while (nleft > 0) {
      const long v = left[--nleft];
      if (span_[v].lo < p) return down_right(v, p);
    }
    return i;
  }
  // The leftmost leaf under v with a rank above p (v has one).
  long down_left(long v, int32_t p) const {
    while (v < leaves_) v = span_[2 * v].hi > p ? 2 * v : 2 * v + 1;
    return v - leaves_;
  }
  // The rightmost leaf under v with a rank below p (v has one).
  long down_right(long v, int32_t p) const {
    while (v < leaves_) v = span_[2 * v + 1].lo < p ? 2 * v + 1 : 2 * v;
    return v - leaves_;
  }

  std::vector<RankedRecord>& e_;
  std::vector<Span> span_;
  long leaves_ = 1;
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

// Rank of each of the n records: the number of distinct keys below its key.
std::vector<int32_t> key_ranks(const uint8_t* recs, long n, int size, const KeySpec& keys) {
  const int flen = folded_length(keys);
  std::vector<int32_t> rank(static_cast<std::size_t>(n));
  std::vector<uint8_t> folded(static_cast<std::size_t>(n) * (flen > 0 ? flen : 1));
  for (long r = 0; r < n; ++r)
    fold(recs + static_cast<std::size_t>(r) * size, keys, folded.data() + static_cast<std::size_t>(r) * flen);
  auto key = [&](int32_t r) { return folded.data() + static_cast<std::size_t>(r) * flen; };
  if (flen <= 16) {
    struct Short {
      uint64_t hi, lo;
      int32_t rec;
    };
    std::vector<Short> v(static_cast<std::size_t>(n));
    for (long r = 0; r < n; ++r)
      v[r] = {be64(key(r), flen), flen > 8 ? be64(key(r) + 8, flen - 8) : 0, static_cast<int32_t>(r)};
    std::sort(v.begin(), v.end(), [](const Short& a, const Short& b) {
      return a.hi != b.hi ? a.hi < b.hi : a.lo < b.lo;
    });
    int32_t next = 0;
    for (long r = 0; r < n; ++r) {
      if (r > 0 && (v[r].hi != v[r - 1].hi || v[r].lo != v[r - 1].lo)) ++next;
      rank[v[r].rec] = next;
    }
  } else {
    std::vector<int32_t> by_key(static_cast<std::size_t>(n));
    for (long r = 0; r < n; ++r) by_key[r] = static_cast<int32_t>(r);
    std::sort(by_key.begin(), by_key.end(),
              [&](int32_t a, int32_t b) { return std::memcmp(key(a), key(b), flen) < 0; });
    int32_t next = 0;
    for (long r = 0; r < n; ++r) {
      if (r > 0 && std::memcmp(key(by_key[r]), key(by_key[r - 1]), flen) != 0) ++next;
      rank[by_key[r]] = next;
    }
  }
  return rank;
}

}  // namespace

std::vector<int32_t> quicksort_order(const std::vector<int32_t>& ranks, long budget) {
  const long n = static_cast<long>(ranks.size());
  std::vector<int32_t> order(static_cast<std::size_t>(n));
  if (n == 0) return order;
  RankStore s;
  s.e.resize(static_cast<std::size_t>(n));
  for (long r = 0; r < n; ++r) s.e[r] = {ranks[r], static_cast<int32_t>(r)};
  // A shuffled input takes about 1.4 n log2 n comparisons.
  long log2n = 1;
  while ((1L << log2n) < n) ++log2n;
  s.budget = budget >= 0 ? budget : 4 * n * (log2n + 2);
  quicksort(s, 0, n - 1);
  if (!s.ok()) {
    for (long r = 0; r < n; ++r) s.e[r] = {ranks[r], static_cast<int32_t>(r)};
    TreeSort(s.e).sort(0, n - 1);
  }
  for (long r = 0; r < n; ++r) order[r] = s.e[r].rec;
  return order;
}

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
  const std::vector<int32_t> order = quicksort_order(key_ranks(recs.data(), n, size, keys));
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
