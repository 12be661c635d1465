// Record access: direct reads, composite reads, walks and attributes.
#include <cstring>
#include <vector>

#include "netlist/internal.h"

namespace netlist {

namespace {

// Reads netlist records by id from one cache window per record type, and builds names, walks,
// parameter chains and instance attributes on those reads. A read goes through direct, which takes
// the record from the window or has direct_slow fill it first. Reads and walks return 0 for
// success, -1 for nothing there and -99 for a logged failure. Walks keep their position in the
// shared state, so the first call must come before the next calls, and a new first call replaces
// the walk in progress.
const Header& head() { return nlstate().header; }

// Record size of a cache key (as kKeys), known at compile time.
constexpr int kRecSize[8] = {0, kCdefSize, kPdefSize, kCinvSize, kNodeSize, kParmSize, kPnodSize, 1};

// Direct read of a record outside the window, or a refused one.
__attribute__((noinline)) int direct_slow(const char* me, int key, int32_t id, int32_t limit,
                                          const char* fillfmt, const uint8_t*& p) {
  State& s = nlstate();
  if (!s.started) return log_failure(me, kNotStarted);
  if (id < 0) return log_failure(me, kNegativeId);
  // Running past the end is an ordinary answer and is not logged; first_walk relies on it for an
  // empty table.
  if (id >= limit) return -1;
  if (!inwindow(key, id) && nlfillmm(key, id) != 0)
    return log_failure(me, format_text(fillfmt, static_cast<long>(id)));
  // The window's bounds are used only after the fill, which may have moved them. With first at
  // 100, id 103 lies three records into the buffer.
  const Cache& c = s.cache[key];
  p = c.buf + static_cast<std::size_t>(id - c.first) * kKeys[key].size;
  return 0;
}

// Common path of the direct reads: 0 with `p` at the record in the cache,
// -1 beyond the limit, -99 logged (the fill text takes the id). A record in
// the window is read in line.
inline int direct(const char* me, int key, int32_t id, int32_t limit, const char* fillfmt,
                  const uint8_t*& p) {
  const State& s = nlstate();
  const Cache& c = s.cache[key];
  // A first of -1 marks a cache that holds nothing yet. Whatever fails this test goes to
  // direct_slow, which sorts out the reason.
  if (s.started && id >= 0 && id < limit && c.first != -1 && c.first <= id && id <= c.last) {
    // The pointer is good only until this cache is filled again, so callers decode or copy before
    // they read another record of the type.
    p = c.buf + static_cast<std::size_t>(id - c.first) * kRecSize[key];
    return 0;
  }
  return direct_slow(me, key, id, limit, fillfmt, p);
}

const char* const kFillFailed = "Failed to fill cache with id: %ld. ";

}  // namespace

// ---- direct reads ----------------------------------------------------------

int nlgetcdf(int id, Cdef& rec) {
  const uint8_t* p;
  int r = direct("nlgetcdf", kKeyCdef, id, head().ncmpdef, kFillFailed, p);
  if (r != 0) return r;
  Cdef d = decode_cdef(p);
  // The whole pin range must lie in the PDEF table: first pin 10 with 4 pins uses ids 10 to 13,
  // which passes with npindef 14 and fails with 13. Without pins, cdefpins is not looked at. The
  // caller's record is written only after this check.
  if (d.numpins > 0 && (d.cdefpins < 0 || d.cdefpins + d.numpins > head().npindef))
    return log_failure("nlgetcdf", format_text("Bad PDEF id: %d  stored in CDEF. ", d.cdefpins));
  rec = d;
  return 0;
}

namespace {

// Bodies of nlgetpin and nlgnodid, in line for the pin walk.
inline int get_pin(int id, Pdef& rec) {
  const uint8_t* p;
  int r = direct("nlgetpin", kKeyPdef, id, head().npindef, kFillFailed, p);
  if (r == 0) rec = decode_pdef(p);
  return r;
}

inline int get_node_id(int p2ndid, int& nodeid) {
  nodeid = -1;
  const uint8_t* p;
  int r = direct("nlgnodid", kKeyPnod, p2ndid, head().npininv,
                 "Failed to load PNOD into cache (id: %ld). ", p);
  if (r != 0) return r;
  int v = decode_pnod(p);
  // A stored -1 is accepted and given with result 0, so callers must look at nodeid as well as at
  // the result.
  if (v < -1 || v >= head().nnodes)
    return log_failure("nlgnodid", format_text("Bad NODE id: %d  stored in PNOD. ", v));
  nodeid = v;
  return 0;
}

}  // namespace

int nlgetpin(int id, Pdef& rec) { return get_pin(id, rec); }

int nlgetciv(int id, Cinv& rec) {
  const uint8_t* p;
  int r = direct("nlgetciv", kKeyCinv, id, head().ncmpinv, kFillFailed, p);
  if (r != 0) return r;
  Cinv c = decode_cinv(p);
  if (c.cdefid < 0 || c.cdefid >= head().ncmpdef)
    return log_failure("nlgetciv", format_text("Bad CDEF id: %d  stored in CINV. ", c.cdefid));
  // -1 stands for an instance without pins. Only the first PNOD id is checked here; the later ones
  // are checked as the pin walk reads them.
  if (c.cinvpins != -1 && (c.cinvpins < 0 || c.cinvpins >= head().npininv))
    return log_failure("nlgetciv", format_text("Bad PNOD id: %d  stored in CINV. ", c.cinvpins));
  rec = c;
  return 0;
}

int nlfndnod(int id, Node& rec) {
  const uint8_t* p;
  int r = direct("nlfndnod", kKeyNode, id, head().nnodes, kFillFailed, p);
  if (r == 0) rec = decode_node(p);
  return r;
}

int nlgetpar(int id, Parm& rec) {
  const uint8_t* p;
  int r = direct("nlgetpar", kKeyParm, id, head().nparams, kFillFailed, p);
  // The string id and the next id in the record are not checked here; the read that follows them
  // does it.
  if (r == 0) rec = decode_parm(p);
  return r;
}

int nlgnodid(int p2ndid, int& nodeid) { return get_node_id(p2ndid, nodeid); }

int nlgetstr(int32_t strid, char* buf, std::size_t bufsize) {
  const uint8_t* p;
  // A string id is a byte offset into CBUF, whose record size is 1, so the same window arithmetic
  // serves for strings.
  int r = direct("nlgetstr", kKeyCbuf, strid, head().cbufsiz, kFillFailed, p);
  if (r != 0) return r;
  // A CBUF window always ends with a NUL, so the string ends inside it.
  const Cache& c = nlstate().cache[kKeyCbuf];
  std::size_t room = static_cast<std::size_t>(c.last - strid + 1);
  const void* end = std::memchr(p, 0, room);
  std::size_t len = end ? static_cast<const uint8_t*>(end) - p : room;
  // The NUL needs room too: a string of 39 characters takes a buffer of 40. On failure the buffer
  // is left untouched.
  if (!end || !buf || len + 1 > bufsize)
    return log_failure("nlgetstr", format_text("String id: %ld  exceeds buffer size. ", static_cast<long>(strid)));
  std::memcpy(buf, p, len + 1);
  return 0;
}

// ---- composite reads ---------------------------------------------------------

int nlfndcdf(int id, Cdef& rec, char* name, std::size_t namesize) {
  static const char* me = "nlfndcdf";
  if (!nlstate().started) return log_failure(me, kNotStarted);
  if (id < 0) return log_failure(me, kNegativeId);
  int r = nlgetcdf(id, rec);
  // An id past the table passes through unlogged. Other failures are logged once by the inner read
  // and again here with the outer call's name.
  if (r == -1) return -1;
  if (r != 0) return log_failure(me, format_text("Failed to get CDEF id: %d. ", id));
  Parm pm;
  // The id comes from a stored record, so even a -1 from this read counts as a failure. The
  // caller's CDEF record is already filled by then.
  if (nlgetpar(rec.extname, pm) != 0)
    return log_failure(me, format_text("Failed to get PARM id: %d. ", rec.extname));
  if (nlgetstr(pm.strid, name, namesize) != 0)
    return log_failure(me, format_text("Failed to get STRING id: %ld. ", static_cast<long>(pm.strid)));
  return 0;
}

int nlgetcdn(int id, char* name, std::size_t namesize) {
  static const char* me = "nlgetcdn";
  constexpr std::size_t kFnamelen = 40;
  State& s = nlstate();
  if (!s.started) return log_failure(me, kNotStarted);
  if (id < 0) return log_failure(me, kNegativeId);
  if (id >= head().ncmpdef) return -1;
  if (!inwindow(kKeyCdef, id) && nlfillmm(kKeyCdef, id) != 0)
    return log_failure(me, format_text("Failed to fill CDEF cache with id: %ld. ", static_cast<long>(id)));
  const Cache& c = s.cache[kKeyCdef];
  // Takes the one field needed straight from the cached record instead of decoding it all, so the
  // pin range check of nlgetcdf does not apply to this read. It is copied out before the PARM and
  // string reads.
  int extname = le::get_i16(c.buf + static_cast<std::size_t>(id - c.first) * kCdefSize + layout::cdef::extname);
  Parm pm;
  if (nlgetpar(extname, pm) != 0) return log_failure(me, format_text("Failed to get parm id: %d. ", extname));
  // Read whole (a string never outgrows its CBUF window), so that every
  // name of 40 characters or more gets the FNAMELEN text.
  std::vector<char>& strbuf = s.strbuf;
  // The shared buffer grows to the window size plus a NUL and is not shrunk here.
  std::size_t need = std::size_t{s.cache[kKeyCbuf].count} + 1;
  if (strbuf.size() < need) strbuf.resize(need);
  char* value = strbuf.data();
  if (nlgetstr(pm.strid, value, strbuf.size()) != 0)
    return log_failure(me, format_text("Failed to get string id: %ld. ", static_cast<long>(pm.strid)));
  std::size_t len = std::strlen(value);
  // The longest name accepted has 39 characters, whatever the size of the caller's buffer.
  if (len >= kFnamelen) return log_failure(me, "External name exceeds FNAMELEN bytes. ");
  if (!name || len + 1 > namesize)
    return log_failure(me, format_text("Name of CDEF id: %d  exceeds buffer size. ", id));
  std::memcpy(name, value, len + 1);
  return 0;
}

// ---- walks of definitions and instances --------------------------------------

namespace {

// Starts a walk at record 0. The cursor holds the id to read next, and -1 means no walk is open;
// it is cleared before the read, so an empty table or a failure leaves no walk behind.
template <class Rec>
int first_walk(const char* me, int (*get)(int, Rec&), int& cursor, Rec& rec, int& id,
               const char* failed) {
  id = -1;
  cursor = -1;
  if (!nlstate().started) return log_failure(me, kNotStarted);
  int r = get(0, rec);
  if (r == -1) return -1;
  if (r != 0) return log_failure(me, failed);
  id = 0;
  cursor = 1;
  return 0;
}

// Gives the record at the cursor and moves on. With 3 records the first call gives 0, the next
// calls give 1 and 2, and the one after finds cursor 3 at the limit and returns -1.
template <class Rec>
int next_walk(const char* me, int (*get)(int, Rec&), int& cursor, int limit, Rec& rec, int& id,
              const char* notfirst, const char* failedfmt) {
  id = -1;
  int cur = cursor;
  // Cleared ahead of every check and set again only on success, so a walk that ended or failed
  // must be restarted with its first call.
  cursor = -1;
  if (!nlstate().started) return log_failure(me, kNotStarted);
  if (cur == -1) return log_failure(me, notfirst);
  if (cur >= limit) return -1;
  int r = get(cur, rec);
  if (r == -1) return -1;
  if (r != 0) return log_failure(me, format_text(failedfmt, cur));
  id = cur;
  cursor = cur + 1;
  return 0;
}

}  // namespace

int nl1stcdf(Cdef& rec, int& id) {
  return first_walk("nl1stcdf", nlgetcdf, nlstate().cdfcursor, rec, id, "Failed to get first CDEF. ");
}

int nlnxtcdf(Cdef& rec, int& id) {
  return next_walk("nlnxtcdf", nlgetcdf, nlstate().cdfcursor, head().ncmpdef, rec, id,
                   "NL1STCDF must be called first. ", "Failed to get CDEF id: %d. ");
}

// Instances have a cursor of their own, so this walk and the one over definitions can run side by
// side.
int nl1stciv(Cinv& rec, int& id) {
  return first_walk("nl1stciv", nlgetciv, nlstate().civcursor, rec, id, "Failed to get 1st CINV. ");
}

int nlnxtciv(Cinv& rec, int& id) {
  return next_walk("nlnxtciv", nlgetciv, nlstate().civcursor, head().ncmpinv, rec, id,
                   "NL1STCIV must be called first. ", "Failed to get CINV record: %d. ");
}

// ---- parameter chains ----------------------------------------------------------

namespace {

const char* const kOwnerName[5] = {"", "CDEF", "PDEF", "CINV", "NODE"};

// Reads the owner and gives the head of its chain.
int chain_head(int key, int owner, int& first) {
  // The value in first counts only when the result is 0. The default case serves NODE, as nl1stpar
  // has already refused keys outside the range.
  int r;
  switch (key) {
    case kParCdef: {
      Cdef d;
      r = nlgetcdf(owner, d);
      first = d.cdefpars;
      break;
    }
    case kParPdef: {
      Pdef d;
      r = nlgetpin(owner, d);
      first = d.pdefpars;
      break;
    }
    case kParCinv: {
      Cinv d;
      r = nlgetciv(owner, d);
      first = d.cinvpars;
      break;
    }
    default: {
      Node d;
      r = nlfndnod(owner, d);
      first = d.nodepars;
      break;
    }
  }
  return r;
}

}  // namespace

int nl1stpar(int key, int owner, Parm& rec) {
  static const char* me = "nl1stpar";
  State& s = nlstate();
  if (!s.started) return log_failure(me, kNotStarted);
  if (key < kParCdef || key > kParNode) return log_failure(me, format_text("Unknown key: %d  specified. ", key));
  // One walk is kept per owner kind: a CINV chain and a NODE chain can be followed together, but a
  // second CINV chain replaces the first.
  ParWalk& w = s.par[key];
  // Reset before any read, so that a failure or an empty chain cannot leave an older walk to be
  // continued.
  w = ParWalk{};
  const char* x = kOwnerName[key];
  int first = -1;
  if (chain_head(key, owner, first) != 0) return log_failure(me, format_text("Failed to %s id: %d. ", x, owner));
  if (first == -1) return -1;
  if (nlgetpar(first, rec) != 0) return log_failure(me, format_text("Failed to %s-PARM id: %d. ", x, first));
  w.owner = owner;
  w.next = rec.nextpar;
  w.steps = 1;
  return 0;
}

int nlnxtpar(int key, int owner, Parm& rec) {
  static const char* me = "nlnxtpar";
  State& s = nlstate();
  if (!s.started) return log_failure(me, kNotStarted);
  if (key < kParCdef || key > kParNode) return log_failure(me, format_text("Unknown key: %d  specified. ", key));
  ParWalk& w = s.par[key];
  const char* x = kOwnerName[key];
  if (w.owner == -1) return log_failure(me, format_text("NL1STPAR not called (%s). ", x));
  // The owner is passed again on each call to catch a walk that another owner of the same kind has
  // since taken over.
  if (owner != w.owner) return log_failure(me, format_text("Given id: %d inconsistent (%s).", owner, x));
  if (w.next == -1) {
    // The end closes the walk; one more call is then logged as lacking its NL1STPAR.
    w.owner = -1;
    return -1;
  }
  // A chain holds each record at most once; more steps than records loop.
  if (w.steps >= head().nparams)
    return log_failure(me, format_text("Parameter chain of %s id: %d loops. ", x, owner));
  int id = w.next;
  if (nlgetpar(id, rec) != 0) return log_failure(me, format_text("Failed to get %s-PARM %d.", x, id));
  // The position moves only after a successful read, so a failed call leaves the walk where it
  // was.
  w.next = rec.nextpar;
  ++w.steps;
  return 0;
}

// ---- pin walk ------------------------------------------------------------------

int nl1stpin(int cinvid, int& p2ndid, Pdef& pin, int& nodeid) {
  static const char* me = "nl1stpin";
  State& s = nlstate();
  // Any earlier pin walk is dropped at once, even if this call then fails.
  s.pin = PinWalk{};
  p2ndid = nodeid = -1;
  if (!s.started) return log_failure(me, kNotStarted);
  if (cinvid < 0) return log_failure(me, "Record id must be >= 0.");
  Cinv inst;
  if (nlgetciv(cinvid, inst) != 0) return log_failure(me, format_text("Failed to get CINV id: %d. ", cinvid));
  // An instance without pins returns -1 before its definition is read, and no walk is opened.
  if (inst.cinvpins == -1) return -1;
  int node;
  if (nlgnodid(inst.cinvpins, node) != 0)
    return log_failure(me, format_text("Failed to get NODEID for: %d. ", inst.cinvpins));
  Cdef def;
  if (nlgetcdf(inst.cdefid, def) != 0)
    return log_failure(me, format_text("Failed to get CDEF id: %d. ", inst.cdefid));
  if (def.numpins <= 0) return -1;
  Pdef pd;
  if (nlgetpin(def.cdefpins, pd) != 0)
    return log_failure(me, format_text("Failed to get PDEF id: %d. ", def.cdefpins));
  // Results are handed out only after all four reads have succeeded; until then both ids stay -1.
  p2ndid = inst.cinvpins;
  nodeid = node;
  pin = pd;
  // The instance's PNOD records and the definition's PDEF records run in parallel, in consecutive
  // ids. With 4 pins, cinvpins 20 and cdefpins 10, this call gives PNOD 20 with PDEF 10 and leaves
  // 3 pins, starting at 21 and 11.
  s.pin = PinWalk{cinvid, def.numpins - 1, inst.cinvpins + 1, def.cdefpins + 1};
  return 0;
}

int nlnxtpin(int cinvid, int& p2ndid, Pdef& pin, int& nodeid) {
  static const char* me = "nlnxtpin";
  State& s = nlstate();
  p2ndid = nodeid = -1;
  if (!s.started) return log_failure(me, kNotStarted);
  if (s.pin.inst == -1) return log_failure(me, "NL1STPIN not called. ");
  // There is a single pin walk for all instances, so starting one on another instance makes calls
  // for the first one fail here.
  if (cinvid != s.pin.inst) return log_failure(me, format_text("Record id: %d is inconsistent. ", cinvid));
  if (s.pin.remaining <= 0) {
    s.pin = PinWalk{};
    return -1;
  }
  Pdef pd;
  int pdef = s.pin.nextpdef, pnod = s.pin.nextpnod, node;
  // The remaining count says this pin exists, so an id past the table is a logged failure and not
  // the end of the walk.
  if (get_pin(pdef, pd) != 0) return log_failure(me, format_text("Failed NLGETPIN: %d. ", pdef));
  if (get_node_id(pnod, node) != 0) return log_failure(me, format_text("Failed NLGNODID id: %d. ", pnod));
  p2ndid = pnod;
  nodeid = node;
  pin = pd;
  // Both ids must advance together, or pins would be paired with the wrong nodes. After a failed
  // read above, neither has moved.
  ++s.pin.nextpnod;
  ++s.pin.nextpdef;
  --s.pin.remaining;
  return 0;
}

// ---- attributes of an instance -------------------------------------------------

namespace {

// Finds the parameter `name` in the chain of an instance: 0 with it, -1
// when the chain lacks it, -99 logged.
int find_attr(const char* me, const Cinv& inst, const char* name, Parm& pm, const char* getfmt) {
  if (!nlstate().started) return log_failure(me, kNotStarted);
  int id = inst.cinvpars;
  if (id == -1) return -1;
  // Checked ahead of the loop so that a bad id stored in the instance gets its own log text.
  if (id < 0 || id >= head().nparams)
    return log_failure(me, format_text("Bad parm id: %d  stored in CINV. ", id));
  for (int steps = 0;; ++steps) {
    // Stops a chain that runs in a circle: with 3 parameters and a chain 0, 1, 0, the reads at
    // steps 0, 1 and 2 pass and step 3 is refused.
    if (steps >= head().nparams)
      return log_failure(me, format_text("Parameter chain loops at parm id: %d. ", id));
    if (nlgetpar(id, pm) != 0) return log_failure(me, format_text(getfmt, id));
    // The first match in chain order wins, and pm is left holding it.
    if (name_cmp(pm.name, name, 8) == 0) return 0;
    id = pm.nextpar;
    if (id == -1) return -1;
  }
}

int attr_value(const char* me, const Cinv& inst, const char* name, char* buf, std::size_t bufsize,
               const char* getfmt, const char* strfmt) {
  Parm pm;
  int r = find_attr(me, inst, name, pm, getfmt);
  // A missing attribute comes back as -1 without a log entry; a chain failure has already been
  // logged.
  if (r != 0) return r;
  if (nlgetstr(pm.strid, buf, bufsize) != 0)
    return log_failure(me, format_text(strfmt, static_cast<long>(pm.strid)));
  return 0;
}

}  // namespace

int nlgtrefn(const Cinv& inst, char* buf, std::size_t bufsize) {
  return attr_value("nlgtrefn", inst, "PECREFD", buf, bufsize, "Failed to get parm id: %d.",
                    "Failed to get string id: %ld.");
}

int nlgtrefs(const Cinv& inst, const char* attr, char* buf, std::size_t bufsize) {
  return attr_value("nlgtrefs", inst, attr, buf, bufsize, "Failed to get parm id: %d. ",
                    "Failed to get string id: %ld. ");
}

namespace {
const char* const kRefp = "nlgtrefp";
}

// The value given points into the shared buffer, so it holds only until the next call here or to
// nlgetcdn, which uses the same buffer.
int pin_number_value(const Cinv& inst, const char*& value) {
  // A string never outgrows the CBUF window that holds it, so a buffer of
  // the window's size takes any value: parts with many pins have long ones.
  std::vector<char>& strbuf = nlstate().strbuf;
  std::size_t need = std::size_t{nlstate().cache[kKeyCbuf].count} + 1;
  if (strbuf.size() < need) strbuf.resize(need);
  value = strbuf.data();
  return attr_value(kRefp, inst, "PECPNUM", strbuf.data(), strbuf.size(),
                    "Failed to get parm id: %d. ", "Failed to get string id: %ld. ");
}

namespace {

// True when a record's name field names the 7-character `name` as the
// lookups compare it (name_cmp over the decoded name): its 7 characters,
// then a blank or a NUL.
bool is_name7(const uint8_t* field, const char (&name)[8]) {
  // The eighth byte is tested so that a longer name with the same start, such as PECREFDX, does
  // not match.
  return std::memcmp(field, name, 7) == 0 && (field[7] == ' ' || field[7] == '\0');
}

// The string at `strid` when it lies whole in the CBUF window (as nlgetstr
// would read it without a fill); false otherwise.
bool string_in_window(int32_t strid, std::string_view& value) {
  if (strid < 0 || strid >= head().cbufsiz || !inwindow(kKeyCbuf, strid)) return false;
  const Cache& c = nlstate().cache[kKeyCbuf];
  const uint8_t* p = c.buf + (strid - c.first);
  const std::size_t room = static_cast<std::size_t>(c.last - strid + 1);
  const void* end = std::memchr(p, 0, room);
  // Without a NUL in the window the end of the string is unknown, and the caller gets no answer.
  if (!end) return false;
  // The view points into the cache itself and goes stale when CBUF is next filled.
  value = std::string_view(reinterpret_cast<const char*>(p), static_cast<const uint8_t*>(end) - p);
  return true;
}

}  // namespace

// Finds both names in one pass over records already in the windows, without filling a cache or
// logging. A return of -1 means only that this way gives no answer; a name the chain lacks shows
// as a return of 0 with its own result at -1.
int instance_names(const Cinv& inst, char* ref, std::size_t refsize, int& refresult,
                   std::string_view& pnum, int& pnumresult) {
  // Either result may already be 0 when the function gives up, so the return value has to be
  // looked at first.
  refresult = pnumresult = -1;
  const State& s = nlstate();
  if (!s.started) return -1;
  // The walk goes as far as the later of the two names, past every record
  // either lookup reads, with the same checks: where it answers, both
  // lookups succeed with the same records.
  int32_t refstr = -1, pnumstr = -1;
  const int nparams = head().nparams;
  const Cache& pc = s.cache[kKeyParm];
  for (int id = inst.cinvpars, steps = 0; id != -1; ++steps) {
    // Leaving the window, a bad id or too many steps all end the attempt, leaving fills and log
    // texts to the ordinary lookups.
    if (id < 0 || id >= nparams || steps >= nparams || !inwindow(kKeyParm, id)) return -1;
    // Only the fields the lookups look at are read from the record.
    const uint8_t* rec = pc.buf + static_cast<std::size_t>(id - pc.first) * kParmSize;
    // Testing the result first keeps the earliest match, as find_attr does, when a name occurs
    // twice.
    if (refresult != 0 && is_name7(rec + layout::parm::name, "PECREFD")) {
      refresult = 0;
      refstr = le::get_i32(rec + layout::parm::strid);
    } else if (pnumresult != 0 && is_name7(rec + layout::parm::name, "PECPNUM")) {
      pnumresult = 0;
      pnumstr = le::get_i32(rec + layout::parm::strid);
    }
    // Records after the later match are not looked at, so a fault further along the chain does not
    // matter here.
    if (refresult == 0 && pnumresult == 0) break;
    id = le::get_i16(rec + layout::parm::nextpar);
  }
  std::string_view refvalue, pnumvalue;
  // Both strings are found and measured before anything is copied, so ref is unchanged whenever -1
  // is returned.
  if (refresult == 0 && (!string_in_window(refstr, refvalue) || !ref || refvalue.size() + 1 > refsize))
    return -1;
  // pin_number_value's buffer takes the whole window, so any value fits.
  if (pnumresult == 0 && !string_in_window(pnumstr, pnumvalue)) return -1;
  if (refresult == 0) {
    std::memcpy(ref, refvalue.data(), refvalue.size());
    ref[refvalue.size()] = '\0';
  }
  // This view lies in the CBUF window and must be used or copied before another string read can
  // refill it. It is empty when the chain lacks the name.
  pnum = pnumvalue;
  return 0;
}

// Gives the blank-separated token k, counted from 0, going on from where the cursor stands. In "A1
// B2 C3", k = 1 skips to position 3 and gives "B2". The cursor stays at the token's start, so the
// same k can be asked again, but it does not go back: use one cursor with rising k.
bool pin_number_token(std::string_view value, int k, PinNumberCursor& cur, std::string_view& token) {
  // Skipping a token moves to the next blank and one past it.
  const std::size_t len = value.size();
  while (cur.index < k && cur.pos < len) {
    while (cur.pos < len && value[cur.pos] != ' ') ++cur.pos;
    // Just one blank is passed, so two blanks in a row enclose an empty token: in "A  B", token 1
    // is empty and token 2 is "B".
    if (cur.pos < len) ++cur.pos;
    ++cur.index;
  }
  if (cur.index < k) cur.index = k;
  // No token starts at the end of the value, so a trailing blank does not add an empty one.
  if (cur.pos >= len) return false;
  // A token is cut at 8 characters. The cursor is not moved past it, so the next skip still runs
  // to the blank and drops the rest.
  std::size_t n = 0;
  while (n < 8 && cur.pos + n < len && value[cur.pos + n] != ' ') ++n;
  token = value.substr(cur.pos, n);
  return true;
}

int nlgtrefp(const Cinv& inst, int k, char* buf, std::size_t bufsize) {
  const char* me = kRefp;
  const char* value = nullptr;
  int r = pin_number_value(inst, value);
  // An instance without the attribute gives -1 with nothing logged, unlike a pin number beyond the
  // list.
  if (r != 0) return r;
  // Each call scans from the start of the value. To read many pins in order, pin_number_value with
  // one kept cursor avoids the repeated scan.
  PinNumberCursor cur;
  std::string_view token;
  if (!pin_number_token(value, k, cur, token))
    return log_failure(me, format_text("Bad pin# (%d) given OR null string. ", k));
  if (!buf || token.size() + 1 > bufsize)
    return log_failure(me, format_text("Pin# (%d) exceeds buffer size. ", k));
  // The token is a view without a NUL of its own, so the terminator is added after the copy.
  std::memcpy(buf, token.data(), token.size());
  buf[token.size()] = '\0';
  return 0;
}

}  // namespace netlist
