// Files: binary handles and text streams over Linux descriptors, with the
// write seam applied to every write.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {

namespace {

using internal::DirChange;

// A file-size limit reads as a full disk: a write past it comes up short
// instead of the signal ending the program with its work files in place.
[[maybe_unused]] const bool kFileLimitIsFullDisk = (std::signal(SIGXFSZ, SIG_IGN), true);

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

const std::string& descriptor_name(int fd) {
  const internal::State& st = internal::state();
  if (fd >= 0 && static_cast<std::size_t>(fd) < st.fdnames.size()) return st.fdnames[fd];
  return st.nameless;
}

// Remembers the first write that came up short, and why.
void note_short_write(int fd, bool seam) {
  internal::State& st = internal::state();
  if (!st.file_failure.empty()) return;
  const std::string& name = descriptor_name(fd);
  st.file_failure = (name.empty() ? std::string("a file") : name) + ": " +
                    (seam ? "the disk is full" : std::strerror(errno ? errno : ENOSPC));
}

long seamed_write(int fd, const void* buf, long count) {
  if (count <= 0) return 0;
  long allowed = internal::write_allowance(count, descriptor_name(fd));
  if (allowed < count && internal::state().faults.signal > 0) ::raise(internal::state().faults.signal);
  long n = allowed == 0 ? 0 : raw_write(fd, static_cast<const char*>(buf), allowed);
  if (n < count) note_short_write(fd, n == allowed);
  return n;
}

// stdio streams over a descriptor, so that text writes obey the write seam.
// The cookie is the descriptor and the report's index packed into the
// pointer value itself: a stream a caller never closes leaks nothing more
// than it did before.
struct TextCookie {
  int fd;
  int output;  // index into State::outputs, or -1
};
void* pack_cookie(int fd, int output) {
  uint64_t v = static_cast<uint32_t>(fd) | (static_cast<uint64_t>(static_cast<uint32_t>(output + 1)) << 32);
  return reinterpret_cast<void*>(static_cast<uintptr_t>(v));
}
TextCookie unpack_cookie(void* c) {
  uint64_t v = reinterpret_cast<uintptr_t>(c);
  return TextCookie{static_cast<int>(static_cast<uint32_t>(v)), static_cast<int>(static_cast<uint32_t>(v >> 32)) - 1};
}
ssize_t cookie_read(void* c, char* buf, std::size_t n) { return ::read(unpack_cookie(c).fd, buf, n); }
ssize_t cookie_write(void* c, const char* buf, std::size_t n) {
  const TextCookie t = unpack_cookie(c);
  long w = seamed_write(t.fd, buf, static_cast<long>(n));
  if (w < static_cast<long>(n)) {
    std::vector<internal::OutputSlot>& outputs = internal::state().outputs;
    if (t.output >= 0 && t.output < static_cast<int>(outputs.size())) outputs[t.output].failed = true;
    return w > 0 ? w : -1;
  }
  return w;
}
int cookie_seek(void* c, off64_t* pos, int whence) {
  off_t r = ::lseek(unpack_cookie(c).fd, *pos, whence);
  if (r < 0) return -1;
  *pos = r;
  return 0;
}
int cookie_close(void* c) {
  const int fd = unpack_cookie(c).fd;
  internal::name_descriptor(fd, "");
  return ::close(fd);
}

// Opens a resolved path; a file it creates goes into the directory listing.
// A fresh file (O_EXCL) replaces whatever entry had its name, and is never
// created through a link. Nothing waits: a FIFO without a writer (or, for
// writing, a reader) opens at once or fails, and is then refused by
// regular_file.
int open_resolved(const std::string& r, int flags) {
  flags |= O_NONBLOCK | O_CLOEXEC;
  if (!(flags & O_CREAT)) return ::open(r.c_str(), flags, 0644);
  DirChange change(r);
  if (flags & O_EXCL) flags |= O_NOFOLLOW;
  int fd = ::open(r.c_str(), flags, 0644);
  if (fd < 0 && (flags & O_EXCL) && errno == EEXIST) {
    // Usually nothing is in the way, so the entry is looked at only when
    // the exclusive create found one.
    struct stat st;
    if (::lstat(r.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      return -1;
    }
    ::unlink(r.c_str());
    fd = ::open(r.c_str(), flags, 0644);
  }
  if (fd >= 0) change.created();
  return fd;
}

// Descriptor of a regular file; else closed and -1 with errno telling why
// (EISDIR for a directory, EINVAL for the rest). A file this open created
// exclusively is one, unlooked at. (O_NONBLOCK stays: reads and writes of
// a regular file never wait for it or change with it.)
int regular_file(int fd, int flags) {
  if (fd < 0) return -1;
  if ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) return fd;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int why = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = why;
    return -1;
  }
  return fd;
}

// The kind of a file system entry that is not a regular file, for a user.
const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// The reason an open of `resolved` failed with `error`, for a user.
std::string open_reason(const std::string& resolved, int error) {
  struct stat st;
  if (error == ENOENT) return "no such file";
  if (error == EISDIR) return "is a directory";
  if ((error == EINVAL || error == ENXIO) && ::stat(resolved.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return std::string("is ") + kind_of(st.st_mode) + ", not a regular file";
  return std::strerror(error);
}

}  // namespace

namespace internal {

void note_create_failure(const std::string& name, int error) {
  State& st = state();
  if (!st.file_failure.empty()) return;
  st.file_failure = from_user(name) + ": cannot be created: " + open_reason(resolve(name), error);
}

}  // namespace internal

// ---- binary files ----------------------------------------------------------

int open(const std::string& path, Open mode) {
  if (path.empty() || open_refused(path)) return -1;
  std::string r;
  if (!internal::resolve_for_use(path, r)) return -1;
  int flags = 0;
  switch (mode) {
    case Open::read: flags = O_RDONLY; break;
    case Open::readwrite: flags = O_RDWR; break;
    case Open::create: flags = O_RDWR | O_CREAT | O_TRUNC; break;
    case Open::append: flags = O_WRONLY | O_CREAT | O_APPEND; break;
    case Open::work: flags = O_RDWR | O_NOFOLLOW; break;
    case Open::fresh: flags = O_RDWR | O_CREAT | O_EXCL; break;
  }
  int fd = regular_file(open_resolved(r, flags), flags);
  if (fd < 0 && (flags & O_CREAT)) internal::note_create_failure(path, errno);
  if (fd >= 0 && (mode == Open::fresh || mode == Open::work)) internal::scratch_add(r);
  internal::name_descriptor(fd, from_user(path));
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

long read_at(int handle, void* buf, long count, long position) {
  if (handle < 0 || count < 0 || position < 0) return -1;
  char* base = static_cast<char*>(buf);
  return transfer(handle, base, count, [base, position](int f, char* b, std::size_t n) {
    return ::pread(f, b, n, position + (b - base));
  });
}

long copy_range(int src, long position, int dst, long count) {
  if (src < 0 || dst < 0 || position < 0 || count <= 0 || internal::write_seam_armed()) return 0;
  long done = 0;
  off64_t in = position;
  while (done < count) {
    ssize_t n = ::copy_file_range(src, &in, dst, nullptr, static_cast<std::size_t>(count - done), 0);
    if (n < 0 && errno == EINTR) continue;
    // Refused (EXDEV, ENOSYS, EINVAL, ...), or the end of the source or a
    // full disk: the caller goes on with read and write, which tell which.
    if (n <= 0) break;
    done += n;
  }
  return done;
}

long size(int handle) {
  struct stat st;
  if (handle < 0 || ::fstat(handle, &st) != 0) return -1;
  return static_cast<long>(st.st_size);
}

int close(int handle) {
  if (handle < 0) return -1;
  internal::name_descriptor(handle, "");
  return ::close(handle) == 0 ? 0 : -1;
}

int remove(const std::string& path) {
  if (path.empty()) return -1;
  std::string r;
  if (!internal::resolve_for_use(path, r)) return -1;
  DirChange change(r);
  if (::unlink(r.c_str()) != 0) return -1;
  change.removed();
  internal::scratch_drop(r);
  return 0;
}

int remove_if_present(const std::string& path) {
  if (path.empty() || open_refused(path)) return 1;
  internal::Resolved r = internal::resolve_checked(path);
  if (!r.ambiguous.empty()) {
    internal::refuse_ambiguous(path, r);  // as an open would
    return 1;
  }
  DirChange change(r.path);
  if (::unlink(r.path.c_str()) != 0) return errno == ENOENT || errno == EISDIR || errno == ENOTDIR ? 1 : -1;
  change.removed();
  internal::scratch_drop(r.path);
  return 0;
}

int rename(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) return -1;
  std::string rf, rt;
  if (!internal::resolve_for_use(from, rf) || !internal::resolve_for_use(to, rt)) return -1;
  DirChange gone(rf);
  DirChange made(rt);
  if (::rename(rf.c_str(), rt.c_str()) != 0) return -1;
  gone.removed();
  made.created();
  return 0;
}

bool is_file(const std::string& path) {
  if (path.empty()) return false;
  internal::Resolved r = internal::resolve_checked(path);
  struct stat st;
  return r.ambiguous.empty() && ::stat(r.path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool is_dir(const std::string& path) {
  if (path.empty()) return false;
  internal::Resolved r = internal::resolve_checked(path);
  return r.ambiguous.empty() && internal::dir_entry(r.path);
}

bool same_file(const std::string& a, const std::string& b) {
  if (a == b) return true;
  if (a.empty() || b.empty()) return false;
  // A name that exists as given resolves to that same entry (and, for the
  // comparison of names below, to itself up to "//"): only a name that does
  // not is resolved, and looked at again only when resolving changed it.
  struct stat sa, sb;
  auto entry = [](const std::string& n, std::string& r, struct stat& st) {
    const bool plain = n.find('\\') == std::string::npos;
    if (plain && ::stat(n.c_str(), &st) == 0) {
      r = n;
      return true;
    }
    r = resolve(n);
    return (!plain || r != n) && ::stat(r.c_str(), &st) == 0;
  };
  std::string ra, rb;
  const bool ea = entry(a, ra, sa), eb = entry(b, rb, sb);
  if (ea && eb) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path pa = fs::absolute(ra, ec).lexically_normal();
  if (ec) return false;
  fs::path pb = fs::absolute(rb, ec).lexically_normal();
  return !ec && pa == pb;
}

bool names_collide(const std::string& a, const std::string& b) {
  if (same_file(a, b)) return true;
  if (a.empty() || b.empty()) return false;
  const std::string ra = resolve(a), rb = resolve(b);
  const std::size_t sa = ra.find_last_of('/'), sb = rb.find_last_of('/');
  const std::string na = sa == std::string::npos ? ra : ra.substr(sa + 1);
  const std::string nb = sb == std::string::npos ? rb : rb.substr(sb + 1);
  if (!internal::ieq(na, nb)) return false;
  const std::string da = sa == std::string::npos ? "." : ra.substr(0, sa + 1);
  const std::string db = sb == std::string::npos ? "." : rb.substr(0, sb + 1);
  return same_file(da, db);
}

// ---- inputs ----------------------------------------------------------------

std::string input_problem(const std::string& path) {
  if (path.empty()) return "no file name";
  internal::Resolved r = internal::resolve_checked(path);
  if (!r.ambiguous.empty()) return "the name matches several files that differ only in case";
  if (open_refused(path)) return "cannot be opened (the open seam)";
  int fd = ::open(r.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return open_reason(r.path, errno);
  fd = regular_file(fd, 0);
  if (fd < 0) return open_reason(r.path, errno);
  ::close(fd);
  return "";
}

namespace {

std::string amount(long bytes) {
  if (bytes >= (1L << 20) && bytes % (1L << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

std::string read_input(const std::string& path, std::string& bytes, long most, Longer longer, long* size) {
  bytes.clear();
  const std::string shown = from_user(path);
  int h = open(path, Open::read);
  if (h < 0) {
    std::string why = input_problem(path);
    return shown + ": " + (why.empty() ? std::string("cannot be opened") : why);
  }
  const long known = platform::size(h);
  if (size) *size = known;
  // A text larger than the limit is refused before a byte of it is read;
  // a file the system sizes as 0 (as some special files do) is read up to
  // the limit like any other.
  const long over = longer == Longer::refuse ? most + 1 : most;
  if (longer == Longer::refuse && known > most) {
    platform::close(h);
    return shown + ": is larger than " + amount(most) + ", the most a text input may have";
  }
  bytes.reserve(static_cast<std::size_t>(known > 0 && known < over ? known : 0));
  char buf[65536];
  long n = 0;
  while (static_cast<long>(bytes.size()) < over) {
    const long want = std::min<long>(static_cast<long>(sizeof buf), over - static_cast<long>(bytes.size()));
    n = read(h, buf, want);
    if (n <= 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  const int error = errno;
  platform::close(h);
  if (n < 0) return shown + ": cannot be read: " + std::strerror(error);
  if (static_cast<long>(bytes.size()) > most) {
    bytes.clear();
    return shown + ": is larger than " + amount(most) + ", the most a text input may have";
  }
  return "";
}

// ---- text streams --------------------------------------------------------

namespace internal {

void name_descriptor(int fd, const std::string& name) {
  if (fd < 0 || fd > 65535) return;
  std::vector<std::string>& names = state().fdnames;
  if (names.size() <= static_cast<std::size_t>(fd)) {
    if (name.empty()) return;
    names.resize(static_cast<std::size_t>(fd) + 1);
  }
  names[static_cast<std::size_t>(fd)] = name;
}

std::FILE* text_stream(int fd, const std::string& mode, int output) {
  cookie_io_functions_t io{cookie_read, cookie_write, cookie_seek, cookie_close};
  std::string clean;
  for (char ch : mode)
    if (ch == 'r' || ch == 'w' || ch == 'a' || ch == '+') clean += ch;
  static_assert(sizeof(void*) >= sizeof(uint64_t), "the cookie packs two ints into a pointer");
  std::FILE* f = ::fopencookie(pack_cookie(fd, output), clean.c_str(), io);
  if (!f) ::close(fd);
  return f;
}

}  // namespace internal

std::FILE* open_text(const std::string& path, const char* mode) {
  if (path.empty() || !mode || open_refused(path)) return nullptr;
  std::string m = mode;
  bool plus = m.find('+') != std::string::npos;
  bool work = m.find('x') != std::string::npos;
  int flags;
  switch (m[0]) {
    case 'r': flags = plus ? O_RDWR : O_RDONLY; break;
    case 'w': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | (work ? O_EXCL : O_TRUNC); break;
    case 'a': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND | (work ? O_NOFOLLOW : 0); break;
    default: return nullptr;
  }
  std::string r;
  if (!internal::resolve_for_use(path, r)) return nullptr;
  int fd = regular_file(open_resolved(r, flags), flags);
  if (fd < 0) {
    if (flags & O_CREAT) internal::note_create_failure(path, errno);
    return nullptr;
  }
  internal::name_descriptor(fd, from_user(path));
  return internal::text_stream(fd, m, -1);
}

std::string first_file_failure() { return internal::state().file_failure; }

int cut_at(int handle, long length) {
  if (handle < 0) return -1;
  const off_t at = length >= 0 ? static_cast<off_t>(length) : ::lseek(handle, 0, SEEK_CUR);
  return at >= 0 && ::ftruncate(handle, at) == 0 ? 0 : -1;
}

}  // namespace platform
