// cpsetup: the interactive set-up screen of kesto. Asks for the netlists,
// the part-reference file and the report file, offers the options, runs
// one comparison and comes back to the first prompt until the user leaves.
#include <cstdio>
#include <string>

#include "compare/messages/messages.h"
#include "compare/program/program.h"
#include "compare/program/steps.h"
#include "console/console.h"
#include "netlist/netlist.h"
#include "platform/platform.h"

namespace cpprog {

namespace {

constexpr const char* kYears = "1991-1994";
constexpr const char* kPlaceholder = "<filename>";
constexpr int kMsgRow = 20;
constexpr int kLabelWidth = 20;

// Cycle states: go on with this cycle, start it over, leave.
constexpr int kProceed = 0, kOver = -1, kLeave = -2;

// Results of the file-name entry.
constexpr int kChanged = 0, kEscape = -1;
constexpr int kExtendedKeys = 256;

std::string label(const char* words) {
  std::string l = words;
  l.resize(kLabelWidth, ' ');
  return l + ": ";
}

void clear_from(int row) { console::txfill(row, 0, console::screen_rows() - 1, 79); }

void raise(cpmsg::Key key) { cpmsg::cpfatmsg(key, cpmsg::kScreen); }

void choice(const char* sentence, const char* noun, int16_t* value) {
  console::txsetcur(kMsgRow, 20);
  console::txwrite(sentence);
  console::chadd("WITHOUT");
  console::chadd("WITH   ");
  console::txsetcur(kMsgRow, 37);
  (void)console::chselect("", noun, "%s", value);
}

void header_lines() {
  console::txclrscr();
  console::txsetatr(console::txmkattr(0, 1, 6, 0));
  console::txpaint(0, 0, 4, 80);
  console::txsetcur(0, 27);
  char line[40];
  std::snprintf(line, sizeof line, "%s version %s", kProgram, kVersion);
  console::txwrite(line);
}

// Asks for a netlist at `row` until the probe takes it as `side`; a result
// other than a changed name gives `otherwise` (kLeave also clears the
// screen). The rows from `clear` down are cleared after each entry.
int ask_netlist(int row, const char* words, std::string& name, int side, const char* on_return,
                const char* on_escape, int otherwise, int clear) {
  for (;;) {
    console::txsetcur(row, 0);
    int state = kProceed;
    if (console::cnfname(label(words).c_str(), name, "", "Filename ", on_return, on_escape) !=
        kChanged) {
      if (otherwise == kLeave) console::txclrscr();
      state = otherwise;
    }
    clear_from(clear);
    if (state != kProceed || cpprobe(name.c_str(), side) == 0) return state;
    console::txsetcur(kMsgRow, 0);
    raise(msgkey::kSetupNetlistOpen);
  }
}

// One cycle of the set-up screen: the state it ends in.
int cycle() {
  cpmsg::RunSettings& s = cpmsg::state().settings;
  int state = kProceed;
  std::string n1 = kPlaceholder, n2 = kPlaceholder, prt, rpt;

  // Netlist1 at row 5, leaving on anything but a changed name.
  state = ask_netlist(5, "Netlist1", n1, 0, "exit", "exit", kLeave, 6);
  if (state != kProceed) return state;
  // Netlist2 at row 6, starting over on anything but a changed name.
  state = ask_netlist(6, "Netlist2", n2, 1, "accept", "reject", kOver, 10);
  if (state != kProceed) return state;

  settle_sides(s);

  if (s.mixed) {
    prt = n1;
    for (;;) {
      console::txsetcur(7, 0);
      if (console::cnfname(label("Part-Reference File").c_str(), prt, ".LIB", "Filename ",
                           "accept", "reject") == kEscape)
        prt.clear();
      clear_from(10);
      if (prt.empty() || netlist::nlfexist(prt.c_str()) == 0) break;
      raise(msgkey::kSetupPartReferenceFileOpen);
    }
  }

  platform::Output report;
  rpt = n1;
  for (;;) {
    console::txsetcur(s.mixed ? 8 : 7, 0);
    int r = console::cnfname(label("KESTO Report File").c_str(), rpt, ".KSR", "Filename ",
                             "accept", "reject");
    if (r == kEscape || r >= kExtendedKeys) state = kOver;
    clear_from(10);
    if (state != kProceed) return state;
    // The report would be created over an input before the run reads it.
    if (platform::names_collide(rpt, n1) || platform::names_collide(rpt, n2) ||
        (!prt.empty() && platform::names_collide(rpt, prt))) {
      raise(msgkey::kSetupReportNamesInput);
      continue;
    }
    if (!run_file(rpt) && !netlist::is_netlist_file(rpt.c_str()) && report.start(rpt)) break;
    raise(msgkey::kSetupReportFileCreate);
  }

  if (!s.mixed) {
    s.usenames = 0;
    choice(s.format[0] == netlist::kSchematicFormat ? "comparison made           gate names"
                                     : "comparison made           part names",
           "mode", &s.usenames);
  }
  cpsteps::dbgopen();
  if (s.debug[2] != 0) choice("comparison made           backtracking   ", "option", &s.usebktrk);

  console::txsetcur(kMsgRow, 0);
  console::txclreol();
  console::txsetcur(23, 0);
  console::txclreol();
  const int r = cprun(n1.c_str(), n2.c_str(), prt.c_str(), report.stream());
  cpsteps::dbgclose();
  (void)settle_report(report, r == 0);
  // The next run that raises an error-file message starts a new file.
  cpmsg::cperrcls();
  return kProceed;
}

}  // namespace

int cpsetup(int showtitle) {
  cpmsg::state().settings.batch = 0;
  if (console::drvstart() != 0) {
    cpmsg::screen_printf("\n");
    raise(msgkey::kSetupDisplayServicesStart);
    cpmsg::screen_printf("\n");
    std::fflush(stdout);
    return -1;
  }
  // Screen lines of the runs go to the screen while it is up.
  platform::ScreenSink* lines = cpmsg::state().screen;
  cpmsg::state().screen = console::screen_sink();
  if (showtitle == 0) console::cnnotitl();
  console::cntitle(kProgram, kVersion, "", "", kYears);
  header_lines();
  int state = kProceed;
  while (state == kProceed || state == kOver) state = cycle();
  console::drvstop();
  cpmsg::state().screen = lines;
  return 0;
}

}  // namespace cpprog
