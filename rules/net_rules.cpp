// Rules 1 to 7: floating pins, the net rules 2 to 6 and tied inputs.
//
// One pass over the instances writes the floating pin lines and counts the
// pins of every net by type; the net report and the tied-inputs report then
// work from those counts.
#include <algorithm>
#include <cstring>
#include <string_view>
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

// ":" and the reference designator, when the instance has one.
std::string refsuffix(const Cinv& inst) {
  char refd[kAttrBuf];
  if (netlist::nlgtrefn(inst, refd, sizeof refd) != 0) return "";
  std::string r(":");
  r += record_name(refd);
  return r;
}

// The pin name, and ":" with the pin number when the instance has one.
std::string pintext(const Cinv& inst, const Pdef& pin, int pinpos) {
  std::string t = record_name(pin.name);
  char num[16];
  if (netlist::nlgtrefp(inst, pinpos, num, sizeof num) == 0) {
    t += ':';
    t += record_name(num);
  }
  return t;
}

bool is_spare(const Cinv& inst) {
  if (!has_attribute(inst, "VANTO")) return false;
  rcstrip(attribute_value());
  return platform::upper(attribute_value()) == "SPARE";
}

bool node_in_range(int node) { return node >= 0 && node < netlist::nlheader().nnodes; }

void count_pin(int node, int electype, int pdefid) {
  RunState& s = rc();
  ++s.rcnetpin[node];
  const std::vector<char>& passive = s.nets.passive;
  if (!s.rcnetpas.empty() && pdefid >= 0 && pdefid < static_cast<int>(passive.size()) && passive[pdefid])
    ++s.rcnetpas[node];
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

// The instances of a net lie anywhere in the netlist; their attributes,
// asked once each in id order, cost one pass over the caches instead of a
// cache fill per pin. The pins of a net and the owner of a pin come from the
// database's indexes, which give what nlnod2pn and nlpn2civ give.

// nlnod2pn from the database's index of the net while it can answer: the
// next pin of the net, -1 at its end.
struct NetWalk {
  int node;
  int start = 0;
  const int32_t* pins = nullptr;
  int32_t count = 0, at = 0;
  bool indexed;
  explicit NetWalk(int n) : node(n) { indexed = netlist::pins_of_net(n, pins, count) == 0; }
  int next(int& p2n) {
    // A database stopped during the walk answers as nlnod2pn does.
    if (!indexed || !netlist::nlstarted()) return netlist::nlnod2pn(node, p2n, start);
    if (at >= count) return -1;
    p2n = pins[at++];
    start = p2n + 1;
    return 0;
  }
};

// The instance id of a pin when the instances were all read, -1 else.
int owner_of(int p2n) {
  int id = -1, pos = 0;
  if (!rc().nets.insts_ok || netlist::owner_of_pin(p2n, id, pos) != 0) return -1;
  return id < static_cast<int>(rc().nets.insts.size()) ? id : -1;
}

// Reads every instance once in id order and, when the database knows the
// owner of every pin, every pin's net (a bad net id in the pin table is
// logged here, as the net listing always has).
void clear_attrs() {
  NetRulesState& ns = rc().nets;
  const netlist::Header& h = netlist::nlheader();
  const int ninst = h.ncmpinv > 0 ? h.ncmpinv : 0, npins = h.npininv > 0 ? h.npininv : 0;
  ns.attrs.assign(static_cast<std::size_t>(ninst), InstAttrs{});
  ns.asked.assign(static_cast<std::size_t>(h.nnodes > 0 ? h.nnodes : 0), 0);
  ns.insts.assign(static_cast<std::size_t>(ninst), Cinv{});
  ns.insts_ok = false;
  for (int id = 0; id < ninst; ++id) {
    Cdef def;
    if (netlist::nlgetciv(id, ns.insts[id]) != 0 ||
        netlist::nlgetcdf(ns.insts[id].cdefid, def) != 0)
      return;
  }
  if (!netlist::owners_known()) return;
  ns.insts_ok = true;
  for (int p = 0; p < npins; ++p) {
    int node = -1;
    if (netlist::nlgnodid(p, node) != 0) return;
  }
}

// nlpn2civ from the instances read before.
int pin_owner(int p2n, Cinv& inst, int& pinpos) {
  const int id = owner_of(p2n);
  if (id >= 0) {
    inst = rc().nets.insts[id];
    pinpos = p2n - inst.cinvpins;
    return 0;
  }
  return netlist::nlpn2civ(p2n, inst, pinpos);
}

// The memo of a pin's instance, when the database still stands behind it.
const InstAttrs* attrs_of_pin(int p2n) {
  const int id = owner_of(p2n);
  return id >= 0 && id < static_cast<int>(rc().nets.attrs.size()) ? &rc().nets.attrs[id] : nullptr;
}

// A large net is listed in one sweep through the caches by itself; only
// the instances of small nets are asked ahead.
constexpr int kAskAhead = 64;

void prefetch(const std::vector<int>& nets, bool rvalue, bool listing) {
  NetRulesState& ns = rc().nets;
  if (!ns.insts_ok) return;
  const bool schematic = netlist::nlheader().format == netlist::kSchematicFormat;
  const char kind = rvalue ? 2 : 1;
  std::vector<std::pair<int, int>> pins;  // instance, pin
  for (int n : nets) {
    if (n < 0 || n >= static_cast<int>(ns.asked.size()) || (ns.asked[n] & kind)) continue;
    ns.asked[n] |= kind;
    if (rc().rcnetpin[n] > kAskAhead) continue;
    NetWalk walk(n);
    int p2n = 0;
    while (walk.next(p2n) == 0) {
      const int id = owner_of(p2n);
      if (id >= 0) pins.push_back({id, p2n});
    }
  }
  std::sort(pins.begin(), pins.end());
  char* value = ns.value;
  int last = -1;
  for (const auto& [id, p2n] : pins) {
    if (!netlist::nlstarted()) return;
    if (id != last) {
      last = id;
      InstAttrs got = ns.attrs[id];
      const Cinv& inst = ns.insts[id];
      if (listing && got.pgconn < 0) got.pgconn = memo_page_connector(inst, id);
      if (listing && schematic && got.refd_rc == 1) {
        got.refd_rc = netlist::nlgtrefn(inst, value, kAttrBuf);
        if (got.refd_rc == 0) got.refd = value;
      }
      if (listing && schematic && got.pnum_rc == 1) {
        const char* pnum = nullptr;
        got.pnum_rc = netlist::pin_number_value(inst, pnum);
        if (got.pnum_rc == 0) got.pnum = pnum;
      }
      if (rvalue && got.rvalue < 0) got.rvalue = has_attribute(inst, "RVALUE");
      if (!netlist::nlstarted()) return;  // a failure: keep nothing of this instance
      ns.attrs[id] = got;
    }
  }
}

bool pin_attr(const Cinv& inst, int p2n, const char* name, signed char InstAttrs::*field) {
  const InstAttrs* a = attrs_of_pin(p2n);
  if (a && a->*field >= 0) return a->*field == 1;
  if (a && field == &InstAttrs::pgconn) return memo_page_connector(inst, owner_of(p2n));
  return has_attribute(inst, name);
}

// nlgtrefp of the pin, from the PECPNUM value asked before when it is known
// to give the same answer: the value has a token at the position.
int pin_number(const Cinv& inst, int p2n, int pinpos, char* num, std::size_t size) {
  const InstAttrs* a = attrs_of_pin(p2n);
  if (a && a->pnum_rc == -1) return -1;
  netlist::PinNumberCursor at;
  std::string_view token;
  if (a && a->pnum_rc == 0 && size > 8 && netlist::pin_number_token(a->pnum, pinpos, at, token)) {
    std::memcpy(num, token.data(), token.size());
    num[token.size()] = '\0';
    return 0;
  }
  return netlist::nlgtrefp(inst, pinpos, num, size);
}

int refd_of_pin(const Cinv& inst, int p2n, char* buf, std::size_t size) {
  const InstAttrs* a = attrs_of_pin(p2n);
  if (a && a->refd_rc == -1) return -1;
  if (a && a->refd_rc == 0 && a->refd.size() < size) {
    std::memcpy(buf, a->refd.c_str(), a->refd.size() + 1);
    return 0;
  }
  return netlist::nlgtrefn(inst, buf, size);
}

// Rule 6: does any instance on the net carry RVALUE (a pull-up resistor)?
bool has_pullup(int node) {
  NetWalk walk(node);
  int p2n = 0;
  while (walk.next(p2n) == 0) {
    Cinv inst;
    Cdef def;
    int pos = 0;
    if (pin_owner(p2n, inst, pos) != 0) continue;
    if (netlist::nlgetcdf(inst.cdefid, def) != 0) continue;
    if (pin_attr(inst, p2n, "RVALUE", &InstAttrs::rvalue)) return true;
  }
  return false;
}

bool net_found(int rule, int n) {
  const RunState& s = rc();
  const int drivers = s.rcnetout[n] + s.rcnetio[n] + s.rcnetoc[n] + s.rcnetoth[n];
  switch (rule) {
    case 2: return s.rcnetpin[n] < 2;
    case 3: return s.rcnetin[n] + s.rcnetio[n] <= 0;
    case 4: return drivers <= 0 && !(!s.rcnetpas.empty() && s.rcnetpas[n] > 0 && s.rcnetpas[n] == s.rcnetpin[n]);
    case 5: return s.rcnetout[n] > 0 && drivers > 1;
    case 6: return s.rcnetoc[n] > 0 && !has_pullup(n);
    default: return false;
  }
}

int outnt_abort() {
  rc().rcfatal = 1;
  std::fputs("\n** RCOUTNT Aborted.\n", rc().repf.get());
  return -99;
}

}  // namespace

void rcscan1() {
  RunState& s = rc();
  NetRulesState& ns = s.nets;
  clear_read_memo();
  // Tells rcscan8 that this run's answers are in the memo; like -1 it names
  // no instance, so the first floating pin still writes its component.
  s.rclastfl = -2;
  const int ninst = netlist::nlheader().ncmpinv;
  for (int i = 1; i < ninst; ++i) {
    s.rcinst = static_cast<int16_t>(i);
    if (netlist::nlgetciv(i, ns.inst) != 0 || netlist::nlgetcdf(ns.inst.cdefid, ns.cdef) != 0) {
      // The database has stopped; nothing more can be read in this run.
      rcmsg(4);
      return;
    }
    if (s.rcstats >= 2) rcdump();
    if (ns.cdef.cmptype == -2) {
      ++s.rcnsheet;
      continue;
    }
    if (ns.cdef.cmptype <= 0) {
      ++s.rcnskip;
      continue;
    }
    if (ns.cdef.numchild != 0) {
      ++s.rcnmacro;
      continue;
    }
    bool flt = s.grpflt, net = s.grpnet;
    if ((flt || net) && memo_page_connector(ns.inst, i)) {
      // Page connectors take part in rule 7 only.
      if (!s.grptie) continue;
      flt = net = false;
    }
    if (flt && is_spare(ns.inst)) {
      ++s.rcnspare;
      if (!net && !s.grptie) continue;
      flt = false;
    }
    int p2n = 0, node = -1, pos = 0, first_input = -1;
    int r = netlist::nl1stpin(i, p2n, ns.pin, node);
    while (r == 0) {
      if (node == -1) {
        if (flt) rcflopin(pos);
      } else if (!node_in_range(node)) {
        rcmsg(3);  // a pin on a net the netlist does not have
        return;
      } else {
        if (net) count_pin(node, ns.pin.electype, ns.cdef.cdefpins + pos);
        if (s.grptie && ns.pin.electype == 0) tie_input(i, node, first_input);
      }
      ++pos;
      r = netlist::nlnxtpin(i, p2n, ns.pin, node);
    }
  }
}

bool mark_passive_pins() {
  NetRulesState& ns = rc().nets;
  ns.passive.clear();
  const netlist::Header& h = netlist::nlheader();
  bool named = false;
  netlist::Parm p;
  for (int id = 0; id < h.nparams && !named; ++id) {
    if (netlist::nlgetpar(id, p) != 0) return false;
    named = netlist::nlnamcmp(p.name, kPinTypeAttr, netlist::kNameSize) == 0;
  }
  if (!named) return false;
  ns.passive.assign(static_cast<std::size_t>(h.npindef), 0);
  bool any = false;
  char value[kAttrBuf];
  for (int id = 0; id < h.npindef; ++id) {
    int r = netlist::nl1stpar(netlist::kParPdef, id, p);
    while (r == 0 && netlist::nlnamcmp(p.name, kPinTypeAttr, netlist::kNameSize) != 0)
      r = netlist::nlnxtpar(netlist::kParPdef, id, p);
    if (r == 0 && netlist::nlgetstr(p.strid, value, sizeof value) == 0 &&
        platform::upper(value) == "PASSIVE") {
      ns.passive[id] = 1;
      any = true;
    }
    if (!netlist::nlstarted()) break;  // a damaged chain: rcscan1 says so
  }
  return any;
}

void rcflopin(int pinpos) {
  RunState& s = rc();
  NetRulesState& ns = s.nets;
  switch (ns.pin.electype) {
    case 0: ++s.rcnflin; break;
    case 1: ++s.rcnflout; break;
    case 2: ++s.rcnflio; break;
    case 3: ++s.rcnfloc; break;
    default: break;
  }
  if (++s.rcnrule[1] == 1) rcheadng(1);
  if (s.rcinst != s.rclastfl) {
    ++s.rcnflcmp;
    s.rclastfl = s.rcinst;
  }
  // Another floating pin of the instance just shown in the same list
  // shows the pin alone.
  const FindingLine fl = finding_line({1, -1, &ns.inst, s.rcinst, pinpos}, 0, s.rcinst);
  line_clear();
  const std::string pin = pintext(ns.inst, ns.pin, pinpos);
  line_put(0, pin);
  if (!fl.first) {
    line_end(static_cast<int>(pin.size()));
    std::fprintf(fl.out, "%s\n", s.rcline);
    return;
  }
  const std::string label =
      definition_basename(ns.inst.cdefid) + ":" + record_name(ns.inst.name) + refsuffix(ns.inst);
  line_put(18, label);
  line_end(18 + static_cast<int>(label.size()));
  memo_print_path(fl.out, s.rcline, 45, ns.inst.parentid);
}

void rcnetrep() {
  RunState& s = rc();
  const int nnodes = netlist::nlheader().nnodes;
  clear_attrs();
  for (int k = 2; k <= 6; ++k) {
    if (!s.rcrule[k]) continue;
    rcprogr(10 + k);
    if (k == 6) {
      std::vector<int> ocnets;
      for (int n = 0; n < nnodes; ++n)
        if (s.rcnetoc[n] > 0) ocnets.push_back(n);
      prefetch(ocnets, true, false);
    }
    std::vector<int> found, listed;
    for (int n = 0; n < nnodes; ++n) {
      if (!net_found(k, n)) continue;
      found.push_back(n);
      if (s.rcnetpin[n] != 0) listed.push_back(n);
    }
    prefetch(listed, false, true);
    s.listing_rule = k;
    for (int n : found) {
      if (++s.rcnrule[k] == 1) rcheadng(k);
      rcoutnt(n);
    }
    write_waived(k);
  }
}

int rcoutnt(int nodeid) {
  RunState& s = rc();
  std::FILE* out = s.repf.get();
  Node net;
  if (netlist::nlfndnod(nodeid, net) != 0) {
    std::fprintf(out, "\n** nlfndnod( %d ) failed in rcoutnt\n", nodeid);
    return outnt_abort();
  }
  const std::string netname = record_name(net.name);
  if (s.rcnetpin[nodeid] == 0) {
    line_clear();
    line_put(0, netname);
    line_end(static_cast<int>(netname.size()));
    const FindingLine fl = finding_line({s.listing_rule, nodeid}, 0, nodeid);
    if (memo_print_path(fl.out, s.rcline, 54, net.gnode < 0 ? -1 : net.gnode) != 0) {
      std::fputs("\n** prinptpth failed in rcoutnt\n", out);
      return outnt_abort();
    }
    return 0;
  }
  const bool schematic = netlist::nlheader().format == netlist::kSchematicFormat;
  NetWalk walk(nodeid);
  int p2n = 0;
  for (;;) {
    int r = walk.next(p2n);
    if (r != 0) return r == -99 ? outnt_abort() : 0;
    line_clear();
    Cinv inst;
    int pos = 0;
    if (pin_owner(p2n, inst, pos) != 0) {
      std::fprintf(out, "\n** nlpn2civ for %d failed in rcoutnt\n", p2n);
      return outnt_abort();
    }
    if (pin_attr(inst, p2n, "PGCONN", &InstAttrs::pgconn)) continue;
    std::string iname = record_name(inst.name);
    for (std::size_t c = 0; c < 2 && c < iname.size(); ++c)
      if (iname[c] >= 'a' && iname[c] <= 'z') iname[c] = static_cast<char>(iname[c] - 'a' + 'A');
    // The first pin line of the net in its list shows the net.
    int instid = owner_of(p2n);
    if (instid < 0 && waivers_on()) {
      int at = 0;
      if (netlist::nlpn2idc(p2n, instid, at) != 0) instid = -1;
    }
    const FindingLine fl = finding_line({s.listing_rule, nodeid, &inst, instid, pos}, 0, nodeid);
    if (fl.first) line_put(0, netname);
    Cdef def;
    char defname[96] = {};
    if (memo_find_cdef(inst.cdefid, def, defname, sizeof defname) != 0) {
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
      ptext = record_name(pin.name);
      char num[16];
      int rp = pin_number(inst, p2n, pos, num, sizeof num);
      if (rp == 0) {
        ptext += ':';
        ptext += record_name(num);
      } else if (rp == -99) {
        std::fprintf(out, "\n** nlgtrefp ( %s ) failed in rcoutnt.\n", record_name(pin.name).c_str());
        return outnt_abort();
      }
    } else {
      ptext = std::to_string(pos + 1);
    }
    line_put(9, ptext + " ");
    label += ':';
    label += iname;
    if (schematic) {
      char refd[kAttrBuf];
      int rn = refd_of_pin(inst, p2n, refd, sizeof refd);
      if (rn == 0) {
        label += ':';
        label += record_name(refd);
      } else if (rn == -99) {
        std::fprintf(out, "\n** nlgtrefn failed ( %s ) in rcoutnt.\n", iname.c_str());
        return outnt_abort();
      }
    }
    line_put(27, label);
    line_end(27 + static_cast<int>(label.size()));
    if (memo_print_path(fl.out, s.rcline, 54, inst.parentid) != 0) {
      std::fputs("\n** prinptpth failed in rcoutnt\n", out);
      return outnt_abort();
    }
  }
}

void rctiedrp(int cinvid) {
  RunState& s = rc();
  if (++s.rcnrule[7] == 1) rcheadng(7);
  Cinv inst;
  Cdef def;
  char defname[96] = {};
  if (netlist::nlgetciv(cinvid, inst) != 0) return;
  if (memo_find_cdef(inst.cdefid, def, defname, sizeof defname) != 0) defname[0] = '\0';
  // The path line heads the instance's lines; with waivers it heads them
  // in each list they go to.
  if (!waivers_on()) memo_print_path(s.repf.get(), "", 0, inst.parentid);
  const std::string label = rcbasenm(defname) + ":" + record_name(inst.name) + refsuffix(inst) + " ";
  std::string netname;
  Node net;
  if (netlist::nlfndnod(s.rctie[cinvid], net) == 0) netname = record_name(net.name);
  int p2n = 0, node = -1, pos = 0;
  Pdef pin;
  int r = netlist::nl1stpin(cinvid, p2n, pin, node);
  while (r == 0) {
    if (node != -1 && pin.electype == 0) {
      const FindingLine fl = finding_line({7, s.rctie[cinvid], &inst, cinvid, pos}, 0, cinvid);
      if (fl.first && waivers_on()) memo_print_path(fl.out, "", 0, inst.parentid);
      line_clear();
      if (fl.first) {
        line_put(0, label);
        line_put(27, netname);
      }
      const std::string ptext = pintext(inst, pin, pos);
      line_put(36, ptext);
      line_end(36 + static_cast<int>(ptext.size()));
      std::fprintf(fl.out, "%s\n", s.rcline);
    }
    ++pos;
    r = netlist::nlnxtpin(cinvid, p2n, pin, node);
  }
}

void rcdump() {
  RunState& s = rc();
  NetRulesState& ns = s.nets;
  if (!s.msgf.get()) return;
  char sheet[kAttrBuf] = {};
  if (ns.cdef.cmptype == -2 || s.rcinst == 0) {
    if (netlist::nlgtrefs(ns.inst, "SHEET", sheet, sizeof sheet) != 0) sheet[0] = '\0';
  }
  char defname[96] = {};
  if (memo_cdef_name(ns.inst.cdefid, defname, sizeof defname) != 0) defname[0] = '\0';
  std::fprintf(s.msgf.get(), "[%d] type=%d, cinv= (%s) cdef= (%s) par= %d, sht= (%s)\n", s.rcinst,
               ns.cdef.cmptype, record_name(ns.inst.name).c_str(), defname, ns.inst.parentid,
               sheet);
  char refd[kAttrBuf] = {}, sect[kAttrBuf] = {}, pksr[kAttrBuf] = {}, pks2[kAttrBuf] = {};
  if (netlist::nlgtrefn(ns.inst, refd, sizeof refd) != 0) refd[0] = '\0';
  if (netlist::nlgtrefs(ns.inst, "PECPNUM", sect, sizeof sect) != 0) sect[0] = '\0';
  memo_package_attrs(ns.inst, pksr, sizeof pksr, pks2, sizeof pks2);
  std::fprintf(s.msgf.get(), "     refd= (%s) sect= (%s) pksr= (%s) pksr2= (%s)\n", refd, sect, pksr,
               pks2);
}

}  // namespace rules
