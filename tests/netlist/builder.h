// Builds netlist files byte by byte for the tests: raw records, plus a few
// helpers that keep the producer's invariants (pin ranges tiling PNOD,
// parameter chains, strings in CBUF).
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "netlist/netlist.h"

namespace nltest {

struct Bytes {
  std::string b;
  void w16(int v) {
    b += static_cast<char>(v & 0xff);
    b += static_cast<char>((v >> 8) & 0xff);
  }
  void w32(int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) b += static_cast<char>((u >> (8 * i)) & 0xff);
  }
  void name(const std::string& n) {
    std::string f = n.substr(0, 8);
    f.resize(8, ' ');
    b += f;
  }
};

struct Builder {
  int version = 3;
  int format = 20;
  int ngnodes = 0;
  int32_t reserved1 = 0, reserved2 = 0;
  int reserved3 = 0, reserved4 = 0;
  // Counts written into the header; unset: the number of records.
  std::optional<int> ncmpdef, ncmpinv, npindef, npininv, nnodes, nparams;
  std::optional<int32_t> cbufsiz;

  struct Parm {
    std::string name;
    int kind = 0;
    int32_t strid = 0;
    int next = -1;
  };
  std::vector<netlist::Cdef> cdefs;
  struct Pdef {
    std::string name;
    int electype = 0, leqval = 0, pars = -1;
  };
  std::vector<Pdef> pdefs;
  struct Node {
    std::string name;
    int gnode = -1, pars = -1;
  };
  std::vector<Node> nodes;
  struct Cinv {
    std::string name;
    int cdefid = 0, cinvpins = -1, cinvpars = -1, compchild = 0, parentid = 0;
  };
  std::vector<Cinv> cinvs;
  std::vector<int> pnod;
  std::vector<Parm> parms;
  std::string cbuf;

  int32_t str(const std::string& s) {
    int32_t id = static_cast<int32_t>(cbuf.size());
    cbuf += s;
    cbuf += '\0';
    return id;
  }
  // A parameter chain of (name, value) pairs; returns its head or -1.
  int chain(const std::vector<std::pair<std::string, std::string>>& attrs) {
    int head = -1;
    for (std::size_t i = 0; i < attrs.size(); ++i) {
      int id = static_cast<int>(parms.size());
      parms.push_back({attrs[i].first, 0, str(attrs[i].second), -1});
      if (i == 0)
        head = id;
      else
        parms[id - 1].next = id;
    }
    return head;
  }
  // A definition named `name` with the given pins; returns its id.
  int def(const std::string& name, int cmptype, const std::vector<std::string>& pins,
          const std::vector<std::pair<std::string, std::string>>& attrs = {}) {
    netlist::Cdef d;
    d.cmptype = static_cast<int16_t>(cmptype);
    d.extname = static_cast<int16_t>(chain({{"NAME", name}}));
    d.numpins = static_cast<int16_t>(pins.size());
    d.cdefpins = static_cast<int16_t>(pins.empty() ? -1 : pdefs.size());
    d.cdefpars = static_cast<int16_t>(chain(attrs));
    for (std::size_t i = 0; i < pins.size(); ++i)
      pdefs.push_back({pins[i], static_cast<int>(i % 3), static_cast<int>(i), -1});
    cdefs.push_back(d);
    return static_cast<int>(cdefs.size()) - 1;
  }
  int net(const std::string& name) {
    nodes.push_back({name, -1, -1});
    return static_cast<int>(nodes.size()) - 1;
  }
  // An instance of `def` whose pins connect to `nets` (one per pin).
  int inst(const std::string& name, int def, const std::vector<int>& nets,
           const std::vector<std::pair<std::string, std::string>>& attrs = {}, int parent = 0) {
    Cinv c;
    c.name = name;
    c.cdefid = def;
    c.cinvpins = nets.empty() ? -1 : static_cast<int>(pnod.size());
    c.cinvpars = chain(attrs);
    c.parentid = parent;
    for (int n : nets) pnod.push_back(n);
    cinvs.push_back(c);
    ++cdefs[def].numcdinv;
    return static_cast<int>(cinvs.size()) - 1;
  }

  std::string bytes() const {
    Bytes o;
    o.b.assign(320, '\0');
    auto cnt = [](std::optional<int> v, std::size_t n) { return v ? *v : static_cast<int>(n); };
    int32_t cb = cbufsiz ? *cbufsiz : static_cast<int32_t>(cbuf.size());
    o.w16(version);
    o.w16(format);
    o.w16(cnt(ncmpdef, cdefs.size()));
    o.w16(cnt(ncmpinv, cinvs.size()));
    o.w16(cnt(npindef, pdefs.size()));
    o.w16(cnt(npininv, pnod.size()));
    o.w16(cnt(nnodes, nodes.size()));
    o.w16(ngnodes);
    o.w16(cnt(nparams, parms.size()));
    if (version == 2) {
      o.w16(cb);
      o.w16(reserved1);
      o.w16(reserved2);
      o.w16(reserved3);
      o.w16(reserved4);
    } else {
      o.w32(cb);
      o.w32(reserved1);
      o.w32(reserved2);
      o.w16(reserved3);
      o.w16(reserved4);
    }
    o.b += sections();
    return o.b;
  }

  // The section bytes as they appear in the file, one string per section
  // in the order CDEF PDEF NODE CINV PNOD PARM CBUF.
  std::vector<std::string> section_bytes() const {
    std::vector<std::string> out(7);
    Bytes s;
    for (const auto& d : cdefs) {
      for (int v : {d.cmptype, d.extname, d.numpins, d.numchild, d.cdefpins, d.cdefpars, d.numcdinv})
        s.w16(v);
    }
    out[0] = std::move(s.b);
    s = {};
    for (const auto& p : pdefs) {
      s.name(p.name);
      s.b += static_cast<char>(p.electype);
      s.b += static_cast<char>(p.leqval);
      s.w16(p.pars);
    }
    out[1] = std::move(s.b);
    s = {};
    for (const auto& n : nodes) {
      s.name(n.name);
      s.w16(n.gnode);
      s.w16(n.pars);
    }
    out[2] = std::move(s.b);
    s = {};
    for (const auto& c : cinvs) {
      s.name(c.name);
      for (int v : {c.cdefid, c.cinvpins, c.cinvpars, c.compchild, c.parentid}) s.w16(v);
    }
    out[3] = std::move(s.b);
    s = {};
    for (int v : pnod) s.w16(v);
    out[4] = std::move(s.b);
    s = {};
    for (const auto& p : parms) {
      s.name(p.name);
      s.w16(p.kind);
      if (version == 2)
        s.w16(p.strid);
      else
        s.w32(p.strid);
      s.w16(p.next);
    }
    out[5] = std::move(s.b);
    out[6] = cbuf;
    return out;
  }

  std::string sections() const {
    std::string all;
    for (const auto& s : section_bytes()) all += s;
    return all;
  }
};

}  // namespace nltest
