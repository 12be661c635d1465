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

// Appends `size` bytes that `encode` fills.
template <class F>
void append(std::string& b, int size, F encode) {
  // The old length is taken before the resize and the pointer after it, because growing the string
  // may move its buffer. The pointer is good only while encode runs.
  std::size_t at = b.size();
  b.resize(at + static_cast<std::size_t>(size), '\0');
  encode(reinterpret_cast<uint8_t*>(b.data() + at));
}

// Collects records in vectors whose positions serve as the ids that other records refer to, then
// serialises them with bytes(). The fields are public, so a test can also push raw or inconsistent
// records past the helpers.
struct Builder {
  // The value 2 selects the version 2 layouts for both the header and the parameter records; any
  // other value gets the version 3 layouts.
  int version = 3;
  int format = 20;
  int ngnodes = 0;
  int32_t reserved1 = 0, reserved2 = 0;
  int reserved3 = 0, reserved4 = 0;
  // Counts written into the header; unset: the number of records.
  std::optional<int> ncmpdef, ncmpinv, npindef, npininv, nnodes, nparams;
  // Like the counts above, but unset it falls back to the length of cbuf in bytes.
  std::optional<int32_t> cbufsiz;

  // strid is a byte offset into cbuf, and next is an index into parms, with -1 ending the chain.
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
  // Node ids, one per connected instance pin. inst() appends one contiguous run per instance, and
  // cinvpins holds the index where that run starts.
  std::vector<int> pnod;
  std::vector<Parm> parms;
  std::string cbuf;

  // Returns the byte offset of the stored string. With an empty cbuf, str("ab") returns 0 and a
  // following str("c") returns 3, since the terminating NUL counts too.
  int32_t str(const std::string& s) {
    int32_t id = static_cast<int32_t>(cbuf.size());
    cbuf += s;
    cbuf += '\0';
    return id;
  }
  // A parameter chain of (name, value) pairs; returns its head or -1.
  int chain(const std::vector<std::pair<std::string, std::string>>& attrs) {
    // An empty list leaves this at -1, the same value that ends a chain.
    int head = -1;
    for (std::size_t i = 0; i < attrs.size(); ++i) {
      int id = static_cast<int>(parms.size());
      // str() touches only cbuf, so the new record still lands at id, and its predecessor in the
      // chain is at id - 1. With two records already present, three pairs get ids 2, 3 and 4,
      // linked 2 to 3 to 4, and 2 is returned.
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
    // The definition's name is not stored in the record: extname is the head of a one-element
    // chain whose NAME parameter points into cbuf.
    d.extname = static_cast<int16_t>(chain({{"NAME", name}}));
    d.numpins = static_cast<int16_t>(pins.size());
    // Must be read before the loop below pushes the pins, while the size of pdefs is still the
    // index of the first one.
    d.cdefpins = static_cast<int16_t>(pins.empty() ? -1 : pdefs.size());
    d.cdefpars = static_cast<int16_t>(chain(attrs));
    // Gives the pins differing values that a test can predict: electype cycles through 0, 1, 2 and
    // leqval is the pin's position, so a fourth pin gets 0 and 3.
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
    // Taken before the nets are pushed, so it is the start of this instance's run; an instance
    // without nets gets -1 and adds nothing to pnod.
    c.cinvpins = nets.empty() ? -1 : static_cast<int>(pnod.size());
    c.cinvpars = chain(attrs);
    c.parentid = parent;
    // Net ids are copied unchecked, so a caller can pass -1 for a pin.
    for (int n : nets) pnod.push_back(n);
    cinvs.push_back(c);
    // Keeps the definition's instance count in step, which is why def must be an id already
    // returned by def().
    ++cdefs[def].numcdinv;
    return static_cast<int>(cinvs.size()) - 1;
  }

  std::string bytes() const {
    // An override wins over the real number of records, which lets a test write a header that
    // disagrees with its sections.
    auto cnt = [](std::optional<int> v, std::size_t n) { return static_cast<int16_t>(v ? *v : static_cast<int>(n)); };
    netlist::Header h;
    h.version = static_cast<int16_t>(version);
    h.format = static_cast<int16_t>(format);
    h.ncmpdef = cnt(ncmpdef, cdefs.size());
    h.ncmpinv = cnt(ncmpinv, cinvs.size());
    h.npindef = cnt(npindef, pdefs.size());
    h.npininv = cnt(npininv, pnod.size());
    h.nnodes = cnt(nnodes, nodes.size());
    h.ngnodes = static_cast<int16_t>(ngnodes);
    h.nparams = cnt(nparams, parms.size());
    h.cbufsiz = cbufsiz ? *cbufsiz : static_cast<int32_t>(cbuf.size());
    h.reserved1 = reserved1;
    h.reserved2 = reserved2;
    h.reserved3 = static_cast<int16_t>(reserved3);
    h.reserved4 = static_cast<int16_t>(reserved4);
    // The bytes ahead of the header are zero; the header is appended at kHeaderOffset.
    std::string b(netlist::kHeaderOffset, '\0');
    if (version == 2)
      append(b, netlist::kHeader2Size, [&](uint8_t* p) { netlist::encode_header2(h, p); });
    else
      append(b, netlist::kHeader3Size, [&](uint8_t* p) { netlist::encode_header(h, p); });
    return b + sections();
  }

  // The section bytes as they appear in the file, one string per section
  // in the order CDEF PDEF NODE CINV PNOD PARM CBUF. Names are blank-padded.
  std::vector<std::string> section_bytes() const {
    // The fixed positions matter to callers: a test can take element 0 as the contents of the CDEF
    // section alone.
    std::vector<std::string> out(7);
    for (const auto& d : cdefs) append(out[0], netlist::kCdefSize, [&](uint8_t* p) { netlist::encode_cdef(d, p); });
    for (const auto& r : pdefs) {
      netlist::Pdef d;
      netlist::put_name8(d.name, r.name, ' ');
      d.electype = static_cast<uint8_t>(r.electype);
      d.leqval = static_cast<uint8_t>(r.leqval);
      d.pdefpars = static_cast<int16_t>(r.pars);
      append(out[1], netlist::kPdefSize, [&](uint8_t* p) { netlist::encode_pdef(d, p); });
    }
    for (const auto& r : nodes) {
      netlist::Node d;
      netlist::put_name8(d.name, r.name, ' ');
      d.gnode = static_cast<int16_t>(r.gnode);
      d.nodepars = static_cast<int16_t>(r.pars);
      append(out[2], netlist::kNodeSize, [&](uint8_t* p) { netlist::encode_node(d, p); });
    }
    for (const auto& r : cinvs) {
      netlist::Cinv d;
      netlist::put_name8(d.name, r.name, ' ');
      d.cdefid = static_cast<int16_t>(r.cdefid);
      d.cinvpins = static_cast<int16_t>(r.cinvpins);
      d.cinvpars = static_cast<int16_t>(r.cinvpars);
      d.compchild = static_cast<int16_t>(r.compchild);
      d.parentid = static_cast<int16_t>(r.parentid);
      append(out[3], netlist::kCinvSize, [&](uint8_t* p) { netlist::encode_cinv(d, p); });
    }
    for (int v : pnod) append(out[4], netlist::kPnodSize, [&](uint8_t* p) { netlist::encode_pnod(static_cast<int16_t>(v), p); });
    for (const auto& r : parms) {
      netlist::Parm d;
      netlist::put_name8(d.name, r.name, ' ');
      d.parmkind = static_cast<int16_t>(r.kind);
      d.strid = r.strid;
      d.nextpar = static_cast<int16_t>(r.next);
      // Uses the same version test as bytes(), so header and parameter records agree on their
      // layout.
      if (version == 2)
        append(out[5], netlist::kPar2Size, [&](uint8_t* p) { netlist::encode_par2(d, p); });
      else
        append(out[5], netlist::kParmSize, [&](uint8_t* p) { netlist::encode_parm(d, p); });
    }
    out[6] = cbuf;
    return out;
  }

  // Joins the sections with no padding or separators, so where one starts follows from the sizes
  // of those before it.
  std::string sections() const {
    std::string all;
    for (const auto& s : section_bytes()) all += s;
    return all;
  }
};

}  // namespace nltest
