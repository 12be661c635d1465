// Pins of a net and owner of a pin: results, order and the windows they
// leave, with the in-memory indexes and with the plain window walks.
#include <random>

#include "tests/netlist/fixture.h"

using namespace netlist;
using namespace nltest;

namespace {

class SearchTest : public NetlistTest {
 protected:
  // Starts with small caches so that the walks cross many windows.
  void start_small() {
    // The library is stopped before the sizes are set and started again on the files already
    // loaded, so a test must load its netlist before it calls this.
    nlstop();
    CacheSizes s;
    // The 3, 7 and 37 are the records per window for CDEF, CINV and PNOD. Windows begin at
    // multiples of these, so PNOD windows run 0 to 36, 37 to 73 and so on.
    uint16_t counts[7] = {3, 50, 50, 7, 37, 50, 500};
    for (int i = 0; i < 7; ++i) s.count[i] = counts[i];
    ASSERT_EQ(nlsetcsz(s), 0);
    ASSERT_EQ(nlstart(), 0);
  }
  std::pair<int32_t, int32_t> window(int key) {
    const Cache& c = nlstate().cache[key];
    return {c.first, c.last};
  }
};

// Instances of a few definitions, some without pins, nets chosen at random
// (some pins unconnected).
Builder random_design(unsigned seed, int ninst, int nnets) {
  // The standard fixes the output of mt19937, and plain remainders are used instead of
  // distributions, whose results may differ between libraries. The same seed therefore gives the
  // same design everywhere.
  std::mt19937 rng(seed);
  Builder b;
  int top = b.def("TOP", -1, {});
  // TOP has no pins and is among the choices, so instances without pins turn up between the
  // others. The ids follow the order of creation: TOP 0, G1 1, G2 2, G5 3.
  std::vector<int> defs{b.def("G1", 1, {"A"}), b.def("G2", 1, {"A", "B"}),
                        b.def("G5", 1, {"A", "B", "C", "D", "E"}), top};
  for (int i = 0; i < nnets; ++i) b.net("N" + std::to_string(i));
  b.inst("TOP", top, {});
  for (int i = 1; i < ninst; ++i) {
    int d = defs[rng() % defs.size()];
    std::vector<int> nets(static_cast<std::size_t>(b.cdefs[d].numpins));
    for (int& n : nets) n = rng() % 10 == 0 ? -1 : static_cast<int>(rng() % nnets);
    b.inst("I" + std::to_string(i), d, nets);
  }
  return b;
}

TEST_F(SearchTest, PinsOfANetInIndexOrder) {
  open(design());
  // Each hit moves start to one past the pin found, so calling again with the same variable walks
  // the whole net. The walk ends with -1.
  auto pins = [](int node) {
    std::vector<int> out;
    int p, start = 0, r;
    while ((r = nlnod2pn(node, p, start)) == 0) out.push_back(p);
    EXPECT_EQ(r, -1);
    return out;
  };
  EXPECT_EQ(pins(4), (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(pins(2), (std::vector<int>{0, 5}));
  EXPECT_EQ(pins(1), std::vector<int>{});
  // Node -1 is a valid question: it finds the pins that are not connected, here pin 7.
  EXPECT_EQ(pins(-1), std::vector<int>{7});
  // The search includes the start index itself. From 4 it skips pin 0 of net 2, finds pin 5 and
  // leaves start at 6.
  int p, start = 4;
  ASSERT_EQ(nlnod2pn(2, p, start), 0);
  EXPECT_EQ(p, 5);
  EXPECT_EQ(start, 6);
  // A start beyond the 8 pins just finds nothing and the library keeps running, whereas a negative
  // start is a failure that is logged.
  start = 100;
  EXPECT_EQ(nlnod2pn(2, p, start), -1);
  EXPECT_TRUE(nlstarted());
  start = -1;
  EXPECT_EQ(nlnod2pn(2, p, start), -99);
  EXPECT_EQ(log(), entry("Starting id must be >= 0. ", "nlnod2pn"));
}

TEST_F(SearchTest, NetIndexGivesWhatTheWindowWalkGives) {
  ASSERT_EQ(load(random_design(7, 300, 40)), 0);
  int npin = nlheader().npininv;
  ASSERT_GT(npin, 300);
  struct Step {
    int r, p, start;
    std::pair<int32_t, int32_t> win;
    bool operator==(const Step&) const = default;
  };
  auto run = [&](bool indexed) {
    start_small();
    // State -1 switches the index off and leaves the window walk to answer. The check after the
    // loop confirms that this run never built it and that the other run really used it.
    if (!indexed) nlstate().mirrors.pnod.state = -1;
    std::mt19937 rng(3);
    std::vector<Step> steps;
    for (int i = 0; i < 400; ++i) {
      int node = static_cast<int>(rng() % 43) - 1;  // -1 .. 41 (40, 41 absent)
      // The start can lie up to four past the last pin, so searches that begin outside the section
      // are compared too.
      int start = static_cast<int>(rng() % (npin + 5));
      // The odd value shows whether a search without a hit writes to p: both ways must leave the
      // same value.
      int p = -7;
      for (int k = 0; k < 4; ++k) {
        int r = nlnod2pn(node, p, start);
        // The window is part of the result. The index must leave the cache where the walk would
        // have left it, as later reads depend on that position.
        steps.push_back({r, p, start, window(kKeyPnod)});
        if (r != 0) break;
      }
    }
    EXPECT_EQ(nlstate().mirrors.pnod.state, indexed ? 1 : -1);
    return steps;
  };
  std::vector<Step> a = run(true), b = run(false);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) ASSERT_TRUE(a[i] == b[i]) << "step " << i;
}

TEST_F(SearchTest, NetWithPinsInTwoWindows) {
  Builder b;
  int d = b.def("G", 1, {"A"});
  int n0 = b.net("A"), n1 = b.net("B");
  // Each instance has one pin, so pin numbers equal instance numbers. Pins 3 and 50 share a net
  // and fall on either side of the window border at 37.
  for (int i = 0; i < 60; ++i) b.inst("I" + std::to_string(i), d, {i == 3 || i == 50 ? n1 : n0});
  ASSERT_EQ(load(b), 0);
  start_small();  // 37 PNOD entries per window
  int p, start = 0;
  ASSERT_EQ(nlnod2pn(n1, p, start), 0);
  EXPECT_EQ(p, 3);
  EXPECT_EQ(window(kKeyPnod), std::make_pair(0, 36));
  ASSERT_EQ(nlnod2pn(n1, p, start), 0);
  EXPECT_EQ(p, 50);
  EXPECT_EQ(window(kKeyPnod), std::make_pair(37, 59));
  EXPECT_EQ(nlnod2pn(n1, p, start), -1);
  EXPECT_EQ(window(kKeyPnod), std::make_pair(37, 59));
}

TEST_F(SearchTest, OwnerOfAPin) {
  open(design());
  struct Case {
    // Instance 1 owns pins 0 to 2, instance 3 owns 3 to 5 and instance 4 owns 6 and 7. Instance 2
    // has no pins, so the step from pin 2 to pin 3 has to pass over it.
    int p2nd, inst, pos;
  } cases[] = {{0, 1, 0}, {2, 1, 2}, {3, 3, 0}, {5, 3, 2}, {6, 4, 0}, {7, 4, 1}};
  for (const auto& c : cases) {
    int inst, pos;
    ASSERT_EQ(nlpn2idc(c.p2nd, inst, pos), 0) << c.p2nd;
    EXPECT_EQ(inst, c.inst);
    EXPECT_EQ(pos, c.pos);
    Cinv rec;
    ASSERT_EQ(nlpn2civ(c.p2nd, rec, pos), 0);
    Cinv direct;
    ASSERT_EQ(nlgetciv(c.inst, direct), 0);
    EXPECT_EQ(std::memcmp(&rec, &direct, sizeof rec), 0);
    EXPECT_EQ(pos, c.pos);
  }
  EXPECT_FALSE(testsupport::exists("NLERR.MSG"));
}

TEST_F(SearchTest, OwnerSearchRefusesIndexesOutsidePnod) {
  open(design());
  // The design has 8 pins, so 8 is the first index past the end.
  struct Case {
    int p2nd;
    bool civ;
    std::string text, caller;
  } cases[] = {
      {-1, false, "Record id must be >= 0. ", "nlpn2idc"},
      {8, false, "Record id: 8  exceeds defined limit. ", "nlpn2idc"},
      {-1, true, "Record id must be >= 0. ", "nlpn2civ"},
      {8, true, "Record id: 8  exceeds defined limit. ", "nlpn2civ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.p2nd);
    int inst = 9, pos = 9;
    Cinv rec;
    expect_failure([&] { return c.civ ? nlpn2civ(c.p2nd, rec, pos) : nlpn2idc(c.p2nd, inst, pos); },
                   entry(c.text, c.caller));
    // nlpn2idc sets the instance to -1 when it fails. nlpn2civ is not given inst, so the 9
    // remains.
    EXPECT_EQ(inst, c.civ ? 9 : -1);
  }
}

TEST_F(SearchTest, OwnerIndexGivesWhatTheWindowWalkGives) {
  Builder b = random_design(11, 200, 30);
  ASSERT_EQ(load(b), 0);
  int npin = nlheader().npininv;
  struct Step {
    int r, inst, pos;
    std::pair<int32_t, int32_t> cinv, cdef;
    bool operator==(const Step&) const = default;
  };
  auto run = [&](bool indexed) {
    start_small();  // 7 instances, 3 definitions per window
    // This turns the owner index off, after the start and before the first search. Both runs use
    // the same random sequence, so step i asks the same question in each.
    if (!indexed) nlstate().mirrors.owners = -1;
    std::mt19937 rng(5);
    std::vector<Step> steps;
    Cdef d;
    Cinv c;
    for (int i = 0; i < 300; ++i) {
      // Move the windows to places the walk does not start from.
      if (i % 50 == 7) (void)nlgetcdf(i % 5, d);
      if (i % 50 == 20) (void)nlgetciv(i % 9 + 1, c);
      int p = static_cast<int>(rng() % npin), inst, pos;
      int r = nlpn2idc(p, inst, pos);
      steps.push_back({r, inst, pos, window(kKeyCinv), window(kKeyCdef)});
    }
    EXPECT_EQ(nlstate().mirrors.owners, indexed ? 1 : -1);
    return steps;
  };
  std::vector<Step> a = run(true), b2 = run(false);
  for (std::size_t i = 0; i < a.size(); ++i) {
    ASSERT_TRUE(a[i] == b2[i]) << "step " << i;
    ASSERT_EQ(a[i].r, 0);
  }
  // The owner of every pin has the pin in its range.
  start_small();
  for (int p = 0; p < npin; ++p) {
    int inst, pos;
    ASSERT_EQ(nlpn2idc(p, inst, pos), 0);
    // Agreement of the two ways does not prove them right, so the answer is also checked against
    // the builder: first pin of the instance plus position must give the pin back.
    EXPECT_EQ(b.cinvs[inst].cinvpins + pos, p);
  }
}

TEST_F(SearchTest, LastPinOfTheLastInstanceInALaterWindow) {
  Builder b = random_design(2, 40, 5);
  // LAST gets id 40 and has two pins, and NOPINS follows as 41 with none. The last pin must go to
  // LAST at position 1, not to the pinless instance behind it. With 7 instances per window, both
  // lie in the window 35 to 41.
  b.inst("LAST", 2, {1, 2});
  b.inst("NOPINS", 0, {});
  ASSERT_EQ(load(b), 0);
  start_small();
  int inst, pos;
  ASSERT_EQ(nlpn2idc(nlheader().npininv - 1, inst, pos), 0);
  EXPECT_EQ(inst, 40);
  EXPECT_EQ(pos, 1);
  EXPECT_EQ(window(kKeyCinv), std::make_pair(35, 41));
}

TEST_F(SearchTest, SingleRecordWindowAboveTheIndex) {
  open(design());
  // Instance 4 is the last one, so the window holds one record and its pins start at 6. Pin 2 lies
  // before it, and this search looks in the current window alone, so it fails instead of stepping
  // back.
  ASSERT_EQ(nlfillmm(kKeyCinv, 4), 0);  // R1 alone, cinvpins 6
  int32_t pos;
  EXPECT_EQ(nlsrcciv(2, pos), -99);
  EXPECT_EQ(log(), entry("Last cinvpins: 6 > p2ndid: 2. ", "nlsrcciv"));
}

TEST_F(SearchTest, IndexesAnswerAsTheWalksAndMoveNoWindow) {
  Builder b = random_design(7, 120, 25);
  ASSERT_EQ(load(b), 0);
  start_small();
  const auto pnod = window(kKeyPnod), cinv = window(kKeyCinv), cdef = window(kKeyCdef);
  // The ranges test alone first, then the table it stands for.
  ASSERT_TRUE(owner_ranges_apart());
  ASSERT_TRUE(owners_known());
  // Every answer of the indexes first: no window moves.
  std::vector<std::vector<int>> nets;
  for (int node = -1; node < nlheader().nnodes; ++node) {
    const int32_t* pins = nullptr;
    int32_t count = 0;
    ASSERT_EQ(pins_of_net(node, pins, count), 0);
    // The index hands out a pointer and a count, and the pins are copied here so that the walks
    // below can be compared with them. Node -1 is stored first, which is why net n is found at n +
    // 1.
    nets.emplace_back(pins, pins + count);
  }
  std::vector<std::pair<int, int>> owners;
  for (int p = 0; p < nlheader().npininv; ++p) {
    int inst = -1, pos = -1;
    ASSERT_EQ(owner_of_pin(p, inst, pos), 0);
    owners.push_back({inst, pos});
  }
  EXPECT_EQ(window(kKeyPnod), pnod);
  EXPECT_EQ(window(kKeyCinv), cinv);
  EXPECT_EQ(window(kKeyCdef), cdef);
  // Then the walks of the database.
  for (int node = -1; node < nlheader().nnodes; ++node) {
    std::vector<int> walked;
    int p, start = 0;
    while (nlnod2pn(node, p, start) == 0) walked.push_back(p);
    EXPECT_EQ(nets[node + 1], walked) << "net " << node;
  }
  for (int p = 0; p < nlheader().npininv; ++p) {
    int inst = -1, pos = -1;
    ASSERT_EQ(nlpn2idc(p, inst, pos), 0);
    EXPECT_EQ(owners[p], std::make_pair(inst, pos)) << "pin " << p;
  }
  int inst, pos;
  // Out of range pins, and later a stopped library, give a plain -1 from the index functions.
  EXPECT_EQ(owner_of_pin(-1, inst, pos), -1);
  EXPECT_EQ(owner_of_pin(nlheader().npininv, inst, pos), -1);
  nlstop();
  const int32_t* pins;
  int32_t count;
  EXPECT_EQ(pins_of_net(0, pins, count), -1);
  EXPECT_FALSE(owners_known());
  EXPECT_FALSE(owner_ranges_apart());
}

// Pin ranges that do not lie apart in id order: the owner search is the
// database's own, so the index answers nothing.
TEST_F(SearchTest, OverlappingPinRangesAreLeftToTheSearch) {
  Builder b = random_design(3, 30, 5);
  ASSERT_GE(b.cinvs[5].cinvpins, 1);
  // Instance 5 now starts one pin too early, on a pin counted for an earlier instance. The check
  // above keeps the value from going below zero. Even pin 0, far from the overlap, gets no answer,
  // because the index is refused as a whole.
  b.cinvs[5].cinvpins -= 1;
  ASSERT_EQ(load(b), 0);
  EXPECT_FALSE(owner_ranges_apart());
  EXPECT_FALSE(owners_known());
  int inst, pos;
  EXPECT_EQ(owner_of_pin(0, inst, pos), -1);
  EXPECT_EQ(log(), "");
}

TEST(PinNumberToken, CutsAsTheAttributeReaderAndMovesOn) {
  // k counts from 0 and each single blank ends a token, so two blanks enclose an empty one that
  // still has a number. Tokens are cut to eight characters, but the cursor passes the whole word:
  // after ABCDEFGHIJ, token 1 is K. A blank at the very end opens no further token.
  struct Case {
    const char* value;
    int k;
    bool found;
    const char* token;
  } cases[] = {
      {"1 2 3", 0, true, "1"},          {"1 2 3", 2, true, "3"},
      {"1 2 3", 3, false, ""},          {"1  2", 1, true, ""},  // two blanks: an empty token
      {"1  2", 2, true, "2"},           {"ABCDEFGHIJ K", 0, true, "ABCDEFGH"},
      {"ABCDEFGHIJ K", 1, true, "K"},   {"", 0, false, ""},
      {"7 ", 1, false, ""},
  };
  for (const Case& c : cases) {
    PinNumberCursor at;
    std::string_view token;
    EXPECT_EQ(pin_number_token(c.value, c.k, at, token), c.found) << c.value << " " << c.k;
    if (c.found) {
      EXPECT_EQ(token, c.token) << c.value << " " << c.k;
    }
  }
  // One cursor over increasing tokens gives what a fresh cut gives.
  const std::string v = "A1 B22  C333 D4444 E";
  PinNumberCursor at;
  // The double blank makes token 2 empty, E is token 5, and 6 is past the end. The shared cursor
  // is used with rising k, while the fresh one starts from the beginning each time.
  for (int k = 0; k < 7; ++k) {
    PinNumberCursor fresh;
    std::string_view a, b2;
    EXPECT_EQ(pin_number_token(v, k, at, a), pin_number_token(v, k, fresh, b2)) << k;
    EXPECT_EQ(a, b2) << k;
  }
}

}  // namespace
