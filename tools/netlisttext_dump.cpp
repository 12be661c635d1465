// Netlist file dumper: decodes the sections with bounds checks and prints
// them as a text netlist.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/netlisttext.h"
#include "platform/platform.h"
#include "tools/netlisttext_internal.h"
#include "tools/texttokens.h"

namespace netlisttext {
namespace {

// Decodes the bytes of a netlist file into an Image and prints that Image as text. Decoding checks
// the extent of each section against the file size before reading its records; the ids and offsets
// that lead from one record to another are checked later, by the printing code. Printing first
// gathers names and instance counts, because references and omitted fields depend on them, and
// then writes definitions, instances and nets in file order. The finished text is compiled again
// and compared with the input. Reading from a path takes two reads: the header first, then no more
// bytes than its counts call for.
struct Section {
  const char* name;
  long count;
  // Bytes per record; CBUF uses 1, so its count is already its length in bytes.
  long size;
};

// Fills `im` from the bytes; "" or what is wrong.
std::string decode(const std::string& b, Image& im) {
  const long total = static_cast<long>(b.size());
  constexpr long H = netlist::kHeaderOffset;
  auto byte_at = [&b](long offset) { return reinterpret_cast<const uint8_t*>(b.data() + offset); };
  // The version word has to be readable first, since it selects the size and layout of the header.
  if (total < H + 2)
    return "the file ends before its version word (" + std::to_string(total) + " bytes)";
  const int version = platform::le::get_i16(byte_at(H + netlist::layout::hdr::version));
  if (version != 3 && version != 2)
    return "version " + std::to_string(version) + " is not 3 or 2";
  const bool v2 = version == 2;
  const long hsize = v2 ? netlist::kHeader2Size : netlist::kHeader3Size;
  if (total < H + hsize)
    return "the file ends inside the header (" + std::to_string(total) + " bytes, the header ends at byte " +
           std::to_string(H + hsize) + ")";
  Header& h = im.header;
  h = from_file(v2 ? netlist::decode_header2(byte_at(H)) : netlist::decode_header(byte_at(H)), version);
  // A count of zero or less is an absent section.
  auto present = [](long n) { return n > 0 ? n : 0; };
  // This is the order of the sections in the file, and the numeric indexes below (0 for CDEF up to
  // 6 for CBUF) rely on it. Only the PARM record size depends on the version.
  const Section sections[] = {
      {"CDEF", present(h.ncmpdef), netlist::kCdefSize},
      {"PDEF", present(h.npindef), netlist::kPdefSize},
      {"NODE", present(h.nnodes), netlist::kNodeSize},
      {"CINV", present(h.ncmpinv), netlist::kCinvSize},
      {"PNOD", present(h.npininv), netlist::kPnodSize},
      {"PARM", present(h.nparams), v2 ? netlist::kPar2Size : netlist::kParmSize},
      {"CBUF", present(h.cbufsiz), 1},
  };
  long at[7];
  long pos = H + hsize;
  // Sections follow the header without gaps, each starting where the one before it ends. With a
  // header ending at byte 100 and 3 CDEF records of 20 bytes, PDEF would start at byte 160. An
  // absent section takes no space.
  for (int s = 0; s < 7; ++s) {
    at[s] = pos;
    // counts are words, and cbufsiz fits in a long: no overflow in 64 bits
    const long long end = static_cast<long long>(pos) + static_cast<long long>(sections[s].count) * sections[s].size;
    // An end equal to the file size is accepted. Once this loop has passed, the decode loops below
    // stay inside the buffer without checks of their own.
    if (end > total)
      return std::string("the ") + sections[s].name + " section (" + std::to_string(sections[s].count) +
             (s == 6 ? " bytes" : " records of " + std::to_string(sections[s].size) + " bytes") + " at byte " +
             std::to_string(pos) + ") runs past the end of the file (" + std::to_string(total) + " bytes)";
    pos = static_cast<long>(end);
  }

  for (long i = 0; i < sections[0].count; ++i)
    im.cdefs.push_back(netlist::decode_cdef<Cdef>(byte_at(at[0] + i * sections[0].size)));
  for (long i = 0; i < sections[1].count; ++i)
    im.pdefs.push_back(netlist::decode_pdef<Pdef>(byte_at(at[1] + i * sections[1].size)));
  for (long i = 0; i < sections[2].count; ++i)
    im.nodes.push_back(netlist::decode_node<Node>(byte_at(at[2] + i * sections[2].size)));
  for (long i = 0; i < sections[3].count; ++i)
    im.cinvs.push_back(netlist::decode_cinv<Cinv>(byte_at(at[3] + i * sections[3].size)));
  for (long i = 0; i < sections[4].count; ++i)
    im.pnods.push_back(netlist::decode_pnod(byte_at(at[4] + i * sections[4].size)));
  for (long i = 0; i < sections[5].count; ++i) {
    const uint8_t* p = byte_at(at[5] + i * sections[5].size);
    im.parms.push_back(v2 ? netlist::decode_par2<Parm>(p) : netlist::decode_parm<Parm>(p));
  }
  // Copied whole with its NULs, because strid values are byte offsets into it.
  im.cbuf = b.substr(static_cast<std::size_t>(at[6]), static_cast<std::size_t>(sections[6].count));
  return "";
}

using texttokens::quoted;
using texttokens::word;

// References by name where the name is unique, else by `@id`.
struct Names {
  // How many records carry each name. All names of a kind must be added before the first call of
  // ref, or a later duplicate would be missed.
  std::unordered_map<std::string, int> uses;
  // Indexed by record id, so names must be added in section order.
  std::vector<std::string> names;
  void add(const std::string& n) {
    names.push_back(n);
    ++uses[n];
  }
  // The id must already be checked against the section. If nets 3 and 7 are both called GND they
  // print as @3 and @7, while a name used once prints as itself.
  std::string ref(int id) const {
    const std::string& n = names[id];
    return uses.at(n) == 1 ? word(n) : "@" + std::to_string(id);
  }
};

struct Dumper {
  // Borrowed: the Image must outlive the Dumper.
  const Image& im;
  std::string out;
  std::string error;

  bool fail(const std::string& what) {
    // The first message is kept, and the false result lets a caller report and stop in one return
    // statement.
    if (error.empty()) error = what;
    return false;
  }

  bool string_at(long strid, const std::string& owner, std::string& s) {
    const long n = static_cast<long>(im.cbuf.size());
    // An offset equal to the buffer size is refused too, as no byte lies there.
    if (strid < 0 || strid >= n)
      return fail(owner + ": strid " + std::to_string(strid) + " outside the string buffer (" +
                  std::to_string(n) + " bytes)");
    // A string runs from its offset to the next NUL, so an offset into the middle of a string
    // yields its tail. The search can fail only when no NUL follows up to the end of the buffer.
    std::size_t end = im.cbuf.find('\0', static_cast<std::size_t>(strid));
    if (end == std::string::npos)
      return fail(owner + ": the string at " + std::to_string(strid) + " has no terminating NUL");
    s = im.cbuf.substr(static_cast<std::size_t>(strid), end - static_cast<std::size_t>(strid));
    return true;
  }

  // Prints the chain that starts at `first` as attr lines.
  bool attrs(int first, const std::string& owner, const char* indent) {
    const long n = static_cast<long>(im.parms.size());
    long steps = 0;
    // Any negative id ends the chain. The range check in the body comes before the record is read,
    // both there and in the loop's own step to nextpar.
    for (int id = first; id >= 0; id = im.parms[id].nextpar) {
      if (id >= n)
        return fail(owner + ": parameter id " + std::to_string(id) + " outside the PARM section (" +
                    std::to_string(n) + " records)");
      // A chain without a loop visits at most n records, so step n + 1 proves a repeat. With 3
      // records and the links 0, 1, 0, 1 the fourth step fails.
      if (++steps > n) return fail(owner + ": the parameter chain loops");
      const Parm& p = im.parms[id];
      std::string v;
      if (!string_at(p.strid, "parameter " + std::to_string(id), v)) return false;
      out += indent;
      out += "attr " + word(p.name);
      if (p.parmkind != 0) out += " " + std::to_string(p.parmkind);
      out += " " + quoted(v) + "\n";
    }
    return true;
  }

  bool run();
};

// Gathers and checks names before printing any record, since an instance may refer to a parent
// that comes later. On false, `error` holds the reason and `out` may hold a partial text.
bool Dumper::run() {
  const Header& h = im.header;
  const long ndef = static_cast<long>(im.cdefs.size()), ninst = static_cast<long>(im.cinvs.size()),
             nnet = static_cast<long>(im.nodes.size()), npdef = static_cast<long>(im.pdefs.size()),
             npnod = static_cast<long>(im.pnods.size()), nparm = static_cast<long>(im.parms.size());

  out += "netlist version " + std::to_string(h.version) + " format " + std::to_string(h.format);
  // Fields that hold their usual value are left out, here and in the records below, to keep the
  // text short. The four reserved values are printed together as soon as one of them is not zero.
  if (h.ngnodes != 0) out += " ngnodes " + std::to_string(h.ngnodes);
  if (h.reserved[0] || h.reserved[1] || h.reserved[2] || h.reserved[3])
    out += " reserved " + std::to_string(h.reserved[0]) + " " + std::to_string(h.reserved[1]) + " " +
           std::to_string(h.reserved[2]) + " " + std::to_string(h.reserved[3]);
  out += "\n";

  Names defs, insts, nets;
  std::vector<int> instances_of(static_cast<std::size_t>(ndef), 0);
  for (long i = 0; i < ninst; ++i) {
    const Cinv& c = im.cinvs[i];
    if (c.cdefid < 0 || c.cdefid >= ndef)
      return fail("instance " + std::to_string(i) + ": cdefid " + std::to_string(c.cdefid) +
                  " outside the CDEF section (" + std::to_string(ndef) + " records)");
    // Counted here so that numcdinv is printed only where it disagrees with the real number of
    // instances.
    ++instances_of[c.cdefid];
    insts.add(c.name);
  }
  for (const Node& n : im.nodes) nets.add(n.name);

  std::vector<std::string> def_names;
  for (long i = 0; i < ndef; ++i) {
    const Cdef& c = im.cdefs[i];
    const std::string owner = "definition " + std::to_string(i);
    // A definition's name is the value string of the parameter that extname selects, so this index
    // must be valid before the name can be read.
    if (c.extname < 0 || c.extname >= nparm)
      return fail(owner + ": extname " + std::to_string(c.extname) + " outside the PARM section (" +
                  std::to_string(nparm) + " records)");
    std::string name;
    if (!string_at(im.parms[c.extname].strid, owner + " name", name)) return false;
    // With cdefpins 10, numpins 4 and 13 PDEF records, 14 exceeds 13 and the message names pins
    // 10..13. Without pins cdefpins is not used, so it is not checked.
    if (c.numpins > 0 && (c.cdefpins < 0 || c.cdefpins + c.numpins > npdef))
      return fail(owner + ": pins " + std::to_string(c.cdefpins) + ".." +
                  std::to_string(c.cdefpins + c.numpins - 1) + " outside the PDEF section (" +
                  std::to_string(npdef) + " records)");
    defs.add(name);
    def_names.push_back(name);
  }

  if (ndef) out += "\n";
  for (long i = 0; i < ndef; ++i) {
    const Cdef& c = im.cdefs[i];
    const std::string owner = "definition " + std::to_string(i);
    out += "def " + word(def_names[i]) + " cmptype " + std::to_string(c.cmptype);
    if (c.numchild != 0) out += " numchild " + std::to_string(c.numchild);
    // A definition with 3 instances and numcdinv 3 prints nothing here; with numcdinv 5 it prints
    // the 5.
    if (c.numcdinv != instances_of[i]) out += " numcdinv " + std::to_string(c.numcdinv);
    out += "\n";
    if (!attrs(c.cdefpars, owner, "  ")) return false;
    for (int k = 0; k < c.numpins; ++k) {
      const Pdef& p = im.pdefs[c.cdefpins + k];
      static const char* const kinds[] = {"in", "out", "io", "oc"};
      out += "  pin " + word(p.name) + " " +
             (p.electype < 4 ? std::string(kinds[p.electype]) : std::to_string(p.electype)) + " " +
             std::to_string(p.leqval) + "\n";
      if (!attrs(p.pdefpars, "pin definition " + std::to_string(c.cdefpins + k), "    ")) return false;
    }
  }

  if (ninst) out += "\n";
  for (long i = 0; i < ninst; ++i) {
    const Cinv& c = im.cinvs[i];
    const Cdef& d = im.cdefs[c.cdefid];
    const std::string owner = "instance " + std::to_string(i);
    out += "inst " + word(c.name) + " " + defs.ref(c.cdefid);
    // The expected parent is -1 for instance 0 and 0 for the others; only a different one is
    // printed. Other negative values have no instance to name and appear as numbers.
    if (c.parentid != (i == 0 ? -1 : 0)) {
      if (c.parentid >= ninst)
        return fail(owner + ": parentid " + std::to_string(c.parentid) + " outside the CINV section (" +
                    std::to_string(ninst) + " records)");
      out += " parent " + (c.parentid < 0 ? std::to_string(c.parentid) : insts.ref(c.parentid));
    }
    if (c.compchild != 0) out += " compchild " + std::to_string(c.compchild);
    out += "\n";
    if (!attrs(c.cinvpars, owner, "  ")) return false;
    // The definition decides how many pins an instance has; without pins there is no pins line and
    // cinvpins is not examined.
    if (d.numpins <= 0) continue;
    if (c.cinvpins < 0 || c.cinvpins + d.numpins > npnod)
      return fail(owner + ": pins " + std::to_string(c.cinvpins) + ".." +
                  std::to_string(c.cinvpins + d.numpins - 1) + " outside the PNOD section (" +
                  std::to_string(npnod) + " entries)");
    for (int k = 0; k < d.numpins; ++k) {
      const int net = im.pnods[c.cinvpins + k];
      if (net >= nnet)
        return fail("PNOD entry " + std::to_string(c.cinvpins + k) + ": net id " + std::to_string(net) +
                    " outside the NODE section (" + std::to_string(nnet) + " records)");
      // at most 16 nets a line
      out += k % 16 == 0 ? (k ? "\n  pins" : "  pins") : "";
      // A dash stands for -1; other negative ids are kept as numbers so that they are not lost.
      out += " " + (net == -1 ? std::string("-") : net < 0 ? std::to_string(net) : nets.ref(net));
    }
    out += "\n";
  }

  if (nnet) out += "\n";
  for (long i = 0; i < nnet; ++i) {
    const Node& n = im.nodes[i];
    out += "net " + word(n.name);
    if (n.gnode != -1) {
      if (n.gnode >= ninst)
        return fail("net " + std::to_string(i) + ": gnode " + std::to_string(n.gnode) +
                    " outside the CINV section (" + std::to_string(ninst) + " records)");
      out += " gnode " + (n.gnode < 0 ? std::to_string(n.gnode) : insts.ref(n.gnode));
    }
    out += "\n";
    if (!attrs(n.nodepars, "net " + std::to_string(i), "  ")) return false;
  }
  return true;
}

}  // namespace

// `text` is assigned only on success; on an error it keeps what the caller had in it.
std::string dump(const std::string& bytes, const std::string& name, std::string& text) {
  Image im;
  std::string err = decode(bytes, im);
  if (!err.empty()) return name + ": " + err;
  Dumper d{im, {}, {}};
  if (!d.run()) return name + ": " + d.error;
  // A file laid out otherwise than nlc lays it out still dumps, with a note.
  std::string again;
  // The round trip is the test of layout: either a failed compile or a single differing byte adds
  // the note, but the dump still succeeds.
  if (!compile(d.out, name, again).empty() || again != bytes)
    d.out = "# note: compiling this text gives other bytes than " + name +
            " (its layout differs from nlc's)\n" + d.out;
  text = std::move(d.out);
  return "";
}

long netlist_bound(const std::string& head) {
  constexpr long H = netlist::kHeaderOffset;
  const long got = static_cast<long>(head.size());
  auto byte_at = [&head](long offset) { return reinterpret_cast<const uint8_t*>(head.data() + offset); };
  // Too short to hold a version: the bound is what is there, and decoding then reports the short
  // file.
  if (got < H + 2) return got;
  const int version = platform::le::get_i16(byte_at(H + netlist::layout::hdr::version));
  const long hsize = version == 2 ? netlist::kHeader2Size : netlist::kHeader3Size;
  // With an unknown version or a cut header the counts cannot be used. The bound stays within the
  // header, which is enough for decoding to name the problem.
  if ((version != 3 && version != 2) || got < H + hsize) return std::min(got, H + hsize);
  const netlist::Header h = version == 2 ? netlist::decode_header2(byte_at(H)) : netlist::decode_header(byte_at(H));
  auto present = [](long n) { return n > 0 ? n : 0L; };
  // Counts are words and cbufsiz a long: the sum fits in 64 bits.
  return H + hsize + present(h.ncmpdef) * netlist::kCdefSize + present(h.npindef) * netlist::kPdefSize +
         present(h.nnodes) * netlist::kNodeSize + present(h.ncmpinv) * netlist::kCinvSize +
         present(h.npininv) * netlist::kPnodSize +
         present(h.nparams) * (version == 2 ? netlist::kPar2Size : netlist::kParmSize) + present(h.cbufsiz);
}

std::string dump_file(const std::string& path, std::string& text) {
  std::string head, bytes;
  // The version is not known yet, so the first read asks for the size of a version 3 header.
  std::string err = platform::read_input(path, head, netlist::kHeaderOffset + netlist::kHeader3Size,
                                         platform::Longer::cut);
  if (!err.empty()) return err;
  const long most = netlist_bound(head);
  long size = 0;
  // Cutting at the bound keeps trailing bytes out of the comparison in dump, where they would
  // count as a different layout; they get their own note below.
  err = platform::read_input(path, bytes, most, platform::Longer::cut, &size);
  if (!err.empty()) return err;
  err = dump(bytes, path, text);
  // Bytes after the last section are not part of the netlist.
  if (err.empty() && size > most)
    text = "# note: the " + std::to_string(size - most) + " bytes after the last section of " + path +
           " are left out\n" + text;
  return err;
}

}  // namespace netlisttext
