// The Configure screen: rule switches, the keywords of rule 10 and the
// offer to save them into the configuration file.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/console.h"
#include "platform/platform.h"
#include "rules/internal.h"

namespace rules {

namespace {

// Layout: rows and columns from 0.
constexpr int kTitleRow = 1, kTitleCol = 29;
constexpr int kHeadRow = 3, kHeadCol = 22;
constexpr int kReportRow = 5, kReportCol = 12;
// Rule k stands in row 7 + k - 1, so rule 10 takes row 16 and the keyword window follows at once
// in rows 17 to 19. An eleventh rule would run into it.
constexpr int kFirstRuleRow = 7, kRuleCol = 12, kSwitchCol = 60;
constexpr int kFirstKeyRow = 17, kKeyRows = 3, kKeyLineCol = 16, kKeyFieldCol = 30;
// 100 - 3 = 97: the last window holds entries 97 to 99, labelled #98 to #100.
constexpr int kLastTop = kMaxKeywords - kKeyRows;  // first entry of the last window
constexpr int kPromptCol = 20, kAnswerNoCol = 52;

int title_attr() { return console::txmkattr(0, 1, 6, 0); }
int normal_attr() { return console::txmkattr(0, 0, 7, 0); }
int emphasis_attr() { return console::txmkattr(0, 1, 7, 0); }

void write_at(int row, int col, const std::string& text) {
  console::txsetcur(row, col);
  console::txwrite(text.c_str());
}

// The label is 14 characters long, so a line written at column 16 has its keyword at column 30,
// which is kKeyFieldCol. A change to the format must keep the two in step.
std::string keyword_line(int entry) {
  char line[40];
  std::snprintf(line, sizeof line, "Keyword #%-3d: %-8s", entry + 1, rc().rckeywd[entry]);
  return line;
}

// The keyword lines of entries top to top + 2.
void show_keywords(int top) {
  console::txsetatr(normal_attr());
  for (int i = 0; i < kKeyRows; ++i) write_at(kFirstKeyRow + i, kKeyLineCol, keyword_line(top + i));
}

void draw_layout() {
  const RunState& s = rc();
  console::txclrscr();
  console::txsetatr(title_attr());
  write_at(kTitleRow, kTitleCol, s.versline);
  console::txsetatr(emphasis_attr());
  write_at(kHeadRow, kHeadCol, "Configure Engineering Rules Check");
  write_at(kReportRow, kReportCol, "REPORT");
  console::txsetatr(normal_attr());
  for (int k = 1; k <= kNumRules; ++k) {
    char yesno[8];
    std::snprintf(yesno, sizeof yesno, "%3s", s.rcrule[k] ? "Yes" : "No");
    write_at(kFirstRuleRow + k - 1, kRuleCol, kRuleTitle[k]);
    write_at(kFirstRuleRow + k - 1, kSwitchCol, yesno);
  }
}

// A keyword as typed becomes an entry: upper case, without the blanks
// around it and cut at a blank inside (a blank would split it into two
// words in the configuration file), at most the field's 8 characters.
void store_keyword(char* entry, const std::string& typed) {
  std::size_t from = typed.find_first_not_of(' ');
  std::string word = from == std::string::npos ? "" : typed.substr(from);
  word = platform::upper(word.substr(0, word.find(' ')));
  if (word.size() > static_cast<std::size_t>(kKeywordLen)) word.resize(kKeywordLen);
  std::memcpy(entry, word.c_str(), word.size() + 1);
}

// Moves every keyword to the first empty entry before it; the count of
// keywords.
int close_up_keywords() {
  RunState& s = rc();
  int n = 0;
  for (int k = 0; k < kMaxKeywords; ++k) {
    if (!s.rckeywd[k][0]) continue;
    // A keyword already in place must be skipped, as emptying the source would wipe it. With "",
    // "A", "", "B" the result is "A", "B" and a count of 2.
    if (k != n) {
      std::memcpy(s.rckeywd[n], s.rckeywd[k], sizeof s.rckeywd[k]);
      s.rckeywd[k][0] = '\0';
    }
    ++n;
  }
  s.rcnkeywd = static_cast<int16_t>(n);
  return n;
}

}  // namespace

// Works directly on the keywords of the run state. The caller has drawn entries 0 to 2 already;
// from there a line is drawn only when it is edited or comes into view.
int rckwedit() {
  RunState& s = rc();
  int top = 0, line = 0;
  bool changed = false;
  for (;;) {
    char* entry = s.rckeywd[top + line];
    // A copy, because store_keyword overwrites the entry before the two are compared.
    const std::string before = entry;
    std::string value = entry;
    console::txsetcur(kFirstKeyRow + line, kKeyFieldCol);
    const int key = console::cnmsgline("", "Keyword", "%-8.8s", value);
    // The entry is stored whatever key ended the field, Esc included, and then shown again as
    // stored, since it may differ from what was typed.
    store_keyword(entry, value);
    char shown[16];
    std::snprintf(shown, sizeof shown, "%-8.8s", entry);
    console::txsetatr(normal_attr());
    write_at(kFirstKeyRow + line, kKeyFieldCol, shown);
    if (before != entry) changed = true;
    // Cleared only after a key has come, so that a message from the previous turn stays readable
    // during the input.
    show_message_line("");

    if (key == kKeyReturn || key == kKeyDown) {
      if (top >= kLastTop) continue;
      if (++line == kKeyRows) {
        console::txscroll(kFirstKeyRow, 0, kFirstKeyRow + kKeyRows - 1, console::kColumns - 1, 0, 1);
        ++top;
        line = kKeyRows - 1;
      }
      console::txsetatr(normal_attr());
      write_at(kFirstKeyRow + line, kKeyLineCol, keyword_line(top + line));
    } else if (key == kKeyUp) {
      if (top + line == 0) continue;
      if (--line < 0) {
        console::txscroll(kFirstKeyRow, 0, kFirstKeyRow + kKeyRows - 1, console::kColumns - 1, 1, 1);
        --top;
        line = 0;
        console::txsetatr(normal_attr());
        write_at(kFirstKeyRow, kKeyLineCol, keyword_line(top));
      }
    } else if (key == kKeyHome) {
      if (top + line == 0) continue;
      // With top at 0 the first three entries are on the screen already and only the cursor moves.
      if (top > 0) {
        console::txsetatr(normal_attr());
        console::txfill(kFirstKeyRow, 0, kFirstKeyRow + kKeyRows - 1, console::kColumns - 1);
        show_keywords(0);
      }
      top = 0;
      line = 0;
    } else if (key == kKeyEsc) {
      if (close_up_keywords() > 0) return changed ? 1 : 0;
      // Rule 10 is not left without a keyword.
      show_message_line("** No attribute keywords are defined");
      line = 0;
    } else {
      flush_keyboard();
    }
  }
}

int rcselect() {
  RunState& s = rc();
  // The switches are edited in place; this copy tells at the end whether any differs, so one
  // turned off and on again is no change.
  int16_t before[kNumRules + 1];
  std::memcpy(before, s.rcrule, sizeof before);
  int item = 0;
  for (;;) {
    console::chadd("No");
    console::chadd("Yes");
    console::txsetcur(kFirstRuleRow + item, kSwitchCol);
    const int key = console::chselect("", "option", "%3s", &s.rcrule[item + 1]);
    // An item counts from 0 and its rule from 1. Item 10 means leaving: Return on the last switch
    // reaches it by 9 + 1 and Esc sets it, while Up and Down wrap round within 0 to 9.
    if (key == kKeyReturn) item = item + 1;
    else if (key == kKeyEsc) item = kNumRules;
    else if (key == kKeyHome) item = 0;
    else if (key == kKeyUp) item = (item + kNumRules - 1) % kNumRules;
    else if (key == kKeyEnd) item = kNumRules - 1;
    else if (key == kKeyDown) item = (item + 1) % kNumRules;
    else flush_keyboard();
    show_message_line("");
    if (item == kNumRules) {
      // The screen is not left with all rules off; the selection starts again at the first switch.
      bool any = false;
      for (int k = 1; k <= kNumRules; ++k) any = any || s.rcrule[k] != 0;
      if (any) break;
      item = 0;
      show_message_line("** No selection is made.");
    }
  }
  bool keywords = false;
  // Keywords are asked for only while rule 10 is on; otherwise they stay as they are.
  if (s.rcrule[10]) {
    show_status_line("");
    show_keywords(0);
    keywords = rckwedit() != 0;
  }
  return (keywords || std::memcmp(before, s.rcrule, sizeof before) != 0) ? 1 : 0;
}

void rcconfig() {
  RunState& s = rc();
  draw_layout();
  // The changes are in the run state by now, so answering No only leaves the file unwritten and
  // the run still uses them.
  if (rcselect() != 0) {
    show_status_line("");
    std::string answer = "No";
    console::txsetcur(s.botrow, kPromptCol);
    (void)console::cnmsgline("Save the current configuration?  ", "", "%-3s", answer);
    if (!answer.empty() && std::toupper(static_cast<unsigned char>(answer[0])) == 'Y') {
      // The blanks bring the text to 39 characters, enough to cover the 33 of the prompt and a
      // 3-character answer. The failure text has the same length and covers this one.
      write_at(s.botrow, kPromptCol, "Saving configuration ......            ");
      if (rcwrcfg() != 0) {
        write_at(s.botrow, kPromptCol, "** Cannot save into configuration file.");
        console::bell();
        // Gives time to read the message before the screen is cleared below.
        rcpause(3);
      }
    } else {
      write_at(s.botrow, kAnswerNoCol, "No");
    }
  }
  console::txclrscr();
  console::txsetatr(normal_attr());
}

}  // namespace rules
