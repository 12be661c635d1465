// The cell grid of a text screen: 80 columns by the screen's rows, a
// cursor and a current attribute. Everything is clipped to the grid.
#include <algorithm>
#include <cstring>

#include "console/internal.h"

namespace console {

namespace {

Grid& g() { return state().grid; }

// Cells are stored row by row: row 2, column 5 is 165.
int cell(int row, int col) { return row * kColumns + col; }

// Clips a rectangle to the grid; false when nothing is left.
bool clip(int& top, int& left, int& bottom, int& right) {
  // A rectangle wholly outside ends up with its sides crossed: left 90 meets right 79, and the
  // result is false.
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, g().rows - 1);
  right = std::min(right, kColumns - 1);
  return top <= bottom && left <= right;
}

// Does not check its range, so callers pass columns and rows already within the grid.
void set_blank(int row, int from, int to) {
  Grid& s = g();
  for (int c = from; c <= to; ++c) {
    s.chars[cell(row, c)] = ' ';
    s.attrs[cell(row, c)] = s.attr;
  }
  s.dirty[row] = true;
}

}  // namespace

// All rows start as changed, so that the first update covers the whole screen. 0x07 is what
// grid_mkattr(0, 0, 7, 0) gives.
void grid_open(int rows) {
  Grid& s = g();
  s = Grid{};
  s.rows = rows;
  s.chars.assign(static_cast<std::size_t>(rows) * kColumns, ' ');
  s.attrs.assign(static_cast<std::size_t>(rows) * kColumns, 0x07);
  s.dirty.assign(rows, true);
}

void grid_setcur(int row, int col) {
  Grid& s = g();
  // std::clamp needs a lower bound no greater than the upper, so grid_open must have set at least
  // one row.
  s.row = std::clamp(row, 0, s.rows - 1);
  s.col = std::clamp(col, 0, kColumns - 1);
}

void grid_getcur(int* row, int* col) {
  if (row) *row = g().row;
  if (col) *col = g().col;
}

// Blink is bit 7, background bits 4 to 6, bright bit 3, foreground bits 0 to 2: (0, 1, 6, 4) gives
// 0x4E.
int grid_mkattr(int blink, int bright, int fg, int bg) {
  return ((blink & 1) << 7) | ((bg & 7) << 4) | ((bright & 1) << 3) | (fg & 7);
}

void grid_setatr(int attr) { g().attr = static_cast<unsigned char>(attr); }

void grid_cursor(int show) { g().cursor = show != 0; }

void grid_blank(int count) {
  Grid& s = g();
  if (count <= 0) return;
  // Stops at the row's end and leaves the cursor where it is, which the line editor relies on.
  set_blank(s.row, s.col, std::min(s.col + count - 1, kColumns - 1));
}

void grid_clreol() { set_blank(g().row, g().col, kColumns - 1); }

void grid_clrscr() {
  Grid& s = g();
  for (int r = 0; r < s.rows; ++r) set_blank(r, 0, kColumns - 1);
  s.row = s.col = 0;
}

void grid_fill(int top, int left, int bottom, int right) {
  if (!clip(top, left, bottom, right)) return;
  for (int r = top; r <= bottom; ++r) set_blank(r, left, right);
}

void grid_paint(int top, int left, int bottom, int right) {
  Grid& s = g();
  if (!clip(top, left, bottom, right)) return;
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) s.attrs[cell(r, c)] = s.attr;
    s.dirty[r] = true;
  }
}

void grid_write(const char* text) {
  Grid& s = g();
  if (!text) return;
  // The cursor ends after the text; what passes the row's end is not shown.
  for (const char* p = text; *p; ++p) {
    // Text does not wrap: "ABC" written at column 78 shows A and B, drops C and leaves the cursor
    // on column 79.
    if (s.col < kColumns) {
      s.chars[cell(s.row, s.col)] = *p;
      s.attrs[cell(s.row, s.col)] = s.attr;
    }
    if (s.col < kColumns) ++s.col;
  }
  if (s.col >= kColumns) s.col = kColumns - 1;
  s.dirty[s.row] = true;
}

void grid_scroll(int top, int left, int bottom, int right, int down, int count) {
  Grid& s = g();
  if (!clip(top, left, bottom, right) || count <= 0) return;
  int height = bottom - top + 1, width = right - left + 1;
  // A count of the full height or more moves nothing and blanks the whole rectangle.
  count = std::min(count, height);
  auto move_row = [&](int from, int to) {
    std::memmove(&s.chars[cell(to, left)], &s.chars[cell(from, left)], width);
    std::memmove(&s.attrs[cell(to, left)], &s.attrs[cell(from, left)], width);
    s.dirty[to] = true;
  };
  // The copy starts at the end the text moves to, so that each row is read before it is
  // overwritten. Rows 2 to 6 moved down by 2 go 4 to 6, 3 to 5, 2 to 4; then rows 2 and 3 are
  // blanked.
  if (down) {
    for (int r = bottom; r >= top + count; --r) move_row(r - count, r);
    for (int r = top; r < top + count; ++r) set_blank(r, left, right);
  } else {
    for (int r = top; r + count <= bottom; ++r) move_row(r + count, r);
    for (int r = bottom - count + 1; r <= bottom; ++r) set_blank(r, left, right);
  }
}

}  // namespace console
