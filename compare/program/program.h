// kesto: the comparison program's command line and run sequence.
#pragma once

#include <cstdio>
#include <string>

#include "compare/messages/messages.h"
#include "platform/platform.h"

namespace cpprog {

constexpr const char* kProgram = "KESTO";
constexpr const char* kDescription = "Netlist Comparison";
constexpr const char* kVersion = "4.00";
constexpr const char* kMsgName = "KESTO.MSG";

// Program entry: returns the exit code (255 no message file; 1 a
// command-line error or a run that did not complete; 0 otherwise).
int cpmain(int argc, char** argv);

// Netlist header probe: fills the run settings of side 0 or 1.
// 0, -1 the file cannot be opened, -2 not a version 3 or 2 netlist.
int cpprobe(const char* path, int side);

// Once both netlists are probed: `mixed`, and for a schematic against a
// board the graph's side order (the schematic on side 0: `swapped` and the
// sides' header values exchanged when Netlist1 is the board) and no name
// matching. The run only reads the settings after this.
void settle_sides(cpmsg::RunSettings& s);

// One comparison with the report stream open. 0 when it completed
// ("KESTO complete" written), -1 when a step stopped it.
int cprun(const char* netlist1, const char* netlist2, const char* prtfile, std::FILE* report);

// Interactive mode: the set-up screen, one comparison after another until
// the user leaves. 0 when the user leaves, -1 when the display services
// cannot be started. showtitle 0 skips the title screen.
int cpsetup(int showtitle);

// True when a report of this name would overwrite or delete one of the
// run's own files (work files, vertex detail, partition, error, message
// and debug files).
bool run_file(const std::string& name);

// Puts the report of a run in place: always when the run completed; when it
// stopped, only where no earlier report is there (an earlier report is
// kept rather than replaced by a cut one). 0, or -1 when the report was
// not written whole.
int settle_report(platform::Output& report, bool complete);

// Report name formed from Netlist1: the directory part kept, the last
// element up to its first '.', then ".ksr".
std::string cprptnam(const std::string& netlist1);

}  // namespace cpprog
