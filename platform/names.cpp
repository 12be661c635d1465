// Names: DOS-style paths mapped onto this file system, and the cache of
// directory listings that makes the mapping cheap.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {

namespace internal {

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

bool dir_entry(const std::string& resolved) {
  struct stat st;
  return ::stat(resolved.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string last_element(const std::string& path) {
  std::string p = from_user(path);
  auto slash = p.find_last_of('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

namespace {

bool entry_exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool same_state(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

void index_names(DirListing& l) {
  l.byupper.clear();
  for (const std::string& n : l.names) {
    DirListing::Match& m = l.byupper[upper(n)];
    if (m.count++ == 0 || n < m.smallest) m.smallest = n;
  }
}

// The listing of `dir`, read again when the directory changed; null when it
// cannot be read. With `only`, a directory that has to be read is kept only
// when one of its entries matches `only` case-insensitively; `*unmatched`
// tells when it had none (and null is returned): a directory searched once
// for one name, as along a search path, then costs no index and does not
// push the listings in use out of the cache.
const DirListing* listing(const std::string& given, const std::string* only = nullptr,
                          bool* unmatched = nullptr) {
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
  bool matched = false;
  while (struct dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names.emplace_back(e->d_name);
    matched = matched || (only && ieq(names.back(), *only));
  }
  ::closedir(d);
  // The current directory holds the run's own files: always kept.
  if (only && !matched && dir != ".") {
    if (unmatched) *unmatched = true;
    return nullptr;
  }
  std::vector<DirListing>& all = state().listings;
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
// order when several differ only in case; empty when none. `several` (when
// given) gets every matching entry when there is more than one.
std::string match_in(const std::string& dir, const std::string& name,
                     std::vector<std::string>* several = nullptr) {
  const DirListing* l = listing(dir);
  if (!l) return {};
  const std::string up = upper(name);
  auto it = l->byupper.find(up);
  if (it == l->byupper.end()) return {};
  if (several && it->second.count > 1) {
    for (const std::string& n : l->names)
      if (upper(n) == up) several->push_back(n);
    std::sort(several->begin(), several->end());
  }
  return it->second.smallest;
}

// The entries of `dir` (as resolve forms it) that `name` matches, with the
// directory part, when there are several.
void note_ambiguous(const std::string& dir, const std::string& name, std::vector<std::string>& out) {
  if (!out.empty()) return;
  std::vector<std::string> several;
  match_in(dir.empty() ? std::string(".") : dir, name, &several);
  for (const std::string& n : several) out.push_back(dir + n);
}

}  // namespace

DirListing* find_listing(const std::string& dir) {
  for (DirListing& l : state().listings)
    if (l.dir == dir) return &l;
  return nullptr;
}

DirChange::DirChange(const std::string& resolved) {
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

void DirChange::forget() {
  std::vector<DirListing>& all = state().listings;
  for (auto it = all.begin(); it != all.end(); ++it)
    if (it->dir == dir_) {
      all.erase(it);
      return;
    }
}

void DirChange::update(bool present) {
  DirListing* l = find_listing(dir_);
  if (!l || !valid_) return;
  struct stat st;
  if (::stat(dir_.c_str(), &st) != 0) {
    forget();
    return;
  }
  auto it = std::find(l->names.begin(), l->names.end(), name_);
  l->st = st;
  // The index follows the one name that came or went (a directory of many
  // files is not indexed again for every work file of a run).
  if (present && it == l->names.end()) {
    l->names.push_back(name_);
    DirListing::Match& m = l->byupper[upper(name_)];
    if (m.count++ == 0 || name_ < m.smallest) m.smallest = name_;
  }
  if (!present && it != l->names.end()) {
    l->names.erase(it);
    const std::string up = upper(name_);
    auto m = l->byupper.find(up);
    if (m == l->byupper.end() || m->second.count <= 1) {
      if (m != l->byupper.end()) l->byupper.erase(m);
    } else {
      --m->second.count;
      if (m->second.smallest == name_) {
        m->second.smallest.clear();
        for (const std::string& n : l->names)
          if (upper(n) == up && (m->second.smallest.empty() || n < m->second.smallest)) m->second.smallest = n;
      }
    }
  }
}

}  // namespace internal

using internal::DirListing;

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

namespace internal {

Resolved resolve_checked(const std::string& path) {
  Resolved r;
  std::string p = from_user(path);
  if (p.empty()) return r;
  for (DirListing& l : state().listings) l.fresh = false;
  if (p.find("//") == std::string::npos && p.back() != '/') {
    // A path that exists exactly as given resolves to itself; one whose
    // directory does needs only its last element matched. Either way the
    // last element may match several entries.
    std::size_t slash = p.find_last_of('/');
    std::string parent = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    bool special = name == "." || name == "..";
    // The directory's listing, once it is known to be current, tells
    // whether the name exists exactly as well as which entries it matches:
    // no look-up of the name itself.
    if (!special)
      if (const DirListing* l = listing(parent.empty() ? std::string(".") : parent)) {
        r.path = p;
        const std::string up = upper(name);
        auto it = l->byupper.find(up);
        if (it == l->byupper.end()) return r;
        const DirListing::Match& m = it->second;
        bool exact = m.smallest == name;
        if (m.count > 1) {
          for (const std::string& n : l->names) {
            if (upper(n) != up) continue;
            r.ambiguous.push_back(parent + n);
            exact = exact || n == name;
          }
          std::sort(r.ambiguous.begin(), r.ambiguous.end());
        }
        if (!exact) r.path = parent + m.smallest;
        return r;
      }
    if (entry_exists(p)) {
      if (!special) note_ambiguous(parent, name, r.ambiguous);
      r.path = p;
      return r;
    }
    if (parent.empty() || entry_exists(parent)) {
      r.path = p;
      if (special) return r;
      std::vector<std::string> several;
      std::string m = match_in(parent.empty() ? std::string(".") : parent, name, &several);
      for (const std::string& n : several) r.ambiguous.push_back(parent + n);
      if (!m.empty()) r.path = parent + m;
      return r;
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
      std::string prefix = (out.empty() || out.back() == '/') ? out : out + "/";
      std::string candidate = prefix + elem;
      bool special = elem == "." || elem == "..";
      if (searching && !special && !entry_exists(candidate)) {
        std::vector<std::string> several;
        std::string m = match_in(dir, elem, &several);
        if (r.ambiguous.empty())
          for (const std::string& n : several) r.ambiguous.push_back(prefix + n);
        if (!m.empty()) candidate = prefix + m;
        else searching = false;
      } else if (searching && !special && last) {
        note_ambiguous(prefix, elem, r.ambiguous);
      }
      out = candidate;
    }
    if (!last && !out.empty() && out.back() != '/') out += '/';
    pos = slash + 1;
  }
  r.path = out;
  return r;
}

bool resolve_for_use(const std::string& path, std::string& resolved) {
  Resolved r = resolve_checked(path);
  resolved = r.path;
  if (r.ambiguous.empty()) return true;
  refuse_ambiguous(path, r);
  return false;
}

void refuse_ambiguous(const std::string& path, const Resolved& r) {
  std::string line = from_user(path) + ": the name matches several files that differ only in case:";
  for (std::size_t i = 0; i < r.ambiguous.size(); ++i) line += (i ? ", " : " ") + r.ambiguous[i];
  error_line(line);
}

}  // namespace internal

std::string resolve(const std::string& path) { return internal::resolve_checked(path).path; }

bool find_file(const std::string& path, std::string& resolved) {
  const std::string p = from_user(path);
  const std::size_t slash = p.find_last_of('/');
  const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  // A directory with no entry of that name in any case holds no such file,
  // whatever the name's case: it is read once and not kept.
  if (!p.empty() && p.find("//") == std::string::npos && !name.empty() && name != "." && name != "..") {
    bool unmatched = false;
    internal::listing(slash == std::string::npos ? std::string(".") : p.substr(0, slash + 1), &name, &unmatched);
    if (unmatched) {
      resolved = p;
      return false;
    }
  }
  // As is_file, keeping its resolved name.
  internal::Resolved r = internal::resolve_checked(path);
  resolved = r.path;
  struct stat st;
  return r.ambiguous.empty() && ::stat(r.path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool ambiguous(const std::string& path, std::vector<std::string>* entries) {
  internal::Resolved r = internal::resolve_checked(path);
  if (entries) *entries = r.ambiguous;
  return !r.ambiguous.empty();
}

}  // namespace platform
