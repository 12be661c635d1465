// Scratch state of the load step, private to compare/model: what one side's
// load remembers between the instance pins and the net pins. Reset with the
// model (model::reset) and freed with the graph (ncgrffre).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "compare/model/model.h"
#include "netlist/netlist.h"

namespace model {

// The definition of a CDEF id with its name, read once per side.
struct CdefSeen {
  int16_t read = 0;
  netlist::Cdef cdef;
  char name[41] = {};
  int32_t entry = -1;
  int16_t based = 0;  // shortname holds the basename of name
  char shortname[13] = {};
  int16_t colored = 0;  // color holds the colour of its components without names
  int16_t color = 0;
  // Pin labels of the last instance whose PECPNUM tokens were all cut
  // without nlgtrefp: its value state (1 value, -1 none, 0 no memo) and value.
  int16_t pnumstate = 0;
  std::string pnumvalue;
  std::vector<uint16_t> pnumlabels;
  // LEQ value of each pin, once a walk of one instance has matched all its
  // pin names (empty before).
  std::vector<int16_t> pinleq;
};

// Pin-number tokens of one instance, pin by pin. For the first pin the
// whole PECPNUM value is read once, as nlgtrefp reads it, and then cut into
// tokens by the database's own cut; every case that nlgtrefp refuses goes
// to nlgtrefp itself, so results and logged errors stay those of nlgtrefp.
struct PinNumbers {
  int state = 0;  // 0 nothing read, 1 value held, -1 no PECPNUM, 2 ask nlgtrefp
  std::string value;
  netlist::PinNumberCursor cursor;  // at the token asked last
  int delegated = 0;           // tokens left to nlgtrefp

  // Back to nothing read; the value's buffer is kept for the next instance.
  void restart() {
    state = 0;
    value.clear();
    cursor = {};
    delegated = 0;
  }
  int token(const netlist::Cinv& inst, int k, char* buf, std::size_t bufsize);
};

// What the instance walk learnt of one PNOD index: the instance and pin
// position it read the pin at and the pin's label (cinv -1: not read, or
// its label unknown).
struct PinSeen {
  int16_t cinv = -1;
  uint16_t pos = 0;
  int16_t label = 0;
};

struct LoadState {
  // By PNOD index, filled by the instance pins and read by the net pins.
  std::vector<PinSeen> seen;
  std::vector<CdefSeen> cdefseen;  // by CDEF id
  CdefSeen once;                   // a CDEF id outside the table
  std::vector<Edge> work;          // edges of the instance or net being built
  PinNumbers pnum;                 // tokens of the instance being built
  std::vector<uint16_t> labels;    // its pin labels so far
  std::vector<int16_t> nodes;      // the nodes of its pins, when read at once
  std::vector<int32_t> pins;       // pins of the net being built, when walked
};

// Level-1 trace of a definition: format 0 takes its name, formats 1 to 7
// its cmptype, extname, numpins, numchild, cdefpins, cdefpars, numcdinv.
void trace_definition(std::FILE* dbg, const char* const (&formats)[8], const char* name,
                      const netlist::Cdef& cdef);

LoadState& load_state();
// Frees every table (model::reset, ncgrffre).
void load_reset();

}  // namespace model
