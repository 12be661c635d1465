// The user's terminal as a full text screen (curses underneath).
//
// The console draws into its own grid of cells and hands finished rows to
// this layer; the layer only knows how to show cells, place the cursor and
// read keys. Attributes are the display's byte form: foreground colour in
// bits 0-2, bright in bit 3, background in bits 4-6, blink in bit 7
// (colours 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 yellow,
// 7 white).
#pragma once

#include <string>

namespace platform::terminal {

// Looks at the terminal on standard input and output without drawing:
// both must be a tty, TERM must name a known terminal, and the screen must
// hold at least min_cols x min_rows. On success `rows` and `cols` are the
// terminal's size; otherwise `why` says what was found.
bool probe(int min_rows, int min_cols, int& rows, int& cols, std::string& why);
// Enters full-screen mode (after a successful probe); false when it cannot.
bool start();
// Leaves full-screen mode and gives the terminal back as it was.
void stop();
bool active();

// One row of cells: characters and attributes, `count` of each.
void put_row(int row, const char* chars, const unsigned char* attrs, int count);
void place_cursor(int row, int col, bool visible);
// Sends what was drawn to the terminal.
void present();

// Keys as the programs read them: 13 Return, 27 Esc, 8 Backspace, other
// characters as themselves, and extended keys as 0 followed by a second
// code (72 Up, 80 Down, 75 Left, 77 Right, 71 Home, 79 End, 73 PgUp,
// 81 PgDn, 82 Ins, 83 Del, 59.. F1..F10).
bool key_waiting();
int read_key();
void bell();

}  // namespace platform::terminal
