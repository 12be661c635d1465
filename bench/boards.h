// Generated boards for the benches and the tests: random boards of
// realistic shape (a mix of small parts, optionally with parts of up to
// 2000 pins), boards of identical channels, structured shapes, schematics
// of a board's gates against the board, and the boards of the
// backtracking bench. The same arguments and seed give the same board.
#pragma once

#include <random>
#include <string>
#include <vector>

namespace boards {

struct Inst {
  int def;
  std::string name;
  std::vector<int> net;  // -1 unconnected
};

struct Design {
  std::vector<Inst> insts;
  std::vector<std::string> nets;
  bool wide = false;  // uses the large parts
  bool bus = false;   // uses the bus part
};

// A random board with `pins` instance pins: parts chosen by weight, supply,
// ground and clock pins on their nets, the other pins in signal nets of 2
// to 5 pins, one spare part and one net without pins.
Design random_board(int pins, std::mt19937& g);
// The random board with every LED's second pin and every third resistor's
// second pin on GND: many small parts on one large net.
Design indicator_board(int pins, std::mt19937& g);
// A random mix with parts of up to 2000 pins (about 60 per cent of the pins).
Design wide_board(int pins, std::mt19937& g);
// A board of identical channels (an op-amp, four resistors, two capacitors
// and a quad gate each) on a common supply.
Design channel_board(int pins, std::mt19937& g);
// One chain of 4 x `packages` NAND gates in quad packages (74HC00): both
// inputs of each gate on the output of the one before.
Design nand_chain(int packages);
// `count` rings of `size` resistors each (a net between neighbours).
Design resistor_rings(int count, int size);

// Shuffled copy: instances in another order and renumbered, nets renamed
// and in another order; `names`, when given, receives the new name of each
// net.
Design shuffled(const Design& d, std::mt19937& g, std::vector<std::string>* names = nullptr);
// Moves `count` signal pins of nets with 3 or more pins to other signal nets.
void move_pins(Design& d, std::mt19937& g, int count = 3);

// A pin moved: the nets it leaves and joins (indexes into Design::nets).
struct Move {
  int from, to;
};
// Moves 3 signal pins of the large parts, at positions of 255 and more,
// from nets with 3 or more pins to other signal nets of 3 or more pins.
std::vector<Move> move_wide_pins(Design& d, std::mt19937& g);

// Structured shapes that real boards contain.
enum Shape {
  kChain = 0,     // flip-flops in a chain on shared CLK, GND and VCC
  kPath = 1,      // resistors end to end
  kRing = 2,      // resistors end to end, closed
  kGrid = 3,      // a square grid of nodes, a resistor between neighbours
  kParallel = 4,  // resistors side by side between two nets
  kRc = 5,        // identical channels: a resistor in, a capacitor to GND
  kStar = 6,      // resistors from GND, each to a net of its own
  kBus = 7,       // parts of 181 pins, pin k of every part on bus line k
  kNumShapes = 8
};
extern const char* const kShapeNames[kNumShapes];
// A shape of about `parts` parts.
Design shape_board(int shape, int parts);
// The largest part count of a shape whose pair stays within 32767 vertices
// and whose netlists stay within 32767 pins and parameters each.
int shape_max_parts(int shape);

// Vertices of a pair of the design (the root instance included) and its pins.
long pair_vertices(const Design& d);
long design_pins(const Design& d);

// The board as a text netlist (tools/netlisttext).
std::string text(const Design& d);
// The board with PECPKG on every part definition, and a schematic of the
// same design: one gate instance per gate of every part (the quad NAND and
// dual op-amp split into gates on shared supply pins, the 40-pin part into
// two gates), in another order, on renamed nets in another order; `gates`
// receives their number.
std::string board_text(const Design& d);
std::string schematic_text(const Design& d, std::mt19937& g, long& gates);

// The boards of the backtracking bench.
namespace bktrk {

struct Part {
  int def;
  std::string name;
  std::vector<std::string> nets;
};

struct Board {
  std::vector<Part> parts;
  std::vector<std::string> nets;
  int pins = 0;
};

// The pair of a variant with `pins` pins on the first board:
//   variant 0 (caps): random logic with one decoupling capacitor (VCC to
//     GND) per integrated part, against its copy with two of them (CD3 and
//     CD7) removed;
//   variant 1 (channels): random logic with K identical filter channels and
//     three capacitors on nets of their own, against the logic with K - 3
//     channels and without those capacitors.
void make_pair(int pins, int variant, Board& b1, Board& b2);
// Pins of the largest pair of a variant within 32767 vertices and 32767
// instance pins per netlist.
int full_pins(int variant);
std::string text(const Board& b);
int vertices(const Board& b);

}  // namespace bktrk

}  // namespace boards
