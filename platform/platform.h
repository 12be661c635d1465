// Platform layer: the only code that knows it runs on Linux.
//
// The programs were written for a system with case-insensitive file names,
// `\` as the path separator and small fixed path buffers. Every path that
// the programs open, create, delete or test goes through `resolve`, which
// maps such a name onto this file system:
//   - `\` reads as `/`;
//   - each path element that exists with exactly that name is taken as is,
//     otherwise the first case-insensitive match among the directory's
//     entries (in byte order of their names, so the choice is stable);
//   - an element with no match keeps the name as the program formed it
//     (so a file being created gets that name).
// A name whose last element (or a directory element that had to be matched)
// matches several entries that differ only in case is ambiguous: opening,
// creating and testing it fail, and the entries are listed on standard
// error, instead of one of them being taken silently.
//
// Files are plain integer handles (-1 = not open), as the programs expect.
// Text streams are stdio streams opened on resolved names.
//
// The failure seam lets tests make an open, a write or an allocation fail
// (tests run as root, so permission bits cannot). It is set in process by
// tests, or for a whole program run through the environment variable
// PCB_FAULTS, e.g. PCB_FAULTS="open=CDEF.WKF,alloc=3,write=4096", or
// "full=A.KSR,signal=9" for a run killed while it writes its report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// ---- names -------------------------------------------------------------

// Maps a path as the program formed it onto an existing file system entry
// (see above). Never fails: unmatched elements are kept as given.
std::string resolve(const std::string& path);

// True when the name is ambiguous (see above); `entries` gets the paths of
// the entries it matches.
bool ambiguous(const std::string& path, std::vector<std::string>* entries = nullptr);

// `\` -> `/`, nothing else. For paths typed by a user.
std::string from_user(const std::string& path);

// Upper-cases letters a to z only, as the programs fold names.
std::string upper(const std::string& s);

// Limits of this platform for paths and the search path.
constexpr std::size_t kMaxPath = 4096;
// Longest value of a search-path variable (one environment string).
constexpr std::size_t kMaxSearchList = 131072;

// ---- binary files ----------------------------------------------------------

enum class Open {
  read,       // existing file, read only
  readwrite,  // existing file, read and write
  create,     // read and write, created or truncated
  append,     // write at the end, created when absent
  // Work and temporary files of a run, removed when the run is interrupted
  // (see start_program):
  work,   // an existing one, read and write, never through a symbolic link
  fresh,  // read and write; an entry of that name (a stale file or a link)
          // is removed, then the file is created exclusively, never through a
          // link
};

// Returns a handle >= 0, or -1. Only regular files are opened: never a
// directory, a FIFO or a device, and the open itself never waits (a FIFO
// without a writer is refused at once).
int open(const std::string& path, Open mode);
// Bytes read (0 at end of file), or -1.
long read(int handle, void* buf, long count);
// Bytes written (fewer than asked when the write seam or the disk stops it), or -1.
long write(int handle, const void* buf, long count);
// Absolute position; returns the new position, or -1.
long seek(int handle, long position);
// Reads at an absolute position without moving the file position: bytes
// read (fewer at end of file), or -1 when nothing could be read.
long read_at(int handle, void* buf, long count, long position);
// Copies up to `count` bytes from `src` at `position` to the current
// position of `dst` inside the kernel, without moving `src`'s position.
// Returns the bytes copied: fewer (down to 0) when the kernel refuses or
// stops, and always 0 while the write seam is armed, so that the caller
// copies the rest with read and write and every write still meets the seam.
long copy_range(int src, long position, int dst, long count);
// Current size of the open file, or -1.
long size(int handle);
// Cuts an open file at byte `length`, or at its position when `length` is
// negative (what lies beyond is dropped); 0, or -1.
int cut_at(int handle, long length);
// 0 or -1.
int close(int handle);

// Deletes a file; 0 or -1.
int remove(const std::string& path);
// Deletes a file if there is one: 0 deleted, 1 none there (no such entry, a
// directory, an ambiguous name, or a name the open seam refuses: what a test
// by opening the file would find), -1 it is there but cannot be deleted.
int remove_if_present(const std::string& path);
// Puts the file `from` in the place of `to` in one step (an existing file
// `to` is replaced); 0 or -1.
int rename(const std::string& from, const std::string& to);
// True when the path names an existing entry that is not a directory.
bool is_file(const std::string& path);
// is_file, with the name `path` resolves to: for a name looked for in many
// directories (a search path), each read once and kept only when it holds
// the name in some case.
bool find_file(const std::string& path, std::string& resolved);
// True when the path names an existing directory.
bool is_dir(const std::string& path);
// True when two names name one file: equal as given, the same entry on disk
// (links included) when both exist, or else equal once both are resolved,
// made absolute and rid of "." and ".." elements.
bool same_file(const std::string& a, const std::string& b);
// True when a file created or opened under one name would be the file of
// the other: same_file, or the same directory and last elements that differ
// only in case (this platform takes such names for one file). Every output
// name is checked with it against the inputs and the other outputs.
bool names_collide(const std::string& a, const std::string& b);

// ---- inputs ----------------------------------------------------------------

// Why `path` cannot be read as an input, in a user's words: "no such file",
// "is a directory", "is a FIFO, not a regular file", the system's reason
// ("Permission denied"), or the ambiguity of its name; empty when it can.
// Looks without waiting, as open does.
std::string input_problem(const std::string& path);

// The most a text input (a text netlist or part-reference file, a message
// source, a KiCad file, a configuration file) may hold.
constexpr long kMaxTextInput = 64L << 20;

// What read_input does with a file longer than its limit: refuse it (a
// text, which cannot be read in part), or read the limit's bytes and leave
// the rest (a binary file whose header says where its contents end).
enum class Longer { refuse, cut };

// Reads the whole regular file `path` into `bytes`, at most `most` bytes:
// "" or "<path>: <why>" (input_problem's reason, a read error, or the limit
// it passes). `size`, when given, gets the file's size.
std::string read_input(const std::string& path, std::string& bytes, long most,
                       Longer longer = Longer::refuse, long* size = nullptr);

// ---- outputs ---------------------------------------------------------------

// How an output's name came about. A symbolic link under a name the user
// typed is followed (its target gets the file, the link stays); under a
// name the program formed (a report named after a netlist) the link itself
// is replaced, never its target.
enum class Naming { typed, derived };

// A file written whole or not at all. It is written under a temporary name
// beside its final file ("<name>.<pid>.tmp", beside the target of a typed
// link) and renamed over the final name by commit, so that until then an
// earlier file of that name stays as it was. An interrupt removes the
// temporary file (see start_program); one left by a killed run is removed
// by the next start of that output.
class Output {
 public:
  Output() = default;
  ~Output() { abandon(); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  Output(Output&& other) noexcept;
  Output& operator=(Output&& other) noexcept;

  // Checks that the final name can take a file (not a directory, a FIFO or
  // a device, writable when it exists, not refused by the open seam) and
  // creates the temporary file with a text stream on it (read and write).
  // False when it cannot: the reason goes to `why` when given ("<name>:
  // <why>"), else to one line on standard error.
  [[nodiscard]] bool start(const std::string& path, Naming naming = Naming::typed,
                           std::string* why = nullptr);
  bool started() const { return slot_ >= 0; }
  // The stream on the temporary file; null after close_stream.
  std::FILE* stream() const { return stream_; }
  // Closes the stream: 0, or -1 when a write came up short.
  int close_stream();
  // A new stream on the temporary file, appending; null when it cannot.
  std::FILE* reopen();
  // True when a write came up short (a full disk, the write seam).
  bool failed() const;
  // True when the final name held a file when the output was started.
  bool replaces() const;
  // Puts the file in place of the final name: 0, or -1 when a write came
  // up short (the temporary file is removed and the earlier file stays) or
  // the rename failed (one line on standard error).
  int commit();
  // The same beside the final file, as "<final name><suffix>", which
  // `placed` gets: a failed run's file next to an earlier good one.
  int commit_beside(const std::string& suffix, std::string* placed = nullptr);
  // Removes the temporary file; an earlier file stays.
  void abandon();
  // The name as it was given.
  const std::string& name() const { return name_; }

 private:
  int put_in_place(const std::string& final_name);

  int slot_ = -1;
  std::FILE* stream_ = nullptr;
  std::string name_;
};

// "<path>.<pid>.tmp": the name of a scratch file of this run beside `path`,
// as an output's temporary file is named.
std::string temp_name_for(const std::string& path);

// Writes `bytes` as the whole file `path` (an Output): "" or "<path>: <why>".
std::string write_output(const std::string& path, std::string_view bytes);

// ---- text streams --------------------------------------------------------

// mode as for fopen ("r", "w+", "a", ...). Returns null on failure. Only
// regular files are opened, as by open. Writes to a stream opened here obey
// the write seam. An 'x' in the mode marks a work or temporary file: with
// "w" an entry of that name is removed and the file created exclusively,
// with "a" only a plain file is appended to; never through a symbolic link.
std::FILE* open_text(const std::string& path, const char* mode);

// ---- memory ----------------------------------------------------------------

// Called first by a program: its working memory is taken from one region
// that the system may back with large pages, so that a run over a large
// netlist does not spend its time mapping thousands of small pages.
void prepare_memory();
// Tells that about `bytes` of memory are about to be taken: after
// prepare_memory they are mapped at once, in large pages where the system
// has them. Advice only; nothing changes when it cannot be followed.
void expect_memory(std::size_t bytes);

// Zeroed block or null (allocation seam). Free with `release`.
void* alloc(std::size_t bytes);
void release(void* block);
// For owners that allocate with the standard library: false when the
// allocation seam says this allocation must fail.
bool may_allocate_counted();
namespace detail {
extern bool g_alloc_unlimited;  // no allocation budget set (cleared by every faults())
}
inline bool may_allocate() { return detail::g_alloc_unlimited || may_allocate_counted(); }

// ---- clock -----------------------------------------------------------------

struct DateTime {
  int year = 0, month = 0, day = 0;  // month 1..12
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};
DateTime now();
// The time the file was last written, in local time; false when it cannot be told.
bool modified_time(const std::string& path, DateTime& when);

// ---- keyboard --------------------------------------------------------------

// True when a key is waiting on standard input (never blocks).
bool key_waiting();
// Reads one key code; extended keys arrive as 0 followed by a second code.
int read_key();

// ---- environment -----------------------------------------------------------

// The value of an environment variable; `set` tells whether it exists.
std::string getenv(const char* name, bool* set = nullptr);
// The directory of the running program's file, ending in '/'; empty when
// the system does not tell.
std::string program_dir();

// ---- the run of a program ----------------------------------------------------

// Called by a program before its run: its name for the lines on standard
// error, and SIGINT, SIGTERM and SIGHUP made to remove the run's work and
// temporary files (Open::fresh, remove_on_interrupt, started outputs),
// restore the terminal (set_terminal_restore) and end with 128 + the signal.
// With `console_may_close`, a console (standard output) that goes away, as
// a pipe whose reader ended, does not end the run: SIGPIPE is ignored and
// screen_write stops writing after the first write that fails.
void start_program(const char* name, bool console_may_close = true);
// Runs a program's body: an allocation the system refuses (std::bad_alloc)
// ends it with `out_of_memory` as one line on standard error, the run's
// work and temporary files removed, and 1, instead of an abort.
int run_guarded(const std::function<int()>& body, const std::string& out_of_memory);
// Also removed when the run is interrupted, until platform::remove removes it.
void remove_on_interrupt(const std::string& path);
// Called on an interrupt while the text screen is up, before the files are
// removed; null: none. Must be safe in a signal handler.
void set_terminal_restore(void (*restore)());

// The program `name` beside the running program, else the first one of
// that name along PATH; empty when there is none to run.
std::string find_program(const std::string& name);
// Runs the program at `path` with `args` (its standard streams those of
// this process) and waits for it: its exit code, or -1 when it could not be
// started or did not end by itself.
int run_program(const std::string& path, const std::vector<std::string>& args);

// Holds the current directory for this run alone: a second run in the same
// directory waits (saying so in one line on standard error) until the first
// ends. The lock goes with the process, also when it is killed. Nested
// calls count; false when the directory cannot be locked (the run goes on
// unguarded).
bool lock_directory();
void unlock_directory();

// The first write of this run that came up short, or the first create of
// a file that failed: "<file>: <why>" (the system's reason, "the disk is
// full" for the write seam); empty: none.
std::string first_file_failure();

// One line on standard error that tells a user why something failed,
// "<program>: <text>". While lines are held (a text screen is up) they are
// kept, and written when holding ends.
void error_line(const std::string& text);
void hold_error_lines(bool hold);
// How many error lines this process has written or held, so that a program
// adds a general line only where no particular one came before.
long error_line_count();

// Back to the state of a fresh process (tests): no directory listings, no
// faults, no started outputs, nothing held.
void reset_state();

// ---- failure seam ----------------------------------------------------------

struct Faults {
  // Last path element (case-insensitive) whose open or create fails; empty: none.
  std::string open_fails;
  // Number of allocations (alloc / may_allocate) that succeed before every
  // later one fails; -1: unlimited.
  long alloc_budget = -1;
  // Bytes that writes may still put out in total before they come up short;
  // -1: unlimited.
  long write_budget = -1;
  // Last path element (case-insensitive) of a file whose every write comes
  // up short, as on a full disk; empty: none.
  std::string full_file;
  // A signal the process gets, in place of a short write, at the first
  // write the seam stops (a run killed or interrupted at that moment); 0: none.
  int signal = 0;
};

// Parses the PCB_FAULTS form "open=NAME,alloc=N,write=N,full=NAME,signal=N";
// unknown items are ignored.
Faults parse_faults(const std::string& spec);

// The seam in force. Read from PCB_FAULTS at the first use.
Faults& faults();
// True when the seam makes an open or create of `path` fail.
bool open_refused(const std::string& path);
// Back to no faults (and PCB_FAULTS is not read again).
void reset_faults();

// ---- screen lines ------------------------------------------------------------

// Receives the message and progress lines a program writes to the screen;
// a program's state holds the one in force (none: standard output), so that
// tests can record the lines instead of reading standard output.
class ScreenSink {
 public:
  virtual ~ScreenSink() = default;
  virtual void write(std::string_view text) = 0;
};
// Writes text to the sink, or to standard output when there is none (then
// exactly as printf("%s") would; flushing is left to the caller).
inline void screen_write(ScreenSink* sink, std::string_view text) {
  if (sink)
    sink->write(text);
  else if (!std::ferror(stdout))  // a console that went away is not written to again
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// Owns an open text stream: closed when the owner goes or is given another
// stream, unless closed before by close(), whose result a caller must see.
class TextFile {
 public:
  TextFile() = default;
  explicit TextFile(std::FILE* f) : f_(f) {}
  ~TextFile() { reset(); }
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  TextFile(TextFile&& o) noexcept : f_(o.release()) {}
  TextFile& operator=(TextFile&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  std::FILE* get() const { return f_; }
  explicit operator bool() const { return f_ != nullptr; }
  // Closes the stream held (its result is not wanted) and takes f.
  void reset(std::FILE* f = nullptr) {
    if (f_) std::fclose(f_);
    f_ = f;
  }
  [[nodiscard]] int close() {
    std::FILE* f = release();
    return f ? std::fclose(f) : 0;
  }
  // Hands the stream to a routine that closes it.
  std::FILE* release() {
    std::FILE* f = f_;
    f_ = nullptr;
    return f;
  }

 private:
  std::FILE* f_ = nullptr;
};

}  // namespace platform
