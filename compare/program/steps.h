// Step work of one comparison run (cprun).
//
// cprun walks the fourteen steps of a run, writes the status lines and
// raises the run sequence's own (3, n) keys; the work of each step is one
// of the routines below. Each returns 0, or -1 after raising the keys of the
// routines that failed (the step's own (3, n) key is raised by cprun). The
// names, the header counts of both sides, `mixed`, `swapped` and `usenames`
// are in cpmsg::settings(), settled before the run (cpprog::settle_sides)
// and only read by it; the part-reference data of a schematic-against-board
// run (model::PartRef) is the run's own value, handed from step 2 to the
// graph and to the steps that size and build it.
//
// The libraries that do the work are linked through KESTO_STEP_LIBS in
// compare/program/CMakeLists.txt.
#pragma once

#include <cstdint>
#include <cstdio>

#include "compare/model/model.h"

namespace cpsteps {

// Step 1: counters and list heads of the graph, the partition and the
// part-reference data back to their start values; active and suspect flags 1.
void runreset();

// Step 2 (mixed runs only): part-reference data from side A (the
// schematic), side B (the board) and the part-reference file name (may be
// empty) into `data` (the tables and the board's gate totals), the run's
// own value, which is handed to the graph for its builders and the report.
int prtref(const char* sidea, const char* sideb, const char* prtfile, model::PartRef& data);

// Step 3: allocates the comparison graph from the header counts of both
// sides (side 1 counted by the board's gates of `board` when given).
int grfalc(const model::PartRef* board);
// Step 3: the handle of the vertex detail file CPLIB.$VX, opened by cprun
// (> 0), or -1 once cprun has closed it at step 13.
void vxfile(int handle);

// Step 4: component definition table and pin-number table from both
// netlists (sides A and B in mixed runs).
int defpass(const char* path1, const char* path2);

// Steps 5 and 6: loads one side (0 or 1) of the graph from a netlist
// (side 1 counted from `board` when given).
int ldside(int side, const char* path, const model::PartRef* board);
// Step 5, whatever its result: the vertices created so far become the
// second-netlist base.
void secbase();

// Step 7: first comparison pass (initial partition).
int firstpass();
// Step 8: partition refinement.
int refine();
// The active flag: 1 while ambiguous blocks remain.
int active();
// Step 8: balanced-block acceptance (only while the active flag is 1).
int balanced();
// Step 9: backtracking (only while the active flag is 1 and backtracking is on).
int bcktrk();
// Step 9, after the backtracking (whenever backtracking is on): the exact
// stage over what the comparison left unmatched on both sides.
int exact();

// Step 10: writes the report to the open report stream.
int report(std::FILE* rpt, const char* netlist1, const char* netlist2, const char* prtfile);

// Step 11: frees the graph, then the blocks with their members.
int grffre();
int blkfre();
// Step 12 (mixed runs only): frees the part-reference tables and the lists
// built from them. Raises (3,18,0) and the (3,13..21,1) key of each failed
// release itself and goes on; the result does not stop the run.
int mixedfree();

// Before and after each run: debug settings from NCDEBUG.IN and their trace
// files.
void dbgopen();
void dbgclose();

}  // namespace cpsteps
