// Boards with parts of more than 255 pins, generated for the tests: a
// 448-ball part U1 (balls A1 .. AB22 in PECPNUM), a 300-pin part U2
// without PECPNUM and a few resistors, every net holding a pin of U1 or
// U2. Also as a schematic of one gate per part, packaged 1:1, against the
// board with its packaging attributes.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct WideBoard {
  struct Inst {
    std::string name;
    int def = 0;           // index into wide_defs()
    std::vector<int> net;  // per pin, -1 unconnected
  };
  std::vector<Inst> insts;
  std::vector<std::string> nets;
};

// Definitions of the board: name, pin count.
struct WideDef {
  const char* name;
  int pins;
};
const std::vector<WideDef>& wide_defs();

// The 448 ball names of U1 in pin order: rows A .. AB without I, O, Q, S,
// X and Z, columns 1 .. 22, without the 6 x 6 balls of the centre.
const std::vector<std::string>& ball_names();

WideBoard wide_board();

// Moves pin `pos` of instance `inst` to another net; returns (the net it
// left, the net it joined).
std::pair<int, int> move_wide_pin(WideBoard& b, const std::string& inst, int pos);

// Name of net n in the text of the board: N<n>, or S<n> when renamed.
std::string wide_net_name(int n, bool renamed);

// The board as a text netlist. With `shuffled` the instances come in
// another order and the nets are renamed and in another order.
std::string wide_board_text(const WideBoard& b, bool shuffled);

// A schematic of the board, one gate per part packaged 1:1 (PECPKSR), with
// its nets renamed and in another order; and the board with the packaging
// of its parts (PECPKG, PECANPN on U1).
std::string wide_schematic_text(const WideBoard& b);
std::string wide_packaged_board_text(const WideBoard& b);

}  // namespace testsupport
