// Netlist load and a walk of every record through the access routines.
//
// The input is a netlist file (version 3 or 2). Bytes 0 to 6 of the file,
// which the load does not interpret, pick the cache sizes so that small
// inputs also move the windows: a zero byte keeps the default size.
// Properties: no routine crashes, loops or writes past a buffer; every
// walk ends; after nlstop and nldelwkf no work file is left.
#include <cstring>
#include <string>

#include "netlist/netlist.h"
#include "platform/platform.h"
#include "tests/fuzz/fuzzsupport.h"

using namespace netlist;

namespace {

constexpr uint16_t kDefaults[7] = {100, 500, 300, 500, 1500, 400, 6500};

// The library stops itself on every failure; the walk starts it again and
// goes on, so one damaged record does not hide the rest. Each start costs
// file opens and index builds, so a badly damaged file gets a few only.
int restarts = 0;
bool up() {
  if (nlstarted()) return true;
  return ++restarts <= 8 && nlstart() == 0;
}

void check_name(const char* name) {
  // Access routines give names back normalised: characters, then NUL and blanks.
  std::size_t n = strnlen(name, 8);
  for (std::size_t i = n + 1; i < 8; ++i) FUZZ_CHECK(name[i] == ' ', "name not normalised");
}

void check_string(const char* buf, std::size_t size) {
  FUZZ_CHECK(memchr(buf, '\0', size) != nullptr, "string without terminator");
}

void chain(int key, int owner, int limit) {
  if (!up()) return;
  Parm p;
  int r = nl1stpar(key, owner, p);
  for (int steps = 0; r == 0; ++steps) {
    FUZZ_CHECK(steps <= limit, "parameter chain walk does not end");
    check_name(p.name);
    r = nlnxtpar(key, owner, p);
  }
}

void walk(const Header& h) {
  char buf[4200];
  char name[41];
  char pin[9];
  const int nparams = h.nparams > 0 ? h.nparams : 0;

  for (int id = -1; id <= h.ncmpdef; ++id) {
    Cdef d;
    if (!up()) return;
    nlgetcdf(id, d);
    if (!up()) return;
    if (nlfndcdf(id, d, buf, sizeof buf) == 0) check_string(buf, sizeof buf);
    if (!up()) return;
    if (nlgetcdn(id, name, sizeof name) == 0) check_string(name, sizeof name);
    chain(kParCdef, id, nparams);
  }
  if (up()) {
    Cdef d;
    int id, steps = 0;
    for (int r = nl1stcdf(d, id); r == 0; r = nlnxtcdf(d, id))
      FUZZ_CHECK(++steps <= h.ncmpdef, "definition walk does not end");
  }
  for (int id = 0; id <= h.npindef; ++id) {
    Pdef p;
    if (!up()) return;
    if (nlgetpin(id, p) == 0) check_name(p.name);
    chain(kParPdef, id, nparams);
  }
  for (int id = 0; id <= h.nnodes; ++id) {
    Node n;
    if (!up()) return;
    if (nlfndnod(id, n) == 0) check_name(n.name);
    chain(kParNode, id, nparams);
    if (!up()) return;
    int p2ndid, start = 0, steps = 0;
    while (nlnod2pn(id, p2ndid, start) == 0) {
      FUZZ_CHECK(++steps <= h.npininv, "net pin search does not end");
      FUZZ_CHECK(p2ndid >= 0 && p2ndid < h.npininv && start == p2ndid + 1, "bad net pin");
    }
  }
  if (up()) {
    Cinv c;
    int id, steps = 0;
    for (int r = nl1stciv(c, id); r == 0; r = nlnxtciv(c, id)) {
      FUZZ_CHECK(++steps <= h.ncmpinv, "instance walk does not end");
      FUZZ_CHECK(id == steps - 1, "instance walk out of order");
    }
  }
  for (int id = 0; id <= h.ncmpinv; ++id) {
    Cinv c;
    if (!up()) return;
    if (nlgetciv(id, c) != 0) continue;
    check_name(c.name);
    chain(kParCinv, id, nparams);
    if (!up()) return;
    int p2ndid, nodeid, pins = 0;
    Pdef pd;
    for (int r = nl1stpin(id, p2ndid, pd, nodeid); r == 0;
         r = nlnxtpin(id, p2ndid, pd, nodeid)) {
      FUZZ_CHECK(++pins <= h.npininv, "pin walk does not end");
      FUZZ_CHECK(p2ndid >= 0 && p2ndid < h.npininv, "pin walk gives a bad index");
    }
    if (!up()) return;
    if (nlgtrefn(c, buf, sizeof buf) == 0) check_string(buf, sizeof buf);
    for (int k = 0; k <= pins && k < 64; ++k) {
      if (!up()) return;
      if (nlgtrefp(c, k, pin, sizeof pin) != 0) break;
      check_string(pin, sizeof pin);
    }
    if (!up()) return;
    if (nlgtrefs(c, "PECPKSR", buf, sizeof buf) == 0) check_string(buf, sizeof buf);
  }
  for (int p = -1; p <= h.npininv; ++p) {
    if (!up()) return;
    int nodeid, cinvid, pos;
    nlgnodid(p, nodeid);
    if (!up()) return;
    if (nlpn2idc(p, cinvid, pos) == 0)
      FUZZ_CHECK(cinvid >= 0 && cinvid < h.ncmpinv && pos >= 0, "bad pin owner");
    if (!up()) return;
    Cinv c;
    nlpn2civ(p, c, pos);
  }
  for (int id = 0; id <= h.nparams; ++id) {
    Parm p;
    if (!up()) return;
    if (nlgetpar(id, p) != 0) continue;
    check_name(p.name);
    if (!up()) return;
    if (nlgetstr(p.strid, buf, sizeof buf) == 0) check_string(buf, sizeof buf);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::enter_scratch();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nltestreset();
  restarts = 0;
  fuzzsupport::write_input("FUZZ.NET", data, size);
  if (nlloadnl("FUZZ.NET") == 0) {
    CacheSizes cs;
    for (int i = 0; i < 7; ++i) {
      uint16_t b = size > static_cast<size_t>(i) ? data[i] : 0;
      cs.count[i] = b == 0 ? kDefaults[i] : static_cast<uint16_t>(i == 6 ? b * 8 : b);
    }
    if (nlsetcsz(cs) == 0 && nlstart() == 0) walk(nlheader());
    nlstop();
  }
  nldelwkf();
  for (const std::string& e : fuzzsupport::entries()) {
    FUZZ_CHECK(e == "FUZZ.NET" || e == "NLERR.MSG", "file left after the run: " + e);
  }
  fuzzsupport::clear_scratch();
  return 0;
}
