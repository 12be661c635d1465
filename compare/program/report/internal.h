// Helpers shared by the two halves of the comparison report.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "compare/messages/messages.h"
#include "compare/model/model.h"
#include "compare/program/report.h"

namespace cpreport::detail {

inline constexpr const char* kRule =
    "======================================================================";

// One of the user's netlists: idx 0 Netlist1, 1 Netlist2; side is its side
// of the graph (0 or 1); f its header format.
struct Netl {
  int idx = 0;
  int side = 0;
  int f = 0;
  const char* name = "";
};

Netl netl(int idx, const char* name);

// Label of the suspect and spare lists: "Parts" when both netlists are boards.
const char* label();

// Reads vertex v with its details; false (rec cleared) when v is not a
// vertex of the graph or the read fails.
bool readvtx(int v, model::Vtx& rec);

enum EdgeRead { kEdgesOk = 0, kEdgesNoMemory = 1, kEdgesBad = 2 };
// Copies the edges of a vertex into a work array.
int readedges(const model::Vtx& rec, std::vector<model::Edge>& out);

// Pin-number text of the low byte of an edge's pintype ("" when none).
std::string pinnum(uint16_t word);

// "\n   From sheet/macro: %s\n\n" or "\n   From board: %s\n\n" with the
// defname of vertex parent; false when the parent cannot be read.
bool groupheading(std::FILE* out, int f, int parent);

}  // namespace cpreport::detail
