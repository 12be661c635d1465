// The rest: clock, keyboard, environment, and the platform's one state.
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {

namespace internal {

namespace {
// Created at the first use and deliberately never freed (see State).
constinit State* g_state = nullptr;
}  // namespace

State& state() {
  if (!g_state) g_state = new State;
  return *g_state;
}

// Null until state() has run once. The interrupt handler looks here instead of calling state(),
// because allocating is not async-signal-safe.
State* existing_state() { return g_state; }

}  // namespace internal

// ---- clock -----------------------------------------------------------------

namespace {

DateTime local(const struct timespec& ts) {
  std::tm tm{};
  ::localtime_r(&ts.tv_sec, &tm);
  DateTime d;
  d.year = tm.tm_year + 1900;
  d.month = tm.tm_mon + 1;
  d.day = tm.tm_mday;
  d.hour = tm.tm_hour;
  d.minute = tm.tm_min;
  d.second = tm.tm_sec;
  d.hundredths = static_cast<int>(ts.tv_nsec / 10000000);
  return d;
}

}  // namespace

DateTime now() {
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return local(ts);
}

bool modified_time(const std::string& path, DateTime& when) {
  struct stat st;
  if (path.empty() || ::stat(resolve(path).c_str(), &st) != 0) return false;
  when = local(st.st_mtim);
  return true;
}

// ---- keyboard --------------------------------------------------------------

bool key_waiting() {
  // Timeout 0 makes poll return at once; a descriptor that reports only a hang-up or an error
  // counts as no key.
  struct pollfd p{0, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

int read_key() {
  unsigned char c;
  // Reads the descriptor directly, past stdin's buffer, so it agrees with what key_waiting polls.
  // End of file or an error gives -1, while bytes come back as 0 to 255.
  ssize_t n = ::read(0, &c, 1);
  return n == 1 ? c : -1;
}

// ---- environment -----------------------------------------------------------

std::string getenv(const char* name, bool* set) {
  const char* v = std::getenv(name);
  if (set) *set = v != nullptr;
  return v ? std::string(v) : std::string();
}

std::string program_dir() {
  char buf[PATH_MAX];
  // readlink adds no terminator, so the string is built from the length n.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string p(buf, static_cast<std::size_t>(n));
  std::size_t slash = p.find_last_of('/');
  return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

}  // namespace platform
