// Comparison report: the header box, the summary, the suspect lists, the
// spare, floating, COMPARE=MECH and system-named lists of one run.
//
// cprpt files every unmatched vertex of the graph into one of ten report
// lists (newest first, so each list holds decreasing vertex numbers, the
// order of printing), writes the report to the open report stream and
// releases the lists. Every failure is raised with severity 1 and the
// report goes on with its next block.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "compare/model/model.h"

namespace cpreport {

// Pin-number text of a pin-number id ("" when none).
std::string pinnum(int pinid);
// The pin number of an edge ("" when it has none).
std::string pinnum(const model::Edge& e);

// The rule above and below a section heading of the report.
inline constexpr const char* kRule =
    "======================================================================";

// Report lists of one netlist (index 0 Netlist1, 1 Netlist2: the user's order).
struct Lists {
  model::List<int16_t> suscmp[2];  // suspect components
  model::List<int16_t> susnet[2];  // suspect nets with edges
  model::List<int16_t> spare[2];   // components connected to nothing
  model::List<int16_t> floating[2];  // nets without edges
  model::List<int16_t> tagged[2];  // COMPARE=MECH and jumper parts
  int16_t nsuscmp[2] = {0, 0};
  int16_t nsusnet[2] = {0, 0};
  int16_t limit = 30000;  // entries per suspect list
};

struct State {
  Lists lists;
  int failures = 0;  // (79, n) keys raised by the last cprpt
};

State& state();
// Empties the lists and counters (tests).
void reset();

// Limits of the suspect lists.
constexpr int16_t kNoLimit = 30000;
constexpr int16_t kShortLimit = 50;
constexpr int kManySuspects = 200;

// Writes the whole report (routine 79) for Netlist1, Netlist2 and the
// part-reference file (may be empty). Always 0; state().failures tells
// whether a block of it failed. after_summary, when given, writes a section
// of its own between the summary and the lists.
int cprpt(std::FILE* out, const char* name1, const char* name2, const char* prfname,
          void (*after_summary)(std::FILE*) = nullptr);

// Files vertex v into its report list (routine 80).
int cpclsvtx(const model::Vtx& rec, int v);

// The summary counts of the report, [0] Netlist1 and [1] Netlist2.
struct Counts {
  int parts[2], nets[2], suspect_parts[2], suspect_nets[2], spare[2], floating[2];
};
Counts summary_counts(const int16_t nsuscmp[2], const int16_t nsusnet[2]);

// Header box, title, names line and summary; never raises.
int cprpthdr(std::FILE* out, const char* name1, const char* name2, const char* prfname,
             const int16_t nsuscmp[2], const int16_t nsusnet[2]);

// Missing packaging, LEQ, suspect component and suspect net lists (routine 83).
int cprptsus(std::FILE* out, const char* name1, const char* name2);

// Spare components and floating nets (routine 84).
int cprptspr(std::FILE* out, const char* name1, const char* name2,
             const model::List<int16_t>& spare1, const model::List<int16_t>& spare2,
             const model::List<int16_t>& float1, const model::List<int16_t>& float2);

// COMPARE=MECH components and system-named parts (routine 142).
int cprptmec(std::FILE* out, const char* name1, const char* name2,
             const model::List<int16_t>& tagged1, const model::List<int16_t>& tagged2);

// Releases every report list and the lists taken over from graph building
// and the part-reference data (routine 82).
int cprptfre();

// Logical pin name of a pin (routine 89): mode 0 side-1 definitions, 1
// side-2 definitions, 2 the part-table entry `part`. p is the pin's
// position (negative: a dropped edge's, no pin) and pinid its pin-number
// id. The result is at most 8 characters; a single blank when unknown.
void cprptpin(const char* defname, int p, char* buf, std::size_t bufsize, int mode, int part,
              int16_t pinid = 0);

}  // namespace cpreport
