// Comparison engine: colour signatures, the first comparison pass and the
// partition refinement over the graph of compare/model.
//
// Every routine returns 0 on success and -1 after raising a (routine,
// message) key through cpmsg::cpfatmsg, unless stated.
#pragma once

#include <cstdint>

#include "compare/model/model.h"

namespace engine {

// ---- colour signatures -------------------------------------------------------

// One mixing step: 16 rounds of shift-in of parity(h & 0x1111) ^ (w & 1).
uint16_t ncsigmix(uint16_t h, uint16_t w);
// Mixes the name words of a name of n bytes (13 or 8); a name beginning
// with `empty_prefix` ("UC" or "UN") is taken as empty.
uint16_t ncmixnam(uint16_t h, const char* name, int n, const char* empty_prefix);
// Component colour (routine 53) of a vertex record with its detail fields.
int16_t nccmpclr(const model::Vtx& v, int usenames, int mixed);
// Net colour (routine 54) from a start hash; the record's edges must be in the store.
int ncnetclr(const model::Vtx& v, int16_t start, int usenames, int mixed, int16_t& color);
// Neighbour signature (routine 556) of a net vertex, mixed into h.
int ncnbrsig(const model::Vtx& v, uint16_t& h, int mixed);

// ---- first pass and refinement ------------------------------------------------

// Takes spare components, floating nets and excluded vertices out of the partition.
int ncupdsta();
// Drops the edges of a net whose pintype high byte is 0xFF (routine 105).
int ncdropme(int v, model::Vtx& rec);
// Refines the partition (routine 551); sets the graph's active and suspect flags.
int cprefprt(int secbase, int mixed, int flag);
// Classifies the blocks created or changed since their last classification
// (routine 552); adds to the counters.
int ncclsblk(int secbase, int& active, int& paired, int& suspect);
// Sets the status of every member of a block (routine 553).
int ncsetmst(int32_t block, int16_t status);
// Propagates from a paired block (routine 554); changed = a neighbour was active.
int ncpropag(int32_t block, int mixed, int& changed);
// Balanced-block acceptance (routine 11).
int ncbalacc();

}  // namespace engine
