// The decoded netlist file shared by the text compiler and the dumper.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/netlist.h"

namespace netlisttext {

// The file layout is formats/netlist.h; the limits the compiler checks.
using netlist::kMaxCbuf2;
using netlist::kMaxCount;
using netlist::kNameSize;

// ---- decoded records -----------------------------------------------------

struct Header {
  int version = 3, format = 0, ncmpdef = 0, ncmpinv = 0, npindef = 0, npininv = 0, nnodes = 0,
      ngnodes = 0, nparams = 0;
  long cbufsiz = 0;
  long reserved[4] = {0, 0, 0, 0};  // version 3: two longs, two words; version 2: four words
};
struct Cdef {
  int cmptype = 0, extname = -1, numpins = 0, numchild = 0, cdefpins = 0, cdefpars = -1,
      numcdinv = 0;
};
struct Pdef {
  std::string name;
  int electype = 0, leqval = 0, pdefpars = -1;
};
struct Node {
  std::string name;
  int gnode = -1, nodepars = -1;
};
struct Cinv {
  std::string name;
  int cdefid = 0, cinvpins = -1, cinvpars = -1, compchild = 0, parentid = -1;
};
struct Parm {
  std::string name;
  int parmkind = 0;
  long strid = 0;
  int nextpar = -1;
};

// A whole netlist file, section by section.
struct Image {
  Header header;
  std::vector<Cdef> cdefs;
  std::vector<Pdef> pdefs;
  std::vector<Node> nodes;
  std::vector<Cinv> cinvs;
  std::vector<int> pnods;
  std::vector<Parm> parms;
  std::string cbuf;
};

// The records above are read and written by the codecs of formats/netlist.h
// (decode_cdef<Cdef>, encode_cdef, ...; names NUL-padded); the header
// differs in its reserved fields and goes through the database's form.
netlist::Header to_file(const Header& h);
// `version` is the file's version (the database's header says 3 for both).
Header from_file(const netlist::Header& h, int version);

// One attribute of a record: a parameter and its value string.
struct Attr {
  std::string name;
  long kind = 0;  // `parmkind`
  std::string value;
};
// Appends the attributes as one chain of consecutive parameters, their
// values to CBUF in order; `first` becomes the chain's head, -1 when empty.
void append_chain(Image& im, const std::vector<Attr>& attrs, int& first);

// Bytes of the file; the counts and `cbufsiz` are taken from the sections.
// The caller has checked the limits of the version.
std::string encode(const Image& image);

}  // namespace netlisttext

namespace netlisttext {
// The most a netlist file can hold by its first bytes (its header's counts;
// what is there when they do not tell), so that no read takes more.
long netlist_bound(const std::string& head);
}  // namespace netlisttext
