// Rules check program VANTO: runs the engineering rules over one netlist
// and writes the report.
#pragma once

namespace rules {

// Program entry: parses the command line, runs the check, returns the exit code.
int rcmain(int argc, char** argv);

}  // namespace rules
