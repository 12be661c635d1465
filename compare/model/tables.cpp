// Component definition table and pin-number table.
#include <algorithm>
#include <cstring>

#include "compare/messages/messages.h"
#include "compare/model/model.h"
#include "netlist/netlist.h"
#include "platform/platform.h"

namespace model {

namespace {

using cpmsg::raise_key;

// Clearing the array first leaves no old bytes behind a short name. Longer names are cut to 8
// characters, so two that differ only after the eighth become equal.
void copy_pin(PinName& dst, const char* src, std::size_t n) {
  if (n > 8) n = 8;
  dst.fill('\0');
  std::memcpy(dst.data(), src, n);
}

// Longest attribute value the definitions pass reads (PECANPN of large parts).
constexpr std::size_t kValueSize = 4096;

}  // namespace

// ---- pin-number table -------------------------------------------------------

namespace {

// Must stay a power of two, because memo_slot masks with the size minus one. The shift there
// leaves 10 bits, which is exactly 0 to 1023, so shift and size have to change together.
constexpr std::size_t kPinMemoSize = 1024;

// Memo slot of a packed pin number (at most 8 characters).
std::size_t memo_slot(uint64_t key) {
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 54) & (kPinMemoSize - 1);
}

}  // namespace

// Gives each distinct pin text a number, in the order the texts first turn up. Numbers start at 1:
// text number n stands at pinstr[n - 1], and pinids maps it back. The two containers must grow
// together. The memo in front of them only saves the map lookup for short names.
int ncpinid(const char* text, int16_t& id) {
  Graph& g = graph();
  std::size_t len = 0;
  uint64_t key = 0;
  // Counting up to 9 tells a name of exactly 8 characters from a longer one without reading on.
  // The characters are packed lowest byte first: "A1" becomes 0x3141.
  while (len < 9 && text[len] != '\0') {
    if (len < 8) key |= static_cast<uint64_t>(static_cast<unsigned char>(text[len])) << (8 * len);
    ++len;
  }
  Graph::PinMemo* slot = nullptr;
  if (len <= 8) {
    if (g.pinmemo.size() != kPinMemoSize) g.pinmemo.assign(kPinMemoSize, Graph::PinMemo{});
    slot = &g.pinmemo[memo_slot(key)];
    // Different keys can share a slot, and a slot may hold a number the table does not have, so a
    // hit needs the same key, a number in range and the same text. The range test has to come
    // before pinstr is indexed. An id of 0 marks an unused slot.
    if (slot->id > 0 && slot->key == key && slot->id <= static_cast<int>(g.pinstr.size()) &&
        g.pinstr[slot->id - 1] == std::string_view(text, len)) {
      id = slot->id;
      return 0;
    }
  } else {
    // The loop above stopped at 9, so the real length is still to be found. Such names bypass the
    // memo and leave slot null.
    len = std::strlen(text);
  }
  std::string_view name(text, len);
  auto it = g.pinids.find(name);
  if (it != g.pinids.end()) {
    id = it->second;
  } else {
    // The limit keeps numbers within int16_t: the last one given out is 32767. Names already in
    // the table are still found when it is full.
    if (!platform::may_allocate() || g.pinstr.size() >= 32767) return raise_key(msgkey::kPinNumbersNoMemPinNumberTable);
    std::string str(name);
    g.pinstr.push_back(str);
    id = static_cast<int16_t>(g.pinstr.size());
    g.pinids.emplace(std::move(str), id);
  }
  // A name that falls on an occupied slot simply replaces its holder, which is then found through
  // pinids again.
  if (slot) {
    slot->key = key;
    slot->id = id;
  }
  return 0;
}

// The way back from ncpinid. With a buffer of at least one byte the result is terminated, and
// empty for an unknown number. A name too long for the buffer is cut, and that still counts as
// success.
int ncpinnam(int id, char* buf, std::size_t bufsize) {
  Graph& g = graph();
  if (bufsize == 0) return -1;
  buf[0] = '\0';
  if (id < 1 || id > static_cast<int>(g.pinstr.size())) return -1;
  const std::string& s = g.pinstr[id - 1];
  std::size_t n = std::min(s.size(), bufsize - 1);
  std::memcpy(buf, s.data(), n);
  buf[n] = '\0';
  return 0;
}

// ---- definition table --------------------------------------------------------

int find_definition(const char* shortname, int from, int to) {
  Graph& g = graph();
  auto it = g.defbyname.find(std::string_view(shortname));
  if (it == g.defbyname.end()) return -1;
  const std::vector<int32_t>& ids = it->second;
  // Binary search works because ncdefone appends the indices in rising order. The range is from
  // inclusive to exclusive: with indices 2 and 7, from 5 to 9 finds 7, but from 5 to 7 finds
  // nothing.
  auto p = std::lower_bound(ids.begin(), ids.end(), from);
  if (p == ids.end() || *p >= to) return -1;
  return *p;
}

void definition_pin_name(const char* shortname, int p, char* buf, std::size_t bufsize, int search,
              int start) {
  Graph& g = graph();
  if (bufsize == 0) return;
  buf[0] = '\0';
  int count = static_cast<int>(g.defs.size());
  // start divides the table: a search of 1 looks from start to the end, any other value looks
  // below start. This lets a caller choose between two definitions of the same name.
  int e = search == 1 ? find_definition(shortname, start, count) : find_definition(shortname, 0, start);
  if (e < 0) return;
  const DefEntry& d = g.defs[e];
  // A negative position is a dropped edge's: no pin.
  if (!d.altnames.empty()) {
    if (p >= 0 && p < d.numpins)
      std::snprintf(buf, bufsize, "%s", d.altnames[p].data());
    else
      std::snprintf(buf, bufsize, " ");
  } else if (p >= 0) {
    // Without alternate names a pin is called by its position counted from 1, so position 0 prints
    // as "1". This branch does not check p against numpins.
    std::snprintf(buf, bufsize, "%d", p + 1);
  } else {
    std::snprintf(buf, bufsize, " ");
  }
}

namespace {

// Splits a PECANPN value into the alternate pin names (routine 525).
int split_altnames(DefEntry& d, const char* value) {
  std::size_t len = std::strlen(value), pos = 0;
  for (int j = 0; j < d.numpins; ++j) {
    // A value with fewer names than pins leaves the remaining entries as ncdefone filled them,
    // with zero bytes.
    if (pos >= len) break;
    std::size_t end = pos;
    while (end < len && value[end] != ' ') ++end;
    copy_pin(d.altnames[j], value + pos, end - pos);
    int16_t id;
    // Only the entry in the pin-number table is wanted here; the number itself is dropped.
    if (ncpinid(d.altnames[j].data(), id) != 0) return -1;
    // Steps over exactly one blank, so two in a row stand for a pin with an empty name: "A  B"
    // gives "A", "" and "B".
    pos = end < len ? end + 1 : end;
  }
  return 0;
}

}  // namespace

namespace {

// The LEQ values of a new entry in a schematic-against-board run. A board
// definition without pins (the board itself) has no pin values to check.
int mixed_leq(int32_t idx) {
  const int format = netlist::nlheader().format;
  bool consistent = true;
  if (ncleqnrm(idx, format, consistent) != 0) return raise_key(msgkey::kDefsLEQValuesDefinitionNormalise);
  if (format != netlist::kSchematicFormat && graph().defs[idx].numpins > 0 && ncleqchk(idx, consistent) != 0)
    return raise_key(msgkey::kDefsBoardCheckFailed);
  return 0;
}

}  // namespace

// Appends the definitions of the netlist that is open now and clears nothing, so a second call
// continues behind the first one's entries. An entry is built completely in d before it joins the
// table.
int ncdefone(int ncmpdef1, int mixed) {
  (void)ncmpdef1;
  Graph& g = graph();
  netlist::Cdef cdef;
  int id = -1;
  // The netlist readers return 0 for a record and -99 for a failed read; any other value ends the
  // loop normally.
  int r = netlist::nl1stcdf(cdef, id);
  if (r == -99) return raise_key(msgkey::kDefsFirstDefinitionNetlistRead);
  while (r == 0) {
    if (static_cast<int32_t>(g.defs.size()) >= g.defcap) return raise_key(msgkey::kDefsNextDefinitionNetlistRead);
    char ext[41] = {};
    if (netlist::nlgetcdn(id, ext, sizeof ext) != 0) return raise_key(msgkey::kDefsNameDefinitionRead);
    DefEntry d;
    base_name(ext, d.name);
    std::snprintf(d.fullname, sizeof d.fullname, "%s", ext);
    d.numpins = cdef.numpins;
    if (d.numpins > 0) {
      if (!platform::may_allocate()) return raise_key(msgkey::kDefsNoMemPinNamesAlternate);
      d.pinnames.resize(d.numpins);
      if (!platform::may_allocate()) return raise_key(msgkey::kDefsNoMemLEQValuesDefinition);
      d.leq.resize(d.numpins);
      for (int i = 0; i < d.numpins; ++i) {
        netlist::Pdef pd;
        if (netlist::nlgetpin(cdef.cdefpins + i, pd) != 0) return raise_key(msgkey::kDefsPinDefinitionRead);
        copy_pin(d.pinnames[i], pd.name, strnlen(pd.name, 8));
        d.leq[i] = pd.leqval;
      }
      d.firstpin.resize(d.numpins);
      NameMap<int16_t> seen;
      for (int i = 0; i < d.numpins; ++i)
        d.firstpin[i] = seen.emplace(d.pinnames[i].data(), static_cast<int16_t>(i)).first->second;
    }
    netlist::Parm pm;
    int pr = netlist::nl1stpar(netlist::kParCdef, id, pm);
    if (pr == -99) return raise_key(msgkey::kDefsFirstAttributeDefinitionRead);
    while (pr == 0) {
      if (netlist::nlnamcmp(pm.name, "PECANPN", 8) == 0) {
        char value[kValueSize];
        if (netlist::nlgetstr(pm.strid, value, sizeof value) != 0) return raise_key(msgkey::kDefsPECANPNValueDefinitionRead);
        // A definition without pins has nothing to attach the names to. Either way the first
        // PECANPN found ends the scan of the attributes.
        if (d.numpins > 0) {
          if (!platform::may_allocate()) return raise_key(msgkey::kDefsNoMemPinNamesAlternate);
          d.altnames.resize(d.numpins);
          for (PinName& a : d.altnames) a.fill('\0');
          if (split_altnames(d, value) != 0) return raise_key(msgkey::kDefsNoMemPinNamesAlternate);
        }
        break;
      }
      pr = netlist::nlnxtpar(netlist::kParCdef, id, pm);
      if (pr == -99) return raise_key(msgkey::kDefsNextAttributeDefinitionRead);
    }
    // The index is taken before the push, so it is the place the new entry will have, and it goes
    // into defbyname in rising order.
    int32_t idx = static_cast<int32_t>(g.defs.size());
    g.defbyname[d.name].push_back(idx);
    g.defs.push_back(std::move(d));
    // Has to follow the push, because mixed_leq reaches the entry through its index in the table.
    if (mixed == 1 && mixed_leq(idx) != 0) return -1;
    r = netlist::nlnxtcdf(cdef, id);
    if (r == -99) return raise_key(msgkey::kDefsNextDefinitionNetlistRead);
  }
  // Runs once per netlist that is not in schematic format, after its last definition has been
  // read.
  if (mixed == 1 && netlist::nlheader().format != netlist::kSchematicFormat && ncleqend() != 0) return raise_key(msgkey::kDefsCancellationFailed);
  return 0;
}

namespace {

void close_netlist() {
  netlist::nlstop();
  netlist::nldelwkf();
}

}  // namespace

// Runs ncdefone over both netlists in turn, so the table holds the first one's definitions and
// then the second one's.
int ncdefpas(const char* path1, const char* path2, int ncmpdef1, int mixed) {
  Graph& g = graph();
  const char* paths[2] = {path1, path2};
  for (int side = 0; side < 2; ++side) {
    // The pass reads definitions, their parameters and strings alone.
    constexpr cpmsg::Key kOpenFailed[2] = {msgkey::kDefsPassFirstNetlistOpen, msgkey::kDefsPassSecondNetlistOpen};
    constexpr cpmsg::Key kPassFailed[2] = {msgkey::kDefsPassFirstDefinitions, msgkey::kDefsPassSecondDefinitions};
    // The definitions are read only when the open succeeded. The failure is just noted here, so
    // that the netlist is closed before the error is raised.
    const cpmsg::Key* failed = cpmsg::open_definitions(paths[side]) != 0 ? &kOpenFailed[side]
                               : ncdefone(ncmpdef1, mixed) != 0         ? &kPassFailed[side]
                                                                        : nullptr;
    // The second netlist's load writes the first one's work files again.
    if (side == 0 && !failed)
      netlist::keep_work_files();
    else
      close_netlist();
    if (failed) return raise_key(*failed);
    // Marks the border: indices below ndefs1 come from the first netlist, the others from the
    // second.
    if (side == 0) g.ndefs1 = static_cast<int32_t>(g.defs.size());
  }
  return 0;
}

}  // namespace model
