/*
 * Gives tests a temporary working directory, whole-file reads and writes, shell commands with
 * captured output, wrappers over two text compilers, and counters for checking text and HTML. The
 * state they share is the process's current directory: ScratchDir changes it, and relative paths
 * and started commands follow it. So a relative result of bin_dir or source_dir, such as the
 * fallback "bin", names another place once a ScratchDir exists.
 */
#include "tests/support/support.h"

#include "tools/netlisttext.h"
#include "tools/prtreftext.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testsupport {

ScratchDir::ScratchDir() {
  previous_ = fs::current_path().string();
  std::string tmpl = (fs::temp_directory_path() / "pcbtest-XXXXXX").string();
  // mkdtemp writes the final name over the X's, so it needs a writable buffer with a closing null.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
  fs::current_path(path_);
}

ScratchDir::~ScratchDir() {
  // The directory is left before it is removed, and the error_code overloads keep the destructor
  // from throwing. Nested objects must end in reverse order, or the wrong directory is restored.
  std::error_code ec;
  fs::current_path(previous_, ec);
  fs::remove_all(path_, ec);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

std::vector<std::string> list_dir(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

static std::string env_or(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  // A variable set to an empty string counts as unset.
  return v && *v ? std::string(v) : fallback;
}

std::string bin_dir() { return env_or("PCB_BIN", "bin"); }
std::string source_dir() { return env_or("PCB_SOURCE", "."); }

// Decided at compile time. The __has_feature test sits in a nested #if because a preprocessor
// without it could not parse the call.
bool memory_limited() {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return false;
#else
  return true;
#endif
#else
  return true;
#endif
}

LimitedRun run_limited(const std::string& command, long memory_mib, int seconds) {
  LimitedRun r;
  int out[2], err[2];
  if (::pipe(out) != 0) return r;
  if (::pipe(err) != 0) return r;
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child < 0) return r;
  if (child == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    for (int fd : {out[0], out[1], err[0], err[1]}) ::close(fd);
    if (memory_mib > 0 && memory_limited()) {
      struct rlimit lim {};
      // MiB to bytes: 64 becomes 67108864. Set after the fork, the limit binds the child and not
      // the test process.
      lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(memory_mib) << 20;
      ::setrlimit(RLIMIT_AS, &lim);
    }
    const std::string line = "exec " + command;  // a kill reaches the program itself
    ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  struct pollfd p[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&r.out, &r.err};
  // Pipes not yet at end of file. That end comes only when all write ends are closed, hence the
  // closing of the parent's copies above.
  int open = 2;
  while (open > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      r.timed_out = true;
      ::kill(child, SIGKILL);
      break;
    }
    // On a timeout or an interrupted wait the loop starts again and works out the time left anew.
    if (::poll(p, 2, static_cast<int>(left.count())) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A hang-up is read too: data may still be waiting before read returns 0.
      if (p[i].fd < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      ssize_t n = ::read(p[i].fd, buf, sizeof buf);
      if (n > 0) {
        into[i]->append(buf, static_cast<std::size_t>(n));
      } else {
        ::close(p[i].fd);
        // poll skips negative descriptors, so a finished pipe can keep its slot.
        p[i].fd = -1;
        --open;
      }
    }
  }
  for (const pollfd& f : p)
    if (f.fd >= 0) ::close(f.fd);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Exit status 3 gives 3; a kill by SIGKILL (9) gives 137.
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
  return r;
}

RunResult run(const std::string& command) {
  RunResult r;
  std::string full = command + " 2>&1";
  FILE* p = popen(full.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = pclose(p);
  // Unlike run_limited, an end by a signal gives -1 here.
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string compile_netlist(const std::string& text, const std::string& out_path) {
  return netlisttext::compile_to_file(text, "<text>", out_path);
}

std::string compile_partref(const std::string& text, const std::string& out_path) {
  std::string bytes;
  std::string err = prtreftext::compile(text, "<text>", bytes);
  // The output file is written only when the compiler returned no message.
  if (err.empty()) write_file(out_path, bytes);
  return err;
}

std::string sample_path(const std::string& name) {
  std::string file = name;
  if (file.find('.') == std::string::npos) file += ".net";
  // Trailing slashes go first, since parent_path of "build/bin/" is "build/bin". With "build/bin"
  // the name "a" gives "build/samples/a.net".
  std::string bin = bin_dir();
  while (bin.size() > 1 && bin.back() == '/') bin.pop_back();
  return (fs::path(bin).parent_path() / "samples" / file).string();
}

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  // The search resumes behind each match, so "aaa" holds "aa" once. An empty `what` would not
  // advance and must not be passed.
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
  return n;
}

std::size_t table_rows(const std::string& html, const std::string& id) {
  std::size_t at = html.find("<table class=\"rows\" id=\"" + id + "\"");
  if (at == std::string::npos) at = html.find("<table class=\"counts\" id=\"" + id + "\"");
  if (at == std::string::npos) return 0;
  std::size_t end = html.find("</table>", at);
  // One row is taken off for the heading: four "<tr" give 3.
  return occurrences(html.substr(at, end - at), "<tr") - 1;
}

}  // namespace testsupport
