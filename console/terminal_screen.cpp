// The terminal text screen: every operation draws into the grid, then the
// rows it changed and the cursor are shown on the terminal.
#include <cstdio>

#include "console/internal.h"
#include "platform/terminal.h"

namespace console {

namespace {

// Draws through the shared grid functions, then copies the changed rows to the terminal. The drawn
// wrapper joins one grid operation to show, and the operation table holds these wrappers where the
// display must follow at once. Opening probes the terminal and sizes the grid to it; starting
// takes the terminal over and shows the grid.
constexpr int kMinRows = 25;

// The cursor is placed even when no row is dirty, so a bare cursor move still reaches the
// terminal.
void show() {
  Grid& g = state().grid;
  for (int r = 0; r < g.rows; ++r) {
    if (!g.dirty[r]) continue;
    std::size_t at = static_cast<std::size_t>(r) * kColumns;
    platform::terminal::put_row(r, &g.chars[at], &g.attrs[at], kColumns);
    g.dirty[r] = false;
  }
  platform::terminal::place_cursor(g.row, g.col, g.cursor);
  platform::terminal::present();
}

// A terminal that cannot be used gives null, with one line on standard
// error saying why.
void* term_open(int /*group*/, const uint8_t* /*header*/) {
  int rows = 0, cols = 0;
  std::string why;
  if (!platform::terminal::probe(kMinRows, kColumns, rows, cols, why)) {
    // Flushing first keeps earlier program output ahead of the error line.
    std::fflush(stdout);
    std::fprintf(stderr, "text screen: %s\n", why.c_str());
    return nullptr;
  }
  State& s = state();
  grid_open(rows);
  s.descriptor.rows = static_cast<int16_t>(rows);
  return &s.descriptor;
}

void term_close() { platform::terminal::stop(); }

void term_start() {
  if (!platform::terminal::start()) return;
  show();
}

// Op is a template argument, so each instantiation is a plain function whose address fits the
// constant table.
template <auto Op, typename... A>
void drawn(A... a) {
  Op(a...);
  show();
}

void term_getcur(int* row, int* col) { grid_getcur(row, col); }

bool term_key_waiting() { return platform::terminal::key_waiting(); }
int term_read_key() {
  // Brings the display up to date before the wait for a key.
  show();
  return platform::terminal::read_key();
}
void term_bell() { platform::terminal::bell(); }


// The entries are matched by position, so their order must follow the members of TextOps.
constexpr TextOps kOps = {term_open,
                              term_close,
                              term_start,
                              drawn<grid_setcur, int, int>,
                              term_getcur,
                              grid_mkattr,
                              grid_setatr,
                              drawn<grid_cursor, int>,
                              drawn<grid_blank, int>,
                              drawn<grid_clreol>,
                              drawn<grid_clrscr>,
                              drawn<grid_fill, int, int, int, int>,
                              drawn<grid_paint, int, int, int, int>,
                              drawn<grid_write, const char*>,
                              drawn<grid_scroll, int, int, int, int, int, int>,
                              term_key_waiting,
                              term_read_key,
                              term_bell};

}  // namespace

const TextOps& terminal_screen() { return kOps; }

}  // namespace console
