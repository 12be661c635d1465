// The terminal on curses: size and capability probe, full-screen mode,
// cells, cursor and keys.
#include "platform/terminal.h"

#include <curses.h>
#include <sys/ioctl.h>
#include <term.h>
// term.h names every capability as a macro; these clash with ours.
#undef bell
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace platform::terminal {

namespace {

// Process-wide: the curses screen while full-screen mode is on, and the
// second code of an extended key still to be read.
struct TerminalState {
  SCREEN* screen = nullptr;
  bool colours = false;
  int pending = -1;  // second code of an extended key, or -1
  int waiting = -1;  // a key read ahead by key_waiting, or -1
  // What an interrupt needs to give the terminal back without curses: the
  // modes before full-screen mode and the terminal's own strings that end
  // it (attributes off, cursor shown, the normal screen back).
  struct termios saved {};
  bool have_saved = false;
  char leave[256] = {};
};

TerminalState& term() {
  static TerminalState t;
  return t;
}

// Display colour numbers to curses colour numbers.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Pair numbers 0..63: white on black is pair 0, the terminal's own default.
short pair_of(int fg, int bg) { return static_cast<short>(bg * 8 + (7 - fg)); }

chtype curses_attr(unsigned char a) {
  int fg = a & 7, bg = (a >> 4) & 7;
  chtype c = 0;
  if (a & 0x08) c |= A_BOLD;
  if (a & 0x80) c |= A_BLINK;
  if (term().colours) return c | COLOR_PAIR(pair_of(fg, bg));
  // No colours: anything on a light background shows reversed.
  if (bg != 0) c |= A_REVERSE;
  return c;
}

// A curses key as the programs' code; -1 for keys they do not know.
int extended(int key) {
  if (key >= KEY_F(1) && key <= KEY_F(10)) return 59 + (key - KEY_F(1));
  switch (key) {
    case KEY_UP: return 72;
    case KEY_DOWN: return 80;
    case KEY_LEFT: return 75;
    case KEY_RIGHT: return 77;
    case KEY_HOME: return 71;
    case KEY_END: return 79;
    case KEY_PPAGE: return 73;
    case KEY_NPAGE: return 81;
    case KEY_IC: return 82;
    case KEY_DC: return 83;
    default: return -1;
  }
}

// Reads one curses key (blocking or not) and turns it into the first code
// of the programs' form; the second code of an extended key is kept.
int next_code(bool block) {
  TerminalState& t = term();
  nodelay(stdscr, block ? FALSE : TRUE);
  for (;;) {
    int k = getch();
    if (k == ERR) {
      if (!block) return -1;
      continue;
    }
    if (k == '\n' || k == '\r' || k == KEY_ENTER) return 13;
    if (k == KEY_BACKSPACE || k == 127 || k == 8) return 8;
    if (k >= 0 && k < 256) return k;
    int code = extended(k);
    if (code < 0) {
      if (!block) return -1;
      continue;  // a resize or a key the programs do not know
    }
    t.pending = code;
    return 0;
  }
}

}  // namespace

bool probe(int min_rows, int min_cols, int& rows, int& cols, std::string& why) {
  rows = cols = 0;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    why = "standard input and output are not a terminal";
    return false;
  }
  const char* name = std::getenv("TERM");
  if (!name || !*name) {
    why = "TERM is not set";
    return false;
  }
  int err = 0;
  if (setupterm(name, STDOUT_FILENO, &err) != OK) {
    why = std::string("terminal type '") + name + "' is not known";
    return false;
  }
  // A terminal that cannot place the cursor (TERM=dumb) cannot show a screen.
  const char* cup = tigetstr(const_cast<char*>("cup"));
  if (!cup || cup == reinterpret_cast<char*>(-1)) {
    del_curterm(cur_term);
    why = std::string("terminal type '") + name + "' cannot place the cursor";
    return false;
  }
  struct winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows = ws.ws_row;
    cols = ws.ws_col;
  } else {
    rows = tigetnum(const_cast<char*>("lines"));
    cols = tigetnum(const_cast<char*>("cols"));
  }
  del_curterm(cur_term);
  if (rows < min_rows || cols < min_cols) {
    why = "the terminal is " + std::to_string(cols > 0 ? cols : 0) + " x " +
          std::to_string(rows > 0 ? rows : 0) + ", at least " + std::to_string(min_cols) + " x " +
          std::to_string(min_rows) + " is needed";
    return false;
  }
  return true;
}

namespace {

// Gives the terminal back from a signal handler: async-signal-safe calls only.
void restore_on_interrupt() {
  TerminalState& t = term();
  std::size_t n = std::strlen(t.leave);
  if (n > 0) (void)!::write(STDOUT_FILENO, t.leave, n);
  if (t.have_saved) ::tcsetattr(STDIN_FILENO, TCSANOW, &t.saved);
}

void append_capability(char* out, std::size_t size, const char* name) {
  char* cap = tigetstr(const_cast<char*>(name));
  if (!cap || cap == reinterpret_cast<char*>(-1)) return;
  std::size_t used = std::strlen(out), add = std::strlen(cap);
  if (used + add + 1 <= size) std::memcpy(out + used, cap, add + 1);
}

}  // namespace

bool start() {
  TerminalState& t = term();
  if (t.screen) return true;
  std::fflush(stdout);
  t.have_saved = ::tcgetattr(STDIN_FILENO, &t.saved) == 0;
  t.screen = newterm(nullptr, stdout, stdin);
  if (!t.screen) return false;
  t.leave[0] = '\0';
  for (const char* cap : {"sgr0", "cnorm", "rmcup"}) append_capability(t.leave, sizeof t.leave, cap);
  // Lines for standard error wait until the screen is closed, and an
  // interrupt gives the terminal back before the program ends.
  platform::hold_error_lines(true);
  platform::set_terminal_restore(restore_on_interrupt);
  set_term(t.screen);
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  set_escdelay(25);
  t.colours = has_colors() && start_color() == OK && COLOR_PAIRS >= 64;
  if (t.colours)
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 8; ++fg)
        if (pair_of(fg, bg) != 0) init_pair(pair_of(fg, bg), kCursesColour[fg], kCursesColour[bg]);
  t.pending = t.waiting = -1;
  return true;
}

void stop() {
  TerminalState& t = term();
  if (!t.screen) return;
  curs_set(1);
  endwin();
  delscreen(t.screen);
  t.screen = nullptr;
  std::fflush(stdout);
  platform::set_terminal_restore(nullptr);
  platform::hold_error_lines(false);
}

bool active() { return term().screen != nullptr; }

void put_row(int row, const char* chars, const unsigned char* attrs, int count) {
  if (!active()) return;
  int maxcol = getmaxx(stdscr);
  for (int c = 0; c < count && c < maxcol; ++c) {
    unsigned char ch = static_cast<unsigned char>(chars[c]);
    if (ch < 32 || ch > 126) ch = ' ';
    // The bottom-right cell cannot be written without scrolling on some terminals.
    if (row == getmaxy(stdscr) - 1 && c == maxcol - 1) continue;
    mvaddch(row, c, ch | curses_attr(attrs[c]));
  }
}

void place_cursor(int row, int col, bool visible) {
  if (!active()) return;
  curs_set(visible ? 1 : 0);
  move(row, col);
}

void present() {
  if (active()) refresh();
}

bool key_waiting() {
  TerminalState& t = term();
  if (!active()) return false;
  if (t.pending >= 0 || t.waiting >= 0) return true;
  t.waiting = next_code(false);
  return t.waiting >= 0;
}

int read_key() {
  TerminalState& t = term();
  if (!active()) return 27;
  if (t.waiting >= 0) {
    int k = t.waiting;
    t.waiting = -1;
    return k;
  }
  if (t.pending >= 0) {
    int k = t.pending;
    t.pending = -1;
    return k;
  }
  return next_code(true);
}

void bell() {
  if (active()) beep();
}

}  // namespace platform::terminal
