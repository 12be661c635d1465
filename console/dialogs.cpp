// Dialogs on the text screen: option selector, choice fields, labelled
// input fields, file-name entry, help lines, the title screen.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

#include "console/internal.h"
#include "platform/platform.h"

namespace console {

namespace {

constexpr int kKeyReturn = 13, kKeyEsc = 27, kKeyBackspace = 8, kKeyBlank = ' ';
// Added to the second code of a two-part key, so such keys come back as 256 or more and cannot be
// mistaken for Return or Esc: 0 followed by 72 becomes 328.
constexpr int kExtended = 256;
constexpr std::size_t kMaxOptions = 9;
// cnedit stores a terminating zero behind them, so the shared edit buffer must have room for at
// least 82 bytes.
constexpr std::size_t kEditMax = 81;  // characters the edit buffer holds
constexpr std::size_t kExtSearch = 40;

// Title screen texts of this program family.
constexpr const char* kFamilyLine = "Printed Circuit Design Tools";
constexpr const char* kMakerLines[4] = {"Moka Circuit Software", "14 Harbour Lane",
                                        "Port Elden", "Telephone 555 0142"};
constexpr const char* kNotice = "Copyright (C) Moka Circuit Software ";

int bottom_row() { return screen_rows() - 1; }

// Halves round toward zero: a length of 27 on 80 columns gives column 26. Text longer than the row
// by two or more gives a negative column, which is passed on as it is.
int centred(std::size_t length) { return (kColumns - static_cast<int>(length)) / 2; }

// Pieces of a help line, each in its attribute.
using Pieces = std::vector<std::pair<std::string, int>>;

std::size_t pieces_length(const Pieces& pieces) {
  std::size_t n = 0;
  for (const auto& p : pieces) n += p.first.size();
  return n;
}

void write_pieces(const Pieces& pieces) {
  for (const auto& p : pieces) {
    txsetatr(p.second);
    txwrite(p.first.c_str());
  }
}

// A help line centred on the bottom row; the cursor goes back where it was.
void help_line(const Pieces& pieces) {
  int row = 0, col = 0;
  txgetcur(&row, &col);
  txsetcur(bottom_row(), centred(pieces_length(pieces)));
  write_pieces(pieces);
  txsetatr(stdattrs().normal);
  txsetcur(row, col);
}

void clear_bottom_row() {
  int row = 0, col = 0;
  txgetcur(&row, &col);
  txsetatr(stdattrs().normal);
  txsetcur(bottom_row(), 0);
  txclreol();
  txsetcur(row, col);
}

// Measures first, then writes: n does not count the terminating zero, so the string is made one
// byte longer and cut back afterwards. The format must take exactly one string argument. With
// "%-40s" the value "AB" becomes 40 characters, and that length later serves as the field's width.
std::string format_value(const char* format, const std::string& value) {
  int n = std::snprintf(nullptr, 0, format, value.c_str());
  if (n < 0) return value;
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), format, value.c_str());
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// Where a name's extension begins: its first '.' that is not part of "..",
// within the first 40 characters; npos when it has none.
std::size_t extension_at(const std::string& name) {
  // In "../BOARD.PCB" the dots at 0 and 1 are neighbours and are skipped, so the result is 8. The
  // first single dot wins, not the last: "A.B.C" gives 1.
  for (std::size_t i = 0; i < name.size() && i < kExtSearch; ++i) {
    if (name[i] != '.') continue;
    bool dots = (i + 1 < name.size() && name[i + 1] == '.') || (i > 0 && name[i - 1] == '.');
    if (!dots) return i;
  }
  return std::string::npos;
}

// The selector's own four attributes.
struct SelectorAttrs {
  int normal, highlight, key, title;
};
// Built from constants instead of the stored standard set, so a change to stdattrs() does not
// reach the selector.
SelectorAttrs selector_attrs() {
  return {txmkattr(0, 0, 7, 0), txmkattr(0, 1, 3, 0), txmkattr(0, 1, 2, 0), txmkattr(0, 1, 6, 0)};
}

}  // namespace

// The arguments are blink, bright, foreground and background; by the rule of grid_mkattr, (0, 1,
// 3, 0) is 0x0B. drvstart calls this once the text screen has started.
void cnstdatr() {
  StdAttrs& a = state().std;
  a.normal = txmkattr(0, 0, 7, 0);
  a.highlight = txmkattr(0, 1, 3, 0);
  a.key = txmkattr(0, 1, 2, 0);
  a.title = txmkattr(0, 1, 6, 0);
}

const StdAttrs& stdattrs() { return state().std; }

// ---- option selector ----------------------------------------------------------

void optbegin(const char* title) {
  // optselect leaves its entries in the list, so without this call a second menu would be appended
  // to the first.
  State& s = state();
  s.title = title ? title : "";
  s.options.clear();
}

void optadd(const char* text, void (*action)()) {
  State& s = state();
  // Options past the ninth are dropped without a message. The ninth stands on row 5 + 2 * 8 = 21,
  // still above the help line of a 25-row screen.
  if (s.options.size() < kMaxOptions) s.options.push_back({text ? text : "", action});
}

// Accepting such an option just redraws the menu, or leaves the selector if it is the last one.
void optaddnm(const char* text) { optadd(text, nullptr); }

// The outer loop draws the whole screen, the inner one moves the marker until Return. Accepting
// any option but the last runs its action and draws the menu again, because the action may have
// used the screen. Accepting the last returns its index without calling its action. An empty list
// gives -1 before anything is drawn. The count is taken once while the entries are read from
// shared state on every round, so an action must leave the option list as it found it.
int optselect(int first) {
  State& s = state();
  const int n = static_cast<int>(s.options.size());
  if (n == 0) return -1;
  int current = first >= 0 && first < n ? first : 0;
  for (;;) {
    const SelectorAttrs a = selector_attrs();
    int longest = 0;
    for (const OptionEntry& o : s.options) longest = std::max(longest, static_cast<int>(o.text.size()));
    // A title of 10 characters starts at column 35. The options share one left edge, placed by the
    // longest: 12 characters give column 35 as well.
    const int titlecol = 40 - static_cast<int>(s.title.size()) / 2;
    const int optcol = 41 - longest / 2;
    const int park = bottom_row();

    txclrscr();
    txsetatr(a.title);
    txsetcur(0, titlecol);
    txwrite(s.title.c_str());
    txsetatr(a.normal);
    txsetcur(3, optcol - 5);
    txwrite("Options:");
    for (int i = 0; i < n; ++i) {
      txsetcur(5 + 2 * i, optcol);
      txwrite(s.options[i].text.c_str());
    }
    txsetcur(park, 14);
    write_pieces({{"Press:  ", a.normal},
                  {"[SPACE]", a.key},
                  {" for next option; ", a.normal},
                  {"[RETURN]", a.key},
                  {" to accept", a.normal}});

    for (;;) {
      const int row = 5 + 2 * current;
      // Painting changes attributes and leaves the text alone. The bar is as wide as the longest
      // option, so the arrows stand in the same columns on every row.
      txsetatr(a.highlight);
      txpaint(row, optcol, row, optcol + longest - 1);
      txsetatr(a.normal);
      txsetcur(row, optcol - 4);
      txwrite(">>  ");
      txsetcur(row, optcol + longest);
      txwrite("  <<");
      txsetcur(park, 20);

      int k = getkey();
      // A 0 announces an extended key and the code that follows names it; Down sends 80, which is
      // the character 'P'.
      if (k == 0) k = getkey();
      if (k == kKeyReturn) break;
      // The codes are compared as characters: P, H, G and O act as the
      // arrow keys Down, Up, Home and End.
      if (k == kKeyBlank || k == 'P') current = (current + 1) % n;
      else if (k == 'H') current = (current + n - 1) % n;
      else if (k == 'G') current = 0;
      else if (k == 'O') current = n - 1;
      else ring_bell();

      // The marker is taken away with row, which still holds the old position although current may
      // have moved on. After a rejected key the same row is cleared and marked again.
      txsetatr(a.normal);
      txpaint(row, optcol, row, optcol + longest - 1);
      txsetcur(row, optcol - 4);
      txblank(4);
      txsetcur(row, optcol + longest);
      txblank(4);
      txsetcur(park, 20);
    }
    if (current == n - 1) return n - 1;
    // current is kept, so after the redraw the marker stands on the option that has just run.
    if (s.options[current].action) s.options[current].action();
  }
}

// ---- choice field ----------------------------------------------------------------

void chadd(const char* value) { state().choices.push_back(value ? value : ""); }

// Offers the values collected by chadd and returns the key that ended the choice: 13, 27, or 256
// plus the second code of an extended key. The index is stored for each of these, Esc included, so
// the caller must look at the key before using it. With no values the label is still written and
// *index stays untouched.
int chselect(const char* label, const char* noun, const char* format, int16_t* index) {
  State& s = state();
  std::vector<std::string> values = std::move(s.choices);
  // A moved-from vector has no promised content, so it is emptied explicitly; the next field then
  // starts with an empty list even if this one returns early.
  s.choices.clear();
  const StdAttrs& a = stdattrs();
  txsetatr(a.normal);
  txwrite(label);
  int row = 0, col = 0;
  txgetcur(&row, &col);
  const int n = static_cast<int>(values.size());
  // A field without registered values has nothing to offer.
  if (n == 0) return kKeyEsc;
  // An index outside the list starts the field at the first value.
  int current = *index >= 0 && *index < n ? *index : 0;
  const bool help = noun && *noun;
  if (help)
    help_line({{"Press:  ", a.normal},
               {"[SPACE]", a.key},
               {" for the next ", a.normal},
               {noun, a.normal},
               {"; ", a.normal},
               {"[RETURN]", a.key},
               {" to accept", a.normal}});
  // The width is measured once, from the first value shown, and used again to remove the
  // highlight. A padding format such as "%-10s" keeps every value of up to ten characters within
  // it.
  const int width = static_cast<int>(format_value(format, values[current]).size());
  txsetatr(a.highlight);
  txpaint(row, col, row, col + width - 1);
  int key = 0;
  for (;;) {
    txcursor(0);
    txsetcur(row, col);
    txsetatr(a.highlight);
    txwrite(format_value(format, values[current]).c_str());
    txcursor(1);
    txsetcur(row, col);
    int k = getkey();
    if (k == kKeyBlank) {
      current = (current + 1) % n;
    } else if (k == kKeyBackspace) {
      // n is added before the remainder so that stepping back from 0 stays positive: with 4
      // values, (0 + 3) % 4 is 3, the last.
      current = (current + n - 1) % n;
    } else if (k == kKeyEsc || k == kKeyReturn) {
      key = k;
      break;
    } else if (k == 0) {
      key = kExtended + getkey();
      break;
    } else {
      ring_bell();
    }
  }
  *index = static_cast<int16_t>(current);
  if (help) clear_bottom_row();
  txsetatr(a.normal);
  txpaint(row, col, row, col + width - 1);
  return key;
}

// ---- labelled input field and line editor ------------------------------------------

int cnmsgline(const char* label, const char* noun, const char* format, std::string& value) {
  const StdAttrs& a = stdattrs();
  txsetatr(a.normal);
  txwrite(label);
  int row = 0, col = 0;
  txgetcur(&row, &col);
  const bool help = noun && *noun;
  if (help)
    help_line({{"Enter the ", a.normal},
               {noun, a.key},
               {"; Press:  ", a.normal},
               {"[RETURN]", a.key},
               {" to accept", a.normal}});
  // The formatted value is both the text offered and the size of the field: "%-40s" gives 40
  // columns to type in even when the value is empty.
  std::string shown = format_value(format, value);
  // The editor holds 81 characters; a wider field is not offered.
  if (shown.size() > kEditMax) shown.resize(kEditMax);
  int key = cnedit(shown.c_str());
  // An empty buffer means nothing was typed, and the old value stays. That covers Esc, which
  // cnedit returns with an empty buffer, while an extended key can end the edit with typed text
  // that is taken over.
  if (state().editbuf[0]) value = state().editbuf;
  if (help) clear_bottom_row();
  // The field is written again in its final form, so that the padding of the format covers what
  // the editor left on the screen.
  shown = format_value(format, value);
  if (shown.size() > kEditMax) shown.resize(kEditMax);
  txcursor(0);
  txsetatr(a.normal);
  txsetcur(row, col);
  txwrite(shown.c_str());
  txcursor(1);
  txsetcur(row, col);
  return key;
}

// Returns the key that ended the edit and leaves the typed text in the shared buffer, valid until
// the next edit. The given text is merely shown and sets the width; it is not copied to the
// buffer, so an empty buffer tells the caller that nothing was entered. An empty given text makes
// a field of width 0, in which each printable key rings the bell.
int cnedit(const char* text) {
  State& s = state();
  const StdAttrs& a = stdattrs();
  std::string given(text ? text : "");
  if (given.size() > kEditMax) given.resize(kEditMax);
  const std::size_t width = given.size();
  int row = 0, col = 0;
  txgetcur(&row, &col);
  auto show_given = [&]() {
    txcursor(0);
    txsetcur(row, col);
    txsetatr(a.highlight);
    txwrite(given.c_str());
    txcursor(1);
    txsetcur(row, col);
  };
  if (width > 0) {
    txsetatr(a.highlight);
    txpaint(row, col, row, col + static_cast<int>(width) - 1);
  }
  show_given();
  std::size_t len = 0;
  s.editbuf[0] = '\0';
  int key = 0;
  for (;;) {
    int k = getkey();
    if (k == 0) {
      key = kExtended + getkey();
      break;
    }
    if (k == kKeyReturn) {
      key = kKeyReturn;
      break;
    }
    if (k == kKeyEsc) {
      // Esc works in two steps: with text typed it discards that text and shows the given value
      // again, with nothing typed it leaves the field.
      if (len == 0) {
        key = kKeyEsc;
        break;
      }
      len = 0;
      show_given();
      continue;
    }
    if (k == kKeyBackspace) {
      if (len == 0) continue;
      --len;
      // The cell of the removed character is blanked and the cursor stays on it, so the next
      // character lands there. Removing the last one brings the given text back.
      txsetcur(row, col + static_cast<int>(len));
      txsetatr(a.highlight);
      txblank(1);
      if (len == 0) show_given();
      continue;
    }
    if (k < 32) continue;
    if (len >= width) {
      ring_bell();
      continue;
    }
    // The first character clears the whole field, so typing replaces the shown value instead of
    // adding to it.
    if (len == 0) {
      txsetcur(row, col);
      txsetatr(a.highlight);
      txblank(static_cast<int>(width));
    }
    s.editbuf[len++] = static_cast<char>(k);
    const char echo[2] = {static_cast<char>(k), '\0'};
    txsetatr(a.highlight);
    txwrite(echo);
  }
  // Cuts off characters removed by Backspace that are still in the buffer: "ABC" with one
  // Backspace has len 2 and ends as "AB".
  s.editbuf[len] = '\0';
  if (width > 0) {
    txsetatr(a.normal);
    txpaint(row, col, row, col + static_cast<int>(width) - 1);
  }
  txsetcur(row, col);
  return key;
}

const char* edit_buffer() { return state().editbuf; }

// ---- help line and line helpers ------------------------------------------------------

void cnprompt(const char* what, const char* on_return, const char* on_escape) {
  const StdAttrs& a = stdattrs();
  const std::string r = on_return ? on_return : "", e = on_escape ? on_escape : "";
  int row = 0, col = 0;
  txgetcur(&row, &col);
  // Prompts are centred and differ in length, so the row is emptied first; otherwise the ends of a
  // longer one would remain on both sides.
  txsetatr(a.normal);
  txsetcur(bottom_row(), 0);
  txclreol();
  // With "accept" and "quit" the line reads "Enter the ...; Press [Return] to accept; [Esc] to
  // quit." When both texts are equal the keys are joined: "[Return] or [Esc] to ...". The pieces
  // are collected before writing because centring needs their total length.
  Pieces p = {{"Enter the ", a.normal}, {what ? what : "", a.key}};
  if (r.empty() && e.empty()) p.push_back({".", a.normal});
  if (!r.empty()) {
    p.push_back({"; Press ", a.normal});
    p.push_back({"[Return]", a.key});
    if (r == e) {
      p.push_back({" or ", a.normal});
      p.push_back({"[Esc]", a.key});
    }
    p.push_back({" to ", a.normal});
    p.push_back({r, a.normal});
    if (r == e || e.empty()) p.push_back({".", a.normal});
  }
  if (!e.empty() && e != r) {
    p.push_back({r.empty() ? "; Press " : "; ", a.normal});
    p.push_back({"[Esc]", a.key});
    p.push_back({" to ", a.normal});
    p.push_back({e, a.normal});
    p.push_back({".", a.normal});
  }
  txsetcur(bottom_row(), centred(pieces_length(p)));
  write_pieces(p);
  txsetatr(a.normal);
  txsetcur(row, col);
}

// Clears from the column to the row's end before writing, so an empty text serves to erase.
void cnlinwr(int row, int col, const char* text) {
  txsetcur(row, col);
  txclreol();
  txwrite(text);
}

// On a 25-row screen this is row 22 and cnmsg2 uses row 23, both just above the help line.
void cnmsg3(const char* text) { cnlinwr(screen_rows() - 3, 17, text); }
void cnmsg2(const char* text) { cnlinwr(screen_rows() - 2, 17, text); }

void cncenter(int row, const char* text) {
  txsetcur(row, centred(std::strlen(text)));
  txwrite(text);
}

// ---- file names ------------------------------------------------------------------------

int fndefext(std::string& name, const char* ext) {
  // The extension is appended as given and so must bring its own dot. A name that has one already
  // keeps it, whatever it is.
  if (ext && *ext && extension_at(name) == std::string::npos) name += ext;
  return 0;
}

int fnforcex(std::string& name, const char* ext) {
  // No default extension: the name stays as it is.
  if (!ext || !*ext) return 0;
  // Everything from the first single dot on is replaced: "BOARD.OLD.BAK" with ".PCB" becomes
  // "BOARD.PCB".
  std::size_t at = extension_at(name);
  if (at == std::string::npos) name += ext;
  else if (name.compare(at, std::string::npos, ext) != 0) name = name.substr(0, at) + ext;
  return 0;
}

// Returns 0 for a new name, -2 when the offered name was accepted unchanged, -1 for Esc with the
// name emptied, or the code of an extended key from 256 up. In that last case the name may hold
// typed text that has been neither converted to upper case nor given an extension.
int cnfname(const char* label, std::string& name, const char* ext, const char* what,
            const char* on_return, const char* on_escape) {
  int row = 0, col = 0;
  txgetcur(&row, &col);
  const int after_label = col + static_cast<int>(std::strlen(label));
  if (name == "<Filename>") fndefext(name, ext);
  else fnforcex(name, ext);
  // Taken after the extension was settled, so that the comparison below is made with the name as
  // it was offered.
  const std::string kept = name;
  bool done = false;
  int result = 0;
  while (!done) {
    cnprompt(what, on_return, on_escape);
    txsetcur(row, col);
    // The empty noun keeps cnmsgline from drawing its own help line, which would overwrite
    // cnprompt's text and then clear it.
    int key = cnmsgline(label, "", "%-40s", name);
    if (key == kKeyEsc) {
      name.clear();
      cnlinwr(row, after_label, "");
      result = -1;
      done = true;
    } else if (key == kKeyReturn) {
      // A leading blank counts as no name: the offered one is put back and the field opens again.
      if (!name.empty() && name[0] == ' ') {
        name = kept;
        continue;
      }
      if (name == kept) {
        result = -2;
      } else {
        // The extension is added after the conversion and keeps its case: "board" with ".PCB"
        // becomes "BOARD.PCB".
        name = platform::upper(name);
        fndefext(name, ext);
        result = 0;
      }
      cnlinwr(row, after_label, name.c_str());
      done = true;
    } else if (key >= kExtended) {
      result = key;
      done = true;
    }
  }
  cnmsg3("");
  cnmsg2("");
  txsetcur(bottom_row(), 0);
  txclreol();
  txsetcur(row + 1, 0);
  return result;
}

// ---- title screen ------------------------------------------------------------------------

void cnnotitl() { state().notitle = true; }

void cntitle(const char* program, const char* release, const char* /*unused1*/,
             const char* /*unused2*/, const char* years) {
  if (state().notitle) return;
  txclrscr();
  txcursor(0);
  txsetatr(txmkattr(0, 0, 7, 7));
  // The areas are filled with blanks, so only their background shows. The order matters: the full
  // screen comes first, then the panel, then the strips along its left and lower edges.
  txfill(0, 0, 24, 79);
  txsetatr(txmkattr(0, 0, 4, 4));
  txfill(5, 6, 19, 74);
  txsetatr(txmkattr(0, 1, 7, 0));
  txfill(6, 4, 20, 5);
  txfill(20, 4, 20, 72);
  txsetatr(txmkattr(0, 1, 7, 4));
  cncenter(7, kFamilyLine);
  txsetatr(txmkattr(0, 1, 6, 4));
  cncenter(9, program);
  txsetatr(txmkattr(0, 0, 7, 4));
  for (int i = 0; i < 4; ++i) cncenter(12 + i, kMakerLines[i]);
  txsetcur(18, 9);
  txwrite((std::string("Release ") + release).c_str());
  char notice[120];
  std::snprintf(notice, sizeof notice, "%s %s", kNotice, years);
  // Right-aligned: the last character of the notice falls on column 71.
  txsetcur(18, 72 - static_cast<int>(std::strlen(notice)));
  txwrite(notice);
  // Two seconds of the clock (past a minute's end too), or a key.
  const int start = platform::now().second;
  const TextOps* ops = state().text;
  for (;;) {
    if (ops && ops->key_waiting()) {
      // An extended key sends two codes; the second is read too, or the next dialog would take it
      // for a key of its own.
      if (getkey() == 0) getkey();
      break;
    }
    // Adding 60 handles the minute's end: from 59 to 1 is (1 - 59 + 60) % 60 = 2. As whole seconds
    // are compared, the real wait lies between one and two seconds.
    if ((platform::now().second - start + 60) % 60 >= 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  txsetatr(txmkattr(0, 1, 7, 0));
}

}  // namespace console
