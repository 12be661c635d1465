// Interactive mode: the title, the menu, the Run screen and the pause that
// follows a message on the screen.
#include <chrono>
#include <string>
#include <thread>

#include "console/console.h"
#include "platform/platform.h"
#include "rules/internal.h"

namespace rules {

namespace {

// Runs the interactive session: rcinter starts the console driver, draws the banner, then opens
// the menu or, with runonly set, goes straight to the Run screen. That screen asks for a netlist
// and a report name, keeps both in the shared RunState and calls rcrun, again and again until the
// first prompt is left. Drawing needs a started driver, so the driver is stopped last, and only
// then do the sink and display flag change back.
constexpr const char* kYears = "1991-1994";
constexpr const char* kPlaceholder = "<Filename>";
constexpr int kNetRow = 5, kReportRow = 7, kRunTitleCol = 29;
constexpr long kDaySeconds = 24L * 3600L;

}  // namespace

void show_message_line(const char* text) { console::cnmsg3(text); }
void show_status_line(const char* text) { console::cnmsg2(text); }

void flush_keyboard() {
  while (console::key_waiting()) (void)console::read_key();
}

void rcpause(int seconds) {
  // Elapsed time is taken modulo one day: a start of 86390 and a clock now at 5 give (5 - 86390 +
  // 86400) % 86400 = 15 seconds.
  const long start = day_seconds();
  for (;;) {
    while (console::key_waiting()) {
      int k = console::read_key();
      if (k == kKeyEsc) return;
      // A 0 is the first half of a key that takes two reads; the second is dropped here so its
      // code cannot pass for Esc.
      if (k == 0) (void)console::read_key();
    }
    // Past midnight the clock starts again from 0.
    if ((day_seconds() - start + kDaySeconds) % kDaySeconds >= seconds) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void rcbanner(const char* program, const char* version) {
  console::cntitle(program, version, "", "", kYears);
  const std::string line = std::string(program) + " version " + version;
  console::txclrscr();
  console::txsetatr(console::stdattrs().title);
  console::txsetcur(0, (console::kColumns - static_cast<int>(line.size())) / 2);
  console::txwrite(line.c_str());
  console::txsetatr(console::stdattrs().normal);
}

void rcfiles() {
  RunState& s = rc();
  console::txclrscr();
  console::txsetatr(console::stdattrs().title);
  console::txsetcur(0, kRunTitleCol);
  console::txwrite(s.versline.c_str());
  console::txsetatr(console::stdattrs().normal);
  for (;;) {
    console::txfill(kNetRow, 0, kReportRow, console::kColumns - 1);
    show_status_line("");
    s.netname = kPlaceholder;
    s.repname.clear();
    console::txsetcur(kNetRow, 0);
    if (console::cnfname("Netlist Filename       : ", s.netname, ".XNL", "filename", "exit",
                         "exit") < 0)
      return;
    if (!file_opens(s.netname)) {
      show_message_line(message_text(104, s.netname.c_str()).c_str());
      continue;
    }
    s.repname = s.netname;
    console::txsetcur(kReportRow, 0);
    // Cancelling here does not leave the screen: the loop starts over, clears both name rows and
    // puts the placeholder back.
    if (console::cnfname("Rules Check Report File: ", s.repname, ".VNO", "filename", "accept",
                         "cancel") == -1)
      continue;
    if (platform::names_collide(s.netname, s.repname)) {
      show_message_line("** Input and output files must be different.");
      continue;
    }
    rcrun();
  }
}

bool rcinter() {
  RunState& s = rc();
  // A refused start returns before RunState is touched, so there is nothing to undo.
  if (console::drvstart() != 0) return false;
  s.display = true;
  // Lines the run would print go on the screen while it is up.
  platform::ScreenSink* lines = s.screen;
  s.screen = console::screen_sink();
  s.botrow = static_cast<int16_t>(console::screen_rows() - 1);
  if (s.notitle) console::cnnotitl();
  rcbanner(kProgram, kVersion);
  if (s.runonly) {
    rcfiles();
  } else {
    console::optbegin(s.versline.c_str());
    console::optadd("Configure VANTO", rcconfig);
    console::optadd("Run VANTO", rcfiles);
    console::optaddnm("Exit VANTO");
    (void)console::optselect(1);
  }
  console::txclrscr();
  console::drvstop();
  s.screen = lines;
  s.display = false;
  return true;
}

}  // namespace rules
