// Netlist set-up, run tables and the helpers shared by the report writers.
#include <cstring>
#include <new>

#include "platform/bytes.h"
#include "platform/platform.h"
#include "rules/internal.h"

namespace rules {

// ---- netlist set-up ----------------------------------------------------------

int rchdrchk() {
  // Needs a loaded netlist, since it reads the header in memory. The node count is not tested
  // here, so a netlist with no nets passes.
  const netlist::Header& h = netlist::nlheader();
  if (h.ncmpdef == 0 || h.npindef == 0 || h.ncmpinv == 0 || h.npininv == 0 || h.nparams == 0 ||
      h.cbufsiz == 0)
    return -99;
  return 0;
}

namespace {

// Element count of one cache: all records when they fit the byte limit.
uint16_t cache_count(int16_t records, long recsize, long limit) {
  long n = records < 0 ? 0 : records;
  // With a limit of 10000 bytes and records of 64, 100 records need 6400 and are all cached; 300
  // need 19200, so the count becomes 10000 / 64 = 156. A negative record count is treated as 0.
  if (n * recsize <= limit) return static_cast<uint16_t>(n);
  return static_cast<uint16_t>(limit / recsize);
}

}  // namespace

netlist::CacheSizes cache_sizes_for(const netlist::Header& h) {
  // Large netlists keep the caches small so the per-net tables fit.
  const bool large = h.nnodes >= 11500;
  netlist::CacheSizes c;
  c.count[0] = cache_count(h.ncmpdef, netlist::kCdefSize, large ? 10000 : 22000);
  c.count[1] = cache_count(h.npindef, netlist::kPdefSize, large ? 10000 : 22000);
  c.count[2] = cache_count(h.nnodes, netlist::kNodeSize, large ? 10000 : 65000);
  c.count[3] = cache_count(h.ncmpinv, netlist::kCinvSize, large ? 10000 : 65000);
  c.count[4] = cache_count(h.npininv, netlist::kPnodSize, large ? 10000 : 32767);
  c.count[5] = cache_count(h.nparams, netlist::kParmSize, 65000);
  c.count[6] = 65000;
  return c;
}

int rcsetnl(std::string& name) {
  // The caller's string itself is changed to upper case, and stays so when the load fails.
  name = platform::upper(name);
  int r = netlist::nlloadnl(name.c_str());
  switch (r) {
    case -99: rcmsg(1); return -99;
    case -3: rcmsg(6); return -3;
    case -2: rcmsg(2); return -2;
    case -1: rcmsg(1); return -1;   // the file cannot be opened
    case -4: rcmsg(3); return -4;   // a table is shorter than its count
    default: break;
  }
  r = rchdrchk();
  if (r != 0) {
    rcmsg(3);
    return r;
  }
  // A refused set leaves the default sizes, which nlstart then takes.
  (void)netlist::nlsetcsz(cache_sizes_for(netlist::nlheader()));
  // The first failure is not reported. Message 4 appears only when the second try fails too, and
  // the caller then gets the second result.
  if (netlist::nlstart() != 0) {
    // nlstop restores the default cache sizes for the second try.
    netlist::nlstop();
    r = netlist::nlstart();
    if (r != 0) {
      rcmsg(4);
      return r;
    }
  }
  return 0;
}

// ---- counters and tables -----------------------------------------------------

void rcreset() {
  RunState& s = rc();
  // The count is held within 0 to kMaxKeywords, so a value out of range cannot carry the loop past
  // the keyword limit.
  int n = s.rcnkeywd < 0 ? 0 : (s.rcnkeywd > kMaxKeywords ? kMaxKeywords : s.rcnkeywd);
  for (int k = 0; k < n; ++k) {
    s.rckwsum[k] = 0.0f;
    s.rckwfnd[k] = 0;
  }
  for (int16_t& c : s.rcnrule) c = 0;
  s.rcnpkerr = s.rcnpgerr = 0;
  s.rcnsheet = s.rcnmacro = s.rcnskip = 0;
  s.rcnspare = s.rcnflcmp = 0;
  s.rcnflin = s.rcnflout = s.rcnflio = s.rcnfloc = 0;
  s.rcnunpk = s.rcndupl = s.rcnmism = 0;
  s.rclastfl = -1;
  // set_tables allocates nothing while this flag is set, so one left by an earlier run has to be
  // cleared before the next.
  s.rcfatal = 0;
  s.rcnmsg = 0;
  // This sizes the used flags from the waiver list, and match then indexes them by list position;
  // the waivers must therefore be loaded before the reset.
  reset_waiver_run();
  free_net_tables();
  free_tie_table();
}

namespace {

bool alloc_table(std::vector<int16_t>& table, long entries, int16_t value) {
  // A refusal by the platform and a bad_alloc both come back as false, so callers handle the two
  // alike.
  if (!platform::may_allocate()) return false;
  try {
    table.assign(static_cast<std::size_t>(entries), value);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Swapping with an empty vector gives the memory back; clear() would keep the capacity.
void free_table(std::vector<int16_t>& table) { std::vector<int16_t>().swap(table); }

}  // namespace

// Turns the rule switches into group flags: rule 1 sets grpflt, rules 2 to 6 grpnet, rule 7 grptie
// and rules 8 to 10 grppkg. Only the net and tie groups get tables here, so the netlist header
// must be loaded first.
void set_tables() {
  RunState& s = rc();
  s.grpflt = s.rcrule[1] != 0;
  s.grpnet = false;
  for (int k = 2; k <= 6; ++k) s.grpnet = s.grpnet || s.rcrule[k] != 0;
  s.grptie = s.rcrule[7] != 0;
  s.grppkg = s.rcrule[8] != 0 || s.rcrule[9] != 0 || s.rcrule[10] != 0;

  const netlist::Header& h = netlist::nlheader();
  if (s.grpnet && !s.rcfatal) {
    // 100 nodes give 102 entries, indices 0 to 101; a zero or negative count still gives two.
    long n = (h.nnodes < 0 ? 0 : h.nnodes) + 2L;
    std::vector<int16_t>* tables[] = {&s.rcnetin, &s.rcnetout, &s.rcnetio,
                                      &s.rcnetoc, &s.rcnetoth, &s.rcnetpin};
    for (std::vector<int16_t>* t : tables) {
      if (!alloc_table(*t, n, 0)) {
        rcmsg(5);
        break;
      }
    }
    // The order of the tests matters: pins are marked only when rule 4 is on, and the extra table
    // is allocated only when mark_passive_pins returns true. A false from it is no error and
    // brings no message.
    if (!s.rcfatal && s.rcrule[4] && mark_passive_pins() && !alloc_table(s.rcnetpas, n, 0)) rcmsg(5);
  }
  if (s.grptie && !s.rcfatal) {
    long n = (h.ncmpinv < 0 ? 0 : h.ncmpinv) + 2L;
    if (!alloc_table(s.rctie, n, -1)) rcmsg(5);
  }
}

void free_net_tables() {
  RunState& s = rc();
  free_table(s.rcnetin);
  free_table(s.rcnetout);
  free_table(s.rcnetio);
  free_table(s.rcnetoc);
  free_table(s.rcnetoth);
  free_table(s.rcnetpin);
  free_table(s.rcnetpas);
  // The passive marks belong to the net tables and are released with them.
  std::vector<char>().swap(s.nets.passive);
}

void free_tie_table() { free_table(rc().rctie); }

// ---- names -------------------------------------------------------------------

std::string rcbasenm(const char* defname) {
  std::string n = defname ? defname : "";
  // The extension goes first, then the path: PARTS\NAND.CMP becomes PARTS\NAND and then NAND. Only
  // a dot exactly four characters from the end counts, so NAND.C keeps its ending. A null name
  // gives an empty string.
  if (n.size() >= 4 && n[n.size() - 4] == '.') n.resize(n.size() - 4);
  std::size_t slash = n.rfind('\\');
  if (slash != std::string::npos) n.erase(0, slash + 1);
  return n;
}

void rcstrip(char* text) {
  // The text is compacted in place, so the buffer must be writable. The write position never
  // passes the read position: "U1(A)" with its quotes becomes U1A.
  char* out = text;
  for (char* p = text; *p; ++p)
    if (*p != '"' && *p != '(' && *p != ')') *out++ = *p;
  *out = '\0';
}

// ---- instance path -----------------------------------------------------------

namespace {

// Line end and the continuation indent of a wrapped path.
void wrap(std::FILE* out, int width) { std::fprintf(out, "\n%-*s", width, std::string(50, ' ').c_str()); }

}  // namespace

// Prints the text padded to width, then the path from the instance up through its parents, and
// ends the line on failure too. Returns 0, or -99 with rcfatal set when a record cannot be read or
// the chain loops. A negative instid prints the text alone.
int prinptpth(std::FILE* out, const char* text, int width, int instid) {
  RunState& s = rc();
  // printf takes a negative width as left-justify with its positive value, and room would grow
  // beyond 79.
  if (width < 0) width = 0;
  std::fprintf(out, "%-*s", width, text);
  const long room = 79 - width;
  long used = 0;
  int result = 0;
  int cur = instid;
  bool at_top = false;  // stopped at the root or at a sheet
  netlist::Cinv inst;
  // A parent chain never has more links than there are instances; a longer
  // one is a cycle in a damaged netlist.
  long steps = netlist::nlheader().ncmpinv + 1L;
  while (cur >= 0) {
    // The count is lowered before the read, and the message below relies on that: steps is
    // negative only when the limit ran out. With 3 instances it starts at 4, so a fifth pass finds
    // 0, leaves -1 and reports a loop.
    if (steps-- <= 0 || netlist::nlgetciv(cur, inst) != 0) {
      std::fputs("\n** Failed to get parent comp invocation name.\n", out);
      platform::error_line(s.netname + ": the parent chain of instance " + std::to_string(instid) +
                           (steps < 0 ? " loops" : " cannot be read") + "; the check stopped");
      result = -99;
      s.rcfatal = 1;
      break;
    }
    if (cur == 0) {
      at_top = true;
      break;
    }
    netlist::Cdef def;
    char defname[96] = {};
    if (netlist::nlfndcdf(inst.cdefid, def, defname, sizeof defname) != 0) {
      std::fputs("\n** Failed to get component definition name.\n", out);
      result = -99;
      s.rcfatal = 1;
      break;
    }
    // The walk stops before this instance is printed, so neither a sheet nor the root appears as a
    // path element. inst keeps the record it stopped on, which the SHEET lookup below reads.
    if (def.cmptype == -2) {
      at_top = true;
      break;
    }
    // Definition PARTS\NAND.CMP with instance u1 gives <NAND:U1; an unnamed instance gives just
    // <NAND.
    std::string elem = "<" + rcbasenm(defname);
    std::string iname = platform::upper(record_name(inst.name));
    if (!iname.empty()) elem += ":" + iname;
    used += static_cast<long>(elem.size());
    if (used > room) {
      wrap(out, width);
      used = 0;
    }
    std::fputs(elem.c_str(), out);
    cur = inst.parentid;
  }
  if (at_top) {
    char sheet[kAttrBuf] = {};
    if (netlist::nlgtrefs(inst, "SHEET", sheet, sizeof sheet) == 0 && sheet[0] != '\0') {
      // The 2 counts the angle brackets printed around the sheet name.
      used += static_cast<long>(std::strlen(sheet)) + 2;
      if (used > room) {
        wrap(out, width);
        used = 0;
      }
      std::fprintf(out, "<%s>", sheet);
    }
  }
  std::fputs("\n", out);
  return result;
}

// ---- part-type attributes ----------------------------------------------------

int rcpkattr(const netlist::Cinv& inst, char* pksr, std::size_t pksrsize, char* pks2,
             std::size_t pks2size) {
  // Both results are emptied first, so the caller finds an empty string for an attribute that is
  // absent.
  if (pksrsize > 0) pksr[0] = '\0';
  if (pks2size > 0) pks2[0] = '\0';
  bool have1 = false, have2 = false;
  netlist::Parm par;
  long steps = netlist::nlheader().nparams + 1L;  // a longer chain is a cycle
  int r = netlist::nl1stpar(netlist::kParCdef, inst.cdefid, par);
  while (r == 0 && !(have1 && have2) && steps-- > 0) {
    // The name field holds at most 8 characters and may lack a closing zero, hence the bounded
    // length.
    std::string name(par.name, strnlen(par.name, 8));
    if (!have1 && name == "PECPKSR") {
      have1 = true;
      // An attribute whose string cannot be read still counts as found, with an empty value.
      if (netlist::nlgetstr(par.strid, pksr, pksrsize) != 0 && pksrsize > 0) pksr[0] = '\0';
    } else if (!have2 && name == "PECPKS2") {
      have2 = true;
      if (netlist::nlgetstr(par.strid, pks2, pks2size) != 0 && pks2size > 0) pks2[0] = '\0';
    }
    if (have1 && have2) break;
    r = netlist::nlnxtpar(netlist::kParCdef, inst.cdefid, par);
  }
  // Only PECPKSR decides the result: with PECPKS2 alone, pks2 is filled in but -1 is returned.
  return have1 ? 0 : -1;
}

// ---- record files ------------------------------------------------------------

void rcnamfld(uint8_t* dst, const char* src, int len) {
  // Fills a fixed field: U12 in 8 bytes becomes U, 1, 2, a zero and four blanks. A name that fills
  // the field has no zero, and a longer one is cut. Copying also ends at the first blank.
  int i = 0;
  for (; i < len && src[i] != '\0' && src[i] != ' '; ++i) dst[i] = static_cast<uint8_t>(src[i]);
  if (i < len) {
    dst[i++] = 0;
    for (; i < len; ++i) dst[i] = ' ';
  }
}

std::string rcfldnam(const uint8_t* src, int len) {
  std::string out;
  // The length bound is needed because a full field has no terminator.
  for (int i = 0; i < len && src[i] != 0 && src[i] != ' '; ++i) out += static_cast<char>(src[i]);
  return out;
}

// decode_pack_record reads the same offsets and lengths, so a layout change must be made in both.
// Reference designators longer than 8 characters do not survive the round trip.
void encode_pack_record(const Pkrec& r, uint8_t out[kPkrecSize]) {
  rcnamfld(out + kPkrecRefd, r.refd.c_str(), 8);
  platform::le::put_i16(out + kPkrecSect, r.sect);
  platform::le::put_i16(out + kPkrecCinv, r.cinv);
  rcnamfld(out + kPkrecPart, r.part.c_str(), kPkrecPartLen);
}

Pkrec decode_pack_record(const uint8_t in[kPkrecSize]) {
  Pkrec r;
  r.refd = rcfldnam(in + kPkrecRefd, 8);
  r.sect = platform::le::get_i16(in + kPkrecSect);
  r.cinv = platform::le::get_i16(in + kPkrecCinv);
  r.part = rcfldnam(in + kPkrecPart, kPkrecPartLen);
  return r;
}

// rcpgdec mirrors this layout and must change along with it.
void rcpgenc(const Pgrec& r, uint8_t out[kPgrecSize]) {
  rcnamfld(out + kPgrecNet, r.net.c_str(), 8);
  rcnamfld(out + kPgrecVal, r.val.c_str(), 8);
  platform::le::put_i16(out + kPgrecParent, r.parent);
}

Pgrec rcpgdec(const uint8_t in[kPgrecSize]) {
  Pgrec r;
  r.net = rcfldnam(in + kPgrecNet, 8);
  r.val = rcfldnam(in + kPgrecVal, 8);
  r.parent = platform::le::get_i16(in + kPgrecParent);
  return r;
}

}  // namespace rules
