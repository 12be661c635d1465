// Rules 1 to 7: floating pins, the net rules 2 to 6 and tied inputs.
//
// One pass over the instances writes the floating pin lines and counts the
// pins of every net by type; the net report and the tied-inputs report then
// work from those counts.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "rules/internal.h"

namespace rules {
namespace {

using netlist::Cdef;
using netlist::Cinv;
using netlist::Node;
using netlist::Pdef;

// The instance being scanned, shared by rcscan1 with rcflopin and rcdump.
struct Scan1 {
  // Filled once per instance by rcscan1, so rcflopin and rcdump may be called only after both
  // reads succeeded.
  Cinv inst;
  Cdef cdef;
  Pdef pin;
};
Scan1 cur;

// One shared buffer: a has_attr call overwrites it, so a value must be used before the next call.
char attrbuf[kAttrBuf];

// Besides the answer, this leaves the value of the attribute in attrbuf, which is_spare reads.
bool has_attr(const Cinv& inst, const char* name) {
  return netlist::nlgtrefs(inst, name, attrbuf, sizeof attrbuf) == 0;
}

// A text value cut at its first blank, at most 8 characters.
std::string word8(const char* text) {
  std::string out;
  for (int i = 0; i < 8 && text[i] != '\0' && text[i] != ' '; ++i) out += text[i];
  return out;
}

// A definition whose name cannot be read gives rcbasenm an empty string, so the report line is
// still written.
std::string defbase(int cdefid) {
  char name[96] = {};
  if (rcmcdn(cdefid, name, sizeof name) != 0) name[0] = '\0';
  return rcbasenm(name);
}

// ":" and the reference designator, when the instance has one.
std::string refsuffix(const Cinv& inst) {
  char refd[kAttrBuf];
  if (netlist::nlgtrefn(inst, refd, sizeof refd) != 0) return "";
  return ":" + word8(refd);
}

// The pin name, and ":" with the pin number when the instance has one.
std::string pintext(const Cinv& inst, const Pdef& pin, int pinpos) {
  std::string t = rcname8(pin.name);
  char num[16];
  if (netlist::nlgtrefp(inst, pinpos, num, sizeof num) == 0) t += ":" + word8(num);
  return t;
}

// has_attr must come first because it puts the VANTO value into attrbuf; rcstrip then edits that
// buffer in place before the comparison, which ignores case.
bool is_spare(const Cinv& inst) {
  if (!has_attr(inst, "VANTO")) return false;
  rcstrip(attrbuf);
  return platform::upper(attrbuf) == "SPARE";
}

// Net ids index the per-net count arrays directly, so rcscan1 asks this before count_pin or
// tie_input gets a node.
bool node_in_range(int node) { return node >= 0 && node < netlist::nlheader().nnodes; }

// The total goes up for every pin, even one of a type outside 0 to 5, so rule 2 can see pins that
// no type count shows. The caller has already checked the range of `node`.
void count_pin(int node, int electype) {
  RunState& s = rc();
  ++s.rcnetpin[node];
  switch (electype) {
    case 0: ++s.rcnetin[node]; break;
    case 1: ++s.rcnetout[node]; break;
    case 2: ++s.rcnetio[node]; break;
    case 3: ++s.rcnetoc[node]; break;
    case 4: case 5: ++s.rcnetoth[node]; break;
    default: break;
  }
}

// rctie: -1 no input yet, -2 one input (on `first`), a net id when all
// inputs so far lie on it, -99 when they lie on different nets.
void tie_input(int inst, int node, int& first) {
  // Inputs on nets 5, 5 and 7 take the state from -1 to -2 (first = 5), then to 5, then to -99,
  // where it stays. An instance with a single connected input ends at -2 and so is never taken for
  // tied.
  int16_t& t = rc().rctie[inst];
  if (t == -99) return;
  if (t == -1) {
    t = -2;
    first = node;
  } else if (t == -2) {
    t = static_cast<int16_t>(node == first ? node : -99);
  } else if (t != node) {
    t = -99;
  }
}

// RVALUE of the instances on the nets that rule 6 tests, by pin: 1 or 0
// when known, -1 when the test asks the database itself. The instances of
// a net lie anywhere in the netlist; asked once each in id order they cost
// one pass over the caches instead of a cache fill per pin.
std::vector<signed char> pullpin;

// Collects a pair for each pin on the nets in question, sorts the pairs by instance and asks for
// RVALUE once per instance, then copies the answer to all its pins. has_pullup reads the result by
// pin id.
void find_pullups() {
  const RunState& s = rc();
  const netlist::Header& h = netlist::nlheader();
  pullpin.assign(static_cast<std::size_t>(h.npininv > 0 ? h.npininv : 0), -1);
  std::vector<std::pair<int, int>> owners;  // instance, pin
  for (int n = 0; n < h.nnodes; ++n) {
    // The same condition as in net_found for rule 6, so the pins has_pullup will ask about are the
    // ones prepared here.
    if (s.rcnetoc[n] <= 0) continue;
    int start = 0, p2n = 0;
    while (netlist::nlnod2pn(n, p2n, start) == 0) {
      int id = -1, pos = 0;
      if (netlist::nlpn2idc(p2n, id, pos) == 0) owners.push_back({id, p2n});
    }
  }
  // Sorting on the instance id brings the pins of one instance together, which lets `last` and
  // `flag` stand in for a lookup per pin.
  std::sort(owners.begin(), owners.end());
  int last = -1;
  signed char flag = -1;
  for (const auto& [id, p2n] : owners) {
    if (!netlist::nlstarted()) break;
    if (id != last) {
      Cinv inst;
      last = id;
      flag = netlist::nlgetciv(id, inst) == 0 ? (has_attr(inst, "RVALUE") ? 1 : 0) : -1;
      // If the database stopped during has_attr, its "no" means nothing. Leaving before the flag
      // is stored keeps -1 for the remaining pins.
      if (!netlist::nlstarted()) break;
    }
    if (p2n >= 0 && p2n < static_cast<int>(pullpin.size())) pullpin[p2n] = flag;
  }
}

// Rule 6: does any instance on the net carry RVALUE (a pull-up resistor)?
bool has_pullup(int node) {
  // Stops at the first pin whose instance has RVALUE. Pins whose instance or definition cannot be
  // read are passed over and do not count as a pull-up.
  int start = 0, p2n = 0;
  while (netlist::nlnod2pn(node, p2n, start) == 0) {
    Cinv inst;
    Cdef def;
    int pos = 0;
    if (netlist::nlpn2civ(p2n, inst, pos) != 0) continue;
    if (netlist::nlgetcdf(inst.cdefid, def) != 0) continue;
    // The prepared answer counts only while the database is running and the pin id lies inside the
    // table; otherwise -1 sends the test to has_attr.
    const signed char known =
        netlist::nlstarted() && p2n < static_cast<int>(pullpin.size()) ? pullpin[p2n] : -1;
    if (known >= 0 ? known == 1 : has_attr(inst, "RVALUE")) return true;
  }
  return false;
}

bool net_found(int rule, int n) {
  const RunState& s = rc();
  // Types 1 to 5 all count as drivers. For rule 5 a net needs a type 1 pin and at least one more
  // driver: one type 1 and one type 3 pin give drivers = 2 and are reported, while two type 3 pins
  // alone are not.
  const int drivers = s.rcnetout[n] + s.rcnetio[n] + s.rcnetoc[n] + s.rcnetoth[n];
  switch (rule) {
    case 2: return s.rcnetpin[n] < 2;
    case 3: return s.rcnetin[n] + s.rcnetio[n] <= 0;
    case 4: return drivers <= 0;
    case 5: return s.rcnetout[n] > 0 && drivers > 1;
    // The count is tested first, so the walk over the pins in has_pullup is made only for nets
    // with a type 3 pin.
    case 6: return s.rcnetoc[n] > 0 && !has_pullup(n);
    default: return false;
  }
}

int outnt_abort() {
  rc().rcfatal = 1;
  std::fputs("\n** RCOUTNT Aborted.\n", rc().repf);
  return -99;
}

}  // namespace

// Clears the counts, then walks the instances from id 1 and sorts out those without pins of
// interest. Each remaining pin goes to rcflopin when unconnected, or to count_pin and tie_input
// when it has a net. rcnetrep needs these counts, so this pass has to run before it.
void rcscan1() {
  RunState& s = rc();
  rcmemclr();
  const int ninst = netlist::nlheader().ncmpinv;
  for (int i = 1; i < ninst; ++i) {
    s.rcinst = static_cast<int16_t>(i);
    if (netlist::nlgetciv(i, cur.inst) != 0 || netlist::nlgetcdf(cur.inst.cdefid, cur.cdef) != 0) {
      // The database has stopped; nothing more can be read in this run.
      rcmsg(4);
      return;
    }
    // Placed ahead of the type tests, so the dump also shows instances that the scan then skips.
    if (s.rcstats >= 2) rcdump();
    if (cur.cdef.cmptype == -2) {
      ++s.rcnsheet;
      continue;
    }
    if (cur.cdef.cmptype <= 0) {
      ++s.rcnskip;
      continue;
    }
    if (cur.cdef.numchild != 0) {
      ++s.rcnmacro;
      continue;
    }
    // Copies for this instance only: the cases below switch them off without touching the groups
    // chosen for the run.
    bool flt = s.grpflt, net = s.grpnet;
    if ((flt || net) && has_attr(cur.inst, "PGCONN")) {
      // Page connectors take part in rule 7 only.
      if (!s.grptie) continue;
      flt = net = false;
    }
    // A spare gate is excused from floating pins only; its connected pins still count for the net
    // rules and for tied inputs.
    if (flt && is_spare(cur.inst)) {
      ++s.rcnspare;
      if (!net && !s.grptie) continue;
      flt = false;
    }
    int p2n = 0, node = -1, pos = 0, first_input = -1;
    int r = netlist::nl1stpin(i, p2n, cur.pin, node);
    while (r == 0) {
      if (node == -1) {
        if (flt) rcflopin(pos);
      } else if (!node_in_range(node)) {
        rcmsg(3);  // a pin on a net the netlist does not have
        return;
      } else {
        if (net) count_pin(node, cur.pin.electype);
        if (s.grptie && cur.pin.electype == 0) tie_input(i, node, first_input);
      }
      // Counts unconnected pins too, because pintext looks up the pin number by this position.
      ++pos;
      r = netlist::nlnxtpin(i, p2n, cur.pin, node);
    }
  }
}

void rcflopin(int pinpos) {
  RunState& s = rc();
  switch (cur.pin.electype) {
    case 0: ++s.rcnflin; break;
    case 1: ++s.rcnflout; break;
    case 2: ++s.rcnflio; break;
    case 3: ++s.rcnfloc; break;
    default: break;
  }
  if (++s.rcnrule[1] == 1) rcheadng(1);
  rclnclr();
  const std::string pin = pintext(cur.inst, cur.pin, pinpos);
  rclnput(0, pin);
  // Further floating pins of the instance last reported get a line with the pin alone. The JSON
  // reader relies on this and keeps component and path from the line above.
  if (s.rcinst == s.rclastfl) {
    rclnend(static_cast<int>(pin.size()));
    std::fprintf(s.repf, "%s\n", s.rcline);
    return;
  }
  ++s.rcnflcmp;
  s.rclastfl = s.rcinst;
  const std::string label =
      defbase(cur.inst.cdefid) + ":" + rcname8(cur.inst.name) + refsuffix(cur.inst);
  rclnput(18, label);
  rclnend(18 + static_cast<int>(label.size()));
  rcmpath(s.repf, s.rcline, 45, cur.inst.parentid);
}

void rcnetrep() {
  RunState& s = rc();
  const int nnodes = netlist::nlheader().nnodes;
  for (int k = 2; k <= 6; ++k) {
    if (!s.rcrule[k]) continue;
    rcprogr(10 + k);
    // Must run before the net loop, since net_found consults pullpin through has_pullup for this
    // rule.
    if (k == 6) find_pullups();
    for (int n = 0; n < nnodes; ++n) {
      if (!net_found(k, n)) continue;
      if (++s.rcnrule[k] == 1) rcheadng(k);
      rcoutnt(n);
    }
  }
}

int rcoutnt(int nodeid) {
  RunState& s = rc();
  std::FILE* out = s.repf;
  Node net;
  if (netlist::nlfndnod(nodeid, net) != 0) {
    std::fprintf(out, "\n** nlfndnod( %d ) failed in rcoutnt\n", nodeid);
    return outnt_abort();
  }
  const std::string netname = rcname8(net.name);
  // rcscan1 leaves page connectors out of the counts, so this covers nets that have only such pins
  // as well as nets with none. They get one line with the name and path, without pin or component.
  if (s.rcnetpin[nodeid] == 0) {
    rclnclr();
    rclnput(0, netname);
    rclnend(static_cast<int>(netname.size()));
    if (rcmpath(out, s.rcline, 54, net.gnode < 0 ? -1 : net.gnode) != 0) {
      std::fputs("\n** prinptpth failed in rcoutnt\n", out);
      return outnt_abort();
    }
    return 0;
  }
  const bool schematic = netlist::nlheader().format == 10;
  bool first = true;
  int start = 0, p2n = 0;
  for (;;) {
    int r = netlist::nlnod2pn(nodeid, p2n, start);
    // Only -99 is a failure; any other nonzero result is the normal end of the pin list.
    if (r != 0) return r == -99 ? outnt_abort() : 0;
    rclnclr();
    Cinv inst;
    int pos = 0;
    if (netlist::nlpn2civ(p2n, inst, pos) != 0) {
      std::fprintf(out, "\n** nlpn2civ for %d failed in rcoutnt\n", p2n);
      return outnt_abort();
    }
    // Skipped before `first` is used, so that the net name lands on the first line really printed.
    if (has_attr(inst, "PGCONN")) continue;
    std::string iname = rcname8(inst.name);
    for (std::size_t c = 0; c < 2 && c < iname.size(); ++c)
      if (iname[c] >= 'a' && iname[c] <= 'z') iname[c] = static_cast<char>(iname[c] - 'a' + 'A');
    if (first) {
      rclnput(0, netname);
      first = false;
    }
    Cdef def;
    char defname[96] = {};
    if (rcmfndcdf(inst.cdefid, def, defname, sizeof defname) != 0) {
      std::fprintf(out, "\n** nlfndcdf( %d ) failed in rcoutnt\n", inst.cdefid);
      return outnt_abort();
    }
    std::string label = rcbasenm(defname);
    Pdef pin;
    const int pinid = def.cdefpins + pos;
    if (netlist::nlgetpin(pinid, pin) != 0) {
      std::fprintf(out, "\n** nlgetpin( %d ) failed in rcoutnt\n", pinid);
      return outnt_abort();
    }
    std::string ptext;
    if (schematic) {
      ptext = rcname8(pin.name);
      char num[16];
      // 0 adds the number and -99 aborts; any other result means the pin is shown by its name
      // alone.
      int rp = netlist::nlgtrefp(inst, pos, num, sizeof num);
      if (rp == 0) {
        ptext += ":" + word8(num);
      } else if (rp == -99) {
        std::fprintf(out, "\n** nlgtrefp ( %s ) failed in rcoutnt.\n", rcname8(pin.name).c_str());
        return outnt_abort();
      }
    } else {
      ptext = std::to_string(pos + 1);
    }
    // An 8-character name, a colon and an 8-character number make 17 characters; with the blank
    // they fill columns 9 to 26, right up to the label at 27.
    rclnput(9, ptext + " ");
    label += ":" + iname;
    if (schematic) {
      char refd[kAttrBuf];
      int rn = netlist::nlgtrefn(inst, refd, sizeof refd);
      if (rn == 0) {
        label += ":" + word8(refd);
      } else if (rn == -99) {
        std::fprintf(out, "\n** nlgtrefn failed ( %s ) in rcoutnt.\n", iname.c_str());
        return outnt_abort();
      }
    }
    rclnput(27, label);
    rclnend(27 + static_cast<int>(label.size()));
    if (rcmpath(out, s.rcline, 54, inst.parentid) != 0) {
      std::fputs("\n** prinptpth failed in rcoutnt\n", out);
      return outnt_abort();
    }
  }
}

// Writes the path on a line of its own, then one line per connected input pin. rctie must hold a
// net id for this instance, not one of its negative states.
void rctiedrp(int cinvid) {
  RunState& s = rc();
  if (++s.rcnrule[7] == 1) rcheadng(7);
  Cinv inst;
  Cdef def;
  char defname[96] = {};
  if (netlist::nlgetciv(cinvid, inst) != 0) return;
  if (rcmfndcdf(inst.cdefid, def, defname, sizeof defname) != 0) defname[0] = '\0';
  rcmpath(s.repf, "", 0, inst.parentid);
  rclnclr();
  rclnput(0, rcbasenm(defname) + ":" + rcname8(inst.name) + refsuffix(inst) + " ");
  Node net;
  if (netlist::nlfndnod(s.rctie[cinvid], net) == 0) rclnput(27, rcname8(net.name));
  int p2n = 0, node = -1, pos = 0;
  bool first = true;
  Pdef pin;
  int r = netlist::nl1stpin(cinvid, p2n, pin, node);
  while (r == 0) {
    if (node != -1 && pin.electype == 0) {
      // The line buffer is not cleared between pins, so the label and net name of the first line
      // are blanked over columns 0 to 35 for the later ones.
      if (!first) rclnput(0, std::string(36, ' '));
      first = false;
      const std::string ptext = pintext(inst, pin, pos);
      rclnput(36, ptext);
      rclnend(36 + static_cast<int>(ptext.size()));
      std::fprintf(s.repf, "%s\n", s.rcline);
    }
    ++pos;
    r = netlist::nlnxtpin(cinvid, p2n, pin, node);
  }
}

// Writes to the message file, not the report, and does nothing without one. Attributes that cannot
// be read appear as empty parentheses.
void rcdump() {
  RunState& s = rc();
  if (!s.msgf) return;
  char sheet[kAttrBuf] = {};
  if (cur.cdef.cmptype == -2 || s.rcinst == 0) {
    if (netlist::nlgtrefs(cur.inst, "SHEET", sheet, sizeof sheet) != 0) sheet[0] = '\0';
  }
  char defname[96] = {};
  if (rcmcdn(cur.inst.cdefid, defname, sizeof defname) != 0) defname[0] = '\0';
  std::fprintf(s.msgf, "[%d] type=%d, cinv= (%s) cdef= (%s) par= %d, sht= (%s)\n", s.rcinst,
               cur.cdef.cmptype, rcname8(cur.inst.name).c_str(), defname, cur.inst.parentid,
               sheet);
  char refd[kAttrBuf] = {}, sect[kAttrBuf] = {}, pksr[kAttrBuf] = {}, pks2[kAttrBuf] = {};
  if (netlist::nlgtrefn(cur.inst, refd, sizeof refd) != 0) refd[0] = '\0';
  if (netlist::nlgtrefs(cur.inst, "PECPNUM", sect, sizeof sect) != 0) sect[0] = '\0';
  rcmpkatt(cur.inst, pksr, sizeof pksr, pks2, sizeof pks2);
  std::fprintf(s.msgf, "     refd= (%s) sect= (%s) pksr= (%s) pksr2= (%s)\n", refd, sect, pksr,
               pks2);
}

}  // namespace rules
