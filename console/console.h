// Console: display operations bound at run time, the driver system file
// that binds them, and the dialogs built on them.
//
// A group of display operations is a table of routines (slot order in the
// comments). The driver system file MOKADRV.SYS names driver image files;
// a module found in an image and checked binds its group to one of this
// program's own implementations of the group (nothing in an image is
// executed): the terminal, or the in-memory screen that tests use. The
// screen is 80 columns wide; its rows are the first word of the text
// screen descriptor, and the bottom row carries the help lines.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace console {

// ---- display operations ------------------------------------------------------

constexpr int kColumns = 80;

// Text screen descriptor: its first word is the number of rows.
struct TextScreen {
  int16_t rows = 25;
};

// Text screen group (code TS).
struct TextOps {
  void* (*txopen)(int group, const uint8_t* header);  // 0: the descriptor, or null
  void (*txclose)();                                  // 1
  void (*txstart)();                                  // 2
  void (*txsetcur)(int row, int col);                 // 4
  void (*txgetcur)(int* row, int* col);               // 5
  int (*txmkattr)(int blink, int bright, int fg, int bg);  // 6
  void (*txsetatr)(int attr);                         // 7
  void (*txcursor)(int show);                         // 8
  void (*txblank)(int count);                         // 9
  void (*txclreol)();                                 // 10
  void (*txclrscr)();                                 // 12
  void (*txfill)(int top, int left, int bottom, int right);   // 13
  void (*txpaint)(int top, int left, int bottom, int right);  // 14
  void (*txwrite)(const char* text);                  // 16
  void (*txscroll)(int top, int left, int bottom, int right, int down, int count);  // 17
  // The keyboard and the bell that go with this screen: a key code, with
  // extended keys as 0 followed by the second code.
  bool (*key_waiting)();
  int (*read_key)();
  void (*bell)();
};

// System group (code SP).
struct SystemOps {
  void* (*spopen)(int group, const uint8_t* header);  // 0: a handle, or null
  void (*spclose)();                                  // 1
};

// The two implementations of the text screen group.
const TextOps& terminal_screen();
const TextOps& memory_screen();
// The implementation a DISPLAY module binds (the terminal unless a test
// chose the in-memory screen).
void use_screen(const TextOps& ops);

// The bound text screen operations; without a bound screen they do nothing.
void txsetcur(int row, int col);
void txgetcur(int* row, int* col);
int txmkattr(int blink, int bright, int fg, int bg);
void txsetatr(int attr);
void txcursor(int show);
void txblank(int count);
void txclreol();
void txclrscr();
void txfill(int top, int left, int bottom, int right);
void txpaint(int top, int left, int bottom, int right);
void txwrite(const char* text);
void txscroll(int top, int left, int bottom, int right, int down, int count);
// Rows of the bound screen (25 when none is bound).
int screen_rows();
// True once drvstart has bound and started the text screen.
bool screen_ready();
// Text as the programs print it: on the screen at the cursor, a '\n'
// taking the cursor to column 0 of the next row; on standard output when
// no screen is ready.
void write_at_cursor(const char* text);
// The screen as a program's sink for its screen lines: each text goes to
// write_at_cursor. A program installs it while its screen is up.
platform::ScreenSink* screen_sink();

// ---- in-memory screen (tests) --------------------------------------------------

// Rows the in-memory screen reports when opened (25 unless set).
void memory_rows(int rows);
// Keys the in-memory screen will read, in order (extended keys as 0, code).
void push_keys(std::initializer_list<int> keys);
void push_text(const std::string& chars);
// Keys not read yet.
std::size_t keys_left();
// The grid as text: one line per row, trailing blanks dropped.
std::string screen_text();
std::string screen_line(int row);
int screen_attr(int row, int col);
int bells();
// From now on the screen is kept as text at every key read from the script.
void record_screens();
const std::vector<std::string>& recorded_screens();

// ---- driver binding ---------------------------------------------------------------

enum Group { kSystem = 0, kGraphics = 1, kText = 2, kInput = 3 };
constexpr unsigned request_bit(int group) { return 1u << group; }

// Settings of the driver system file kept for the drivers' graphics use.
struct DriverSettings {
  bool have_colors = false;
  unsigned colors[16] = {};
  int mouse_mode = 0;  // 0 LOW, 1 MEDIUM, 2 HIGH
  int mouse_gain = 128;
  bool roundlines = false;
  bool absolute_text = false;  // else RELATIVE
  float text_width = 1, text_height = 1;
  bool twoheaded = false;
};
const DriverSettings& driver_settings();

// Where MOKADRV.SYS is looked for: "/mokadrv.sys", or in the directory
// that MOKADRV_DIR names.
std::string driver_system_path();

// 0, or -99 when MOKADRV.SYS cannot be opened (after its message line).
[[nodiscard]] int drvstart();
// Reads the driver system file and binds the requested groups; a failure
// ends the program through cnfatal.
void cfgread(const char* path, unsigned request);
// cfgread's work: 0, or -99 after the failure's message lines (the caller
// then calls cnfatal).
[[nodiscard]] int cfgbind(const char* path, unsigned request);
// Loads a driver image file; the load image, or null after its message.
const uint8_t* drvload(const char* path);
// The module header of `group` in a loaded image, or null after the
// compatibility message.
const uint8_t* drvfind(const uint8_t* image, int group, const char* path);
// 0, or -99 after the messages for a group whose open operation gave null.
[[nodiscard]] int drvcheck(int group, const char* path);
void drvstop();
// True while the group's open operation's handle is held.
bool group_open(int group);
[[noreturn]] void cnfatal();

// ---- dialogs ------------------------------------------------------------------------

struct StdAttrs {
  int normal = 0x07, highlight = 0x0b, key = 0x0a, title = 0x0e;
};
void cnstdatr();
const StdAttrs& stdattrs();

void optbegin(const char* title);
void optadd(const char* text, void (*action)());
void optaddnm(const char* text);
int optselect(int first);

void chadd(const char* value);
int chselect(const char* label, const char* noun, const char* format, int16_t* index);

int cnmsgline(const char* label, const char* noun, const char* format, std::string& value);
int cnedit(const char* text);
// What the last edit received (empty when the shown text was accepted).
const char* edit_buffer();
int cnfname(const char* label, std::string& name, const char* ext, const char* what,
            const char* on_return, const char* on_escape);
void cnprompt(const char* what, const char* on_return, const char* on_escape);
void cnlinwr(int row, int col, const char* text);
void cnmsg2(const char* text);
void cnmsg3(const char* text);
void cncenter(int row, const char* text);
int fnforcex(std::string& name, const char* ext);
int fndefext(std::string& name, const char* ext);

void cntitle(const char* program, const char* release, const char* unused1, const char* unused2,
             const char* years);
void cnnotitl();

// Version text: "%s: %s\n" from the program name and the description,
// then "Version V%s\n" from the version, on standard output.
void cnversion(const char* program, const char* version, const char* years,
               const char* description);

// Back to the program-start state: screen closed, nothing bound, lists
// empty, the terminal as the screen implementation (tests).
void reset();

}  // namespace console
