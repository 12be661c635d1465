// Comparison program messages and run settings.
//
// Every comparison routine reports a condition by raising a key
// (routine x 100 + message) with a severity through cpfatmsg; the texts
// come from the message file KESTO.MSG. The run settings live here too,
// because the model, the engine and the program all read them and the
// message forms depend on `batch`.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "compare/messages/key.h"
#include "compare/messages/keys.h"
#include "platform/platform.h"

namespace cpmsg {

// ---- message file ----------------------------------------------------------

// Open message file: count and index offset from its 26-byte header. It
// owns its descriptor, closed with it.
struct MsgFile {
  uint16_t count = 0;
  int file = -1;
  char text[100] = {};
  uint32_t indexoffset = 0;
  std::string path;  // where it was found, so that no run writes over it

  MsgFile() = default;
  MsgFile(const MsgFile&) = delete;
  MsgFile& operator=(const MsgFile&) = delete;
  ~MsgFile();
};

[[nodiscard]] std::unique_ptr<MsgFile> cpmsgopn(const char* name);
[[nodiscard]] const char* cpmsgget(MsgFile* handle, uint16_t key);
// Closes the message file held (if any): 0, or -1 when the close failed.
int cpmsgcls(std::unique_ptr<MsgFile>& handle);
// Searches `list` (elements separated by '|', an empty element is the
// current directory) for a regular file; result receives the path in upper case.
// `found`, when given, receives the path as found on disk (the upper-case
// result may name another entry where a directory has case variants).
[[nodiscard]] int cppathfnd(const char* list, const char* name, std::size_t maxlen, std::string& result,
              std::string* found = nullptr);
// Search list of cpmsgopn from a PATH value: '|', then PATH with ':' read as
// '|', a trailing '|' dropped. False when PATH is unset or too long.
[[nodiscard]] bool cpsrchlst(const std::string& path, bool set, std::string& list);

// ---- raising messages --------------------------------------------------------

enum Severity { kScreen = 0, kErrFile = 1, kBoth = 2 };

// Raises `key` (a constant of msgkey::) with `severity`.
int cpfatmsg(Key key, int severity);
// The usual failure of a comparison routine: raises `key` into the error
// file and gives the routine's result, -1.
inline int raise_key(Key key) {
  cpfatmsg(key, kErrFile);
  return -1;
}
int cperrlin(const char* line);
// A search whose work budget is spent: `key` into the error file, then a
// line with the work done and the budget.
void budget_spent_note(Key key, long work, long budget);
// Closes the error file when it is open (end of a run or of the program).
int cperrcls();

// ---- files shared by the comparison routines --------------------------------

// The error file and the debug files, in the current directory.
constexpr const char* kErrorFileName = "KESTO.ERR";
constexpr const char* kDebugInName = "NCDEBUG.IN";
constexpr const char* kDebugOutNames[3] = {"NCDEBUG1.OUT", "NCDEBUG2.OUT", "NCDEBUG3.OUT"};

// Loads a netlist into the netlist database's work files and starts the
// library on them (routine 523). The caller stops the library and deletes
// the work files when done.
[[nodiscard]] int cpnlopen(const char* path);
// cpnlopen for a reader of the definitions alone: the NODE, CINV and PNOD
// sections are not copied (netlist::load_definitions), the messages are
// the same.
[[nodiscard]] int open_definitions(const char* path);
// Opens a binary file read/write, created when absent and never truncated
// (routine 500). Returns the handle (> 0), or -1 after raising (500,1,1).
[[nodiscard]] int cpopnfil(const char* name);
// Closes a positive handle (routine 501); others are ignored. 0 or -1.
int ncclsfil(int handle);

// Debug settings (routine 6): reads the three levels of NCDEBUG.IN into
// settings().debug and creates NCDEBUGn.OUT for each nonzero level.
void ncdbgopn();
// Closes the trace files that are open.
void ncdbgcls();
// Trace stream of level n (1..3), or null when that level is off.
std::FILE* ncdbg(int n);

// ---- run settings ------------------------------------------------------------

struct RunSettings {
  int16_t batch = 0;
  int16_t usenames = 0;
  int16_t usebktrk = 1;
  int16_t mixed = 0;
  int16_t swapped = 0;
  int16_t format[2] = {0, 0};
  int16_t ncmpdef[2] = {0, 0};
  int16_t ncmpinv[2] = {0, 0};
  int16_t npininv[2] = {0, 0};
  int16_t nnodes[2] = {0, 0};
  int16_t ncmpinv_report[2] = {0, 0};  // ncmpinv - 1 kept for board netlists (format not 10)
  int16_t debug[3] = {0, 0, 0};        // from NCDEBUG.IN

  bool operator==(const RunSettings&) const = default;
};

// Process-wide state of the comparison program's front end.
struct State {
  RunSettings settings;
  std::unique_ptr<MsgFile> msg;
  std::string errname = kErrorFileName;
  platform::TextFile err;  // error stream while open
  int16_t erropen = 0;
  platform::TextFile dbg[3];  // NCDEBUG1..3.OUT
  platform::ScreenSink* screen = nullptr;            // screen lines; none: standard output
  std::string cause;  // why the run's first failed step failed, for a user; empty: not known
};

State& state();
// The settings as the run reads them. Only the command line, the set-up
// screen and the header probe write them (through state().settings),
// before a run; the run and everything it calls only read.
const RunSettings& settings();
// A screen line (or part of one) of the comparison program, to the sink in
// state().screen; printf-style.
void screen_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Closes what is open and returns to the start values (tests).
void reset();

}  // namespace cpmsg
