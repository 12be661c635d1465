// What the files of the platform layer share: the process-wide state and
// the helpers one concern lends another. Not part of the interface.
#pragma once

#include <sys/stat.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"

namespace platform::internal {

// Listing of one directory that names were looked up in, so that a run
// which creates many files in one directory reads it once. A listing holds
// while the directory's device, inode, size and change times stay as they
// were when it was read; the changes this process makes through create and
// remove are written into it (see DirChange), so its own work files do not
// make it stale. A change by another process is seen through the times,
// except one made within the same timestamp tick as the directory's last
// change on a file system with coarse timestamps.
struct DirListing {
  std::string dir;  // as resolve forms it: "." or a prefix ending in '/'
  struct stat st {};
  std::unordered_map<std::string, std::string> byupper;  // upper-cased name -> smallest name
  std::vector<std::string> names;
  bool fresh = false;  // checked during the current resolve
};

constexpr std::size_t kMaxListings = 16;

// The platform's process-wide state. It is created at its first use and
// never destroyed: static destructors of other libraries (a netlist library
// deleting its work files at exit) may still resolve and remove names after
// this file's own statics would have gone.
struct State {
  std::vector<DirListing> listings;  // most recently used last
  Faults faults;
  bool faults_loaded = false;  // PCB_FAULTS read (or the seam reset)
  bool heap_prepared = false;  // prepare_memory advised large pages
};

State& state();

// ---- names ------------------------------------------------------------------

bool ieq(const std::string& a, const std::string& b);
std::string last_element(const std::string& path);
// A resolved path that names a directory (no second resolution).
bool dir_entry(const std::string& resolved);

DirListing* find_listing(const std::string& dir);

// Keeps the listing of a resolved path's directory in step with a create or
// remove of that path by this process: taken before the change, told after
// it whether the change happened.
class DirChange {
 public:
  explicit DirChange(const std::string& resolved);
  DirChange(const DirChange&) = delete;
  DirChange& operator=(const DirChange&) = delete;

  void created() { update(true); }
  void removed() { update(false); }

 private:
  void forget();
  void update(bool present);

  std::string dir_, name_;
  bool valid_ = false;
};

// ---- failure seam -------------------------------------------------------------

// True when the seam makes an open or create of `path` fail.
bool open_refused(const std::string& path);
// How many of `count` bytes the write seam lets through; charges the budget.
long write_allowance(long count);

}  // namespace platform::internal
