// Library state, start and stop, and the error log NLERR.MSG.
#include <cstdarg>
#include <cstdio>
#include <utility>

#include "netlist/internal.h"
#include "platform/platform.h"

namespace netlist {

// Starts and stops the library around the one global State and logs failures. nlstart resets the
// state, opens the work files and allocates the caches; stop_library flushes, frees, closes and
// resets in that order. log_failure records the first cause and then stops the library, so after
// it a new nlstart is needed.
const char* const kNotStarted = "NLSTART not called or previous error. ";
const char* const kNegativeId = "Record id must be >= 0. ";

namespace {
constexpr const char* kLogName = "NLERR.MSG";
}

StateStorage g_state;

// Text beyond 255 characters is cut off.
std::string format_text(const char* format, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  return buf;
}

void nlerrmsg(const char* text, const char* caller) {
  // One entry, three lines; every call opens and closes the log so that it
  // is complete even when the program ends abnormally afterwards.
  std::FILE* f = platform::open_text(kLogName, "ax");  // never through a link
  if (f) {
    bool ok = std::fprintf(f, "Message: %s\n", text) >= 0;
    ok = std::fprintf(f, "Caller : %s\n", caller) >= 0 && ok;
    ok = std::fprintf(f, "\n") >= 0 && ok;
    // fclose stands before `&&` so that the log is closed even when a write failed; the entry then
    // goes to stdout.
    ok = std::fclose(f) == 0 && ok;
    if (ok) return;
  }
  std::printf("Message: %s\n", text);
  std::printf("Caller : %s\n", caller);
  std::printf("\n");
  std::fflush(stdout);
}

int log_failure(const char* caller, const std::string& text) {
  nlerrmsg(text.c_str(), caller);
  // The first cause is the one a user can act on.
  State& s = nlstate();
  // Later failures do not replace the first; the next load clears it.
  if (s.lastfail.empty()) {
    s.lastfail = text;
    while (!s.lastfail.empty() && (s.lastfail.back() == ' ' || s.lastfail.back() == '.'))
      s.lastfail.pop_back();
  }
  nlstop();
  return -99;
}

// Drops the buffer pointers without releasing them, so nlhpfree has to run first. Sizes, file
// handles and header stay, which lets nlstart use what nlsetcsz and the load left.
int nlreset() {
  State& s = nlstate();
  for (Cache& c : s.cache) {
    c.buf = nullptr;
    c.first = c.last = -1;
    c.dirty = false;
  }
  s.cdfcursor = s.civcursor = -1;
  for (ParWalk& p : s.par) p = ParWalk{};
  s.pin = PinWalk{};
  s.mirrors = Mirrors{};
  s.started = false;
  return 0;
}

int nlstart() {
  State& s = nlstate();
  // A second start also ends the running session, since log_failure stops the library.
  if (s.started) return log_failure("nlstart", "NLSTART has already been called. ");
  nlreset();
  if (nlwkopen() != 0) return log_failure("nlstart", "Failed to open work files. ");
  if (nlhpalct() != 0) return log_failure("nlstart", "Failed to allocate heap. ");
  if (s.firststart) {
    // Each program run starts a fresh log.
    s.firststart = false;
    // Reached only once files and buffers are ready, so a failed first start keeps its log
    // entries.
    if (platform::is_file(kLogName)) platform::remove(kLogName);
  }
  s.started = true;
  return 0;
}

namespace {

// nlstop; with `keep`, the work-file handles are handed over to it.
int stop_library(int* keep) {
  State& s = nlstate();
  static const char* const kFlushText[7] = {
      "Failed to flush CDEF cache. ", "Failed to flush PDEF cache. ",
      "Failed to flush NODE cache. ", "Failed to flush CINV cache. ",
      "Failed to flush PARM cache. ", "Failed to flush P2NOD cache. ",
      "Failed to flush CBUF cache. "};
  // A failed flush is logged and the stop goes on, still returning 0.
  for (int i = 0; i < 7; ++i)
    if (nlflshmm(kHeapOrder[i]) != 0) nlerrmsg(kFlushText[i], "nlstop");
  if (nlhpfree() != 0) nlerrmsg("Failed to free cache. ", "nlstop");
  if (nlwkclos(keep) != 0) nlerrmsg("Failed to close work files. ", "nlstop");
  for (int i = 0; i < 9; ++i) s.sizes[i] = kDefaultSizes[i];
  nlreset();
  return 0;
}

}  // namespace

int nlstop() { return stop_library(nullptr); }

int keep_work_files() {
  State& s = nlstate();
  // Older spares are closed and deleted before their slots are filled again.
  drop_spares();
  if (s.started) {
    stop_library(s.spare);
  } else {
    // Without a start, the handles from the load are still in `kept`.
    for (int key = 1; key <= 7; ++key) s.spare[key] = std::exchange(s.kept[key], -1);
  }
  if (s.nlfile >= 0) platform::close(s.nlfile);
  s.nlfile = -1;
  return 0;
}

bool nlstarted() { return nlstate().started; }

const Header& nlheader() { return nlstate().header; }

// Drops unflushed changes and deletes no files; `firststart` is true again, so the next successful
// nlstart removes the old log.
void nltestreset() {
  State& s = nlstate();
  for (Cache& c : s.cache) platform::release(c.buf);
  for (int& h : s.wk)
    if (h >= 0) platform::close(h);
  close_kept();
  for (int& h : s.spare)
    if (h >= 0) platform::close(h);
  if (s.nlfile >= 0) platform::close(s.nlfile);
  s = State{};
}

}  // namespace netlist
