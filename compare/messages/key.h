// A message key: routine and message number, raised by the constants of the
// generated header compare/messages/keys.h (msgc --keys).
#pragma once

#include <cstdint>

namespace cpmsg {

struct Key {
  int16_t routine = 0;
  int16_t message = 0;
  constexpr uint16_t code() const { return static_cast<uint16_t>(routine * 100 + message); }
};

}  // namespace cpmsg
