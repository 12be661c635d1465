// Read memo of the rule writers: definitions, part-type attributes, paths
// and sheet names, answered from memory after the first read of a run.
//
// An answer is kept only when the read succeeded and the database is still
// started; once the database has stopped every call goes to the routine
// again, so a stopped database fails here exactly as it would there.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "rules/internal.h"

namespace rules {
namespace {

// The text left-justified in a field of `width` characters, as "%-*s".
void put_field(std::FILE* out, const char* text, int width) {
  const std::size_t len = std::strlen(text);
  std::fwrite(text, 1, len, out);
  static const std::string blanks(80, ' ');
  for (long pad = static_cast<long>(width) - static_cast<long>(len); pad > 0; pad -= 80)
    std::fwrite(blanks.data(), 1, static_cast<std::size_t>(pad < 80 ? pad : 80), out);
}

bool copy_out(const std::string& s, char* buf, std::size_t size) {
  if (s.size() + 1 > size) return false;
  std::memcpy(buf, s.c_str(), s.size() + 1);
  return true;
}

}  // namespace

void clear_read_memo() { rc().memo = ReadMemo{}; }

int memo_find_cdef(int cdefid, netlist::Cdef& rec, char* name, std::size_t namesize) {
  if (netlist::nlstarted()) {
    auto it = rc().memo.fndcdf.find(cdefid);
    if (it != rc().memo.fndcdf.end() && copy_out(it->second.name, name, namesize)) {
      rec = it->second.rec;
      return 0;
    }
  }
  int r = netlist::nlfndcdf(cdefid, rec, name, namesize);
  if (r == 0 && netlist::nlstarted()) rc().memo.fndcdf[cdefid] = {rec, name};
  return r;
}

int memo_cdef_name(int cdefid, char* name, std::size_t namesize) {
  if (netlist::nlstarted()) {
    auto it = rc().memo.cdn.find(cdefid);
    if (it != rc().memo.cdn.end() && copy_out(it->second, name, namesize)) return 0;
  }
  int r = netlist::nlgetcdn(cdefid, name, namesize);
  if (r == 0 && netlist::nlstarted()) rc().memo.cdn[cdefid] = name;
  return r;
}

int memo_package_attrs(const netlist::Cinv& inst, char* pksr, std::size_t pksrsize, char* pks2,
             std::size_t pks2size) {
  if (netlist::nlstarted()) {
    auto it = rc().memo.pkattr.find(inst.cdefid);
    if (it != rc().memo.pkattr.end() && copy_out(it->second.pksr, pksr, pksrsize) &&
        copy_out(it->second.pks2, pks2, pks2size))
      return it->second.result;
  }
  int r = rcpkattr(inst, pksr, pksrsize, pks2, pks2size);
  if (netlist::nlstarted()) {
    rc().memo.pkattr[inst.cdefid] = {r, pksrsize ? pksr : "", pks2size ? pks2 : ""};
  }
  return r;
}

int memo_print_path(std::FILE* out, const char* text, int width, int instid) {
  if (netlist::nlstarted()) {
    auto it = rc().memo.path.find({width, instid});
    if (it != rc().memo.path.end()) {
      put_field(out, text, width);
      std::fwrite(it->second.data(), 1, it->second.size(), out);
      return 0;
    }
  }
  // The path does not depend on the text: capture it once.
  char* mem = nullptr;
  std::size_t len = 0;
  std::FILE* capture = open_memstream(&mem, &len);
  if (!capture) return prinptpth(out, text, width, instid);
  int r = prinptpth(capture, "", width, instid);
  std::fclose(capture);
  std::string path(mem, len);
  std::free(mem);
  const std::size_t lead = width < 0 ? 0 : static_cast<std::size_t>(width);
  path.erase(0, std::min(lead, path.size()));
  put_field(out, text, width);
  std::fwrite(path.data(), 1, path.size(), out);
  if (r == 0 && netlist::nlstarted()) rc().memo.path[{width, instid}] = path;
  return r;
}

int memo_sheet(int cinvid, char* buf, std::size_t bufsize) {
  if (netlist::nlstarted()) {
    auto it = rc().memo.sheet.find(cinvid);
    if (it != rc().memo.sheet.end() && copy_out(it->second, buf, bufsize)) return 0;
  }
  int r = rcsheet(cinvid, buf, bufsize);
  if (r == 0 && netlist::nlstarted() && bufsize > 0) rc().memo.sheet[cinvid] = buf;
  return r;
}

bool has_attribute(const netlist::Cinv& inst, const char* name) {
  char* buf = rc().attrbuf;
  return netlist::nlgtrefs(inst, name, buf, kAttrBuf) == 0;
}

char* attribute_value() { return rc().attrbuf; }

bool memo_page_connector(const netlist::Cinv& inst, int cinvid) {
  std::vector<signed char>& m = rc().memo.pgconn;
  if (m.empty()) m.assign(static_cast<std::size_t>(std::max<int>(netlist::nlheader().ncmpinv, 0)), -1);
  const bool in = cinvid >= 0 && cinvid < static_cast<int>(m.size());
  if (in && m[cinvid] >= 0 && netlist::nlstarted()) return m[cinvid] == 1;
  const bool found = has_attribute(inst, "PGCONN");
  if (in && netlist::nlstarted()) m[cinvid] = found ? 1 : 0;
  return found;
}

std::string definition_basename(int cdefid) {
  char name[96] = {};
  if (memo_cdef_name(cdefid, name, sizeof name) != 0) name[0] = '\0';
  return rcbasenm(name);
}

}  // namespace rules
