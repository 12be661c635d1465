// Text netlist compiler: parses the statements into a model, lays the
// sections out and encodes the netlist file.
#include "tools/netlisttext.h"

#include <cctype>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"
#include "tools/netlisttext_internal.h"
#include "tools/texttokens.h"

namespace netlisttext {

// ---- records --------------------------------------------------------------

namespace {
// Keeps the low 16 bits only, so 65535 would come out as -1. The callers rely on ranges checked
// earlier: st_netlist bounds the header values, while count() and layout() bound the record
// counts.
int16_t word(long v) { return static_cast<int16_t>(v); }

// The header fields both forms name alike, each cut to the width of `to`.
template <class From, class To>
void copy_header_fields(const From& from, To& to) {
  to.format = from.format;
  to.ncmpdef = from.ncmpdef;
  to.ncmpinv = from.ncmpinv;
  to.npindef = from.npindef;
  to.npininv = from.npininv;
  to.nnodes = from.nnodes;
  to.ngnodes = from.ngnodes;
  to.nparams = from.nparams;
  to.cbufsiz = from.cbufsiz;
}
}  // namespace

// Takes the first two reserved values as 32-bit and the last two as words, the same split
// st_netlist checks for version 3. In version 2 all four are checked as words, so they fit either
// way.
netlist::Header to_file(const Header& h) {
  netlist::Header f;
  f.version = word(h.version);
  copy_header_fields(h, f);
  f.reserved1 = static_cast<int32_t>(h.reserved[0]);
  f.reserved2 = static_cast<int32_t>(h.reserved[1]);
  f.reserved3 = word(h.reserved[2]);
  f.reserved4 = word(h.reserved[3]);
  return f;
}

// The version comes from the caller; f.version is not looked at.
Header from_file(const netlist::Header& f, int version) {
  Header h;
  h.version = version;
  copy_header_fields(f, h);
  h.reserved[0] = f.reserved1;
  h.reserved[1] = f.reserved2;
  h.reserved[2] = f.reserved3;
  h.reserved[3] = f.reserved4;
  return h;
}

// ---- encoding --------------------------------------------------------------

std::string encode(const Image& im) {
  // Any version other than 2 gets the version 3 header and parameter sizes. Text input can only
  // bring 2 or 3, since st_netlist refuses the rest.
  const bool v2 = im.header.version == 2;
  const long hsize = v2 ? netlist::kHeader2Size : netlist::kHeader3Size;
  const long psize = v2 ? netlist::kPar2Size : netlist::kParmSize;
  const long ncdef = static_cast<long>(im.cdefs.size());
  const long npdef = static_cast<long>(im.pdefs.size());
  const long nnode = static_cast<long>(im.nodes.size());
  const long ncinv = static_cast<long>(im.cinvs.size());
  const long npnod = static_cast<long>(im.pnods.size());
  const long nparm = static_cast<long>(im.parms.size());
  const long ncbuf = static_cast<long>(im.cbuf.size());

  // Each section starts where the one before it ends, so a new or resized section shifts all later
  // offsets. With 2 definitions and 3 pin definitions, at_node is at_cdef + 2 * kCdefSize + 3 *
  // kPdefSize.
  const long at_cdef = netlist::kHeaderOffset + hsize;
  const long at_pdef = at_cdef + ncdef * netlist::kCdefSize;
  const long at_node = at_pdef + npdef * netlist::kPdefSize;
  const long at_cinv = at_node + nnode * netlist::kNodeSize;
  const long at_pnod = at_cinv + ncinv * netlist::kCinvSize;
  const long at_parm = at_pnod + npnod * netlist::kPnodSize;
  const long at_cbuf = at_parm + nparm * psize;
  // The buffer gets its final size at once, filled with zeros, so bytes no encoder writes stay
  // zero. The pointers from `at` point into it and would dangle if it grew while one was in use.
  std::string b(static_cast<std::size_t>(at_cbuf + ncbuf), '\0');
  auto at = [&b](long offset) { return reinterpret_cast<uint8_t*>(b.data() + offset); };

  netlist::Header h = to_file(im.header);
  // The counts come from the vectors and replace whatever to_file carried over, so header and
  // sections agree. Version, format, ngnodes and the reserved values pass through as given.
  h.ncmpdef = word(ncdef);
  h.ncmpinv = word(ncinv);
  h.npindef = word(npdef);
  h.npininv = word(npnod);
  h.nnodes = word(nnode);
  h.nparams = word(nparm);
  // The one size here not cut to a word: the string buffer may exceed 32767 bytes in version 3.
  // For version 2, layout() has already refused that.
  h.cbufsiz = static_cast<int32_t>(ncbuf);
  if (v2)
    netlist::encode_header2(h, at(netlist::kHeaderOffset));
  else
    netlist::encode_header(h, at(netlist::kHeaderOffset));

  for (long i = 0; i < ncdef; ++i) netlist::encode_cdef(im.cdefs[i], at(at_cdef + i * netlist::kCdefSize));
  for (long i = 0; i < npdef; ++i) netlist::encode_pdef(im.pdefs[i], at(at_pdef + i * netlist::kPdefSize));
  for (long i = 0; i < nnode; ++i) netlist::encode_node(im.nodes[i], at(at_node + i * netlist::kNodeSize));
  for (long i = 0; i < ncinv; ++i) netlist::encode_cinv(im.cinvs[i], at(at_cinv + i * netlist::kCinvSize));
  // Instance pins are plain numbers, a net id or a negative value such as -1 for unconnected, and
  // the cut to a word keeps the sign.
  for (long i = 0; i < npnod; ++i) netlist::encode_pnod(word(im.pnods[i]), at(at_pnod + i * netlist::kPnodSize));
  for (long i = 0; i < nparm; ++i) {
    if (v2)
      netlist::encode_par2(im.parms[i], at(at_parm + i * psize));
    else
      netlist::encode_parm(im.parms[i], at(at_parm + i * psize));
  }
  // Replaces exactly as many bytes as it inserts, so the file keeps the size computed above.
  b.replace(static_cast<std::size_t>(at_cbuf), im.cbuf.size(), im.cbuf);
  return b;
}

namespace {

// ---- text model ------------------------------------------------------------

using texttokens::Token;

// A reference is kept as written and looked up only in layout(), so it may name a record that
// appears later in the text. The line is stored because the error, if any, is found after reading
// has ended.
struct Ref {
  Token tok;
  int line = 0;
};

struct TPin {
  std::string name;
  long electype = 0, leqval = 0;
  std::vector<Attr> attrs;
};

// has_numcdinv tells a given numcdinv, even 0, from a missing one; layout() replaces only the
// missing one, by the number of instances found.
struct TDef {
  std::string name;
  long cmptype = 0, numchild = 0, numcdinv = 0;
  bool has_numcdinv = false;
  std::vector<Attr> attrs;
  std::vector<TPin> pins;
};

// `pins` holds one net reference for each pin of the definition, in the definition's pin order. It
// may be gathered from several 'pins' statements, so its length can be judged only in layout().
struct TInst {
  std::string name;
  Ref def;
  bool has_parent = false;
  Ref parent;
  long compchild = 0;
  std::vector<Attr> attrs;
  std::vector<Ref> pins;
  int line = 0;
};

struct TNet {
  std::string name;
  bool has_gnode = false;
  Ref gnode;
  std::vector<Attr> attrs;
};

// Name -> id; kAmbiguous when several records share the name.
using NameIndex = std::unordered_map<std::string, long>;
// Negative, so it can't collide with an id: index_name is given positions in a vector, which start
// at 0.
constexpr long kAmbiguous = -2;

// Sharing a name is no error in itself; only a reference by that name fails. Three nets named A at
// 0, 4 and 7 leave the entry at 0, then -2, then -2 again.
void index_name(NameIndex& idx, const std::string& name, long id) {
  auto [it, fresh] = idx.emplace(name, id);
  if (!fresh) it->second = kAmbiguous;
}

// Collects the statements in file order, then layout() turns them into an Image once all names are
// known. `line` must be current before a statement is handled, because fail() and the stored
// references take it from here.
struct Compiler {
  std::string file;
  int line = 0;
  std::string error;

  bool have_header = false;
  int header_line = 0;
  Header header;
  std::vector<TDef> defs;
  std::vector<TInst> insts;
  std::vector<TNet> nets;
  // Running totals over the whole file. nparams counts each 'attr' plus one name parameter for
  // each definition, which is just what layout() appends to the parameters.
  long nparams = 0, npindef = 0;

  // The kind of record the latest statement opened, which is the last element of its vector.
  // 'attr' leaves it unchanged, so a definition's own attributes must come before its first pin:
  // after that they belong to the pin.
  enum class Owner { none, def, pin, inst, net } owner = Owner::none;

  bool fail(const std::string& what) { return fail_at(line, what); }
  // Only the first message is kept, so a caller that fails again on the way out can't hide the
  // cause. Returning false lets callers write `return fail(...)`.
  bool fail_at(int at, const std::string& what) {
    if (error.empty()) error = file + ":" + std::to_string(at) + ": " + what;
    return false;
  }

  bool tokenize(const std::string& s, std::vector<Token>& out);
  bool number(const Token& t, long lo, long hi, const std::string& what, long& v);
  bool name(const Token& t, const std::string& what, std::string& out);
  bool count(long& n, const char* what);
  bool statement(const std::vector<Token>& t);
  bool st_netlist(const std::vector<Token>& t);
  bool st_def(const std::vector<Token>& t);
  bool st_pin(const std::vector<Token>& t);
  bool st_attr(const std::vector<Token>& t);
  bool st_inst(const std::vector<Token>& t);
  bool st_pins(const std::vector<Token>& t);
  bool st_net(const std::vector<Token>& t);
  bool resolve(const Ref& r, const NameIndex& idx, long count, const char* what, bool raw_negative,
               bool dash, long& id);
  bool layout(Image& im);
};

bool Compiler::tokenize(const std::string& s, std::vector<Token>& out) {
  std::string what;
  return texttokens::tokenize(s, out, what) || fail(what);
}

// Accepts an optional sign and 1 to 11 digits, unquoted. Eleven digits can't overflow a long long,
// so the range test sees the true value; leading zeros count toward the eleven. `v` is untouched
// on failure.
bool Compiler::number(const Token& t, long lo, long hi, const std::string& what, long& v) {
  const std::string& s = t.text;
  std::size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
  bool ok = !t.quoted && i < s.size() && s.size() - i <= 11;
  for (std::size_t k = i; ok && k < s.size(); ++k) ok = std::isdigit(static_cast<unsigned char>(s[k]));
  if (!ok) return fail("bad number '" + s + "' for " + what);
  long long x = std::strtoll(s.c_str(), nullptr, 10);
  if (x < lo || x > hi)
    return fail(what + " " + s + " out of range " + std::to_string(lo) + ".." + std::to_string(hi));
  v = static_cast<long>(x);
  return true;
}

// Used for pins, attributes, instances and nets. Definition names don't pass through here, as they
// are stored as strings in the string buffer.
bool Compiler::name(const Token& t, const std::string& what, std::string& out) {
  if (t.text.size() > static_cast<std::size_t>(kNameSize))
    return fail(what + " name '" + t.text + "' is longer than 8 characters");
  if (t.text.find(' ') != std::string::npos) return fail(what + " name '" + t.text + "' contains a blank");
  out = t.text;
  return true;
}

// Raises n before testing it, so it must be called ahead of the push. Callers that pass a copy of
// a vector's size test the size the vector is about to have.
bool Compiler::count(long& n, const char* what) {
  if (++n > kMaxCount) return fail(std::string("more than 32767 ") + what);
  return true;
}

// Options after the positional words: KEY VALUE pairs, each key once.
struct Options {
  // find() returns a pointer into this vector, which a later push_back may invalidate; the
  // statements look options up only after parse_options has finished.
  std::vector<std::pair<std::string, std::vector<Token>>> given;
  const std::vector<Token>* find(const std::string& key) const {
    for (const auto& [k, v] : given)
      if (k == key) return &v;
    return nullptr;
  }
};

// Options may come in any order. The words after a key are taken as its values whatever they are:
// in "cmptype numchild" the second word becomes the value of cmptype, and number() refuses it
// afterwards.
bool parse_options(Compiler& c, const std::vector<Token>& t, std::size_t from, const char* stmt,
                   const std::vector<std::pair<std::string, int>>& keys, Options& opt) {
  std::size_t i = from;
  while (i < t.size()) {
    const Token& k = t[i];
    int arity = -1;
    for (const auto& [name, n] : keys)
      if (!k.quoted && k.text == name) arity = n;
    if (arity < 0) return c.fail("unknown word '" + k.text + "' in '" + stmt + "'");
    if (opt.find(k.text)) return c.fail("'" + k.text + "' given twice");
    // The last value sits at i + arity, which must be below the token count. For "def X cmptype",
    // i is 2 and the size 3, so 2 + 1 >= 3 reports the missing value.
    if (i + arity >= t.size())
      return c.fail("'" + k.text + "' needs " + std::to_string(arity) + (arity == 1 ? " value" : " values"));
    opt.given.push_back({k.text, std::vector<Token>(t.begin() + i + 1, t.begin() + i + 1 + arity)});
    i += arity + 1;
  }
  return true;
}

// Needs at least one token; compile() skips lines without any. A quoted first word is turned into
// an empty keyword, so "def" in quotes is no statement.
bool Compiler::statement(const std::vector<Token>& t) {
  const Token& w = t[0];
  const std::string kw = w.quoted ? std::string() : w.text;
  if (kw == "netlist") return st_netlist(t);
  if (!have_header) return fail("the first statement must be 'netlist'");
  if (kw == "def") return st_def(t);
  if (kw == "pin") return st_pin(t);
  if (kw == "attr") return st_attr(t);
  if (kw == "inst") return st_inst(t);
  if (kw == "pins") return st_pins(t);
  if (kw == "net") return st_net(t);
  return fail("unknown statement '" + w.text + "'");
}

bool Compiler::st_netlist(const std::vector<Token>& t) {
  if (have_header) return fail("second 'netlist' statement");
  have_header = true;
  // Kept for layout(), which reports an oversized version 2 string buffer at this line.
  header_line = line;
  Options o;
  if (!parse_options(*this, t, 1, "netlist",
                     {{"version", 1}, {"format", 1}, {"ngnodes", 1}, {"reserved", 4}}, o))
    return false;
  const auto* ver = o.find("version");
  const auto* fmt = o.find("format");
  if (!ver) return fail("'netlist' needs 'version'");
  if (!fmt) return fail("'netlist' needs 'format'");
  long v = 0;
  // The version has to be read before the reserved values, whose ranges depend on it, wherever it
  // stands in the statement.
  if (!number((*ver)[0], 2, 3, "version", v)) return false;
  header.version = static_cast<int>(v);
  if (!number((*fmt)[0], -32768, 32767, "format", v)) return false;
  header.format = static_cast<int>(v);
  if (const auto* g = o.find("ngnodes")) {
    if (!number((*g)[0], -32768, 32767, "ngnodes", v)) return false;
    header.ngnodes = static_cast<int>(v);
  }
  if (const auto* r = o.find("reserved")) {
    for (int k = 0; k < 4; ++k) {
      // version 3 carries two longs and two words, version 2 four words
      const bool wide = header.version == 3 && k < 2;
      // The lowest value is written as a subtraction because 2147483648 doesn't fit a 32-bit long.
      // A first reserved value of 40000 passes in version 3 and is refused in version 2.
      const long lo = wide ? -2147483647L - 1 : -32768, hi = wide ? 2147483647L : 32767;
      if (!number((*r)[k], lo, hi, "reserved value", header.reserved[k])) return false;
    }
  }
  return true;
}

bool Compiler::st_def(const std::vector<Token>& t) {
  if (t.size() < 2) return fail("'def' needs a name");
  TDef d;
  // Taken without the length and blank checks of name(), because it becomes the value of a DEFNAME
  // parameter.
  d.name = t[1].text;
  Options o;
  if (!parse_options(*this, t, 2, "def", {{"cmptype", 1}, {"numchild", 1}, {"numcdinv", 1}}, o))
    return false;
  const auto* ct = o.find("cmptype");
  if (!ct) return fail("'def' needs 'cmptype'");
  if (!number((*ct)[0], -32768, 32767, "cmptype", d.cmptype)) return false;
  if (const auto* n = o.find("numchild"))
    if (!number((*n)[0], -32768, 32767, "numchild", d.numchild)) return false;
  if (const auto* n = o.find("numcdinv")) {
    if (!number((*n)[0], -32768, 32767, "numcdinv", d.numcdinv)) return false;
    d.has_numcdinv = true;
  }
  long ndefs = static_cast<long>(defs.size());
  // A definition uses up one parameter for its name even when it has no attributes.
  if (!count(ndefs, "definitions") || !count(nparams, "parameters")) return false;
  defs.push_back(std::move(d));
  owner = Owner::def;
  return true;
}

bool Compiler::st_pin(const std::vector<Token>& t) {
  // An 'attr' between pins doesn't end the list, but once an instance or net has begun, the
  // definition can't get more pins.
  if (owner != Owner::def && owner != Owner::pin) return fail("'pin' outside a definition");
  if (t.size() != 4) return fail("'pin' needs a name, an electype and a leqval");
  TPin p;
  if (!name(t[1], "pin", p.name)) return false;
  static const char* const kinds[] = {"in", "out", "io", "oc"};
  bool named = false;
  for (int k = 0; k < 4; ++k)
    if (!t[2].quoted && t[2].text == kinds[k]) {
      // The position in `kinds` is the stored value: in 0, out 1, io 2, oc 3. `named` is needed
      // because 0 is also the default.
      p.electype = k;
      named = true;
    }
  if (!named && !number(t[2], 0, 255, "electype", p.electype)) return false;
  if (!number(t[3], 0, 255, "leqval", p.leqval)) return false;
  if (!count(npindef, "pin definitions")) return false;
  defs.back().pins.push_back(std::move(p));
  owner = Owner::pin;
  return true;
}

bool Compiler::st_attr(const std::vector<Token>& t) {
  if (owner == Owner::none) return fail("'attr' before any definition, instance or net");
  if (t.size() != 3 && t.size() != 4) return fail("'attr' needs a name, an optional kind and a quoted value");
  Attr a;
  if (!name(t[1], "attribute", a.name)) return false;
  if (t.size() == 4 && !number(t[2], -32768, 32767, "parmkind", a.kind)) return false;
  const Token& v = t.back();
  // This also catches a kind given without a value: in "attr NAME 5" the last token is the
  // unquoted 5.
  if (!v.quoted) return fail("attribute value must be quoted: '" + v.text + "'");
  a.value = v.text;
  if (!count(nparams, "parameters")) return false;
  // back() relies on `owner` being set only after the record was pushed, so the vector it points
  // at is never empty here.
  switch (owner) {
    case Owner::def: defs.back().attrs.push_back(std::move(a)); break;
    case Owner::pin: defs.back().pins.back().attrs.push_back(std::move(a)); break;
    case Owner::inst: insts.back().attrs.push_back(std::move(a)); break;
    case Owner::net: nets.back().attrs.push_back(std::move(a)); break;
    case Owner::none: break;
  }
  return true;
}

bool Compiler::st_inst(const std::vector<Token>& t) {
  if (t.size() < 3) return fail("'inst' needs a name and a definition");
  TInst in;
  in.line = line;
  if (!name(t[1], "instance", in.name)) return false;
  // Not looked up yet: an instance may stand before its definition, and its parent may follow it.
  in.def = {t[2], line};
  Options o;
  if (!parse_options(*this, t, 3, "inst", {{"parent", 1}, {"compchild", 1}}, o)) return false;
  if (const auto* p = o.find("parent")) {
    in.has_parent = true;
    in.parent = {(*p)[0], line};
  }
  if (const auto* c = o.find("compchild"))
    if (!number((*c)[0], -32768, 32767, "compchild", in.compchild)) return false;
  long n = static_cast<long>(insts.size());
  if (!count(n, "instances")) return false;
  insts.push_back(std::move(in));
  owner = Owner::inst;
  return true;
}

bool Compiler::st_pins(const std::vector<Token>& t) {
  if (owner != Owner::inst) return fail("'pins' outside an instance");
  // Appends, so a long pin list can be spread over several statements. Each reference keeps its
  // own line for errors.
  for (std::size_t i = 1; i < t.size(); ++i) insts.back().pins.push_back({t[i], line});
  return true;
}

bool Compiler::st_net(const std::vector<Token>& t) {
  if (t.size() < 2) return fail("'net' needs a name");
  TNet n;
  if (!name(t[1], "net", n.name)) return false;
  Options o;
  if (!parse_options(*this, t, 2, "net", {{"gnode", 1}}, o)) return false;
  if (const auto* g = o.find("gnode")) {
    n.has_gnode = true;
    n.gnode = {(*g)[0], line};
  }
  long k = static_cast<long>(nets.size());
  if (!count(k, "nets")) return false;
  nets.push_back(std::move(n));
  owner = Owner::net;
  return true;
}

// At most six digits, so strtol on the result stays far within a long.
bool is_digits(const std::string& s, std::size_t from) {
  if (from >= s.size() || s.size() - from > 6) return false;
  for (std::size_t i = from; i < s.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// A reference: `@N` (record id), `-N` (a raw negative value, where allowed),
// `-` (unconnected, in `pins`), or a name.
bool Compiler::resolve(const Ref& r, const NameIndex& idx, long n, const char* what,
                       bool raw_negative, bool dash, long& id) {
  // Quoted references skip the special forms and go straight to the name index, which is how a net
  // really named "-" or "@1" can be reached.
  const std::string& s = r.tok.text;
  if (!r.tok.quoted) {
    if (dash && s == "-") {
      id = -1;
      return true;
    }
    // Text such as "-abc", or one with more than six digits, isn't a raw value and falls through
    // to the name lookup. The lower limit below is that of a word, the width encode() writes for
    // instance pins.
    if (raw_negative && s.size() > 1 && s[0] == '-' && is_digits(s, 1)) {
      id = std::strtol(s.c_str(), nullptr, 10);
      if (id < -32768) return fail_at(r.line, std::string(what) + " " + s + " out of range");
      return true;
    }
    if (!s.empty() && s[0] == '@') {
      // Ids count from 0: with 3 nets, @2 is the last one and @3 is refused.
      if (!is_digits(s, 1) || std::strtol(s.c_str() + 1, nullptr, 10) >= n)
        return fail_at(r.line, std::string("no ") + what + " " + s + " (there are " +
                                   std::to_string(n) + ")");
      id = std::strtol(s.c_str() + 1, nullptr, 10);
      return true;
    }
  }
  auto it = idx.find(s);
  if (it == idx.end()) return fail_at(r.line, std::string("unknown ") + what + " '" + s + "'");
  if (it->second == kAmbiguous)
    return fail_at(r.line, std::string("ambiguous ") + what + " '" + s +
                               "' (several have this name; refer to it as @id)");
  id = it->second;
  return true;
}

// Runs once, after the whole text is read. Ids are positions in the vectors, so the order of the
// loops, and of the append_chain calls in them, fixes the numbering in the file.
bool Compiler::layout(Image& im) {
  im.header = header;
  NameIndex def_idx, inst_idx, net_idx;
  for (std::size_t i = 0; i < defs.size(); ++i) index_name(def_idx, defs[i].name, static_cast<long>(i));
  for (std::size_t i = 0; i < insts.size(); ++i) index_name(inst_idx, insts[i].name, static_cast<long>(i));
  for (std::size_t i = 0; i < nets.size(); ++i) index_name(net_idx, nets[i].name, static_cast<long>(i));
  const long ndef = static_cast<long>(defs.size()), ninst = static_cast<long>(insts.size()),
             nnet = static_cast<long>(nets.size());

  // Definitions: the name parameter, the definition's chain, its pins' chains.
  for (const TDef& d : defs) {
    Cdef c;
    c.cmptype = static_cast<int>(d.cmptype);
    c.numchild = static_cast<int>(d.numchild);
    c.numpins = static_cast<int>(d.pins.size());
    // Where this definition's pins begin. They are pushed one after another below, so cdefpins and
    // numpins together describe the whole run.
    c.cdefpins = static_cast<int>(im.pdefs.size());
    // The name goes in as a chain of one. If the first definition has two attributes and no pins,
    // its extname is 0, its cdefpars 1, and the next definition's extname 3.
    append_chain(im, {Attr{"DEFNAME", 0, d.name}}, c.extname);
    append_chain(im, d.attrs, c.cdefpars);
    for (const TPin& p : d.pins) {
      Pdef r;
      r.name = p.name;
      r.electype = static_cast<int>(p.electype);
      r.leqval = static_cast<int>(p.leqval);
      append_chain(im, p.attrs, r.pdefpars);
      im.pdefs.push_back(std::move(r));
    }
    im.cdefs.push_back(c);
  }

  // Counted while the instances are resolved, so the definitions' numcdinv can be filled in only
  // after that loop.
  std::vector<int> instances_of(defs.size(), 0);
  for (std::size_t i = 0; i < insts.size(); ++i) {
    const TInst& in = insts[i];
    Cinv c;
    c.name = in.name;
    long id = 0;
    // With both flags off, a success gives an id from 0 to ndef - 1, as the indexing just below
    // requires.
    if (!resolve(in.def, def_idx, ndef, "definition", false, false, id)) return false;
    c.cdefid = static_cast<int>(id);
    ++instances_of[id];
    const TDef& d = defs[id];
    if (in.pins.size() != d.pins.size())
      return fail_at(in.line, "instance '" + in.name + "' connects " + std::to_string(in.pins.size()) +
                                  " pins, definition '" + d.name + "' has " +
                                  std::to_string(d.pins.size()));
    if (!d.pins.empty()) {
      // The instance's nets follow from here in the definition's pin order. An instance without
      // pins leaves cinvpins at its default.
      c.cinvpins = static_cast<int>(im.pnods.size());
      // Instance pins aren't counted while reading, so their total is limited here, before the new
      // ones are added.
      if (static_cast<long>(im.pnods.size() + d.pins.size()) > kMaxCount)
        return fail_at(in.line, "more than 32767 instance pins");
      for (const Ref& r : in.pins) {
        long net = -1;
        // Both flags are on: "-" gives -1 and "-5" gives -5, stored as they are.
        if (!resolve(r, net_idx, nnet, "net", true, true, net)) return false;
        im.pnods.push_back(static_cast<int>(net));
      }
    }
    // Without a 'parent' option the first instance gets -1 and all others become children of
    // instance 0. An explicit parent replaces either.
    c.parentid = i == 0 ? -1 : 0;
    if (in.has_parent) {
      if (!resolve(in.parent, inst_idx, ninst, "instance", true, false, id)) return false;
      c.parentid = static_cast<int>(id);
    }
    c.compchild = static_cast<int>(in.compchild);
    append_chain(im, in.attrs, c.cinvpars);
    im.cinvs.push_back(std::move(c));
  }
  for (std::size_t i = 0; i < defs.size(); ++i)
    im.cdefs[i].numcdinv = defs[i].has_numcdinv ? static_cast<int>(defs[i].numcdinv) : instances_of[i];

  for (const TNet& n : nets) {
    Node r;
    r.name = n.name;
    if (n.has_gnode) {
      long id = 0;
      // A gnode refers to an instance, not to a net, and may be a raw negative value. Nets without
      // one keep the default of Node.
      if (!resolve(n.gnode, inst_idx, ninst, "instance", true, false, id)) return false;
      r.gnode = static_cast<int>(id);
    }
    append_chain(im, n.attrs, r.nodepars);
    im.nodes.push_back(std::move(r));
  }

  // Must come after the last append_chain, when the buffer has its full size, including the NUL
  // after each string.
  if (header.version == 2 && static_cast<long>(im.cbuf.size()) > kMaxCbuf2)
    return fail_at(header_line, "string buffer of " + std::to_string(im.cbuf.size()) +
                                    " bytes is too large for version 2 (at most 32767)");
  return true;
}

}  // namespace

// Writes the attributes as consecutive parameters linked by nextpar and sets `first` to the first
// one, or to -1 if there are none. With 5 parameters and 20 bytes in the buffer, the values "AB"
// and "C" give first 5; parameter 5 has strid 20 and nextpar 6, parameter 6 has strid 23 and
// nextpar -1; the buffer ends at 25 bytes.
void append_chain(Image& im, const std::vector<Attr>& attrs, int& first) {
  first = attrs.empty() ? -1 : static_cast<int>(im.parms.size());
  for (std::size_t k = 0; k < attrs.size(); ++k) {
    Parm p;
    p.name = attrs[k].name;
    p.parmkind = static_cast<int>(attrs[k].kind);
    p.strid = static_cast<long>(im.cbuf.size());
    // Worked out before the push, so size() is this parameter's own index and size() + 1 the next
    // one's.
    p.nextpar = k + 1 < attrs.size() ? static_cast<int>(im.parms.size()) + 1 : -1;
    im.cbuf += attrs[k].value;
    im.cbuf += '\0';
    im.parms.push_back(std::move(p));
  }
}

// Returns "" on success or the first error as "name:line: reason". `bytes` is assigned only when
// everything succeeded.
std::string compile(const std::string& text, const std::string& name, std::string& bytes) {
  Compiler c;
  c.file = name;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    // A last line without a line end is still read; pos then moves past the size and the loop
    // stops.
    if (end == std::string::npos) end = text.size();
    std::string s = text.substr(pos, end - pos);
    if (!s.empty() && s.back() == '\r') s.pop_back();
    pos = end + 1;
    ++c.line;
    std::vector<Token> t;
    if (!c.tokenize(s, t)) return c.error;
    if (!t.empty() && !c.statement(t)) return c.error;
  }
  // Reached without a header only if no line held a token, since statement() refuses any other
  // first statement. The line is set to 1 because an empty text leaves it at 0.
  if (!c.have_header) {
    c.line = 1;
    c.fail("no 'netlist' statement");
    return c.error;
  }
  Image im;
  if (!c.layout(im)) return c.error;
  bytes = encode(im);
  return "";
}

// The output is written only after a full compile, so a source error leaves an existing file at
// out_path as it was.
std::string compile_to_file(const std::string& text, const std::string& name,
                            const std::string& out_path) {
  std::string bytes;
  std::string err = compile(text, name, bytes);
  if (!err.empty()) return err;
  return platform::write_output(out_path, bytes);
}

std::string compile_file(const std::string& in_path, const std::string& out_path) {
  std::string text;
  std::string err = platform::read_input(in_path, text, platform::kMaxTextInput);
  if (!err.empty()) return err;
  // The input path doubles as the name shown in error messages.
  return compile_to_file(text, in_path, out_path);
}

}  // namespace netlisttext
