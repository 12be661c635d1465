// What the files of the platform layer share: the process-wide state and
// the helpers one concern lends another. Not part of the interface.
#pragma once

// Private to the platform library and its own tests, which alone are compiled
// with PCB_PLATFORM_INTERNALS.
#ifndef PCB_PLATFORM_INTERNALS
#error "platform/internal.h is private to the platform library"
#endif

#include <sys/stat.h>

#include <csignal>
#include <cstdio>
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
  struct Match {
    std::string smallest;  // in byte order, among the names that differ only in case
    int count = 0;         // how many names fold to the same upper-case name
  };
  std::unordered_map<std::string, Match> byupper;  // upper-cased name -> its names
  std::vector<std::string> names;
  bool fresh = false;  // checked during the current resolve
};

constexpr std::size_t kMaxListings = 16;

// An output being written under its temporary name (see Output). Slots
// are kept and taken again, so that a stream refers to its output by index.
struct OutputSlot {
  bool used = false;
  std::string given;    // the name as the program gave it
  std::string target;   // the final file: the resolved name (a typed link followed)
  std::string temp;     // beside the target
  bool followed = false;  // the target is a typed link's target
  bool existed = false;   // the final name held a file at the start
  bool failed = false;    // a write came up short
};

// Files an interrupt removes. Read by the signal handler, so fixed slots:
// a slot's path is set before it is marked used and unmarked before it is
// freed.
constexpr int kMaxScratch = 1024;
struct ScratchFiles {
  volatile std::sig_atomic_t used[kMaxScratch] = {};
  char* path[kMaxScratch] = {};
  int top = 0;  // no slot from here on is used (the run's own bound, not the handler's)
};

// The platform's process-wide state. It is created at its first use and
// never destroyed: static destructors of other libraries (a netlist library
// deleting its work files at exit) may still resolve and remove names after
// this file's own statics would have gone.
struct State {
  std::vector<DirListing> listings;  // most recently used last
  Faults faults;
  bool faults_loaded = false;  // PCB_FAULTS read (or the seam reset)
  bool heap_prepared = false;  // prepare_memory advised large pages
  std::vector<OutputSlot> outputs;
  ScratchFiles scratch;
  void (*restore_terminal)() = nullptr;
  std::string program;  // for lines on standard error (empty: the invocation name)
  int lock_fd = -1, lock_depth = 0;
  std::vector<std::string> fdnames;  // by descriptor: the name it was opened under
  std::string file_failure;          // the first write that came up short, or create that failed
  std::string nameless;              // the name of a descriptor opened elsewhere
  long lines = 0;  // error lines written or held
  bool holding = false;
  std::vector<std::string> held;  // error lines kept while the screen is up
};

State& state();
// The state if it exists yet, without creating it (signal handler).
State* existing_state();

// ---- interrupts ---------------------------------------------------------------

void scratch_add(const std::string& resolved);
void scratch_drop(const std::string& resolved);
// Removes every file an interrupt would remove (async-signal-safe).
void remove_scratch_files(State& s);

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

// A path mapped by resolve, with the entries of the first element that
// matched several entries of its directory case-insensitively (empty: the
// name is not ambiguous).
struct Resolved {
  std::string path;
  std::vector<std::string> ambiguous;  // paths of the entries, sorted
};
Resolved resolve_checked(const std::string& path);
// The resolved path for an open or a create, or false (after one line on
// standard error that lists the entries) when the name is ambiguous.
bool resolve_for_use(const std::string& path, std::string& resolved);
// The line on standard error for an ambiguous name (r.ambiguous not empty).
void refuse_ambiguous(const std::string& path, const Resolved& r);

// ---- failure seam -------------------------------------------------------------

// True when a write could come up short by the seam (a budget or a full
// file is set): such writes must go through write().
bool write_seam_armed();
// How many of `count` bytes the write seam lets through to the file opened
// under `name`; charges the budget.
long write_allowance(long count, const std::string& name);

// ---- files ----------------------------------------------------------------------

// A text stream on an open descriptor, its writes under the write seam; a
// short write marks output `output` (an index into State::outputs, or -1).
std::FILE* text_stream(int fd, const std::string& mode, int output);
// Remembers the first create that failed, with the system's reason.
void note_create_failure(const std::string& name, int error);
// The name a descriptor was opened under, for the lines a user reads.
void name_descriptor(int fd, const std::string& name);

}  // namespace platform::internal
