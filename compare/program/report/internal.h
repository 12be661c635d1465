// Helpers shared by the two halves of the comparison report.
#pragma once

// Private to the cpreport library and its own tests, which alone are compiled
// with PCB_CPREPORT_INTERNALS.
#ifndef PCB_CPREPORT_INTERNALS
#error "compare/program/report/internal.h is private to the cpreport library"
#endif

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "compare/messages/messages.h"
#include "compare/model/model.h"
#include "compare/program/report/report.h"

namespace cpreport::detail {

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

// Copies the edges of a vertex into a work array. When there is no memory
// for it or the edges cannot be read, raises `nomem` or `bad` into the
// error file and returns false.
bool getedges(const model::Vtx& rec, std::vector<model::Edge>& out, cpmsg::Key nomem, cpmsg::Key bad);

// "\n   From sheet/macro: %s\n\n" or "\n   From board: %s\n\n" with the
// defname of vertex parent; false when the parent cannot be read.
bool groupheading(std::FILE* out, int f, int parent);

// Walks a report list, in list order and at most `limit` entries, in groups
// of consecutive entries with the same parent. heading(parent) writes the
// headings of a group (false: the parent could not be read); total(count)
// the total of a group that a change of parent ends; entry(rec) one entry
// (false ends the walk). A failed read raises `unread` into the error file; with `readstops`
// it ends the walk, otherwise the entry is still written. Returns 0, or -1
// when the walk was ended.
struct Walk {
  int written = 0;  // entries written
  int gcount = 0;   // entries of the last group
};
int walkgroups(const model::List<int16_t>& list, int limit, cpmsg::Key unread, bool readstops,
               const std::function<bool(int16_t)>& heading, const std::function<void(int)>& total,
               const std::function<bool(const model::Vtx&)>& entry, Walk& walk);

}  // namespace cpreport::detail
