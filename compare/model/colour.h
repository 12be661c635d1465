// Colour signatures of components and nets: hashes of a vertex's names and
// of the colours of its neighbours, read by the load (first colours) and by
// the partition refinement (new colours).
//
// Every routine returns 0 on success and -1 after raising a (routine,
// message) key through cpmsg::cpfatmsg, unless stated.
#pragma once

#include <cstdint>

#include "compare/model/model.h"

namespace model {

// The mixing step is linear over GF(2) in h and w together, so it is the
// XOR of the steps of each byte of h and of w alone: tables of those.
struct SigmixTables {
  uint16_t h[2][256], w[2][256];
};
extern const SigmixTables kSigmix;
// One mixing step: 16 rounds of shift-in of parity(h & 0x1111) ^ (w & 1).
inline uint16_t ncsigmix(uint16_t h, uint16_t w) {
  return static_cast<uint16_t>(kSigmix.h[0][h & 0xFF] ^ kSigmix.h[1][h >> 8] ^
                               kSigmix.w[0][w & 0xFF] ^ kSigmix.w[1][w >> 8]);
}
// Mixes the name words of a name of n bytes (13 or 8); a name beginning
// with `empty_prefix` ("UC" or "UN") is taken as empty.
uint16_t ncmixnam(uint16_t h, const char* name, int n, const char* empty_prefix);
// Component colour (routine 53) of a vertex record with its detail fields.
int16_t nccmpclr(const Vtx& v, int usenames, int mixed);
// Net colour (routine 54) from a start hash; the record's edges must be in the store.
[[nodiscard]] int ncnetclr(const Vtx& v, int16_t start, int usenames, int mixed, int16_t& color);
// Neighbour signature (routine 556) of a net vertex, mixed into h.
[[nodiscard]] int ncnbrsig(const Vtx& v, uint16_t& h, int mixed);
// The same over an edge run given by its first index and count.
[[nodiscard]] int ncnbrrun(int32_t first, int n, uint16_t& h, int mixed);
// The end of a neighbour signature: m pairs, none of colour 0, sorted by
// colour and label and mixed into h in that order.
void mix_nbr_pairs(NbrPair* pairs, int m, uint16_t& h);

}  // namespace model
