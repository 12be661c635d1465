// Shared pieces of the fuzz targets: a private working directory, input
// files written through the platform layer, and a check that fails loudly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzsupport {

// Makes a fresh temporary directory the current directory, once per
// process; every run of a target works there. PATH names no directory
// that exists, so the programs find their files in that directory only.
void enter_scratch();
// Writes `size` bytes to `name` in the current directory.
void write_input(const char* name, const uint8_t* data, std::size_t size);
// Names of the entries of the current directory, sorted.
std::vector<std::string> entries();
// Removes every entry of the current directory.
void clear_scratch();
// Number of file descriptors the process holds open.
int open_fds();
// The whole file `path` (a build product a target reads before its first
// run); fails when it cannot be read or is empty.
std::string slurp(const std::string& path);
// Reports a broken property and aborts, so the fuzzer keeps the input.
[[noreturn]] void fail(const char* what, const std::string& detail = "");

}  // namespace fuzzsupport

#define FUZZ_CHECK(cond, detail) \
  do {                           \
    if (!(cond)) ::fuzzsupport::fail(#cond, detail); \
  } while (0)

// Entry points of a target whose runs work in the scratch directory;
// `call` sees the input as `data` and `size`.
#define PCB_FUZZ_TARGET(call)                                                    \
  extern "C" int LLVMFuzzerInitialize(int*, char***) {                           \
    ::fuzzsupport::enter_scratch();                                              \
    return 0;                                                                    \
  }                                                                              \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) { \
    call;                                                                        \
    return 0;                                                                    \
  }
