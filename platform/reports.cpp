// Reports written whole or not at all: a temporary file beside the final
// one, renamed over it when the run ends.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {

namespace {

using internal::DirChange;
using internal::Report;

// The slash stays in the result, so joining it to the rest rebuilds the path: "out/a.txt" gives
// "out/", a bare "a.txt" gives an empty string.
std::string dir_part(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a name finally stands for: symbolic links followed (also one
// whose target does not exist yet), the last element kept as a name.
std::string link_target(const std::string& resolved) {
  std::string p = resolved;
  // Links may form a loop; after 40 hops the last path reached is returned as it is.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    char buf[PATH_MAX];
    ssize_t n = ::readlink(p.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return p;
    std::string to(buf, static_cast<std::size_t>(n));
    // A relative link counts from the link's own directory: "out/a" pointing to "../b" becomes
    // "out/../b".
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
  // With NAME_MAX 255 and the suffix ".1234.tmp" (9 bytes), a 250-byte name is cut to 246.
  if (name.size() + suffix.size() > NAME_MAX) name.resize(NAME_MAX - suffix.size());
  return dir + name + suffix;
}

// Temporary reports of `target` left by runs that were killed: their
// process is gone.
void remove_orphans(const std::string& target) {
  const std::string dir = dir_part(target);
  const std::string prefix = target.substr(dir.size()) + ".";
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return;
  std::vector<std::string> orphans;
  while (struct dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n.size() <= prefix.size() + 4 || n.compare(0, prefix.size(), prefix) != 0 ||
        n.compare(n.size() - 4, 4, ".tmp") != 0)
      continue;
    std::string pid = n.substr(prefix.size(), n.size() - prefix.size() - 4);
    // At most 9 digits keeps the number within pid_t.
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid.size() > 9) continue;
    // Signal 0 only tests whether the process exists. ESRCH proves it gone; EPERM means it runs
    // under another user, so its file stays. The files are unlinked only after the directory has
    // been read to its end.
    if (::kill(static_cast<pid_t>(std::stol(pid)), 0) != 0 && errno == ESRCH) orphans.push_back(dir + n);
  }
  ::closedir(d);
  for (const std::string& o : orphans) {
    DirChange gone(o);
    if (::unlink(o.c_str()) == 0) gone.removed();
  }
}

// Gives an index, not a pointer, because open_report may grow the vector afterwards.
int find_report(const std::string& target) {
  const std::vector<Report>& all = internal::state().reports;
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i].target == target) return static_cast<int>(i);
  return -1;
}

}  // namespace

std::string report_temp_name(const std::string& path) {
  return temp_for(link_target(resolve(path)));
}

std::FILE* open_report(const std::string& path, const char* mode) {
  if (path.empty() || !mode) return nullptr;
  if (open_refused(path)) {
    error_line(from_user(path) + ": cannot be created (the open seam)");
    return nullptr;
  }
  std::string m = mode;
  std::string r;
  if (!internal::resolve_for_use(path, r)) return nullptr;
  const std::string target = link_target(r);
  int index = find_report(target);
  std::vector<Report>& all = internal::state().reports;
  if (m[0] == 'a') {
    if (index < 0) return open_text(path, mode);  // nothing started: the file as it is
    int fd = ::open(all[index].temp.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return nullptr;
    internal::name_descriptor(fd, from_user(path));
    return internal::text_stream(fd, m, index);
  }
  if (m[0] != 'w') return nullptr;
  // The final name must be one a create would take.
  struct stat st;
  bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    error_line(from_user(path) + ": is a directory");
    return nullptr;
  }
  // A rename needs write permission on the directory only, so a read-only report would be replaced
  // without this test.
  if (exists && ::access(target.c_str(), W_OK) != 0) {
    error_line(from_user(path) + ": " + std::strerror(errno));
    return nullptr;
  }
  // Comes after the checks, so a refused open deletes nothing.
  remove_orphans(target);
  const std::string temp = temp_for(target);
  int fd;
  {
    // A second "w" for the same report meets this process's own earlier temporary file, since the
    // pid is the same; O_EXCL would fail on it without the unlink.
    DirChange change(temp);
    ::unlink(temp.c_str());
    fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      error_line(from_user(path) + ": cannot be created: " + std::strerror(errno));
      return nullptr;
    }
    change.created();
  }
  // The rename puts this new file in the old one's place, so the old permission bits are copied
  // here or they would be lost.
  if (exists) (void)::fchmod(fd, st.st_mode & 07777);
  // A restarted report reuses its entry, so commit_reports handles each target once.
  if (index < 0) {
    all.push_back(Report{path, target, temp, false});
    index = static_cast<int>(all.size()) - 1;
    internal::scratch_add(temp);
  }
  // The restart threw away the earlier content, so a write lost there no longer counts.
  all[index].failed = false;
  internal::name_descriptor(fd, from_user(path));
  return internal::text_stream(fd, m, index);
}

// Streams must be closed or flushed before this call: text still in a stdio buffer has not reached
// the temporary file.
int commit_reports() {
  std::vector<Report>& all = internal::state().reports;
  int result = 0;
  for (const Report& rep : all) {
    {
      DirChange gone(rep.temp);
      if (rep.failed) {
        if (::unlink(rep.temp.c_str()) == 0) gone.removed();
        result = -1;
        internal::scratch_drop(rep.temp);
        continue;
      }
    }
    DirChange gone(rep.temp), made(rep.target);
    // Both names are in one directory, so the rename stays within one file system and replaces the
    // old report in one step.
    if (::rename(rep.temp.c_str(), rep.target.c_str()) == 0) {
      gone.removed();
      made.created();
    } else {
      ::unlink(rep.temp.c_str());
      error_line(rep.given + ": the report could not be put in place");
      result = -1;
    }
    // Dropped only now, so that an interrupt before the rename still removes the temporary file.
    internal::scratch_drop(rep.temp);
  }
  all.clear();
  return result;
}

}  // namespace platform
