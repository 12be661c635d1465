// The bound text screen operations, the console's state, and the line
// writer the programs print through.
#include <cstdio>
#include <cstring>

#include "console/internal.h"

namespace console {

// Passes each tx call on to the table of operations bound in the shared state; with no table
// bound, a call does nothing or gives a fixed answer. Program text goes through write_at_cursor,
// which cuts it into lines for txwrite once the screen has started and sends it to standard output
// before that. The state is built on first use and lasts for the whole program, and reset puts it
// back to its defaults.
State& state() {
  static State s;
  return s;
}

namespace {

const TextOps* bound() { return state().text; }

}  // namespace

void use_screen(const TextOps& ops) { state().own_text = &ops; }

void txsetcur(int row, int col) {
  if (bound()) bound()->txsetcur(row, col);
}
void txgetcur(int* row, int* col) {
  if (bound()) {
    bound()->txgetcur(row, col);
    return;
  }
  if (row) *row = 0;
  if (col) *col = 0;
}
int txmkattr(int blink, int bright, int fg, int bg) {
  return bound() ? bound()->txmkattr(blink, bright, fg, bg) : 0x07;
}
void txsetatr(int attr) {
  if (bound()) bound()->txsetatr(attr);
}
void txcursor(int show) {
  if (bound()) bound()->txcursor(show);
}
void txblank(int count) {
  if (bound()) bound()->txblank(count);
}
void txclreol() {
  if (bound()) bound()->txclreol();
}
void txclrscr() {
  if (bound()) bound()->txclrscr();
}
void txfill(int top, int left, int bottom, int right) {
  if (bound()) bound()->txfill(top, left, bottom, right);
}
void txpaint(int top, int left, int bottom, int right) {
  if (bound()) bound()->txpaint(top, left, bottom, right);
}
void txwrite(const char* text) {
  if (bound()) bound()->txwrite(text);
}
void txscroll(int top, int left, int bottom, int right, int down, int count) {
  if (bound()) bound()->txscroll(top, left, bottom, right, down, count);
}

int screen_rows() {
  const State& s = state();
  // The handle is what the open operation returned, the state's TextScreen; a closed group answers
  // 25.
  return s.groups[kText].handle ? static_cast<const TextScreen*>(s.groups[kText].handle)->rows : 25;
}

bool screen_ready() { return state().started && bound(); }

void write_at_cursor(const char* text) {
  if (!screen_ready()) {
    std::fputs(text, stdout);
    std::fflush(stdout);
    return;
  }
  std::string piece;
  for (const char* p = text;; ++p) {
    if (*p == '\n' || *p == '\0') {
      if (!piece.empty()) txwrite(piece.c_str());
      piece.clear();
      if (*p == '\0') break;
      int row = 0, col = 0;
      txgetcur(&row, &col);
      // A newline on the last row (24 of 25) neither moves the cursor nor scrolls, so the next
      // piece goes on from where the cursor stands.
      if (row + 1 < screen_rows()) txsetcur(row + 1, 0);
    } else {
      piece += *p;
    }
  }
}

// A string_view need not end in a NUL, hence the copy; a NUL inside the text ends the output
// there.
void CursorSink::write(std::string_view text) { write_at_cursor(std::string(text).c_str()); }

platform::ScreenSink* screen_sink() { return &state().sink; }

int getkey() { return bound() ? bound()->read_key() : 27; }

void ring_bell() {
  if (bound()) bound()->bell();
}

void cnversion(const char* program, const char* version, const char* /*years*/,
               const char* description) {
  std::printf("%s: %s\n", program, description);
  std::printf("Version V%s\n", version);
}

void reset() {
  State& s = state();
  // The file must be closed before the assignment below drops its pointer, and drvstop still sees
  // the old bindings.
  if (s.sysfile) std::fclose(s.sysfile);
  s.sysfile = nullptr;
  drvstop();
  s = State{};
}

}  // namespace console
