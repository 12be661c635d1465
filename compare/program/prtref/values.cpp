// Packaging attribute values: PECPKSR of schematic symbols, PECPKG and
// PECANPN of board parts; pin-number conversion, share marking and the
// logical-name sort.
#include <charconv>
#include <cstring>
#include <string_view>

#include "compare/messages/messages.h"
#include "compare/program/prtref/prtref.h"
#include "platform/platform.h"

namespace prtref {

namespace {

using cpmsg::raise_key;
using model::GateGroup;
using model::PinName;

// Counts of one entry are 16-bit: the slots of a part, its gates and its
// pins per gate stay within them.
constexpr long kMaxCount = 32767;

// Fields of an attribute value: separated by single blanks, so two blanks
// in a row give an empty field.
struct Fields {
  std::string_view v;
  std::size_t pos = 0;
  bool done = false;  // the value has no more fields

  explicit Fields(const char* value) : v(value), done(v.empty()) {}

  // Next field; false at the end of the value.
  bool next(std::string_view& f) {
    if (done) return false;
    std::size_t end = v.find(' ', pos);
    if (end == std::string_view::npos) {
      f = v.substr(pos);
      done = true;
    } else {
      f = v.substr(pos, end - pos);
      pos = end + 1;
    }
    return true;
  }
};

// A decimal number of digits only, at most kMaxCount.
bool number(std::string_view f, long& n) {
  if (f.empty()) return false;
  n = 0;
  for (char c : f) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
    if (n > kMaxCount) return false;
  }
  return true;
}

// A name of at most 8 characters into a pin name slot.
bool set_name(PinName& slot, std::string_view f) {
  if (f.size() > 8) return false;
  slot.fill('\0');
  std::memcpy(slot.data(), f.data(), f.size());
  return true;
}

// Index k that a physical slot's text reads as, -1 when it is no number.
long slot_index(const PinName& slot) {
  long k;
  return number(std::string_view(slot.data()), k) ? k : -1;
}

// A leading number of the PECPKSR value (white space before it allowed),
// ended by a blank or the end of the value.
bool lead_number(const char*& p, long& n) {
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
  const char* start = p;
  n = 0;
  while (*p >= '0' && *p <= '9') {
    n = n * 10 + (*p - '0');
    if (n > kMaxCount) return false;
    ++p;
  }
  return p != start && (*p == '\0' || *p == ' ');
}

// Every slot run of an entry: its own arrays, or every group of its chain.
template <class F>
void each_run(model::PartEntry& e, F f) {
  if (e.groups.empty()) {
    f(e.physical, e.share);
  } else {
    for (GateGroup& g : e.groups) f(g.physical, g.share);
  }
}

// Exchange sort of the first ppg logical names; every gate's physical
// slots (and share counts, when there are any) follow their names.
void sort_names(std::vector<PinName>& logical, int gates, int ppg,
                std::vector<PinName>& physical, std::vector<int16_t>* share) {
  if (ppg > static_cast<int>(logical.size())) ppg = static_cast<int>(logical.size());
  for (int i = 0; i + 1 < ppg; ++i)
    for (int j = i + 1; j < ppg; ++j) {
      if (std::strcmp(logical[i].data(), logical[j].data()) <= 0) continue;
      std::swap(logical[i], logical[j]);
      for (int k = 0; k < gates; ++k) {
        std::size_t a = static_cast<std::size_t>(k) * ppg + i;
        std::size_t b = static_cast<std::size_t>(k) * ppg + j;
        if (b < physical.size()) std::swap(physical[a], physical[b]);
        if (share && b < share->size()) std::swap((*share)[a], (*share)[b]);
      }
    }
}

}  // namespace

void cppinset(PinName& slot, long number) {
  slot.fill('\0');
  std::to_chars(slot.data(), slot.data() + 8, number);
}

// ---- PECPKSR (routine 503) ------------------------------------------------------

int cppksr(const char* value, int numpins, model::SymbolEntry& e) {
  const char* p = value;
  long g, pp;
  if (!lead_number(p, g) || !lead_number(p, pp)) return kBadValue;
  // Positions are the symbol's pin definitions: a gate cannot have more.
  if (g < 1 || pp > numpins || g * pp > kMaxCount) return kBadValue;
  const std::size_t slots = static_cast<std::size_t>(g * pp);
  Fields fields(value);
  std::string_view f;
  fields.next(f);
  fields.next(f);
  std::vector<PinName> physical;
  if (!platform::may_allocate()) return raise_key(msgkey::kPksrNoMemPhysicalPinNames);
  physical.assign(slots, PinName{});
  for (std::size_t i = 0; i < slots && fields.next(f); ++i)
    if (!set_name(physical[i], f)) return kBadValue;
  e.gates = static_cast<int16_t>(g);
  e.pinspergate = static_cast<int16_t>(pp);
  e.physical = std::move(physical);
  return 0;
}

// ---- PECPKG (routine 562) ---------------------------------------------------------

int cprdpkg(const char* value, model::PartEntry& e, int numpins, int& gates, int& pins) {
  gates = 0;
  pins = 0;
  if (!platform::may_allocate()) return raise_key(msgkey::kPecpkgNoMemPinUsageCounters);
  std::vector<int16_t> uses(numpins > 0 ? numpins : 0, 0);
  Fields fields(value);
  std::string_view f;
  long n;
  if (!fields.next(f) || !number(f, n) || n < 1) return kBadValue;
  long totalgates = 0, sum = 0, lastppg = 0;
  std::vector<GateGroup> groups;
  for (long grp = 0; grp < n; ++grp) {
    long g, pp;
    if (!fields.next(f) || !number(f, g) || !fields.next(f) || !number(f, pp)) return kBadValue;
    totalgates += g;
    sum += g * pp;
    if (g < 1 || totalgates > kMaxCount || sum > kMaxCount) return kBadValue;
    lastppg = pp;
    GateGroup gg;
    gg.gates = static_cast<int16_t>(g);
    gg.pinspergate = static_cast<int16_t>(pp);
    if (!platform::may_allocate()) return raise_key(msgkey::kPecpkgNoMemGateGroupArrays);
    gg.physical.assign(static_cast<std::size_t>(g * pp), PinName{});
    gg.share.assign(static_cast<std::size_t>(g * pp), 1);
    gg.logical.assign(static_cast<std::size_t>(pp), PinName{});
    gg.labels.assign(static_cast<std::size_t>(g), PinName{});
    for (long i = 0; i < pp; ++i)
      if (!fields.next(f) || !set_name(gg.logical[i], f)) return kBadValue;
    std::size_t slot = 0;
    for (long gate = 0; gate < g; ++gate) {
      if (!fields.next(f)) return kBadValue;  // the gate label, kept for the differences
      set_name(gg.labels[gate], f.substr(0, 8));
      for (long i = 0; i < pp; ++i) {
        long k;
        // A physical pin is the 0-based index of one of the part's pins.
        if (!fields.next(f) || !number(f, k) || k >= numpins || !set_name(gg.physical[slot], f))
          return kBadValue;
        ++uses[k];
        ++slot;
      }
    }
    if (n > 1 && !platform::may_allocate()) return raise_key(msgkey::kPecpkgNoMemGateGroup);
    groups.push_back(std::move(gg));
  }
  if (n == 1) {
    GateGroup& gg = groups.front();
    e.physical = std::move(gg.physical);
    e.share = std::move(gg.share);
    e.logical = std::move(gg.logical);
    e.labels = std::move(gg.labels);
  } else {
    // The chain lists the groups in the reverse of their order in the value.
    e.groups.assign(std::make_move_iterator(groups.rbegin()), std::make_move_iterator(groups.rend()));
  }
  // Share marking (routine 575).
  int unused = 0;
  for (int k = 0; k < numpins; ++k) {
    if (uses[k] == 0) ++unused;
    if (uses[k] <= 1) continue;
    model::state().sharedpins = 1;
    each_run(e, [&](std::vector<PinName>& physical, std::vector<int16_t>& share) {
      for (std::size_t s = 0; s < physical.size() && s < share.size(); ++s)
        if (slot_index(physical[s]) == k) share[s] = uses[k];
    });
  }
  e.gates = static_cast<int16_t>(totalgates);
  e.pinspergate = static_cast<int16_t>(n == 1 ? lastppg : sum);
  gates = static_cast<int>(totalgates);
  pins = static_cast<int>((n == 1 ? lastppg * totalgates : sum) + unused);
  return 0;
}

// ---- PECANPN (routine 565) and pin numbers (routine 566) ---------------------------

void cpanpn(const char* value, model::PartEntry& e) {
  std::vector<std::string_view> names;
  Fields fields(value);
  std::string_view f;
  while (fields.next(f)) names.push_back(f);
  each_run(e, [&](std::vector<PinName>& physical, std::vector<int16_t>&) {
    for (PinName& slot : physical) {
      long k = slot_index(slot);
      // The slots hold 8 characters, as the definition's alternate names do.
      if (k >= 0 && k < static_cast<long>(names.size())) set_name(slot, names[k].substr(0, 8));
    }
  });
}

void cpanpnpin(const char* value, std::vector<PinName>& pins) {
  Fields fields(value);
  std::string_view f;
  for (std::size_t k = 0; k < pins.size() && fields.next(f); ++k) set_name(pins[k], f.substr(0, 8));
}

void cppinnum(model::PartEntry& e) {
  each_run(e, [](std::vector<PinName>& physical, std::vector<int16_t>&) {
    for (PinName& slot : physical) {
      long k = slot_index(slot);
      if (k >= 0) cppinset(slot, k + 1);
    }
  });
}

// ---- logical-name sort (routine 567) ------------------------------------------------

void cplogsrt(model::SymbolEntry& e) {
  sort_names(e.logical, e.gates, e.pinspergate, e.physical, nullptr);
}

void cplogsrt(model::PartEntry& e) {
  if (e.groups.empty()) {
    sort_names(e.logical, e.gates, e.pinspergate, e.physical, &e.share);
    return;
  }
  for (GateGroup& g : e.groups) sort_names(g.logical, g.gates, g.pinspergate, g.physical, &g.share);
}

// ---- default names ------------------------------------------------------------------

void cpdefnam(const char* name, const char* suffix, char* out) {
  std::string_view n(name);
  std::size_t dot = n.rfind('.');
  std::string_view stem = (dot == std::string_view::npos || dot == 0) ? n : n.substr(0, dot);
  if (stem.size() > 12) stem = stem.substr(0, 12);
  std::snprintf(out, 13, "%.*s%s", static_cast<int>(stem.size()), stem.data(), suffix);
}

}  // namespace prtref
