// The differences of two compared netlists as the fewest changes that
// explain them (kesto -D): which component, pin and net of one netlist is
// which of the other, and what moved or changed.
//
// Components: a pair of the comparison pairs them (a block of one member a
// side, whatever stage made it); where the comparison leaves a choice
// (blocks of several alike members a side) or no pairing, the same
// reference designator pairs them, then the rest of a block in order.
// Pins: the same pin number, else the same position; a schematic gate's
// pins through the part-reference data. Nets: the comparison's pairs, and
// for the others the pairing that puts most pin counterparts on paired
// nets (a maximum-weight matching). A pin whose counterpart is on a net not
// paired with its own has moved; a pin alone on its net counts as
// unconnected.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compare/engine/proof.h"
#include "compare/program/report/result.h"

namespace cpexplain {

// Attributes compared on paired components, in the order of their lines.
enum Attribute { kReference = 0, kValue, kFootprint, kRvalue, kPartType, kAttributes };

// Everything below is by graph side (0: vertices below the second-netlist
// base); a pin is the index of its edge on its component (its slot).
struct Moved {
  int comp[2] = {-1, -1};
  int slot[2] = {-1, -1};  // -1: that component has no such pin
  int net[2] = {-1, -1};   // -1: unconnected (or no such pin)
};
struct Changed {
  int comp[2] = {-1, -1};
  int what = kReference;
  std::string_view value[2];  // views into the names, like refs
};
// Pins of a group of alike pins (LEQ) paired otherwise than by their
// numbers (or, for a schematic gate, than the part-reference data pairs
// them): slot[0][i] with slot[1][i].
struct Exchange {
  int comp[2] = {-1, -1};
  int leq = 0;
  std::vector<int> slot[2];
};

struct Explanation {
  std::vector<int16_t> cp;  // counterpart of each component vertex, -1 none
  std::vector<int32_t> np;  // counterpart of each net vertex, -1 none
  // The reference designator of each component vertex (views into the
  // names the explanation read, valid while they are).
  std::vector<std::string_view> refs;
  // Per component vertex of side 0 with a counterpart: the counterpart's
  // slot of each of its slots (-1 none), exchanges included, from
  // pinmap[pinmap_at[v]] on (pinmap_at[v] -1: none).
  std::vector<int32_t> pinmap, pinmap_at;
  std::vector<Moved> moved;
  std::vector<int> alone;        // components without counterpart
  std::vector<int> unused;       // board gates of no schematic gate, connected to nothing
  std::vector<int> notcompared;  // COMPARE=MECH parts and jumpers without counterpart
  std::vector<Changed> changed;
  std::vector<Exchange> exchanges;
};

// What the explanation reads besides the graph and the partition: the
// attributes of the user's Netlist1 and Netlist2 ([0], [1]) and the proof of
// the run (null when none).
struct Inputs {
  const cpresult::FullNames* data = nullptr;
  const proof::Result* proof = nullptr;
};

// 0, or -1 when memory ran out (the explanation is then incomplete).
[[nodiscard]] int explain(const Inputs& in, Explanation& out);

// Names as the differences give them: a component by its reference
// designator (FULLNAME, else PECREFD, else its instance name), a schematic
// gate of a schematic-against-board run by its instance name and a board
// gate by its part's name and its section; a net by its full name.
std::string component_name(int v, const cpresult::FullNames data[2]);
std::string net_name(int v, const cpresult::FullNames data[2]);
// The reference designator that pairs components (a view into the names,
// valid while they are).
std::string reference(int v, const cpresult::FullNames data[2]);
std::string_view reference_view(int v, const cpresult::FullNames data[2]);
// A board gate of a schematic-against-board run: its part's name, its
// section's label ("" for a part of one section) and its physical pins in
// slot order.
struct Section {
  std::string part, label;
  std::vector<std::string> pins;
  bool found = false;
};
Section section_of(int v, const cpresult::FullNames data[2]);

}  // namespace cpexplain
