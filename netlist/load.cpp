// Loading a netlist file into the work files, and the file-level helpers.
//
// The header is at byte 320: 34 bytes in version 3, 28 in version 2. The
// seven sections follow it back to back in the order CDEF, PDEF, NODE,
// CINV, PNOD, PARM, CBUF, and each is copied unchanged into its work file.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "netlist/internal.h"
#include "platform/platform.h"

namespace netlist {

namespace {

constexpr long kChunk = 32500;  // copy buffer
constexpr long kPiece = 32767;  // largest single read or write
constexpr const char* kPar2File = "PAR2.WKF";

// Reads the header at byte 320 (34 bytes; a version-2 header is the first
// 28 of them): the bytes read, or -1.
long read_header(int handle, uint8_t raw[kHeader3Size]) {
  return platform::read_at(handle, raw, kHeader3Size, kHeaderOffset);
}

// Opens the netlist file and checks its version word: 0 with the handle and
// the header bytes (`got` of them), -1 cannot open, -2 bad version, -4 the
// file ends before the word.
int open_checked(const char* path, int& handle, uint8_t raw[kHeader3Size], long& got) {
  handle = platform::open(path, platform::Open::read);
  if (handle < 0) return -1;
  got = read_header(handle, raw);
  int r = 0;
  if (got < 2)
    r = -4;
  else if (le::get_i16(raw) != 3 && le::get_i16(raw) != 2)
    r = -2;
  if (r != 0) {
    platform::close(handle);
    handle = -1;
  }
  return r;
}

// Load failure codes from the copy codes: buffer -1 -> -99, short read
// -2 -> -4, write -3 -> -3.
int load_code(int copy) { return copy == -1 ? -99 : copy == -2 ? -4 : copy; }

// Bit of a cache key in a set of sections.
constexpr unsigned key_bit(int key) { return 1u << key; }

// The sections a reader of the definitions alone never reads.
constexpr unsigned kNotForDefinitions = key_bit(kKeyNode) | key_bit(kKeyCinv) | key_bit(kKeyPnod);

// A section of `bytes` at `at` left out of its work file: it is checked
// against the file's size and takes the copy buffer as a copy would, so
// that a short file and a refused allocation fail exactly as in the copy.
int skip_section(int key, long at, int32_t bytes) {
  State& s = nlstate();
  void* buf = nlalloc(std::min<long>(bytes, kChunk), 1);
  if (!buf) return -99;
  platform::release(buf);
  if (at + bytes > s.nlsize) return -4;
  s.emptied |= key_bit(key);
  return 0;
}

// The work file of `key` for a load: the spare one the previous netlist
// left, to be written from its start (unless the open seam refuses its
// name, as it would refuse the create), else created afresh; -1 when it
// cannot be. A spare is not emptied first: the file system would write an
// emptied file out when it is closed, so the load writes over the old bytes
// and then cuts the file where its writes ended (finish_work_file).
int fresh_work_file(int key, bool& spare) {
  State& s = nlstate();
  const char* file = kKeys[key].file;
  int h = std::exchange(s.spare[key], -1);
  spare = h >= 0 && !platform::open_refused(file) && platform::seek(h, 0) == 0;
  if (spare) return h;
  if (h >= 0) {
    // Gone, as nldelwkf would have left it.
    platform::close(h);
    platform::remove(file);
  }
  return platform::open(file, platform::Open::fresh);
}

// The result of writing a work file: a spare one is cut where the writes
// ended (at `length` when they all succeeded), so that it holds what a
// fresh file would.
int finish_work_file(int handle, bool spare, int result, long length) {
  if (spare && platform::cut_at(handle, result == 0 ? length : -1) != 0 && result == 0) return -3;
  return result;
}

// Creates the work file of `key` and copies `bytes` from the netlist file
// at `at`, which moves past them; a key in `skip` gets an empty work file
// (when the file's size is known). The file stays open for the next nlstart.
int copy_section(int key, long& at, int32_t bytes, unsigned skip) {
  State& s = nlstate();
  bool spare = false;
  int wk = fresh_work_file(key, spare);
  if (wk < 0) return -3;
  s.wk[key] = wk;
  const bool left_out = (skip & key_bit(key)) && s.nlsize >= 0;
  int r = left_out ? skip_section(key, at, bytes) : load_code(nlsecopy(s.nlfile, at, wk, bytes, s.nlsize));
  r = finish_work_file(wk, spare, r, left_out ? 0 : bytes);
  s.wk[key] = -1;
  if (r != 0) {
    platform::close(wk);
    return r;
  }
  at += bytes;
  s.kept[key] = wk;
  return 0;
}

int abandon(int code) {
  State& s = nlstate();
  platform::close(s.nlfile);
  s.nlfile = -1;
  close_kept();
  return code;
}

struct Section {
  int key;
  int32_t count;
};

// CDEF, PDEF, NODE, CINV, PNOD in file order (PARM and CBUF follow).
void first_sections(const Header& h, Section out[5]) {
  out[0] = {kKeyCdef, h.ncmpdef};
  out[1] = {kKeyPdef, h.npindef};
  out[2] = {kKeyNode, h.nnodes};
  out[3] = {kKeyCinv, h.ncmpinv};
  out[4] = {kKeyPnod, h.npininv};
}

int copy_sections(const Section* sec, int n, long& at, unsigned skip) {
  for (int i = 0; i < n; ++i) {
    if (sec[i].count <= 0) continue;
    int r = copy_section(sec[i].key, at, sec[i].count * kKeys[sec[i].key].size, skip);
    if (r != 0) return r;
  }
  return 0;
}

// Version-2 parameters: copied into PAR2.WKF, then widened into PARM.WKF.
int copy_par2(int count, long& at) {
  State& s = nlstate();
  int par2 = platform::open(kPar2File, platform::Open::fresh);
  if (par2 < 0) return -3;
  bool spare = false;
  int parm = fresh_work_file(kKeyParm, spare);
  int r = -3;
  if (parm >= 0) {
    s.wk[kKeyParm] = parm;
    r = load_code(nlsecopy(s.nlfile, at, par2, count * kPar2Size, s.nlsize));
    if (r == 0) r = load_code(nlpar2cv(par2, parm, count));
    r = finish_work_file(parm, spare, r, static_cast<long>(count) * kParmSize);
  }
  platform::close(par2);
  platform::remove(kPar2File);
  s.wk[kKeyParm] = -1;
  if (parm >= 0 && r == 0) {
    at += static_cast<long>(count) * kPar2Size;
    s.kept[kKeyParm] = parm;
  } else if (parm >= 0) {
    platform::close(parm);
  }
  return r;
}

int load_version2(const uint8_t* raw, long got, unsigned skip) {
  if (got < kHeader2Size) return abandon(-4);
  Header h = widen_header2(raw);
  Section sec[5];
  first_sections(h, sec);
  long at = kHeaderOffset + kHeader2Size;
  int r;
  if ((r = copy_sections(sec, 5, at, skip)) != 0) return abandon(r);
  if (h.nparams > 0 && (r = copy_par2(h.nparams, at)) != 0) return abandon(r);
  Section cbuf{kKeyCbuf, h.cbufsiz};
  if ((r = copy_sections(&cbuf, 1, at, skip)) != 0) return abandon(r);
  nlsethd2(raw);
  return 0;
}

}  // namespace

// Work files the load created and no start has taken over, closed.
void close_kept() {
  State& s = nlstate();
  for (int& h : s.kept)
    if (h >= 0) {
      platform::close(h);
      h = -1;
    }
}

int nlopennl(const char* path) {
  int handle;
  uint8_t raw[kHeader3Size];
  long got = 0;
  int r = open_checked(path, handle, raw, got);
  if (r == -4) return -2;
  return r == 0 ? handle : r;
}

namespace {

// nlloadnl, with the sections of `skip` left out of their work files.
int load_netlist(const char* path, unsigned skip) {
  State& s = nlstate();
  // Loading over a started library would leave its work-file handles and
  // windows on files being rewritten: the previous netlist is done with.
  if (s.started) nlstop();
  if (s.nlfile >= 0) {
    platform::close(s.nlfile);
    s.nlfile = -1;
  }
  close_kept();
  s.emptied = 0;
  // A netlist named like a work file would be truncated by its own load.
  if (nlworkname(path)) return -1;
  s.lastpath = path ? path : "";
  s.lastfail.clear();
  // The header is read once: the copies do not move it, and the work files
  // hold no header of their own.
  uint8_t raw[kHeader3Size];
  long got = 0;
  int r = open_checked(path, s.nlfile, raw, got);
  if (r != 0) return r;
  s.nlsize = platform::size(s.nlfile);
  if (le::get_i16(raw) == 2) return load_version2(raw, got, skip);
  if (got < kHeader3Size) return abandon(-4);
  Header h = decode_header(raw);
  Section sec[7];
  first_sections(h, sec);
  sec[5] = {kKeyParm, h.nparams};
  sec[6] = {kKeyCbuf, h.cbufsiz};
  long at = kHeaderOffset + kHeader3Size;
  if ((r = copy_sections(sec, 7, at, skip)) != 0) return abandon(r);
  s.header = h;
  return 0;
}

// A load, and then the spare work files it did not take deleted: what
// the directory holds is what deleting them before the load would leave.
int load_and_drop_spares(const char* path, unsigned skip) {
  int r = load_netlist(path, skip);
  drop_spares();
  return r;
}

}  // namespace

void drop_spares() {
  State& s = nlstate();
  for (int key : kSectionOrder)
    if (s.spare[key] >= 0) {
      platform::close(std::exchange(s.spare[key], -1));
      platform::remove(kKeys[key].file);
    }
}

int nlloadnl(const char* path) { return load_and_drop_spares(path, 0); }

int load_definitions(const char* path) { return load_and_drop_spares(path, kNotForDefinitions); }

int nlpar2cv(int par2, int parm, int count) {
  if (platform::seek(par2, 0) != 0) return -2;
  for (int i = 0; i < count; ++i) {
    uint8_t in[kPar2Size], out[kParmSize];
    if (nlrdlong(par2, in, kPar2Size) != kPar2Size) return -2;
    encode_parm(decode_par2(in), out);  // the name as nlnamcpy copies it, strid sign-extended
    if (nlwrlong(parm, out, kParmSize) != kParmSize) return -3;
  }
  return 0;
}

int nlsecopy(int src, long at, int dst, int32_t count, long srcsize) {
  if (count <= 0) return 0;
  long bufsize = std::min<long>(count, kChunk);
  // Taken even when the kernel copies everything: it is the buffer of the
  // plain copy, and the allocation seam counts it.
  auto* buf = static_cast<uint8_t*>(nlalloc(bufsize, 1));
  if (!buf) return -1;
  // The kernel copies the chunks the source holds whole; the plain copy
  // does the rest (all of it while the write seam is armed, or where the
  // kernel refuses), so a short source or a short write leaves the work
  // file as the plain copy alone would.
  long left = count;
  long whole = srcsize < 0 ? 0 : std::max(0L, srcsize - at);
  if (whole < left) whole -= whole % kChunk;
  long done = platform::copy_range(src, at, dst, std::min(left, whole));
  at += done;
  left -= done;
  int r = 0;
  while (left > 0) {
    long chunk = std::min(left, kChunk);
    if (read_pieces_at(src, buf, chunk, at) != chunk) {
      r = -2;
      break;
    }
    if (nlwrlong(dst, buf, chunk) != chunk) {
      r = -3;
      break;
    }
    at += chunk;
    left -= chunk;
  }
  platform::release(buf);
  return r;
}

namespace {

// Transfers in pieces of at most 32767 bytes; a short piece does not stop
// the loop, an error does.
template <class Byte, class Op>
long in_pieces(int handle, Byte* buf, long count, Op op) {
  long total = 0;
  for (long left = count; left > 0;) {
    long piece = std::min(left, kPiece);
    long n = op(handle, buf + total, piece);
    if (n < 0) return -1;
    total += n;
    left -= piece;
  }
  return total;
}

}  // namespace

long nlrdlong(int handle, void* buf, long count) {
  return in_pieces(handle, static_cast<uint8_t*>(buf), count,
                   [](int h, uint8_t* p, long n) { return platform::read(h, p, n); });
}

long read_pieces_at(int handle, void* buf, long count, long position) {
  auto* base = static_cast<uint8_t*>(buf);
  return in_pieces(handle, base, count, [base, position](int h, uint8_t* p, long n) {
    return platform::read_at(h, p, n, position + (p - base));
  });
}

long nlwrlong(int handle, const void* buf, long count) {
  return in_pieces(handle, static_cast<const uint8_t*>(buf), count,
                   [](int h, const uint8_t* p, long n) { return platform::write(h, p, n); });
}

void* nlalloc(long count, long size) {
  if (count < 0 || size < 0) return nullptr;
  long long bytes = static_cast<long long>(count) * size;
  if (bytes > 65000) return nullptr;
  return platform::alloc(bytes > 0 ? static_cast<std::size_t>(bytes) : 1);
}

int nldelwkf() {
  State& s = nlstate();
  // Deleting the files under a started library would leave its in-memory
  // copies answering for files that are gone.
  if (s.started) nlstop();
  if (s.nlfile >= 0) platform::close(s.nlfile);
  s.nlfile = -1;
  drop_spares();
  for (int key : kSectionOrder) {
    const char* file = kKeys[key].file;
    // A file whose handle the library holds is there: no test needed.
    int& h = s.wk[key] >= 0 ? s.wk[key] : s.kept[key];
    if (h >= 0) {
      platform::close(h);
      platform::remove(file);
    } else {
      nldelefi(file);
    }
    s.wk[key] = s.kept[key] = -1;
  }
  s.emptied = 0;
  return 0;
}

int nldelefi(const char* path) {
  // Deleted straight away; no entry (or one that an open would refuse)
  // counts as not there.
  return platform::remove_if_present(path) < 0 ? -1 : 0;
}

int nlfexist(const char* path) {
  int h = platform::open(path, platform::Open::read);
  if (h < 0) return -1;
  platform::close(h);
  return 0;
}

}  // namespace netlist

namespace netlist {

bool nlworkname(const char* path) {
  if (!path || !*path) return false;
  // Only a name whose last element spells one of the files can be one
  // (cheap: no file-system work for every other name).
  std::string p = platform::from_user(path);
  std::string base = platform::upper(p.substr(p.find_last_of('/') + 1));
  auto is = [&](const char* file) { return base == file && platform::same_file(path, file); };
  for (int key : kSectionOrder)
    if (is(kKeys[key].file)) return true;
  return is(kPar2File) || is("NLERR.MSG");
}

}  // namespace netlist

namespace netlist {

bool is_netlist_file(const char* path) {
  if (!path || !*path || !platform::is_file(path)) return false;
  int handle = -1;
  uint8_t raw[kHeader3Size];
  long got = 0;
  if (open_checked(path, handle, raw, got) != 0) return false;
  platform::close(handle);
  return true;
}

}  // namespace netlist

namespace netlist {

std::string describe_netlist_problem(const char* path) {
  if (!path || !*path) return "no file name";
  if (std::string why = platform::input_problem(path); !why.empty()) return why;
  int h = platform::open(path, platform::Open::read);
  if (h < 0) return std::string("cannot be opened: ") + std::strerror(errno);
  const long size = platform::size(h);
  uint8_t raw[kHeader3Size] = {};
  long got = std::max(0L, read_header(h, raw));
  platform::close(h);
  if (size == 0) return "is empty";
  if (got < 2) return "is not a netlist: it ends before its header (" + std::to_string(size) + " bytes)";
  const int version = le::get_i16(raw);
  if (version != 3 && version != 2)
    return "is not a netlist (version word " + std::to_string(version) + " at byte 320)";
  const long hsize = version == 3 ? kHeader3Size : kHeader2Size;
  if (got < hsize) return "ends inside its header (" + std::to_string(size) + " bytes)";
  const Header hd = version == 3 ? decode_header(raw) : widen_header2(raw);
  // The sections in file order, as the load copies them.
  Section sec[7];
  first_sections(hd, sec);
  sec[5] = {kKeyParm, hd.nparams};
  sec[6] = {kKeyCbuf, hd.cbufsiz};
  long at = kHeaderOffset + hsize;
  for (const Section& t : sec) {
    const char* name = kKeys[t.key].xname;
    if (t.count < 0) return std::string("a negative ") + name + " count in its header";
    at += static_cast<long>(t.count) * (t.key == kKeyParm && version == 2 ? kPar2Size : kKeys[t.key].size);
    if (at > size)
      return std::string("ends inside its ") + name + " table: the header's counts need " +
             std::to_string(at) + " bytes, the file has " + std::to_string(size);
  }
  return "";
}

unsigned attribute_names_in(const char* path, const std::vector<std::string>& names) {
  if (!path || !*path || names.empty() || names.size() > 32) return 0;
  int h = platform::open(path, platform::Open::read);
  if (h < 0) return 0;
  unsigned found = 0;
  uint8_t raw[kHeader3Size] = {};
  const long got = read_header(h, raw);
  const int version = got >= 2 ? le::get_i16(raw) : 0;
  const long hsize = version == 3 ? kHeader3Size : kHeader2Size;
  if ((version == 3 || version == 2) && got >= hsize) {
    const Header hd = version == 3 ? decode_header(raw) : widen_header2(raw);
    Section sec[7];
    first_sections(hd, sec);
    long at = kHeaderOffset + hsize;
    bool sane = hd.nparams >= 0;
    for (int k = 0; k < 5; ++k) {
      sane = sane && sec[k].count >= 0;
      at += static_cast<long>(sec[k].count) * kKeys[sec[k].key].size;
    }
    const int size = version == 2 ? kPar2Size : kParmSize;
    const int nameat = version == 2 ? layout::par2::name : layout::parm::name;
    // The PARM table in pieces; each record's name against the names asked for.
    std::vector<uint8_t> buf(static_cast<std::size_t>(size) * 4096);
    bool lead[256] = {};  // first characters of the names asked for
    for (const std::string& w : names)
      if (!w.empty()) lead[static_cast<unsigned char>(w[0])] = true;
    const unsigned all = names.size() == 32 ? ~0u : (1u << names.size()) - 1;
    for (long done = 0; sane && done < hd.nparams && found != all;) {
      const long n = std::min<long>(4096, hd.nparams - done);
      if (platform::seek(h, at + done * size) != at + done * size ||
          platform::read(h, buf.data(), n * size) != n * size)
        break;
      for (long r = 0; r < n; ++r) {
        // The name as the lookups read it: up to a NUL, trailing blanks aside.
        const char* name = reinterpret_cast<const char*>(buf.data() + r * size + nameat);
        if (!lead[static_cast<unsigned char>(name[0])]) continue;
        std::size_t len = 0;
        while (len < kNameSize && name[len] != '\0') ++len;
        while (len > 0 && name[len - 1] == ' ') --len;
        for (std::size_t w = 0; w < names.size(); ++w)
          if (!(found >> w & 1) && names[w].size() == len && std::memcmp(name, names[w].data(), len) == 0)
            found |= 1u << w;
      }
      done += n;
    }
  }
  platform::close(h);
  return found;
}

std::string failure_cause(const std::vector<std::string>& netlists) {
  for (const std::string& n : netlists) {
    std::string p = describe_netlist_problem(n.c_str());
    if (!p.empty()) return n + ": " + p;
  }
  std::string why = platform::first_file_failure();
  return why.empty() ? last_failure() : why;
}

std::string last_failure() {
  const State& s = nlstate();
  if (s.lastfail.empty()) return "";
  return (s.lastpath.empty() ? std::string() : s.lastpath + ": ") + s.lastfail;
}

}  // namespace netlist
