// Memory: the programs' heap region and the allocation seam.
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {

namespace {

// The heap is glibc's own (no sanitizer allocator in its place).
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define PCB_SANITIZER_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define PCB_SANITIZER_HEAP 1
#endif
#if defined(__GLIBC__) && !defined(PCB_SANITIZER_HEAP)
#if __GLIBC_PREREQ(2, 33)
#define PCB_GLIBC_HEAP 1
#endif
#endif

#if defined(PCB_GLIBC_HEAP)
constexpr std::size_t kHeapReserve = std::size_t{64} << 20;  // address space, not memory
constexpr std::size_t kLargePage = std::size_t{2} << 20;

#endif

}  // namespace

void prepare_memory() {
#if defined(PCB_GLIBC_HEAP)
  // Everything up to 32 MiB comes from the heap, which is extended once by
  // the reserve and never given back while the program runs.
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kHeapReserve));
  ::mallopt(M_TOP_PAD, static_cast<int>(kHeapReserve));
  // A block larger than what the heap holds makes it grow by the reserve.
  void* volatile first = std::malloc(kLargePage);
  std::free(first);
  struct mallinfo2 mi = ::mallinfo2();
  auto end = reinterpret_cast<uintptr_t>(::sbrk(0));
  uintptr_t start = end - mi.arena;
  uintptr_t from = (start + kLargePage - 1) & ~(kLargePage - 1);
  uintptr_t to = end & ~(kLargePage - 1);
  // Advice only: without large pages the heap works as before.
  if (mi.arena > 0 && to > from)
    internal::state().heap_prepared = ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE) == 0;
#endif
}

void expect_memory(std::size_t bytes) {
#if defined(PCB_GLIBC_HEAP) && defined(MADV_POPULATE_WRITE)
  if (!internal::state().heap_prepared || bytes < kLargePage) return;
  // New blocks are cut from the free end of the heap: map that much of it
  // in one call, before the blocks' headers touch it one small page at a
  // time (large pages where a whole one is still untouched).
  struct mallinfo2 mi = ::mallinfo2();
  auto end = reinterpret_cast<uintptr_t>(::sbrk(0));
  uintptr_t top = end - mi.keepcost;
  uintptr_t from = top & ~uintptr_t{4095};
  uintptr_t to = (top + bytes + kLargePage - 1) & ~(kLargePage - 1);
  if (to > end) to = end & ~uintptr_t{4095};
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)bytes;
#endif
}

namespace detail {
bool g_alloc_unlimited = false;
}

bool may_allocate_counted() {
  Faults& f = faults();
  if (f.alloc_budget < 0) {
    // Holds until somebody takes the seam again (faults() clears it).
    detail::g_alloc_unlimited = true;
    return true;
  }
  if (f.alloc_budget == 0) return false;
  --f.alloc_budget;
  return true;
}

void* alloc(std::size_t bytes) {
  if (!may_allocate()) return nullptr;
  return std::calloc(bytes ? bytes : 1, 1);
}

void release(void* block) { std::free(block); }

}  // namespace platform
