// Raising messages: screen lines, the error file KESTO.ERR, the run settings.
#include <cstring>

#include "compare/messages/messages.h"
#include "console/console.h"
#include "platform/platform.h"

namespace cpmsg {

namespace {

// The message routine's own number, given in the missing-text report.
constexpr int kOwnRoutine = 58;
constexpr int kMsgRow = 20;
constexpr int kErrfileColumn = 6, kScreenColumn = 16;

// The error stream for the next line: the error file, created on first need,
// or standard output when it cannot be created (tried again next time).
std::FILE* errstream() {
  State& s = state();
  if (!s.erropen) {
    s.erropen = 1;
    s.err = platform::open_text(s.errname, "w+x");
    if (!s.err) {
      s.erropen = 0;
      return stdout;
    }
  }
  return s.err;
}

void blank_prefix(char* line) {
  for (int i = 0; i < 3 && line[i]; ++i) line[i] = ' ';
}

void to_message_row(int column) {
  console::txfill(kMsgRow, 0, kMsgRow, 79);
  console::txsetcur(kMsgRow, column);
}

}  // namespace

State& state() {
  static State s;
  return s;
}

RunSettings& settings() { return state().settings; }

int cpfatmsg(int routine, int message, int severity) {
  uint16_t key = static_cast<uint16_t>(routine * 100 + message);
  const char* text = cpmsgget(state().msg, key);
  if (!text) {
    std::printf("%s \n", " ERROR from cpfatmsg: Could Not Get Message");
    std::printf("    Routnum: %d, Msgnum: %d, Count: %d\n \n", kOwnRoutine, message,
                static_cast<int>(key));
    std::fflush(stdout);
    return 0;
  }
  char line[80] = {};
  std::strncpy(line, text, sizeof line - 1);
  bool interactive = settings().batch == 0;
  if (severity == kErrFile || severity == kBoth) {
    std::FILE* err = errstream();
    std::fprintf(err, "%d %d %-76s\n", routine, message, line);
    std::fflush(err);
  }
  if (severity == kBoth) {
    blank_prefix(line);
    if (interactive) to_message_row(kErrfileColumn);
    std::printf("%s\n", line);
  } else if (severity == kScreen) {
    blank_prefix(line);
    if (interactive) to_message_row(kScreenColumn);
    std::printf("%s\n", std::strlen(line) > 3 ? line + 3 : "");
  }
  std::fflush(stdout);
  return 0;
}

int cperrlin(const char* line) {
  std::FILE* err = errstream();
  std::fprintf(err, "%s\n", line);
  std::fflush(err);
  return 0;
}

int cperrcls() {
  State& s = state();
  int r = 0;
  if (s.err) r = std::fclose(s.err) == 0 ? 0 : -1;
  s.err = nullptr;
  s.erropen = 0;
  return r;
}

void reset() {
  State& s = state();
  cperrcls();
  ncdbgcls();
  cpmsgcls(s.msg);
  s = State{};
}

}  // namespace cpmsg
