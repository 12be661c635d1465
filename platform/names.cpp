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
    auto [it, fresh] = l.byupper.emplace(upper(n), n);
    if (!fresh && n < it->second) it->second = n;
  }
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
// order when several differ only in case; empty when none.
std::string match_in(const std::string& dir, const std::string& name) {
  const DirListing* l = listing(dir);
  if (!l) return {};
  auto it = l->byupper.find(upper(name));
  return it == l->byupper.end() ? std::string() : it->second;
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
  if (present && it == l->names.end()) l->names.push_back(name_);
  if (!present && it != l->names.end()) l->names.erase(it);
  l->st = st;
  index_names(*l);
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

std::string resolve(const std::string& path) {
  std::string p = from_user(path);
  if (p.empty()) return p;
  for (DirListing& l : internal::state().listings) l.fresh = false;
  if (p.find("//") == std::string::npos && p.back() != '/') {
    // A path that exists exactly as given resolves to itself; one whose
    // directory does needs only its last element matched.
    if (internal::entry_exists(p)) return p;
    std::size_t slash = p.find_last_of('/');
    std::string parent = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    if (parent.empty() || internal::entry_exists(parent)) {
      if (name == "." || name == "..") return p;
      std::string m = internal::match_in(parent.empty() ? std::string(".") : parent, name);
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
      if (searching && elem != "." && elem != ".." && !internal::entry_exists(candidate)) {
        std::string m = internal::match_in(dir, elem);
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

}  // namespace platform
