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

// One mixing step: 16 rounds of shift-in of parity(h & 0x1111) ^ (w & 1).
uint16_t ncsigmix(uint16_t h, uint16_t w);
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

}  // namespace model
