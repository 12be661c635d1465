// Netlist database: loads a netlist file into work files in the current
// directory and reads its records through small caches.
//
// Return convention of every access routine: 0 success; -1 no such record
// or end of walk (nothing logged); -99 failure: one entry is appended to
// NLERR.MSG and the library is stopped, so every later call fails with
// "NLSTART not called or previous error. " until the next nlstart.
//
// Buffers: every routine that copies a string takes the caller's buffer
// size; a value that does not fit (with its NUL) is refused with -99 and a
// logged text, never copied past the buffer.
//
// Damaged netlists: nlloadnl returns -4 for a file that ends before the end
// of its header or of a section (-2 from nlopennl when it ends before the
// version word). Ids that point outside their section are refused with -99
// where a record is read: "Bad CDEF id: %d  stored in CINV. ", "Bad PNOD id:
// %d  stored in CINV. " (nlgetciv), "Bad PDEF id: %d  stored in CDEF. "
// (nlgetcdf: pins beyond PDEF), "Bad NODE id: %d  stored in PNOD. "
// (nlgnodid); a parameter chain longer than nparams loops: "Parameter chain
// of %s id: %d loops. " (nlnxtpar), "Parameter chain loops at parm id: %d. "
// (nlgtrefn, nlgtrefp, nlgtrefs). Overlong values: "String id: %ld  exceeds
// buffer size. " (nlgetstr), "Name of CDEF id: %d  exceeds buffer size. "
// (nlgetcdn), "Pin# (%d) exceeds buffer size. " (nlgtrefp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/netlist.h"

namespace netlist {

// Records, their sizes and the file layout: formats/netlist.h.

// Parameter chain keys.
enum ParKey { kParCdef = 1, kParPdef = 2, kParCinv = 3, kParNode = 4 };

// Cache sizes for nlsetcsz, in the order CDEF, PDEF, NODE, CINV, PNOD, PARM, CBUF.
struct CacheSizes {
  uint16_t count[7] = {};
};

// ---- load and files --------------------------------------------------------

[[nodiscard]] int nlloadnl(const char* path);
// nlloadnl for a reader of the definitions alone (CDEF and PDEF records,
// parameters, strings): the same checks, return codes and work files, but
// the NODE, CINV and PNOD work files are left empty, and the caches refuse
// to read them (-99, logged) until the next load.
[[nodiscard]] int load_definitions(const char* path);
[[nodiscard]] int nlopennl(const char* path);
int nldelwkf();
// nlstop and nldelwkf for a reader that loads another netlist next: the
// work files stay in place and open, and the next load empties and writes
// them instead of creating them again (each is created afresh when the
// open seam refuses its name); a load deletes those it does not write, as
// nldelwkf deletes them all.
int keep_work_files();
int nldelefi(const char* path);
[[nodiscard]] int nlfexist(const char* path);
const Header& nlheader();
// True when `path` names one of the library's own files in the current
// directory (a work file, PAR2.WKF or NLERR.MSG), which a load or a log
// entry would overwrite or delete.
bool nlworkname(const char* path);
// True when `path` names an existing file whose header probes as a netlist
// (version 3 or 2): a report created over it would destroy an input.
bool is_netlist_file(const char* path);
// Which of `names` (at most 32, each of at most 8 characters) some
// attribute of a netlist file is named, a bit each, read from the file's
// attribute table alone (the netlist is not loaded); 0 when it cannot be read.
unsigned attribute_names_in(const char* path, const std::vector<std::string>& names);
// What is wrong with a netlist file, for a user ("ends inside its CINV
// table: ..."), found by reading its header and size; empty when nothing.
std::string describe_netlist_problem(const char* path);
// The first failure the library logged since the last load, with the
// netlist's name; empty when none.
std::string last_failure();
// Why a run over these netlists failed, for a user: the first netlist with
// a problem of its own, else the first write that came up short, else the
// library's first logged failure; empty when none is known.
std::string failure_cause(const std::vector<std::string>& netlists);

// ---- lifecycle -------------------------------------------------------------

[[nodiscard]] int nlstart();
int nlstop();
[[nodiscard]] int nlsetcsz(const CacheSizes& sizes);
bool nlstarted();
void nlerrmsg(const char* text, const char* caller);

// ---- direct reads ----------------------------------------------------------

[[nodiscard]] int nlgetcdf(int id, Cdef& rec);
[[nodiscard]] int nlgetpin(int id, Pdef& rec);
[[nodiscard]] int nlgetciv(int id, Cinv& rec);
[[nodiscard]] int nlfndnod(int id, Node& rec);
[[nodiscard]] int nlgetpar(int id, Parm& rec);
[[nodiscard]] int nlgnodid(int p2ndid, int& nodeid);
[[nodiscard]] int nlgetstr(int32_t strid, char* buf, std::size_t bufsize);

// ---- composite reads -------------------------------------------------------

[[nodiscard]] int nlfndcdf(int id, Cdef& rec, char* name, std::size_t namesize);
[[nodiscard]] int nlgetcdn(int id, char* name, std::size_t namesize);

// ---- walks -----------------------------------------------------------------

[[nodiscard]] int nl1stcdf(Cdef& rec, int& id);
[[nodiscard]] int nlnxtcdf(Cdef& rec, int& id);
[[nodiscard]] int nl1stciv(Cinv& rec, int& id);
[[nodiscard]] int nlnxtciv(Cinv& rec, int& id);
[[nodiscard]] int nl1stpar(int key, int owner, Parm& rec);
[[nodiscard]] int nlnxtpar(int key, int owner, Parm& rec);
[[nodiscard]] int nl1stpin(int cinvid, int& p2ndid, Pdef& pin, int& nodeid);
[[nodiscard]] int nlnxtpin(int cinvid, int& p2ndid, Pdef& pin, int& nodeid);

// ---- attributes of an instance ---------------------------------------------

[[nodiscard]] int nlgtrefn(const Cinv& inst, char* buf, std::size_t bufsize);                 // PECREFD
[[nodiscard]] int nlgtrefp(const Cinv& inst, int k, char* buf, std::size_t bufsize);          // PECPNUM token k
[[nodiscard]] int nlgtrefs(const Cinv& inst, const char* attr, char* buf, std::size_t bufsize);
// The whole PECPNUM value, read exactly as nlgtrefp reads it (same results,
// same logged texts); `value` stays valid until the next nlgtrefp or pin_number_value.
[[nodiscard]] int pin_number_value(const Cinv& inst, const char*& value);
// The reference name (as nlgtrefn copies it into `ref`) and the whole
// PECPNUM value (as pin_number_value gives it) of an instance, found in one
// walk of its parameter chain; the first parameter of each name counts.
// Read-only: it never logs and never moves a cache window. 0 with both
// answers (refresult and pnumresult 0 found, -1 absent); -1 when it cannot
// answer (a parameter or string outside the windows in the caches, a damaged
// chain or string, a name too long for `ref`), and the caller then asks
// nlgtrefn and pin_number_value. `pnum` stays valid until the CBUF cache moves.
[[nodiscard]] int instance_names(const Cinv& inst, char* ref, std::size_t refsize, int& refresult,
                                 std::string_view& pnum, int& pnumresult);

// ---- nets and owners -------------------------------------------------------

[[nodiscard]] int nlnod2pn(int nodeid, int& p2ndid, int& start);
[[nodiscard]] int nlpn2idc(int p2ndid, int& cinvid, int& pinpos);
[[nodiscard]] int nlpn2civ(int p2ndid, Cinv& inst, int& pinpos);

// ---- indexes ---------------------------------------------------------------
// Read-only answers from the in-memory indexes the searches build over the
// work files. They never move a cache window and never log; -1 means the
// index cannot answer (library not started, a work file unlike its header,
// no memory, an owner the index does not know), and the caller then asks
// nlnod2pn or nlpn2idc, which give the same answers.

// The PNOD indexes of net `nodeid` in increasing order, exactly those that
// nlnod2pn lists from start 0; `pins` stays valid until the next nlstop.
[[nodiscard]] int pins_of_net(int nodeid, const int32_t*& pins, int32_t& count);
// The instance whose pin range holds pin p2ndid and the pin's position in
// it, as nlpn2idc answers (known while the pin ranges of the instances lie
// in id order, apart and increasing).
[[nodiscard]] int owner_of_pin(int p2ndid, int& cinvid, int& pinpos);
// True when owner_of_pin knows the owner of every pin that has one.
[[nodiscard]] bool owners_known();

// Where a token of a PECPNUM value starts: its byte position and number.
struct PinNumberCursor {
  std::size_t pos = 0;
  int index = 0;
};
// Pin-number token k of a PECPNUM value, cut as nlgtrefp cuts it (tokens
// are separated by exactly one blank; a token gives at most 8 characters).
// The cursor, at token cur.index <= k, moves to token k, so that tokens
// asked in increasing order cost one pass; false when there is no token k.
bool pin_number_token(std::string_view value, int k, PinNumberCursor& cur, std::string_view& token);

// ---- helpers ---------------------------------------------------------------

int nlnamcpy(char* dst, const char* src, int len);
[[nodiscard]] int nlnamcmp(const char* recname, const char* name, int len);

// Resets the whole library, header and first-start flag included (tests).
void nltestreset();

// The nodes of PNOD entries first .. first + count - 1, as nlgnodid gives
// them, read from the PNOD index at once; -1 when the index cannot answer
// or nlgnodid would refuse one of them (never logs, moves no cache window).
[[nodiscard]] int nodes_of_pins(int32_t first, int count, int16_t* nodes);

// True when the instances' pin ranges lie apart, in increasing order, within
// the PNOD records: then the instance whose range holds a pin is its owner,
// as owner_of_pin gives it (whose table is not filled by this test).
[[nodiscard]] bool owner_ranges_apart();

}  // namespace netlist
