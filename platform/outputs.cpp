// Outputs written whole or not at all: a temporary file beside the final
// one, renamed over it when the file is complete.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {

namespace {

using internal::DirChange;
using internal::OutputSlot;

// Keeps the trailing slash, so directory plus name gives the path back: "out/a.txt" yields "out/",
// and a bare "a.txt" yields an empty string.
std::string dir_part(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a name finally stands for: symbolic links followed (also one
// whose target does not exist yet), the last element kept as a name.
std::string link_target(const std::string& resolved) {
  std::string p = resolved;
  // The bound ends a loop of links; after 40 hops the path reached so far is returned.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    char buf[PATH_MAX];
    ssize_t n = ::readlink(p.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return p;
    std::string to(buf, static_cast<std::size_t>(n));
    // A relative link counts from the link's own directory: "out/a" pointing to "b/c" becomes
    // "out/b/c".
    p = to[0] == '/' ? to : dir_part(p) + to;
  }
  return p;
}

// "<name>.<pid>.tmp" beside the target, the name shortened where the
// whole would pass the longest name a directory entry may have.
std::string temp_for(const std::string& target) {
  const std::string suffix = "." + std::to_string(::getpid()) + ".tmp";
  const std::string dir = dir_part(target);
  std::string name = target.substr(dir.size());
  // Only the name is cut, never the suffix: with NAME_MAX 255 and ".1234.tmp" (9 bytes), 246 bytes
  // of the name remain.
  if (name.size() + suffix.size() > NAME_MAX) name.resize(NAME_MAX - suffix.size());
  return dir + name + suffix;
}

// Temporary files of `target` left by runs that were killed: their
// process is gone.
void remove_orphans(const std::string& target) {
  const std::string dir = dir_part(target);
  const std::string prefix = target.substr(dir.size()) + ".";
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return;
  // Names are collected first and unlinked after closedir, so the directory does not change while
  // it is being read.
  std::vector<std::string> orphans;
  while (struct dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n.size() <= prefix.size() + 4 || n.compare(0, prefix.size(), prefix) != 0 ||
        n.compare(n.size() - 4, 4, ".tmp") != 0)
      continue;
    std::string pid = n.substr(prefix.size(), n.size() - prefix.size() - 4);
    // Nine digits at most keep std::stol from throwing and the value within pid_t.
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid.size() > 9) continue;
    // Signal 0 delivers nothing and only tests for the process. EPERM means it is alive under
    // another user, so only ESRCH marks an orphan.
    if (::kill(static_cast<pid_t>(std::stol(pid)), 0) != 0 && errno == ESRCH) orphans.push_back(dir + n);
  }
  ::closedir(d);
  for (const std::string& o : orphans) {
    DirChange gone(o);
    if (::unlink(o.c_str()) == 0) gone.removed();
  }
}

// A free slot, or a new one.
int take_slot() {
  // Hands out an index, not a pointer, because growing the vector moves the slots. The slot is not
  // marked used here; the caller fills it before taking another.
  std::vector<OutputSlot>& all = internal::state().outputs;
  for (std::size_t i = 0; i < all.size(); ++i)
    if (!all[i].used) return static_cast<int>(i);
  all.emplace_back();
  return static_cast<int>(all.size()) - 1;
}

// Null for -1, for an index out of range and for a slot already given up, so callers need only
// this one check.
OutputSlot* slot_at(int slot) {
  std::vector<OutputSlot>& all = internal::state().outputs;
  return slot >= 0 && slot < static_cast<int>(all.size()) && all[slot].used ? &all[slot] : nullptr;
}

// Why the final name cannot take a file; empty when it can.
std::string final_name_problem(const std::string& target, Naming naming, bool& exists, mode_t& mode) {
  struct stat st;
  // A derived name's link is replaced, so the link itself is what is there.
  const int r = naming == Naming::derived ? ::lstat(target.c_str(), &st) : ::stat(target.c_str(), &st);
  exists = r == 0;
  // Any failed stat counts as nothing there and leaves mode untouched; a missing directory shows
  // up when the temporary file is opened.
  if (!exists) return "";
  mode = st.st_mode;
  if (S_ISLNK(st.st_mode)) return "";
  if (S_ISDIR(st.st_mode)) return "is a directory";
  if (S_ISFIFO(st.st_mode)) return "is a FIFO, not a regular file";
  if (!S_ISREG(st.st_mode)) return "is not a regular file";
  // A rename needs write permission on the directory only, so without this test a read-only file
  // would be replaced.
  if (::access(target.c_str(), W_OK) != 0) return std::strerror(errno);
  return "";
}

}  // namespace

// The source is left with slot -1 and no stream, so abandoning it later cannot touch the output
// that moved.
Output::Output(Output&& other) noexcept
    : slot_(std::exchange(other.slot_, -1)),
      stream_(std::exchange(other.stream_, nullptr)),
      name_(std::move(other.name_)) {}

Output& Output::operator=(Output&& other) noexcept {
  if (this != &other) {
    abandon();
    slot_ = std::exchange(other.slot_, -1);
    stream_ = std::exchange(other.stream_, nullptr);
    name_ = std::move(other.name_);
  }
  return *this;
}

bool Output::start(const std::string& path, Naming naming, std::string* why) {
  abandon();
  const std::string shown = from_user(path);
  auto refuse = [&](const std::string& reason) {
    if (why)
      *why = shown + ": " + reason;
    else
      error_line(shown + ": " + reason);
    return false;
  };
  if (path.empty()) return refuse("no file name");
  if (open_refused(path)) return refuse("cannot be created (the open seam)");
  internal::Resolved r = internal::resolve_checked(path);
  if (!r.ambiguous.empty()) {
    std::string entries;
    for (std::size_t i = 0; i < r.ambiguous.size(); ++i) entries += (i ? ", " : " ") + r.ambiguous[i];
    return refuse("the name matches several files that differ only in case:" + entries);
  }
  // For a typed name the link survives and the file it points to is replaced; for a derived name
  // the link itself gives way.
  const std::string target = naming == Naming::typed ? link_target(r.path) : r.path;
  bool exists = false;
  mode_t mode = 0644;
  std::string problem = final_name_problem(target, naming, exists, mode);
  if (!problem.empty()) return refuse(problem);
  remove_orphans(target);
  const std::string temp = temp_for(target);
  int fd;
  {
    DirChange change(temp);
    ::unlink(temp.c_str());
    // O_EXCL needs the name free, hence the unlink before it: a leftover bearing this process's
    // own pid passes remove_orphans, since that pid is alive.
    fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return refuse(std::string("cannot be created: ") + std::strerror(errno));
    change.created();
  }
  // The rename brings in a new inode, so the old permissions are carried over: a 0755 file stays
  // 0755. The mode of a link is not copied.
  if (exists && S_ISREG(mode)) (void)::fchmod(fd, mode & 07777);
  slot_ = take_slot();
  OutputSlot& s = internal::state().outputs[slot_];
  s = OutputSlot{true, path, target, temp, target != r.path, exists, false};
  internal::scratch_add(temp);
  name_ = path;
  internal::name_descriptor(fd, shown);
  stream_ = internal::text_stream(fd, "w+", slot_);
  if (!stream_) {
    abandon();
    return refuse("cannot be created: no memory for its stream");
  }
  return true;
}

int Output::close_stream() {
  if (!stream_) return 0;
  // The flush and error flag are read before fclose destroys the stream, and fclose runs whatever
  // they say. A later call returns 0 with no stream left, but the slot remembers the failure.
  const bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_);
  const bool closed = std::fclose(std::exchange(stream_, nullptr)) == 0;
  if (!(ok && closed))
    if (OutputSlot* s = slot_at(slot_)) s->failed = true;
  return ok && closed ? 0 : -1;
}

std::FILE* Output::reopen() {
  OutputSlot* s = slot_at(slot_);
  if (!s) return nullptr;
  close_stream();
  // Without O_CREAT a vanished temporary file gives null instead of an empty output; the slot
  // stays held either way.
  int fd = ::open(s->temp.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  internal::name_descriptor(fd, from_user(s->given));
  stream_ = internal::text_stream(fd, "a+", slot_);
  return stream_;
}

bool Output::failed() const {
  const OutputSlot* s = slot_at(slot_);
  return s && s->failed;
}

bool Output::replaces() const {
  const OutputSlot* s = slot_at(slot_);
  return s && s->existed;
}

// On failure the temporary file is dropped and whatever stood under the final name is left as it
// was.
int Output::put_in_place(const std::string& final_name) {
  OutputSlot* s = slot_at(slot_);
  if (!s) return -1;
  close_stream();
  const std::string temp = s->temp;
  int result = 0;
  if (s->failed) {
    result = -1;
  } else {
    // Both are built before the rename, because each must check its directory listing against the
    // state before the change.
    DirChange gone(temp), made(final_name);
    if (::rename(temp.c_str(), final_name.c_str()) == 0) {
      gone.removed();
      made.created();
      internal::scratch_drop(temp);
      s->used = false;
      slot_ = -1;
      return 0;
    }
    // Reported before abandon, which changes errno and clears the slot that final_name may refer
    // to.
    error_line(from_user(final_name) + ": could not be put in place: " + std::strerror(errno));
    result = -1;
  }
  abandon();
  return result;
}

int Output::commit() {
  const OutputSlot* s = slot_at(slot_);
  return s ? put_in_place(s->target) : -1;
}

int Output::commit_beside(const std::string& suffix, std::string* placed) {
  const OutputSlot* s = slot_at(slot_);
  if (!s) return -1;
  const std::string beside = s->target + suffix;
  // Set before the rename is tried, so it is filled even if that fails. After a followed link the
  // real location is shown, as the file does not land beside the given name.
  if (placed) *placed = s->followed ? beside : from_user(s->given) + suffix;
  return put_in_place(beside);
}

void Output::abandon() {
  if (stream_) std::fclose(std::exchange(stream_, nullptr));
  OutputSlot* s = slot_at(slot_);
  // Cleared first, so a repeated call finds no slot and does nothing.
  slot_ = -1;
  if (!s) return;
  {
    DirChange gone(s->temp);
    if (::unlink(s->temp.c_str()) == 0) gone.removed();
  }
  internal::scratch_drop(s->temp);
  *s = OutputSlot{};
}

// Works on the path as given, with no case matching and no links followed.
std::string temp_name_for(const std::string& path) { return temp_for(path); }

std::string write_output(const std::string& path, std::string_view bytes) {
  Output out;
  std::string why;
  if (!out.start(path, Naming::typed, &why)) return why;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out.stream()) == bytes.size();
  // Small writes may still sit in the stream's buffer, so a full disk can first show at
  // close_stream; the commit waits for its result.
  if (!written || out.close_stream() != 0 || out.commit() != 0) {
    const std::string cause = first_file_failure();
    return cause.empty() ? from_user(path) + ": cannot be written" : cause;
  }
  return "";
}

}  // namespace platform
