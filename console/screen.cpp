#include "console/console.h"

#include <cstdio>

namespace console {

void txsetcur(int row, int col) { std::printf("\x1b[%d;%dH", row + 1, col + 1); }

void txwrite(const char* text) { std::fputs(text, stdout); }

void txclreol() { std::fputs("\x1b[K", stdout); }

void txfill(int top, int left, int bottom, int right) {
  for (int row = top; row <= bottom; ++row) {
    txsetcur(row, left);
    for (int col = left; col <= right; ++col) std::fputc(' ', stdout);
  }
}

void cnversion(const char* program, const char* version, const char* /*years*/,
               const char* description) {
  std::printf("%s: %s\n", program, description);
  std::printf("Version V%s\n", version);
}

}  // namespace console
