// Raising messages: screen lines, the error file KESTO.ERR, the run settings.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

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
// or null for the screen when it cannot be created (tried again next time).
std::FILE* errstream() {
  State& s = state();
  if (!s.erropen) {
    s.erropen = 1;
    s.err.reset(platform::open_text(s.errname, "w+x"));
    if (!s.err) {
      s.erropen = 0;
      return nullptr;
    }
  }
  return s.err.get();
}

// printf into a string.
std::string vformat(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  char small[256];
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return "";
  if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, n);
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// A line of the error file, or of the screen when the file cannot be made.
void error_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void error_line(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = vformat(format, args);
  va_end(args);
  if (std::FILE* err = errstream()) {
    std::fputs(text.c_str(), err);
    std::fflush(err);
  } else {
    platform::screen_write(state().screen, text);
    std::fflush(stdout);
  }
}

void blank_prefix(char* line) {
  for (int i = 0; i < 3 && line[i]; ++i) line[i] = ' ';
}

void to_message_row(int column) {
  console::txfill(kMsgRow, 0, kMsgRow, 79);
  console::txsetcur(kMsgRow, column);
}

}  // namespace

State g_state;

State& state() { return g_state; }

const RunSettings& settings() { return state().settings; }

void screen_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = vformat(format, args);
  va_end(args);
  platform::screen_write(state().screen, text);
}

int cpfatmsg(Key k, int severity) {
  const int routine = k.routine, message = k.message;
  uint16_t key = k.code();
  const char* text = cpmsgget(state().msg.get(), key);
  if (!text) {
    screen_printf("%s \n", " ERROR from cpfatmsg: Could Not Get Message");
    screen_printf("    Routnum: %d, Msgnum: %d, Count: %d\n \n", kOwnRoutine, message,
                  static_cast<int>(key));
    std::fflush(stdout);
    return 0;
  }
  char line[80] = {};
  std::strncpy(line, text, sizeof line - 1);
  bool interactive = settings().batch == 0;
  if (severity == kErrFile || severity == kBoth) {
    error_line("%d %d %-76s\n", routine, message, line);
  }
  if (severity == kBoth) {
    blank_prefix(line);
    if (interactive) to_message_row(kErrfileColumn);
    screen_printf("%s\n", line);
  } else if (severity == kScreen) {
    blank_prefix(line);
    if (interactive) to_message_row(kScreenColumn);
    screen_printf("%s\n", std::strlen(line) > 3 ? line + 3 : "");
  }
  std::fflush(stdout);
  return 0;
}

void budget_spent_note(Key key, long work, long budget) {
  cpfatmsg(key, kErrFile);
  char line[120];
  std::snprintf(line, sizeof line, "       Work: %ld, Budget: %ld", work, budget);
  cperrlin(line);
}

int cperrlin(const char* line) {
  error_line("%s\n", line);
  return 0;
}

int cperrcls() {
  State& s = state();
  int r = 0;
  if (s.err) r = s.err.close() == 0 ? 0 : -1;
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
