// Text screen services.
//
// The screen is 25 rows of 80 columns, rows and columns counted from 0.
// These routines drive a terminal with ANSI sequences on standard output,
// through the same stdio stream as the programs' own lines, so that the
// order of everything written stays as the program wrote it.
#pragma once

namespace console {

// Puts the cursor at (row, col).
void txsetcur(int row, int col);
// Writes text at the cursor; the cursor ends after it.
void txwrite(const char* text);
// Clears from the cursor to the end of its row.
void txclreol();
// Fills the rectangle top..bottom x left..right (inclusive) with blanks;
// the cursor ends after the last blank.
void txfill(int top, int left, int bottom, int right);

// Version text: "%s: %s\n" from the program name and the description,
// then "Version V%s\n" from the version, on standard output.
void cnversion(const char* program, const char* version, const char* years,
               const char* description);

}  // namespace console
