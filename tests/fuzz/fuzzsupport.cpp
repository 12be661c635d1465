/*
 * Sets up one scratch directory per process and gives the fuzz targets file helpers for it.
 * write_input, entries and clear_scratch use relative paths, so they act on whatever directory is
 * current and need enter_scratch to have run first. Failed setup, input writes and slurp reads end
 * in fail, which aborts.
 */
#include "tests/fuzz/fuzzsupport.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/platform.h"

namespace fs = std::filesystem;

namespace fuzzsupport {

void enter_scratch() {
  static bool done = false;
  if (done) return;
  done = true;
  std::string tmpl = (fs::temp_directory_path() / "pcbfuzz-XXXXXX").string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  // mkdtemp replaces the X's in place, so it needs a writable, NUL-terminated buffer.
  buf.push_back('\0');
  if (!mkdtemp(buf.data()) || chdir(buf.data()) != 0) fail("cannot make a scratch directory");
  // The directory goes when the process ends normally; a crash leaves it
  // for inspection.
  setenv("PATH", "/nonexistent-pcbfuzz", 1);
  // Static, so the captureless exit handler can still use it after this function returns.
  static std::string path = buf.data();
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(path, ec);
  });
}

void write_input(const char* name, const uint8_t* data, std::size_t size) {
  int h = platform::open(name, platform::Open::create);
  if (h < 0) fail("cannot create the input file", name);
  // A short write counts as failure; size 0 just leaves an empty file.
  if (size > 0 && platform::write(h, data, static_cast<long>(size)) != static_cast<long>(size))
    fail("cannot write the input file", name);
  platform::close(h);
}

std::vector<std::string> entries() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void clear_scratch() {
  for (const auto& e : fs::directory_iterator(".")) {
    std::error_code ec;
    fs::remove_all(e.path(), ec);
  }
}

int open_fds() {
  int n = 0;
  std::error_code ec;
  // The iterator's own descriptor is counted too, so compare two results rather than reading one
  // as exact.
  for (auto it = fs::directory_iterator("/proc/self/fd", ec); !ec && it != fs::directory_iterator();
       it.increment(ec))
    ++n;
  return n;
}

std::string slurp(const std::string& path) {
  std::string bytes;
  if (std::FILE* f = platform::open_text(path, "rb")) {
    char buf[8192];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    std::fclose(f);
  }
  // A file that did not open also arrives here with no bytes.
  if (bytes.empty()) fail("cannot read", path);
  return bytes;
}

void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "fuzz check failed: %s %s\n", what, detail.c_str());
  std::abort();
}

}  // namespace fuzzsupport
