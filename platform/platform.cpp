// Linux file services, clock, keyboard and the failure seam.
#include "platform/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <filesystem>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

// A file-size limit reads as a full disk: a write past it comes up short
// instead of the signal ending the program with its work files in place.
[[maybe_unused]] const bool kFileLimitIsFullDisk = (std::signal(SIGXFSZ, SIG_IGN), true);

bool ieq(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// A resolved path that names a directory (no second resolution).
bool dir_entry(const std::string& resolved) {
  struct stat st;
  return ::stat(resolved.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool entry_exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Listings of the directories that names were looked up in, so that a
// run which creates many files in one directory reads it once. A listing
// holds while the directory's device, inode, size and change times stay as
// they were when it was read; the changes this process makes through
// create and remove are written into it (see DirChange), so its own work
// files do not make it stale. A change by another process is seen through
// the times, except one made within the same timestamp tick as the
// directory's last change on a file system with coarse timestamps.
struct DirListing {
  std::string dir;  // as resolve forms it: "." or a prefix ending in '/'
  struct stat st {};
  std::unordered_map<std::string, std::string> byupper;  // upper-cased name -> smallest name
  std::vector<std::string> names;
  bool fresh = false;  // checked during the current resolve
};

constexpr std::size_t kMaxListings = 16;

struct DirCache {
  std::vector<DirListing> listings;  // most recently used last
};

DirCache& dircache() {
  static DirCache c;
  return c;
}

bool same_state(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

void index_names(DirListing& l) {
  l.byupper.clear();
  for (const std::string& n : l.names) {
    auto [it, fresh] = l.byupper.emplace(upper(n), n);
    if (!fresh && n < it->second) it->second = n;
  }
}

DirListing* find_listing(const std::string& dir) {
  for (DirListing& l : dircache().listings)
    if (l.dir == dir) return &l;
  return nullptr;
}

// The listing of `dir`, read again when the directory changed; null when it
// cannot be read.
const DirListing* listing(const std::string& given) {
  // "./" and "." are one directory: one listing.
  const std::string dir = given.empty() || given == "./" ? std::string(".") : given;
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  DirListing* l = find_listing(dir);
  if (l && same_state(l->st, st)) {
    l->fresh = true;
    return l;
  }
  // Stat before reading: a change made while reading shows next time.
  DIR* d = ::opendir(dir.c_str());
  if (!d) return nullptr;
  std::vector<std::string> names;
  while (struct dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names.emplace_back(e->d_name);
  }
  ::closedir(d);
  std::vector<DirListing>& all = dircache().listings;
  if (!l) {
    if (all.size() >= kMaxListings) all.erase(all.begin());
    all.emplace_back();
    l = &all.back();
    l->dir = dir;
  }
  l->st = st;
  l->names = std::move(names);
  l->fresh = true;
  index_names(*l);
  return l;
}

// The case-insensitive match for `name` in directory `dir`, smallest in byte
// order when several differ only in case; empty when none.
std::string match_in(const std::string& dir, const std::string& name) {
  const DirListing* l = listing(dir);
  if (!l) return {};
  auto it = l->byupper.find(upper(name));
  return it == l->byupper.end() ? std::string() : it->second;
}

// Keeps the listing of a resolved path's directory in step with a create or
// remove of that path by this process: taken before the change, told after
// it whether the change happened.
class DirChange {
 public:
  explicit DirChange(const std::string& resolved) {
    std::size_t slash = resolved.find_last_of('/');
    dir_ = slash == std::string::npos ? std::string(".") : resolved.substr(0, slash + 1);
    if (dir_ == "./") dir_ = ".";
    name_ = slash == std::string::npos ? resolved : resolved.substr(slash + 1);
    DirListing* l = find_listing(dir_);
    struct stat st;
    // Only a listing that is still right before the change can be kept
    // (one checked by the resolve of this very path is).
    valid_ = l && (l->fresh || (::stat(dir_.c_str(), &st) == 0 && same_state(l->st, st)));
    if (l && !valid_) forget();
  }
  DirChange(const DirChange&) = delete;
  DirChange& operator=(const DirChange&) = delete;

  void created() { update(true); }
  void removed() { update(false); }

 private:
  void forget() {
    std::vector<DirListing>& all = dircache().listings;
    for (auto it = all.begin(); it != all.end(); ++it)
      if (it->dir == dir_) {
        all.erase(it);
        return;
      }
  }
  void update(bool present) {
    DirListing* l = find_listing(dir_);
    if (!l || !valid_) return;
    struct stat st;
    if (::stat(dir_.c_str(), &st) != 0) {
      forget();
      return;
    }
    auto it = std::find(l->names.begin(), l->names.end(), name_);
    if (present && it == l->names.end()) l->names.push_back(name_);
    if (!present && it != l->names.end()) l->names.erase(it);
    l->st = st;
    index_names(*l);
  }

  std::string dir_, name_;
  bool valid_ = false;
};

std::string last_element(const std::string& path) {
  std::string p = from_user(path);
  auto slash = p.find_last_of('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

struct SeamState {
  Faults faults;
  bool loaded = false;
};

SeamState& seam() {
  static SeamState s;
  return s;
}

}  // namespace

Faults parse_faults(const std::string& spec) {
  Faults f;
  std::size_t pos = 0;
  while (pos <= spec.size()) {
    std::size_t comma = spec.find(',', pos);
    if (comma == std::string::npos) comma = spec.size();
    std::string item = spec.substr(pos, comma - pos);
    std::size_t eq = item.find('=');
    if (eq != std::string::npos) {
      std::string key = item.substr(0, eq), val = item.substr(eq + 1);
      if (key == "open") f.open_fails = val;
      else if (key == "alloc") f.alloc_budget = std::strtol(val.c_str(), nullptr, 10);
      else if (key == "write") f.write_budget = std::strtol(val.c_str(), nullptr, 10);
    }
    pos = comma + 1;
  }
  return f;
}

namespace {

bool open_refused(const std::string& path) {
  const Faults& f = faults();
  return !f.open_fails.empty() && ieq(last_element(path), f.open_fails);
}

// How many of `count` bytes the write seam lets through; charges the budget.
long write_allowance(long count) {
  Faults& f = faults();
  if (f.write_budget < 0) return count;
  long n = count < f.write_budget ? count : f.write_budget;
  f.write_budget -= n;
  return n;
}

// Repeats a read or write until the count is done, end of file, or an
// error; -1 only when nothing was transferred.
template <typename Buf, typename Io>
long transfer(int fd, Buf* buf, long count, Io io) {
  long done = 0;
  while (done < count) {
    ssize_t n = io(fd, buf + done, static_cast<std::size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? done : -1;
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

long raw_write(int fd, const char* buf, long count) {
  return transfer(fd, buf, count, [](int f, const char* b, std::size_t n) { return ::write(f, b, n); });
}

long seamed_write(int fd, const void* buf, long count) {
  if (count <= 0) return 0;
  long allowed = write_allowance(count);
  if (allowed == 0) return 0;
  return raw_write(fd, static_cast<const char*>(buf), allowed);
}

// stdio streams over a descriptor, so that text writes obey the write seam.
ssize_t cookie_read(void* c, char* buf, std::size_t n) {
  return ::read(static_cast<int>(reinterpret_cast<intptr_t>(c)), buf, n);
}
ssize_t cookie_write(void* c, const char* buf, std::size_t n) {
  long w = seamed_write(static_cast<int>(reinterpret_cast<intptr_t>(c)), buf, static_cast<long>(n));
  if (w < static_cast<long>(n)) return w > 0 ? w : -1;
  return w;
}
int cookie_seek(void* c, off64_t* pos, int whence) {
  off_t r = ::lseek(static_cast<int>(reinterpret_cast<intptr_t>(c)), *pos, whence);
  if (r < 0) return -1;
  *pos = r;
  return 0;
}
int cookie_close(void* c) { return ::close(static_cast<int>(reinterpret_cast<intptr_t>(c))); }

// Opens a resolved path; a file it creates goes into the directory listing.
int open_resolved(const std::string& r, int flags) {
  if (!(flags & O_CREAT)) return ::open(r.c_str(), flags | O_CLOEXEC, 0644);
  DirChange change(r);
  int fd = ::open(r.c_str(), flags | O_CLOEXEC, 0644);
  if (fd >= 0) change.created();
  return fd;
}

}  // namespace

// ---- names -------------------------------------------------------------------

std::string from_user(const std::string& path) {
  std::string p = path;
  for (char& ch : p)
    if (ch == '\\') ch = '/';
  return p;
}

std::string upper(const std::string& s) {
  std::string r = s;
  for (char& ch : r)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return r;
}

std::string resolve(const std::string& path) {
  std::string p = from_user(path);
  if (p.empty()) return p;
  for (DirListing& l : dircache().listings) l.fresh = false;
  if (p.find("//") == std::string::npos && p.back() != '/') {
    // A path that exists exactly as given resolves to itself; one whose
    // directory does needs only its last element matched.
    if (entry_exists(p)) return p;
    std::size_t slash = p.find_last_of('/');
    std::string parent = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    if (parent.empty() || entry_exists(parent)) {
      if (name == "." || name == "..") return p;
      std::string m = match_in(parent.empty() ? std::string(".") : parent, name);
      return m.empty() ? p : parent + m;
    }
  }
  std::string out;
  std::size_t pos = 0;
  if (p[0] == '/') {
    out.push_back('/');  // (an assignment from "/" trips a false -Wrestrict in g++ 12)
    pos = 1;
  }
  bool searching = true;  // false once an element did not exist
  while (pos <= p.size()) {
    std::size_t slash = p.find('/', pos);
    if (slash == std::string::npos) slash = p.size();
    std::string elem = p.substr(pos, slash - pos);
    bool last = slash == p.size();
    if (!elem.empty()) {
      std::string dir = out.empty() ? std::string(".") : out;
      std::string candidate = (out.empty() || out.back() == '/') ? out + elem : out + "/" + elem;
      if (searching && elem != "." && elem != ".." && !entry_exists(candidate)) {
        std::string m = match_in(dir, elem);
        if (!m.empty()) candidate = (out.empty() || out.back() == '/') ? out + m : out + "/" + m;
        else searching = false;
      }
      out = candidate;
    }
    if (!last && !out.empty() && out.back() != '/') out += '/';
    pos = slash + 1;
  }
  return out;
}

// ---- binary files ----------------------------------------------------------

int open(const std::string& path, Open mode) {
  if (path.empty() || open_refused(path)) return -1;
  std::string r = resolve(path);
  int flags = 0;
  switch (mode) {
    case Open::read: flags = O_RDONLY; break;
    case Open::readwrite: flags = O_RDWR; break;
    case Open::create: flags = O_RDWR | O_CREAT | O_TRUNC; break;
    case Open::append: flags = O_WRONLY | O_CREAT | O_APPEND; break;
  }
  int fd = open_resolved(r, flags);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

long read(int handle, void* buf, long count) {
  if (handle < 0 || count < 0) return -1;
  return transfer(handle, static_cast<char*>(buf), count,
                  [](int f, char* b, std::size_t n) { return ::read(f, b, n); });
}

long write(int handle, const void* buf, long count) {
  if (handle < 0 || count < 0) return -1;
  return seamed_write(handle, buf, count);
}

long seek(int handle, long position) {
  if (handle < 0 || position < 0) return -1;
  off_t r = ::lseek(handle, position, SEEK_SET);
  return r < 0 ? -1 : static_cast<long>(r);
}

long size(int handle) {
  struct stat st;
  if (handle < 0 || ::fstat(handle, &st) != 0) return -1;
  return static_cast<long>(st.st_size);
}

int close(int handle) {
  if (handle < 0) return -1;
  return ::close(handle) == 0 ? 0 : -1;
}

int remove(const std::string& path) {
  if (path.empty()) return -1;
  std::string r = resolve(path);
  DirChange change(r);
  if (::unlink(r.c_str()) != 0) return -1;
  change.removed();
  return 0;
}

int rename(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) return -1;
  std::string rf = resolve(from), rt = resolve(to);
  DirChange gone(rf);
  DirChange made(rt);
  if (::rename(rf.c_str(), rt.c_str()) != 0) return -1;
  gone.removed();
  made.created();
  return 0;
}

bool is_file(const std::string& path) {
  if (path.empty()) return false;
  struct stat st;
  return ::stat(resolve(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool is_dir(const std::string& path) { return !path.empty() && dir_entry(resolve(path)); }

bool same_file(const std::string& a, const std::string& b) {
  if (a == b) return true;
  if (a.empty() || b.empty()) return false;
  std::string ra = resolve(a), rb = resolve(b);
  struct stat sa, sb;
  if (::stat(ra.c_str(), &sa) == 0 && ::stat(rb.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path pa = fs::absolute(ra, ec).lexically_normal();
  if (ec) return false;
  fs::path pb = fs::absolute(rb, ec).lexically_normal();
  return !ec && pa == pb;
}

// ---- text streams --------------------------------------------------------

std::FILE* open_text(const std::string& path, const char* mode) {
  if (path.empty() || !mode || open_refused(path)) return nullptr;
  std::string m = mode;
  bool plus = m.find('+') != std::string::npos;
  int flags;
  switch (m[0]) {
    case 'r': flags = plus ? O_RDWR : O_RDONLY; break;
    case 'w': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: return nullptr;
  }
  std::string r = resolve(path);
  int fd = open_resolved(r, flags);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  cookie_io_functions_t io{cookie_read, cookie_write, cookie_seek, cookie_close};
  std::string cm = m;
  for (char& ch : cm)
    if (ch == 'b' || ch == 't') ch = ' ';
  std::string clean;
  for (char ch : cm)
    if (ch != ' ') clean += ch;
  std::FILE* f = ::fopencookie(reinterpret_cast<void*>(static_cast<intptr_t>(fd)), clean.c_str(), io);
  if (!f) ::close(fd);
  return f;
}

// ---- memory ----------------------------------------------------------------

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

bool g_heap_prepared = false;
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
    g_heap_prepared = ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE) == 0;
#endif
}

void expect_memory(std::size_t bytes) {
#if defined(PCB_GLIBC_HEAP) && defined(MADV_POPULATE_WRITE)
  if (!g_heap_prepared || bytes < kLargePage) return;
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

// ---- clock -----------------------------------------------------------------

DateTime now() {
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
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

// ---- keyboard --------------------------------------------------------------

bool key_waiting() {
  struct pollfd p{0, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

int read_key() {
  unsigned char c;
  ssize_t n = ::read(0, &c, 1);
  return n == 1 ? c : -1;
}

// ---- environment -----------------------------------------------------------

std::string getenv(const char* name, bool* set) {
  const char* v = std::getenv(name);
  if (set) *set = v != nullptr;
  return v ? std::string(v) : std::string();
}

// ---- failure seam ----------------------------------------------------------

Faults& faults() {
  detail::g_alloc_unlimited = false;  // the caller may set a budget
  SeamState& s = seam();
  if (!s.loaded) {
    s.loaded = true;
    if (const char* v = std::getenv("PCB_FAULTS")) s.faults = parse_faults(v);
  }
  return s.faults;
}

void reset_faults() {
  SeamState& s = seam();
  s.faults = Faults{};
  s.loaded = true;
}

}  // namespace platform
