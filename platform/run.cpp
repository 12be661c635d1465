// The run of a program: interrupts that clean up, the lock on the current
// directory, and the lines on standard error that tell a user why.
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {

namespace internal {

void scratch_add(const std::string& resolved) {
  ScratchFiles& s = state().scratch;
  int free_slot = -1;
  for (int i = 0; i < s.top; ++i) {
    if (s.used[i]) {
      if (std::strcmp(s.path[i], resolved.c_str()) == 0) return;
    } else if (free_slot < 0) {
      free_slot = i;
    }
  }
  if (free_slot < 0 && s.top < kMaxScratch) free_slot = s.top;
  if (free_slot < 0) return;  // more than the slots: left to the run's own clean-up
  std::free(s.path[free_slot]);
  s.path[free_slot] = ::strdup(resolved.c_str());
  if (s.path[free_slot]) {
    s.used[free_slot] = 1;
    if (free_slot == s.top) ++s.top;
  }
}

void scratch_drop(const std::string& resolved) {
  ScratchFiles& s = state().scratch;
  for (int i = 0; i < s.top; ++i)
    if (s.used[i] && std::strcmp(s.path[i], resolved.c_str()) == 0) {
      s.used[i] = 0;
      std::free(s.path[i]);
      s.path[i] = nullptr;
    }
  while (s.top > 0 && !s.used[s.top - 1]) --s.top;
}

}  // namespace internal

namespace {

// Only async-signal-safe calls: the terminal hook, unlink, _exit.
extern "C" void on_interrupt(int sig) {
  if (internal::State* s = internal::existing_state()) {
    if (s->restore_terminal) s->restore_terminal();
    internal::remove_scratch_files(*s);
  }
  ::_exit(128 + sig);
}

}  // namespace

namespace internal {

void remove_scratch_files(State& s) {
  for (int i = 0; i < kMaxScratch; ++i)
    if (s.scratch.used[i] && s.scratch.path[i]) ::unlink(s.scratch.path[i]);
}

}  // namespace internal

void start_program(const char* name, bool console_may_close) {
  internal::state().program = name ? name : "";
  struct sigaction sa {};
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&sa.sa_mask, sig);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
  // A console write that fails (EPIPE) then only stops the console lines.
  if (console_may_close) std::signal(SIGPIPE, SIG_IGN);
}

int run_guarded(const std::function<int()>& body, const std::string& out_of_memory) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    // The owners of the run's outputs have abandoned them while the stack
    // unwound; work files are removed as an interrupt removes them.
    internal::State& s = internal::state();
    if (s.restore_terminal) s.restore_terminal();
    hold_error_lines(false);
    error_line(out_of_memory);
    internal::remove_scratch_files(s);
    return 1;
  }
}

void remove_on_interrupt(const std::string& path) { internal::scratch_add(resolve(path)); }

std::string find_program(const std::string& name) {
  auto runnable = [](const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
  };
  std::string beside = program_dir();
  if (!beside.empty() && runnable(beside + name)) return beside + name;
  bool set = false;
  std::string path = getenv("PATH", &set);
  for (std::size_t from = 0; set && from <= path.size();) {
    std::size_t colon = path.find(':', from);
    if (colon == std::string::npos) colon = path.size();
    std::string dir = path.substr(from, colon - from);
    if (dir.empty()) dir = ".";
    if (runnable(dir + "/" + name)) return dir + "/" + name;
    from = colon + 1;
  }
  return "";
}

int run_program(const std::string& path, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::vector<std::string> all = {path};
  all.insert(all.end(), args.begin(), args.end());
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(stdout);
  pid_t pid;
  if (::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void set_terminal_restore(void (*restore)()) { internal::state().restore_terminal = restore; }

bool lock_directory() {
  internal::State& s = internal::state();
  if (s.lock_depth > 0) {
    ++s.lock_depth;
    return true;
  }
  // A lock on the directory itself: no file of its own is left behind, and
  // it ends with the last descriptor, so with the process however it ends.
  int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) {
      ::close(fd);
      return false;
    }
    error_line("waiting for another run in this directory to end");
    int r;
    while ((r = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (r != 0) {
      ::close(fd);
      return false;
    }
  }
  s.lock_fd = fd;
  s.lock_depth = 1;
  return true;
}

void unlock_directory() {
  internal::State& s = internal::state();
  if (s.lock_depth == 0 || --s.lock_depth > 0) return;
  ::close(s.lock_fd);
  s.lock_fd = -1;
}

void error_line(const std::string& text) {
  internal::State& s = internal::state();
  const std::string& name = s.program.empty() ? std::string(::program_invocation_short_name) : s.program;
  std::string line = name + ": " + text + "\n";
  ++s.lines;
  if (s.holding) {
    s.held.push_back(line);
    return;
  }
  std::fflush(stdout);  // after the console lines that came before it
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

void hold_error_lines(bool hold) {
  internal::State& s = internal::state();
  s.holding = hold;
  if (hold) return;
  for (const std::string& line : s.held) std::fputs(line.c_str(), stderr);
  s.held.clear();
  std::fflush(stderr);
}

long error_line_count() { return internal::state().lines; }

void reset_state() {
  internal::State& s = internal::state();
  if (s.lock_fd >= 0) ::close(s.lock_fd);
  for (int i = 0; i < internal::kMaxScratch; ++i) {
    s.scratch.used[i] = 0;
    std::free(s.scratch.path[i]);
    s.scratch.path[i] = nullptr;
  }
  s.scratch.top = 0;
  s.listings.clear();
  s.faults = Faults{};
  s.faults_loaded = true;
  s.outputs.clear();
  s.restore_terminal = nullptr;
  s.program.clear();
  s.lock_fd = -1;
  s.lock_depth = 0;
  s.holding = false;
  s.held.clear();
  s.fdnames.clear();
  s.file_failure.clear();
  s.lines = 0;
}

}  // namespace platform
