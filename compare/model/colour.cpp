// Colour signatures of components and nets.
#include <algorithm>
#include <cstring>
#include <vector>

#include "compare/model/colour.h"
#include "compare/messages/messages.h"
#include "platform/platform.h"

namespace model {

namespace {

using cpmsg::raise_key;

// Nets above this many pins are sorted by radix.
constexpr int kRadixMin = 256;

// Sort key of a pair: colour, then label, both signed; flipping the sign
// bits gives the same order on the unsigned key.
uint32_t pair_key(const NbrPair& p) {
  return (static_cast<uint32_t>(static_cast<uint16_t>(p.color) ^ 0x8000u) << 16) |
         (static_cast<uint16_t>(p.label) ^ 0x8000u);
}

// Stable byte-wise radix sort of n pairs by their key; tmp holds n pairs.
// A byte that every key shares leaves the order as it is.
void radix_sort(NbrPair* pairs, NbrPair* tmp, std::size_t n) {
  NbrPair* from = pairs;
  NbrPair* to = tmp;
  for (int shift = 0; shift < 32; shift += 8) {
    std::size_t count[257] = {};
    for (std::size_t i = 0; i < n; ++i) ++count[((pair_key(from[i]) >> shift) & 0xFF) + 1];
    if (count[((pair_key(from[0]) >> shift) & 0xFF) + 1] == n) continue;
    for (int b = 0; b < 256; ++b) count[b + 1] += count[b];
    for (std::size_t i = 0; i < n; ++i) to[count[(pair_key(from[i]) >> shift) & 0xFF]++] = from[i];
    std::swap(from, to);
  }
  if (from != pairs) std::copy(from, from + n, pairs);
}

}  // namespace

namespace {

// The mixing step, bit by bit.
constexpr uint16_t sigmix_bits(uint16_t h, uint16_t w) {
  for (int i = 0; i < 16; ++i) {
    unsigned p = h & 0x1111u;
    p ^= p >> 8;
    p ^= p >> 4;
    unsigned b = (p & 1u) ^ (w & 1u);
    h = static_cast<uint16_t>((h << 1) + b);
    w = static_cast<uint16_t>(w >> 1);
  }
  return h;
}

constexpr SigmixTables sigmix_tables() {
  SigmixTables t{};
  for (int b = 0; b < 256; ++b) {
    t.h[0][b] = sigmix_bits(static_cast<uint16_t>(b), 0);
    t.h[1][b] = sigmix_bits(static_cast<uint16_t>(b << 8), 0);
    t.w[0][b] = sigmix_bits(0, static_cast<uint16_t>(b));
    t.w[1][b] = sigmix_bits(0, static_cast<uint16_t>(b << 8));
  }
  return t;
}

}  // namespace

constexpr SigmixTables kSigmix = sigmix_tables();

uint16_t ncmixnam(uint16_t h, const char* name, int n, const char* empty_prefix) {
  unsigned char buf[14] = {};
  if (!(name[0] == empty_prefix[0] && name[0] != '\0' && name[1] == empty_prefix[1])) {
    int len = 0;
    while (len < n && name[len] != '\0') ++len;
    std::memcpy(buf, name, len);
  }
  for (int i = 0; i <= n - 1; i += 2) {
    uint16_t w = static_cast<uint16_t>((buf[i] << 8) | buf[i + 1]);
    h = ncsigmix(h, w);
  }
  return h;
}

int16_t nccmpclr(const Vtx& v, int usenames, int mixed) {
  uint16_t h = 0;
  h = ncmixnam(h, mixed == 1 ? v.parttype : v.defname, 13, "UC");
  if (usenames == 1) h = ncmixnam(h, v.username, 8, "UC");
  if (mixed == 1) h = ncmixnam(h, v.refname, 8, "UC");
  h = ncsigmix(h, static_cast<uint16_t>(v.numedges));
  return static_cast<int16_t>(h);
}

int ncnbrsig(const Vtx& v, uint16_t& h, int mixed) {
  return ncnbrrun(v.edges, v.numedges, h, mixed);
}

int ncnbrrun(int32_t first, int n, uint16_t& h, int mixed) {
  if (n <= 0) return 0;
  Graph& g = graph();
  if (first < 0 || static_cast<long>(first) + n > g.edgestored) return raise_key(msgkey::kNetSignatureEdgesNetRead);
  // One array, reused between calls: only growing it is new memory.
  std::vector<NbrPair>& pairs = state().colour.pairs;
  if (static_cast<std::size_t>(n) > pairs.capacity() && !platform::may_allocate())
    return raise_key(msgkey::kNetSignatureNoMemPairArray);
  pairs.resize(n);
  const Edge* ed = edges_at(first);
  for (int i = 0; i < n; ++i) {
    int u = ed[i].vertex;
    if (u < 0 || u >= g.vtxstored) {
      pairs[i] = NbrPair{0, -1};
      continue;
    }
    const VtxRow& r = g.rows[u];
    if (r.status == kSuspect) {
      pairs[i] = NbrPair{0, -1};
    } else {
      pairs[i] = NbrPair{r.newcolor, edge_label(ed[i], mixed)};
    }
  }
  // Pairs of colour 0 add nothing to the signature: only the others are
  // sorted (moved to the front), which mixes the same sequence.
  int m = 0;
  for (int i = 0; i < n; ++i)
    if (pairs[i].color != 0) pairs[m++] = pairs[i];
  mix_nbr_pairs(pairs.data(), m, h);
  return 0;
}

void mix_nbr_pairs(NbrPair* pairs, int m, uint16_t& h) {
  auto less = [](const NbrPair& a, const NbrPair& b) {
    return a.color != b.color ? a.color < b.color : a.label < b.label;
  };
  // Most nets have a handful of pins: insertion sort; supply nets with
  // thousands: radix sort; else a full sort. Pairs that compare equal are
  // equal, so every sort gives the same sequence.
  if (m <= 16) {
    for (int i = 1; i < m; ++i) {
      NbrPair x = pairs[i];
      int j = i;
      for (; j > 0 && less(x, pairs[j - 1]); --j) pairs[j] = pairs[j - 1];
      pairs[j] = x;
    }
  } else if (m > kRadixMin) {
    std::vector<NbrPair>& spare = state().colour.spare;
    if (spare.size() < static_cast<std::size_t>(m)) spare.resize(static_cast<std::size_t>(m));
    radix_sort(pairs, spare.data(), static_cast<std::size_t>(m));
  } else {
    std::sort(pairs, pairs + m, less);
  }
  for (int i = 0; i < m; ++i) {
    h = ncsigmix(h, static_cast<uint16_t>(pairs[i].color));
    h = ncsigmix(h, static_cast<uint16_t>(pairs[i].label));
  }
}

int ncnetclr(const Vtx& v, int16_t start, int usenames, int mixed, int16_t& color) {
  uint16_t h = static_cast<uint16_t>(start);
  if (usenames == 1) h = ncmixnam(h, v.username, 8, "UN");
  if (v.numedges > 0 && ncnbrsig(v, h, mixed) != 0) return raise_key(msgkey::kSignatureNeighbourSignatureNetCompute);
  h = ncsigmix(h, static_cast<uint16_t>(v.numedges));
  color = static_cast<int16_t>(h);
  return 0;
}

}  // namespace model
