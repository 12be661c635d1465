// Rules 8 to 10, the instance pass, and rule 8: packaging consistency.
//
// The pass writes one packaging record per packed gate into VANTO2.$$$ and
// one page connector record per connector into VANTO3.$$$; the rule 8
// report sorts the packaging records by reference designator and section
// and lists the unpacked gates, the gates sharing one section of a package,
// and the packages whose gates name different parts.
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"
#include "rules/internal.h"

namespace rules {
namespace {

using netlist::Cdef;
using netlist::Cinv;

constexpr int kWordLen = 8;      // a word of PECPKSR, PECPKS2 or PECPNUM
constexpr int kSectListLen = 511;

// Decimal integer at the start of a word: optional sign and digits.
int word_int(const char* w) {
  int sign = 1;
  if (*w == '+' || *w == '-') sign = *w++ == '-' ? -1 : 1;
  long v = 0;
  while (*w >= '0' && *w <= '9' && v < 100000) v = v * 10 + (*w++ - '0');
  return static_cast<int>(sign * v);
}

// Section number of a designator: A..Z, then AA.. as 26 x first + second.
int designator_number(const char* w) {
  std::size_t n = std::strlen(w);
  while (n > 0 && w[n - 1] == ' ') --n;
  auto cap = [](char c) { return c >= 'A' && c <= 'Z'; };
  if (n == 0 || !cap(w[0])) return 0;
  if (n == 1) return w[0] - 64;
  if (n == 2 && cap(w[1])) return 26 * (w[0] - 64) + (w[1] - 64);
  return 0;
}

// The designator of a section number, one or two letters.
std::string designator(int k) {
  std::string d;
  if (k <= 26) {
    d += static_cast<char>('A' + k - 1);
  } else {
    d += static_cast<char>('A' + (k - 1) / 26 - 1);
    d += static_cast<char>('A' + (k - 1) % 26);
  }
  return d;
}

// Text after the last `\` or `:`.
std::string rcpathnm(const char* name) {
  const char* p = name;
  for (const char* q = name; *q; ++q)
    if (*q == '\\' || *q == ':') p = q + 1;
  return p;
}

// Records of a record file, read a block at a time.
struct RecReader {
  int handle;
  int size;
  long count;
  long first = -1, n = 0;
  uint8_t buf[64 * kPkrecSize];
  RecReader(int h, int sz, long cnt) : handle(h), size(sz), count(cnt) {}
  const uint8_t* get(long idx) {
    if (idx < 0 || idx >= count) return nullptr;
    if (first < 0 || idx < first || idx >= first + n) {
      long want = std::min<long>(static_cast<long>(sizeof buf) / size, count - idx);
      first = -1;
      if (platform::seek(handle, idx * size) != idx * size) return nullptr;
      long got = platform::read(handle, buf, want * size);
      if (got != want * size) return nullptr;
      first = idx;
      n = want;
    }
    return buf + (idx - first) * size;
  }
};

// Records of the pass are held back and written in blocks. Every step of
// the pass that leaves a trace in a file (a message, a report line) first
// writes what is held, so that a record that cannot be written ends the
// pass before anything that follows it shows.
int write_record(int which, int handle, const uint8_t* rec, int size) {
  PackState::Pending& p = rc().pack.held[which];
  p.handle = handle;
  p.bytes.insert(p.bytes.end(), rec, rec + size);
  return p.bytes.size() >= 32768 ? flush_pass_records() : 0;
}

// rcmsg after writing what the pass holds.
void pass_msg(int msgno) {
  if (flush_pass_records() == 0) rcmsg(msgno);
}

// Names of all nets, read in one pass at the first connector: connectors
// name their nets in no order the NODE cache suits.
bool net_name(int node, std::string& name) {
  std::vector<std::string>& netnames = rc().pack.netnames;
  bool& netnames_read = rc().pack.netnames_read;
  if (!netnames_read) {
    netnames_read = true;
    const int n = netlist::nlheader().nnodes;
    netnames.clear();
    for (int i = 0; i < n; ++i) {
      netlist::Node rec;
      if (netlist::nlfndnod(i, rec) != 0) {
        netnames.clear();
        break;
      }
      netnames.push_back(record_name(rec.name));
    }
  }
  if (netlist::nlstarted() && node >= 0 && node < static_cast<int>(netnames.size())) {
    name = netnames[node];
    return true;
  }
  netlist::Node rec;
  if (netlist::nlfndnod(node, rec) != 0) return false;
  name = record_name(rec.name);
  return true;
}

// Sections already worked out, by their three values: gates of one part
// repeat the same few pin lists.
int section_of(const char* pnum, const char* pksr, const char* pks2) {
  std::unordered_map<std::string, int>& sections = rc().pack.sections;
  std::string key = pksr;
  key += '\0';
  key += pks2;
  key += '\0';
  key += pnum;
  auto it = sections.find(key);
  if (it != sections.end()) return it->second;
  const int k = rcpksect(pnum, pksr, pks2);
  sections.emplace(std::move(key), k);
  return k;
}

// Page connector: one record with its net, its PGCONN value and its parent.
int record_connector(int pagefile) {
  RunState& s = rc();
  if (rc().pack.cdef.numpins != 1) {
    pass_msg(10);
    return rc().pack.failed ? -1 : 0;
  }
  int p2n = 0, node = -1;
  netlist::Pdef pin;
  if (netlist::nl1stpin(s.rcinst, p2n, pin, node) != 0) return 0;
  if (node == -1) {
    pass_msg(11);
    return rc().pack.failed ? -1 : 0;
  }
  Pgrec rec;
  if (!net_name(node, rec.net)) return 0;
  char* val = attribute_value();
  if (netlist::nlgtrefs(rc().pack.inst, "PGCONN", val, kAttrBuf) != 0) val[0] = '\0';
  rcstrip(val);
  rec.val = val;
  rec.parent = rc().pack.inst.parentid;
  uint8_t bytes[kPgrecSize];
  rcpgenc(rec, bytes);
  if (write_record(1, pagefile, bytes, kPgrecSize) != 0) return -1;
  ++s.rcnrule[9];
  return 0;
}

int package(int pkgfile) {
  RunState& s = rc();
  PackState& ps = s.pack;
  char* refd = ps.refd;
  char* pnum = ps.pnum;
  char* pksr = ps.pksr;
  char* pks2 = ps.pks2;
  if (netlist::nlgtrefn(ps.inst, refd, kAttrBuf) != 0 ||
      netlist::nlgtrefs(ps.inst, "PECPNUM", pnum, kAttrBuf) != 0) {
    ++s.rcnunpk;
    if (s.rcnunpk <= 100 && flush_pass_records() == 0)
      rcunpack();
    else if (s.rcnunpk == 101)
      pass_msg(12);
    // Past the hundredth an unpacked component is not listed, but it is
    // still a finding that only a waiver accepts.
    if (s.rcnunpk > 100) unlisted_finding({8, -1, &ps.inst, s.rcinst});
    return ps.failed ? -1 : 0;
  }
  Pkrec rec;
  rec.refd = refd;
  rec.sect = 0;
  if (memo_package_attrs(ps.inst, pksr, kAttrBuf, pks2, kAttrBuf) == 0) {
    rec.sect = static_cast<int16_t>(section_of(pnum, pksr, pks2));
    if (rec.sect == 0) pass_msg(9);
    if (ps.failed) return -1;
  }
  if (pks2[0] != '\0') {
    const char* c = pks2;
    while (*c == ' ') ++c;
    std::size_t n = std::strcspn(c, " ");
    rec.part.assign(c, n < 39 ? n : 39);
  } else {
    char name[96] = {};
    if (memo_cdef_name(ps.inst.cdefid, name, sizeof name) != 0) name[0] = '\0';
    rec.part = rcpathnm(name);
  }
  rec.cinv = s.rcinst;
  uint8_t bytes[kPkrecSize];
  encode_pack_record(rec, bytes);
  if (write_record(0, pkgfile, bytes, kPkrecSize) != 0) return -1;
  ++s.rcnrule[8];
  return 0;
}

// A report line of rule 8 about the record's instance, in the list of
// `sub` (82 duplicates, 83 mismatches): the reference `text` at column 0
// on the first line of group `group` in its list, the label of the
// instance at column 12, then the path.
void pkg_line(int sub, long group, const std::string& text, int cinvid) {
  RunState& s = rc();
  Cinv inst;
  std::string label;
  const bool read = netlist::nlgetciv(cinvid, inst) == 0;
  if (read) label = definition_basename(inst.cdefid) + ":" + record_name(inst.name);
  else inst.parentid = -1;
  const FindingLine fl = finding_line({8, -1, read ? &inst : nullptr, cinvid}, sub, group);
  line_clear();
  if (fl.first) line_put(0, text);
  line_put(12, label);
  line_end(12 + static_cast<int>(label.size()));
  memo_print_path(fl.out, s.rcline, 39, inst.parentid);
}

}  // namespace

void rcscan8(int pkgfile, int pagefile) {
  RunState& s = rc();
  s.rcnmacro = s.rcnsheet = s.rcnskip = 0;
  if (s.rclastfl == -1) clear_read_memo();  // no rcscan1 in this run
  PackState& ps = s.pack;
  ps.held[0].bytes.clear();
  ps.held[1].bytes.clear();
  ps.failed = false;
  ps.netnames_read = false;
  ps.sections.clear();
  const bool sums = s.rcrule[10] && s.rcnkeywd != 0;
  const int ninst = netlist::nlheader().ncmpinv;
  for (int i = 1; i < ninst; ++i) {
    s.rcinst = static_cast<int16_t>(i);
    if (netlist::nlgetciv(i, ps.inst) != 0 || netlist::nlgetcdf(ps.inst.cdefid, ps.cdef) != 0) {
      pass_msg(4);  // the database has stopped
      return;
    }
    if (ps.cdef.cmptype == -2) {
      ++s.rcnsheet;
      continue;
    }
    if (ps.cdef.cmptype <= 0) {
      ++s.rcnskip;
      if (s.rcrule[9] && memo_page_connector(ps.inst, i) && record_connector(pagefile) != 0) return;
      continue;
    }
    if (ps.cdef.numchild != 0) {
      ++s.rcnmacro;
      continue;
    }
    if (s.rcrule[8] && package(pkgfile) != 0) return;
    if (s.rcrule[9] && memo_page_connector(ps.inst, i) && record_connector(pagefile) != 0) return;
    if (sums) rcsumatt();
    if (ps.failed) return;
  }
  flush_pass_records();
}

int flush_pass_records() {
  PackState& ps = rc().pack;
  if (ps.failed) return -1;
  for (PackState::Pending& p : ps.held) {
    if (p.bytes.empty()) continue;
    const long n = static_cast<long>(p.bytes.size());
    const long w = platform::write(p.handle, p.bytes.data(), n);
    p.bytes.clear();
    if (w != n) {
      ps.failed = true;
      rcmsg(6);
      return -1;
    }
  }
  return 0;
}

int rcnxword(const char*& cursor, char* word, std::size_t wordsize) {
  if (*cursor == '\0') return -1;
  // Longer words are cut so that the word, its blank and the end mark fit.
  std::size_t room = wordsize >= 2 ? wordsize - 2 : 0, n = 0;
  while (*cursor != '\0' && *cursor != ' ') {
    if (n < room) word[n++] = *cursor;
    ++cursor;
  }
  if (wordsize >= 2) {
    word[n++] = ' ';
    word[n] = '\0';
  } else if (wordsize == 1) {
    word[0] = '\0';
  }
  while (*cursor == ' ') ++cursor;
  return 0;
}

void rcfwords(const char*& cursor, int count) {
  for (int i = 0; i < count; ++i) {
    while (*cursor != '\0' && *cursor != ' ') ++cursor;
    while (*cursor == ' ') ++cursor;
  }
}

int rcpinmat(const char* pecpnum, char* seclist) {
  const char* c = pecpnum;
  while (*c == ' ') ++c;
  char word[kWordLen + 2];
  while (rcnxword(c, word, sizeof word) == 0) {
    std::size_t wlen = std::strlen(word) - 1;  // without its blank
    bool found = false;
    for (char* p = seclist; *p && !found;) {
      while (*p == ' ') ++p;
      char* q = p;
      while (*q && *q != ' ') ++q;
      if (q > p && static_cast<std::size_t>(q - p) == wlen && std::strncmp(p, word, wlen) == 0) {
        std::memset(p, ' ', wlen);
        found = true;
      }
      p = q;
    }
    if (!found) return 0;
  }
  for (const char* p = seclist; *p; ++p)
    if (*p != ' ') return 0;
  return 1;
}

int rcpksect(const char* pecpnum, const char* pksr, const char* pks2) {
  const char* c = pksr;
  while (*c == ' ') ++c;
  char word[kWordLen + 2];
  if (rcnxword(c, word, sizeof word) != 0) return 0;  // first number, not used
  if (rcnxword(c, word, sizeof word) != 0) return 0;
  const int n = word_int(word);
  if (n <= 0) return 0;
  int k = 0;
  for (;;) {
    ++k;
    std::string list;
    for (int w = 0; w < n; ++w) {
      if (rcnxword(c, word, sizeof word) != 0) return 0;
      list += word;
    }
    if (list.size() > kSectListLen) return 0;  // refused: longer than a section list holds
    char buf[kSectListLen + 1];
    std::memcpy(buf, list.c_str(), list.size() + 1);
    if (list == pecpnum || rcpinmat(pecpnum, buf)) break;
  }
  if (pks2[0] == '\0') return k;
  const char* d = pks2;
  rcfwords(d, k);
  if (rcnxword(d, word, sizeof word) != 0) return 0;
  return designator_number(word);
}

void rcunpack() {
  RunState& s = rc();
  line_clear();
  const std::string label = definition_basename(rc().pack.inst.cdefid) + ":" + record_name(rc().pack.inst.name);
  line_put(0, label);
  line_end(static_cast<int>(label.size()));
  if (s.rcnunpk == 1) {
    rcheadng(8);
    rcheadng(81);
  }
  const FindingLine fl = finding_line({8, -1, &rc().pack.inst, s.rcinst}, 81, 0);
  memo_print_path(fl.out, s.rcline, 27, rc().pack.inst.parentid);
}

void rcpkrep(int pkgfile) {
  RunState& s = rc();
  const long count = s.rcnrule[8];
  static const int offsets[] = {kPkrecRefd, kPkrecSect};
  static const int lengths[] = {8, 0};
  if (rcfsort(pkgfile, 1, 0, count - 1, kPkrecSize, 2, offsets, lengths) != 0) {
    rcmsg(6);
    return;
  }
  s.rcnrule[8] = s.rcnunpk;
  RecReader rd(pkgfile, kPkrecSize, count);
  // Record i, or message 6 when the file does not give it.
  auto read = [&](long i, Pkrec& r) {
    const uint8_t* b = rd.get(i);
    if (!b) {
      rcmsg(6);
      return false;
    }
    r = decode_pack_record(b);
    return true;
  };

  // Gates placed in the same section of one package.
  std::string prevref;
  int prevsect = -1, prevcinv = -1;
  bool firstdup = true;
  long group = 0;  // groups listed
  for (long i = 0; i < count; ++i) {
    Pkrec r;
    if (!read(i, r)) return;
    if (r.sect == 0) {
      firstdup = true;
      continue;
    }
    if (r.refd != prevref || r.sect != prevsect) {
      prevref = r.refd;
      prevsect = r.sect;
      prevcinv = r.cinv;
      firstdup = true;
      continue;
    }
    if (firstdup) {
      ++s.rcnrule[8];
      if (++s.rcndupl == 1) {
        if (s.rcnunpk == 0) rcheadng(8);
        rcheadng(82);
      }
      ++group;
      pkg_line(82, group, prevref + "/" + designator(prevsect), prevcinv);
      firstdup = false;
    }
    pkg_line(82, group, prevref + "/" + designator(prevsect), r.cinv);
  }

  // Packages whose gates name different parts.
  std::string gref, gpart;
  long gpos = 0;
  for (long i = 0; i < count; ++i) {
    Pkrec r;
    if (!read(i, r)) return;
    if (i == 0 || r.refd != gref) {
      gref = r.refd;
      gpart = r.part;
      gpos = i;
      continue;
    }
    if (r.part == gpart) continue;
    ++s.rcnrule[8];
    if (++s.rcnmism == 1) {
      if (s.rcndupl == 0 && s.rcnunpk == 0) rcheadng(8);
      rcheadng(83);
    }
    ++group;
    long j = gpos;
    for (;; ++j) {
      const uint8_t* g = rd.get(j);
      if (!g) break;
      const Pkrec m = decode_pack_record(g);
      if (m.refd != gref) break;
      pkg_line(83, group, gref, m.cinv);
    }
    i = j - 1;
  }
  write_waived(8);
}

}  // namespace rules
