// Rule 9: page connector cross reference. The connector records are sorted
// by net; for each net the sheet of its OUTPUT connector is the source and
// the sheets of the others are the destinations.
#include <cstring>
#include <new>
#include <vector>

#include "platform/platform.h"
#include "rules/internal.h"

namespace rules {
namespace {

constexpr int kGroupMax = 100;

struct GroupEntry {
  std::string val;  // connector value, up to 8 characters
  int16_t parent = 0;
};

std::string sheet8(int cinvid) {
  char sheet[kAttrBuf];
  if (memo_sheet(cinvid, sheet, sizeof sheet) != 0) sheet[0] = '\0';
  std::string s(sheet);
  if (s.size() > 8) s.resize(8);
  return s;
}

void write_group(const std::string& net, const std::vector<GroupEntry>& group) {
  RunState& s = rc();
  line_clear();
  line_put(0, net);
  int source = -1;
  for (std::size_t i = 0; i < group.size(); ++i) {
    if (platform::upper(group[i].val) == "OUTPUT") {
      source = static_cast<int>(i);
      break;
    }
  }
  if (source >= 0) {
    const std::string sh = sheet8(group[source].parent);
    line_put(13, sh);
    if (group.size() == 1) {
      line_end(13 + static_cast<int>(sh.size()));
      std::fprintf(s.repf.get(), "%s\n", s.rcline);
      return;
    }
  }
  for (std::size_t i = 0; i < group.size(); ++i) {
    if (static_cast<int>(i) == source) continue;
    const std::string sh = sheet8(group[i].parent);
    line_put(30, sh);
    line_end(30 + static_cast<int>(sh.size()));
    std::fprintf(s.repf.get(), "%s\n", s.rcline);
    line_clear();
  }
}

}  // namespace

int rcsheet(int cinvid, char* buf, std::size_t bufsize) {
  if (bufsize == 0) return 0;
  buf[0] = '\0';
  // A parent chain has fewer links than there are instances; a longer one
  // is a cycle in a damaged netlist and ends with no name.
  long steps = netlist::nlheader().ncmpinv + 1L;
  for (int id = cinvid; id >= 0 && steps-- > 0;) {
    netlist::Cinv inst;
    netlist::Cdef def;
    int r = netlist::nlgetciv(id, inst);
    if (r == 0) r = netlist::nlgetcdf(inst.cdefid, def);
    if (r != 0) return r;
    if (id == 0 || def.cmptype == -2) {
      if (netlist::nlgtrefs(inst, "SHEET", buf, bufsize) != 0) {
        std::strncpy(buf, "(sheet?)", bufsize - 1);
        buf[bufsize - 1] = '\0';
      }
      return 0;
    }
    id = inst.parentid;
  }
  return 0;
}

void rcpgrep(int pagefile) {
  RunState& s = rc();
  std::vector<GroupEntry> group;
  if (!platform::may_allocate()) {
    rcmsg(5);
    return;
  }
  group.reserve(kGroupMax);
  const long count = s.rcnrule[9];
  static const int offsets[] = {kPgrecNet};
  static const int lengths[] = {8};
  if (rcfsort(pagefile, 1, 0, count - 1, kPgrecSize, 1, offsets, lengths) != 0) {
    rcmsg(6);
    return;
  }
  if (platform::seek(pagefile, 0) != 0) {
    rcmsg(6);
    return;
  }
  std::string net;
  uint8_t block[64 * kPgrecSize];
  long done = 0;
  while (done < count) {
    long want = std::min<long>(64, count - done);
    if (platform::read(pagefile, block, want * kPgrecSize) != want * kPgrecSize) {
      rcmsg(6);
      return;
    }
    for (long i = 0; i < want; ++i) {
      const Pgrec r = rcpgdec(block + i * kPgrecSize);
      const std::string name = platform::upper(r.net);
      if (!group.empty() && (name != net || group.size() == kGroupMax)) {
        write_group(net, group);
        group.clear();
      }
      net = name;
      group.push_back({r.val, r.parent});
    }
    done += want;
  }
  if (!group.empty()) write_group(net, group);
}

}  // namespace rules
