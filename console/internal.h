// Console internals: the state of the bound groups, the cell grid both
// text screen implementations draw into, and the dialogs' lists.
#pragma once

// Private to the console library and its own tests, which alone are compiled
// with PCB_CONSOLE_INTERNALS.
#ifndef PCB_CONSOLE_INTERNALS
#error "console/internal.h is private to the console library"
#endif

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace console {

// The cells of a text screen: what both implementations draw into. The
// terminal implementation then shows the rows it changed.
struct Grid {
  int rows = 25;
  int row = 0, col = 0;
  unsigned char attr = 0x07;
  bool cursor = true;
  std::vector<char> chars;
  std::vector<unsigned char> attrs;
  std::vector<bool> dirty;  // rows changed since the terminal last showed them
};

// One group's binding: the module header found, the operations it was
// bound to, and the handle its open operation gave (null while closed).
struct Binding {
  const uint8_t* header = nullptr;
  void* handle = nullptr;
};

// A loaded image: its bytes (one more than its size, so that an empty
// image has an address) and the load size.
struct LoadedImage {
  std::vector<uint8_t> bytes;
  std::size_t size = 0;
};

struct OptionEntry {
  std::string text;
  void (*action)() = nullptr;
};

// Screen lines of a program written at the cursor.
class CursorSink final : public platform::ScreenSink {
 public:
  void write(std::string_view text) override;
};

// Process-wide state of the console: the display binding (one program, one
// screen), the grid, and the dialogs' lists and flags.
struct State {
  // binding
  Binding groups[4];
  unsigned request = 0;
  DriverSettings cfg;
  std::FILE* sysfile = nullptr;              // the driver system file while cfgread reads it
  std::vector<LoadedImage> images;  // loaded images, kept until the program ends
  const TextOps* own_text = nullptr;         // what DISPLAY binds (null: the terminal)
  const TextOps* text = nullptr;             // bound text screen operations
  bool started = false;                      // txstart called
  TextScreen descriptor;
  int system_handle = 1;
  CursorSink sink;

  // screen cells and the in-memory screen's keyboard
  Grid grid;
  int memory_rows = 25;
  std::deque<int> keys;
  int keys_past_end = 0;
  int bells = 0;
  bool record = false;               // keep the screen at every key read
  std::vector<std::string> screens;  // the screens kept

  // dialogs
  StdAttrs std;
  std::string title;
  std::vector<OptionEntry> options;
  std::vector<std::string> choices;
  char editbuf[82] = {};
  bool notitle = false;
};

State& state();

// Grid operations shared by both text screen implementations.
void grid_open(int rows);
void grid_setcur(int row, int col);
void grid_getcur(int* row, int* col);
int grid_mkattr(int blink, int bright, int fg, int bg);
void grid_setatr(int attr);
void grid_cursor(int show);
void grid_blank(int count);
void grid_clreol();
void grid_clrscr();
void grid_fill(int top, int left, int bottom, int right);
void grid_paint(int top, int left, int bottom, int right);
void grid_write(const char* text);
void grid_scroll(int top, int left, int bottom, int right, int down, int count);

// Reads one key from the bound screen's keyboard; 27 when none is bound.
int getkey();
void ring_bell();

}  // namespace console
