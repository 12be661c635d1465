// Dialogs on the in-memory screen: option selector, choice fields, the line
// editor, file-name entry, help lines, extension rules, the title screen.
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "tests/console/memory_screen.h"
#include "tests/support/support.h"

namespace {

// The tests push kUp and kF1 after a 0, as the second code of a two-code key. Calls that end on
// such a key return 256 plus the code, so F1 gives 256 + 59 = 315.
constexpr int kReturn = 13, kEsc = 27, kBackspace = 8;
constexpr int kUp = 72, kF1 = 59;

// Each test gets its own driver files and in-memory screen. A test queues its keys before the
// dialog call that reads them, then checks the result, the screen rows and attributes, and how
// many keys are left.
class Dialogs : public ::testing::Test {
 protected:
  // The constructor of screen_ has already written the driver files and set MOKADRV_DIR, which the
  // start depends on. A failed start ends the test before its body runs.
  void SetUp() override { ASSERT_EQ(console::drvstart(), 0); }
  // Trailing blanks are not part of the returned row, so a blank row compares equal to "".
  std::string row(int r) { return console::screen_line(r); }

  // Must stay declared before screen_, whose initialiser uses its path; destruction in reverse
  // order also resets the console before the directory object goes.
  testsupport::ScratchDir dir_;
  screentest::MemoryScreen screen_{dir_.path()};
};

TEST_F(Dialogs, ScreenOperationsStayInsideTheGrid) {
  console::txsetatr(0x1e);
  for (int r = 0; r < 4; ++r) {
    console::txsetcur(r, 0);
    console::txwrite(std::string(1, static_cast<char>('a' + r)).c_str());
  }
  // Row 0 is lost and row 3 becomes blank, so the rows now hold b, c, d and nothing.
  console::txscroll(0, 0, 3, 79, 0, 1);  // up one row
  EXPECT_EQ(row(0) + row(1) + row(2) + row(3), "bcd");
  console::txscroll(0, 0, 3, 79, 1, 2);  // down two rows
  EXPECT_EQ(row(0) + row(1) + row(2) + row(3), "bc");
  // The joined rows would read "bc" wherever the two letters stood; this pins the shift to exactly
  // two rows.
  EXPECT_EQ(row(2), "b");
  // Five columns are left from column 75, so only "01234" lands on the row and the rest is cut
  // off.
  console::txsetcur(10, 75);
  console::txwrite("0123456789");
  EXPECT_EQ(row(10), std::string(75, ' ') + "01234");
  console::txsetcur(11, 78);
  console::txblank(10);
  // The rectangle reaches past the grid on three sides and is clipped to rows 0 to 24, columns 70
  // to 79. Column 69 just outside it must keep 0x07.
  console::txfill(-5, 70, 99, 200);
  console::txsetatr(0x70);
  console::txpaint(12, 79, 30, 90);
  EXPECT_EQ(console::screen_attr(24, 79), 0x70);
  EXPECT_EQ(console::screen_attr(24, 69), 0x07);
  EXPECT_EQ(row(10), "");  // the fill blanked columns 70 to 79
  int r = 0, c = 0;
  // The cursor is clamped to row 24, column 0; row * 100 + column packs both into one value, 2400.
  console::txsetcur(99, -3);
  console::txgetcur(&r, &c);
  EXPECT_EQ(r * 100 + c, 2400);
}

// Shared by the whole process, so a test that counts actions sets it to 0 first.
int action_calls = 0;
void count_action() { ++action_calls; }

TEST_F(Dialogs, OptionSelectorColumnsAndKeys) {
  const auto& a = console::stdattrs();
  action_calls = 0;
  console::optbegin("Main Menu");
  console::optadd("Configure", count_action);
  console::optadd("Run check", count_action);
  console::optadd("Exit", count_action);  // longest option: 9 characters
  console::record_screens();
  // Up from the first option goes to the last, which ends the selector
  // without its action.
  console::push_keys({0, kUp, kReturn});
  // The return value is the index of the option that ended the selector, counted from 0 in the
  // order of the optadd calls.
  EXPECT_EQ(console::optselect(0), 2);
  EXPECT_EQ(action_calls, 0);
  // The first recorded screen is the one before any key, with option 0 still marked. The row
  // checks below read the live screen, where the last option is marked.
  const std::string first = console::recorded_screens().front();
  EXPECT_NE(first.find(std::string(33, ' ') + ">>  Configure  <<"), std::string::npos) << first;
  EXPECT_EQ(row(0), std::string(36, ' ') + "Main Menu");
  EXPECT_EQ(row(3), std::string(32, ' ') + "Options:");
  EXPECT_EQ(row(7), std::string(37, ' ') + "Run check");
  // Option i stands on row 5 + 2 * i. "Exit" is padded to the longest length, 9, and two blanks
  // follow before the closing marks; the opening marks take columns 33 to 36, so the text stays at
  // column 37.
  EXPECT_EQ(row(9), std::string(33, ' ') + ">>  Exit       <<");
  EXPECT_EQ(row(24), std::string(14, ' ') + "Press:  [SPACE] for next option; [RETURN] to accept");
  EXPECT_EQ(console::screen_attr(9, 37), a.highlight);
  EXPECT_EQ(console::screen_attr(5, 37), a.normal);
  // The help text starts at column 14 and "Press:  " takes 8 columns, so column 22 is the opening
  // bracket of [SPACE].
  EXPECT_EQ(console::screen_attr(24, 22), a.key);

  // Blank moves on and runs the chosen option's action, then the same
  // option is current again; a key the selector does not know rings.
  console::push_keys({' ', kReturn, 'x', 'O', kReturn});
  // The options are still registered after the first call. Blank goes from 0 to 1, Return runs
  // that action, 'x' rings, 'O' goes on to 2 and Return ends there.
  EXPECT_EQ(console::optselect(0), 2);
  EXPECT_EQ(action_calls, 1);
  EXPECT_EQ(console::bells(), 1);
}

TEST_F(Dialogs, OptionColumnsFollowTheLongestText) {
  console::optbegin("T");
  console::optaddnm("ab");
  console::optaddnm("0123456789");
  console::optaddnm("c");
  console::push_keys({kReturn});
  // The argument is the option to start on. It is the last one here, so a single Return ends the
  // selector.
  EXPECT_EQ(console::optselect(2), 2);
  // Skipping both blanks and '>' finds the text column of marked and unmarked rows alike. A
  // longest text of 10 characters puts it at 36, one column left of where 9 characters put it.
  for (int r : {5, 7, 9}) EXPECT_EQ(row(r).find_first_not_of(" >"), 36u) << r;
  EXPECT_EQ(row(9).substr(32, 4), ">>  ");
}

TEST_F(Dialogs, ChoiceFieldAlternatesAndNeedsItsOwnValues) {
  const auto& a = console::stdattrs();
  console::chadd("WITHOUT");
  // Padded to the seven characters of WITHOUT so that drawing it covers the longer value
  // completely.
  console::chadd("WITH   ");
  int16_t index = 0;
  console::txsetcur(20, 37);
  console::record_screens();
  // The index runs 0, 1, 0, 1: with two values, stepping back from the first wraps to the last.
  // 'q' rings and changes nothing, which is why the last two recorded screens are equal.
  console::push_keys({' ', kBackspace, kBackspace, 'q', kReturn});
  EXPECT_EQ(console::chselect("", "mode", "%s", &index), kReturn);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(console::bells(), 1);
  const auto& screens = console::recorded_screens();
  ASSERT_EQ(screens.size(), 5u);
  const char* shown[] = {"WITHOUT", "WITH", "WITHOUT", "WITH", "WITH"};
  for (std::size_t i = 0; i < screens.size(); ++i)
    EXPECT_EQ(screentest::row_of(screens[i], 20), std::string(37, ' ') + shown[i]) << i;
  EXPECT_NE(screens[0].find(std::string(13, ' ') + "Press:  [SPACE] for the next mode; [RETURN] to accept"),
            std::string::npos);
  EXPECT_EQ(row(24), "");  // help line cleared at the end
  EXPECT_EQ(console::screen_attr(20, 37), a.normal);

  // No values registered since: nothing to offer, no key read.
  console::push_keys({' '});
  // The first call used up the registered values, so this one returns as if Esc had been pressed
  // and leaves the queued blank unread.
  EXPECT_EQ(console::chselect("", "", "%s", &index), kEsc);
  EXPECT_EQ(console::keys_left(), 1u);
}

TEST_F(Dialogs, ChoiceFieldEndsOnEscAndExtendedKeys) {
  for (auto [keys, want] : std::vector<std::pair<std::vector<int>, int>>{
           {{kEsc}, kEsc}, {{0, kF1}, 256 + kF1}, {{' ', 0, kUp}, 256 + kUp}}) {
    // Registered again on every pass, because chselect does not keep its values for the next call.
    console::chadd("A");
    console::chadd("B");
    int16_t index = 0;
    for (int k : keys) console::push_keys({k});
    EXPECT_EQ(console::chselect("Label: ", "", "%s", &index), want);
    // Only the three-code case starts with a blank, which moves the index to 1. Ending on an
    // extended key keeps that choice.
    EXPECT_EQ(index, keys.size() == 3 ? 1 : 0);
  }
}

TEST_F(Dialogs, LineEditorOnAFortyCharacterField) {
  // The length of the given text, trailing blanks included, sets the field width: 11 + 29 = 40.
  // The 41st 'a' therefore rings and is dropped.
  const std::string field = "NETLIST.NET" + std::string(29, ' ');
  console::txsetcur(5, 10);
  console::push_text(std::string(41, 'a'));
  console::push_keys({kReturn});
  EXPECT_EQ(console::cnedit(field.c_str()), kReturn);
  EXPECT_EQ(std::string(console::edit_buffer()), std::string(40, 'a'));
  EXPECT_EQ(console::bells(), 1);
  EXPECT_EQ(row(5), std::string(10, ' ') + std::string(40, 'a'));

  // Backspace down to empty shows the given text again; Esc after typing
  // drops what was typed and goes on; Esc with nothing typed ends with 27.
  console::txsetcur(6, 0);
  console::record_screens();
  console::push_text("ab");
  console::push_keys({kBackspace, kBackspace, 'z', kEsc, kEsc});
  EXPECT_EQ(console::cnedit(field.c_str()), kEsc);
  // The given text is back on the screen after Esc, but the buffer holds only typed characters and
  // so is empty.
  EXPECT_EQ(std::string(console::edit_buffer()), "");
  const auto& s = console::recorded_screens();
  ASSERT_EQ(s.size(), 7u);
  auto row6 = [](const std::string& screen) { return screentest::row_of(screen, 6); };
  // Each screen is the one before the key of its index.
  EXPECT_EQ(row6(s[2]), "ab");
  EXPECT_EQ(row6(s[3]), "a");
  EXPECT_EQ(row6(s[4]), "NETLIST.NET");
  EXPECT_EQ(row6(s[5]), "z");
  EXPECT_EQ(row6(s[6]), "NETLIST.NET");
  EXPECT_EQ(console::screen_attr(6, 0), console::stdattrs().normal);
}

TEST_F(Dialogs, LineEditorEndsOnExtendedKeysAndIgnoresControls) {
  // Code 1 neither enters the buffer nor ends the edit. The extended key ends it and leaves the
  // typed "x" in the buffer.
  console::push_keys({'x', 1, 0, kF1});
  EXPECT_EQ(console::cnedit("abc"), 256 + kF1);
  EXPECT_EQ(std::string(console::edit_buffer()), "x");
}

TEST_F(Dialogs, FileNameEntryResults) {
  const char* label = "Part-Reference File : ";
  struct Case {
    std::vector<int> keys;
    int result;
    std::string name;
  };
  // Result 0 means a typed name, -2 the kept name, -1 Esc, which empties the name, and 256 plus
  // the code an extended key. Typed names are put in upper case while the kept one retains its
  // case; ".LIB" is added only where there is no extension, so "b" gives "B.LIB" but "dir/x.net"
  // gives "DIR/X.NET".
  const Case cases[] = {
      {{'b', kReturn}, 0, "B.LIB"},
      {{kReturn}, -2, "netlist.LIB"},
      {{kEsc}, -1, ""},
      {{0, kF1}, 256 + kF1, "netlist.LIB"},
      {{'d', 'i', 'r', '/', 'x', '.', 'n', 'e', 't', kReturn}, 0, "DIR/X.NET"},
      // A name that begins with a blank gives the kept name back.
      {{' ', 'q', kReturn, kReturn}, -2, "netlist.LIB"},
  };
  for (const Case& c : cases) {
    std::string name = "netlist";
    console::txsetcur(7, 0);
    for (int k : c.keys) console::push_keys({k});
    console::record_screens();
    EXPECT_EQ(console::cnfname(label, name, ".LIB", "Filename ", "accept", "reject"), c.result);
    EXPECT_EQ(name, c.name);
    std::string shown = label + c.name;
    // After Esc only the label remains, and its own trailing blank has to be trimmed to match what
    // row() returns.
    EXPECT_EQ(row(7), shown.substr(0, shown.find_last_not_of(' ') + 1));
    EXPECT_EQ(row(24), "");
    int r = 0, col = 0;
    console::txgetcur(&r, &col);
    // Whatever the result, the cursor ends at the start of the row below the field, ready for the
    // next prompt.
    EXPECT_EQ(r, 8);
    EXPECT_EQ(col, 0);
  }
  const std::string first = console::recorded_screens().front();
  // The kept name already carries its extension before the first key is read, so the user sees the
  // name that Return would accept.
  EXPECT_NE(first.find(std::string(label) + "netlist.LIB\n"), std::string::npos);
}

TEST_F(Dialogs, PlaceholderGetsTheExtensionOnlyWhenItHasNone) {
  std::string name = "<Filename>";
  console::push_keys({kReturn});
  EXPECT_EQ(console::cnfname("N: ", name, ".LIB", "Filename ", "exit", "exit"), -2);
  EXPECT_EQ(name, "<Filename>.LIB");
  name = "<filename>";
  console::push_keys({kReturn});
  // With an empty extension there is nothing to add, and the placeholder comes back unchanged.
  EXPECT_EQ(console::cnfname("N: ", name, "", "Filename ", "exit", "exit"), -2);
  EXPECT_EQ(name, "<filename>");
}

TEST(Extensions, ForceAndDefault) {
  struct Case {
    const char* name;
    const char* forced;
    const char* defaulted;
  };
  // A dot counts even when a backslash follows it, so forcing turns "A.B\C" into "A.LIB" and
  // defaulting leaves it alone. The leading ".." of a relative path does not count, so "..\FILE"
  // gains ".LIB" both ways.
  const Case cases[] = {
      {"A.B\\C", "A.LIB", "A.B\\C"},
      {"..\\FILE", "..\\FILE.LIB", "..\\FILE.LIB"},
      {"A.NET", "A.LIB", "A.NET"},
      {"A.LIB", "A.LIB", "A.LIB"},
      {"A", "A.LIB", "A.LIB"},
      {"../X/A.NET", "../X/A.LIB", "../X/A.NET"},
  };
  for (const Case& c : cases) {
    std::string f = c.name, d = c.name;
    EXPECT_EQ(console::fnforcex(f, ".LIB"), 0);
    EXPECT_EQ(console::fndefext(d, ".LIB"), 0);
    EXPECT_EQ(f, c.forced) << c.name;
    EXPECT_EQ(d, c.defaulted) << c.name;
  }
  // The extension is looked for in the first 40 characters only.
  std::string longname = std::string(40, 'x') + ".NET";
  // The dot is at index 40, just past the searched part, so even the forced extension is appended
  // instead of replacing ".NET".
  console::fnforcex(longname, ".LIB");
  EXPECT_EQ(longname, std::string(40, 'x') + ".NET.LIB");
}

TEST_F(Dialogs, HelpLineTexts) {
  struct Case {
    const char *w, *r, *e, *text;
  };
  // Equal words for Return and Esc are merged into one phrase, and an empty word drops its key
  // from the line. With both empty, the sentence ends after the noun.
  const Case cases[] = {
      {"Filename ", "accept", "reject", "Enter the Filename ; Press [Return] to accept; [Esc] to reject."},
      {"Filename ", "exit", "exit", "Enter the Filename ; Press [Return] or [Esc] to exit."},
      {"name", "", "", "Enter the name."},
      {"name", "accept", "", "Enter the name; Press [Return] to accept."},
      {"name", "", "reject", "Enter the name; Press [Esc] to reject."},
  };
  for (const Case& c : cases) {
    console::txsetcur(3, 4);
    console::cnprompt(c.w, c.r, c.e);
    std::string text = c.text;
    // An odd remainder goes to the right, since the halving rounds down.
    EXPECT_EQ(row(24), std::string((80 - text.size()) / 2, ' ') + text);
    int r = 0, col = 0;
    console::txgetcur(&r, &col);
    // Row 3, column 4: drawing the help line must put the cursor back where the field is being
    // edited.
    EXPECT_EQ(r * 100 + col, 304);
  }
  const auto& a = console::stdattrs();
  // The last case of the loop is still on the screen. Only the bracketed key name has the key
  // attribute; the blank before it is normal.
  std::size_t at = row(24).find("[Esc]");
  EXPECT_EQ(console::screen_attr(24, static_cast<int>(at)), a.key);
  EXPECT_EQ(console::screen_attr(24, static_cast<int>(at) - 1), a.normal);
}

TEST_F(Dialogs, LabelledFieldWithNounShowsItsHelpLine) {
  std::string value = "abc";
  console::txsetcur(4, 0);
  console::record_screens();
  console::push_keys({'x', 'y', kReturn});
  EXPECT_EQ(console::cnmsgline("Name: ", "name", "%-10s", value), kReturn);
  // Typing replaces "abc" as a whole, and the value comes back without the padding of the
  // ten-column format.
  EXPECT_EQ(value, "xy");
  const std::string help = "Enter the name; Press:  [RETURN] to accept";
  EXPECT_NE(console::recorded_screens()[0].find(std::string((80 - help.size()) / 2, ' ') + help),
            std::string::npos);
  EXPECT_EQ(row(4), "Name: xy");
  EXPECT_EQ(row(24), "");
}

TEST_F(Dialogs, TitleScreenAndItsSuppression) {
  console::push_keys({0, kF1, 'n'});
  console::cntitle("KESTO", "4.00", "", "", "1991-1994");
  EXPECT_EQ(console::keys_left(), 1u);  // both codes of the key thrown away
  EXPECT_EQ(row(9).substr(0, 6), std::string(6, ' '));
  // Centred with halves rounded down: (80 - 5) / 2 = 37.
  EXPECT_EQ(row(9).find("KESTO"), 37u);
  EXPECT_EQ(row(18).substr(9, 13), "Release 4.00 ");
  EXPECT_EQ(row(18).size(), 72u);  // the notice ends at column 71
  // The notice is right-aligned: two blanks and nine characters make up the 11 columns that end at
  // column 71.
  EXPECT_EQ(row(18).substr(row(18).size() - 11), "  1991-1994");
  EXPECT_EQ(console::screen_attr(0, 0), 0x77);
  EXPECT_EQ(console::screen_attr(10, 10), 0x44);
  EXPECT_EQ(console::screen_attr(9, 37), 0x4e);
  EXPECT_EQ(console::screen_attr(20, 4), 0x0f);
  EXPECT_EQ(console::screen_attr(20, 73), 0x77);

  // The screen is cleared first, so that 25 empty rows prove the suppressed title drew nothing.
  // The 'n' left from before shows that it did not wait for a key either.
  console::txclrscr();
  console::cnnotitl();
  console::cntitle("KESTO", "4.00", "", "", "1991-1994");
  EXPECT_EQ(console::screen_text(), std::string(25, '\n'));
  EXPECT_EQ(console::keys_left(), 1u);
}

}  // namespace
