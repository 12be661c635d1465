// Record access: direct and composite reads, walks, chains, pins, attributes.
#include <functional>

#include "tests/netlist/fixture.h"

using namespace netlist;
using namespace nltest;

namespace {

// Checks the record access routines against one small sample design, opened by SetUp before each
// test. The tests go from single reads by id to the composite reads built on them: walks,
// parameter chains, pin walks and attribute lookups. Three results recur: 0 for a record
// delivered, -1 for none there, and -99 for a failure that logs to NLERR.MSG and stops the
// library. After a -99, nlstart must run before the next read can succeed. Tests that need another
// netlist call nlstop before they open it.
class AccessTest : public NetlistTest {
 protected:
  void SetUp() override {
    NetlistTest::SetUp();
    open(design());
  }
};

// Takes exactly eight bytes, so the comparison also covers the NUL and the blanks behind a short
// name, which a C string would hide.
std::string name8(const char* n) { return std::string(n, 8); }

// A short name reads as its text, one NUL, then blanks up to eight bytes: "U1" is 2 + 1 + 5. A
// name of eight characters fills the field and leaves no room for a NUL. Links that lead nowhere
// read as -1.
TEST_F(AccessTest, DirectReadsGiveNormalisedRecords) {
  Cinv c;
  ASSERT_EQ(nlgetciv(1, c), 0);
  EXPECT_EQ(name8(c.name), std::string("U1\0     ", 8));
  EXPECT_EQ(c.cdefid, 1);
  EXPECT_EQ(c.cinvpins, 0);
  EXPECT_EQ(c.cinvpars, 5);
  EXPECT_EQ(c.parentid, 0);
  ASSERT_EQ(nlgetciv(3, c), 0);
  EXPECT_EQ(name8(c.name), "ABCDEFGH");
  Pdef p;
  ASSERT_EQ(nlgetpin(1, p), 0);
  EXPECT_EQ(name8(p.name), std::string("B\0      ", 8));
  EXPECT_EQ(p.electype, 1);
  EXPECT_EQ(p.leqval, 1);
  EXPECT_EQ(p.pdefpars, -1);
  Node n;
  ASSERT_EQ(nlfndnod(3, n), 0);
  EXPECT_EQ(name8(n.name), "LONGNAME");
  EXPECT_EQ(n.gnode, -1);
  Parm pm;
  ASSERT_EQ(nlgetpar(6, pm), 0);
  EXPECT_EQ(name8(pm.name), std::string("PECPNUM\0", 8));
  // Parameter 6 is the last of U1's chain, which starts at cinvpars 5 and runs 5, 6, end.
  EXPECT_EQ(pm.nextpar, -1);
  char buf[16];
  ASSERT_EQ(nlgetstr(pm.strid, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "1 2 3");
  Cdef d;
  ASSERT_EQ(nlgetcdf(1, d), 0);
  EXPECT_EQ(d.cmptype, 5);
  EXPECT_EQ(d.numpins, 3);
  EXPECT_EQ(d.cdefpins, 0);
  EXPECT_EQ(d.numcdinv, 2);
  int node;
  ASSERT_EQ(nlgnodid(2, node), 0);
  EXPECT_EQ(node, 4);
  ASSERT_EQ(nlgnodid(7, node), 0);
  EXPECT_EQ(node, -1);  // unconnected pin
  EXPECT_FALSE(testsupport::exists("NLERR.MSG"));
}

// One routine that reads by id. The name serves twice: as the trace text and as the caller
// expected in the log entry.
struct Direct {
  const char* name;
  std::function<int(int)> call;
  // The number of records, so the first id that has none; -1 means that the limit is the string
  // buffer size, known only once the netlist is open.
  int limit;
};

// The buffer is static because the lambdas capture nothing and are called after this function has
// returned.
std::vector<Direct> directs() {
  static char buf[64];
  return {
      {"nlgetcdf", [](int id) { Cdef r; return nlgetcdf(id, r); }, 3},
      {"nlgetpin", [](int id) { Pdef r; return nlgetpin(id, r); }, 5},
      {"nlgetciv", [](int id) { Cinv r; return nlgetciv(id, r); }, 5},
      {"nlfndnod", [](int id) { Node r; return nlfndnod(id, r); }, 5},
      {"nlgetpar", [](int id) { Parm r; return nlgetpar(id, r); }, 11},
      {"nlgnodid", [](int id) { int n; return nlgnodid(id, n); }, 8},
      {"nlgetstr", [](int id) { return nlgetstr(id, buf, sizeof buf); }, -1},
      {"nlfndcdf", [](int id) { Cdef r; return nlfndcdf(id, r, buf, sizeof buf); }, 3},
      {"nlgetcdn", [](int id) { return nlgetcdn(id, buf, sizeof buf); }, 3},
  };
}

TEST_F(AccessTest, LimitIsNoRecordAndNegativeIdStopsTheLibrary) {
  for (const auto& d : directs()) {
    SCOPED_TRACE(d.name);
    // The -1 call at the end of each row stops the library, so every row starts it anew. The
    // nlstop matters for the first row, where SetUp left it running.
    nlstop();
    ASSERT_EQ(nlstart(), 0);
    int limit = d.limit >= 0 ? d.limit : nlheader().cbufsiz;
    EXPECT_EQ(d.call(limit), -1);
    // The last string, "10K", starts 4 bytes before the end.
    EXPECT_EQ(d.call(d.limit >= 0 ? limit - 1 : limit - 4), 0);
    EXPECT_TRUE(nlstarted());
    EXPECT_FALSE(testsupport::exists("NLERR.MSG"));
    // Reading at the limit above was an ordinary "no record"; a negative id is a caller's error
    // and takes the library down.
    EXPECT_EQ(d.call(-1), -99);
    EXPECT_FALSE(nlstarted());
    Cinv c;
    // Once stopped, even a valid read fails and adds its own entry, so the log holds two.
    EXPECT_EQ(nlgetciv(0, c), -99);
    EXPECT_EQ(log(), entry("Record id must be >= 0. ", d.name) + entry(kNotStarted, "nlgetciv"));
    // The log is compared whole, so the next row must not find these entries in it.
    platform::remove("NLERR.MSG");
  }
}

// nlfndcdf delivers the record together with its name, nlgetcdn the name alone. Id 3 is one past
// the last definition and gives -1.
TEST_F(AccessTest, DefinitionNames) {
  Cdef d;
  char name[40];
  ASSERT_EQ(nlfndcdf(1, d, name, sizeof name), 0);
  EXPECT_STREQ(name, "NAND2");
  EXPECT_EQ(d.numpins, 3);
  ASSERT_EQ(nlgetcdn(2, name, sizeof name), 0);
  EXPECT_STREQ(name, "RES");
  EXPECT_EQ(nlfndcdf(3, d, name, sizeof name), -1);
}

// The limit belongs to the name, not to the buffer: 39 characters pass and 40 fail, although the
// caller offers 80 bytes.
TEST_F(AccessTest, DefinitionNameOf40CharactersIsRefused) {
  nlstop();
  Builder b;
  b.def(std::string(39, 'a'), 1, {});
  b.def(std::string(40, 'b'), 1, {});
  open(b);
  char name[80];
  ASSERT_EQ(nlgetcdn(0, name, sizeof name), 0);
  EXPECT_EQ(std::string(name), std::string(39, 'a'));
  EXPECT_EQ(nlgetcdn(1, name, sizeof name), -99);
  EXPECT_EQ(log(), entry("External name exceeds FNAMELEN bytes. ", "nlgetcdn"));
}

// The id is an output of each step and turns to -1 when the walk ends. Reaching the end is no
// failure, so the library still runs.
TEST_F(AccessTest, DefinitionAndInstanceWalks) {
  Cdef d;
  int id;
  ASSERT_EQ(nl1stcdf(d, id), 0);
  std::vector<int> seen{id};
  while (nlnxtcdf(d, id) == 0) seen.push_back(id);
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(id, -1);
  Cinv c;
  ASSERT_EQ(nl1stciv(c, id), 0);
  seen = {id};
  while (nlnxtciv(c, id) == 0) seen.push_back(id);
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(id, -1);
  EXPECT_TRUE(nlstarted());
  // An ended walk must be started again.
  EXPECT_EQ(nlnxtciv(c, id), -99);
  // The premature nlnxtciv stopped the library; without this restart the next call would report
  // that instead of its own misuse.
  ASSERT_EQ(nlstart(), 0);
  EXPECT_EQ(nlnxtcdf(d, id), -99);
  EXPECT_EQ(log(), entry("NL1STCIV must be called first. ", "nlnxtciv") +
                       entry("NL1STCDF must be called first. ", "nlnxtcdf"));
}

TEST_F(AccessTest, WalksOfAnEmptyNetlistEndAtOnce) {
  nlstop();
  open(Builder{});
  Cdef d;
  Cinv c;
  // Starts at a value that is neither a valid result nor -1, so the check shows that the call
  // itself wrote -1.
  int id = 5;
  EXPECT_EQ(nl1stcdf(d, id), -1);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(nl1stciv(c, id), -1);
  EXPECT_TRUE(nlstarted());
}

// Collects the names along one chain. Any nonzero result ends the loop, so a failure looks like
// the end of the chain; callers who care must check nlstarted afterwards. strnlen bounds names
// that fill all eight bytes.
std::vector<std::string> chain(int key, int owner) {
  std::vector<std::string> names;
  Parm p;
  for (int r = nl1stpar(key, owner, p); r == 0; r = nlnxtpar(key, owner, p))
    names.push_back(std::string(p.name, strnlen(p.name, 8)));
  return names;
}

TEST_F(AccessTest, ParameterChains) {
  EXPECT_EQ(chain(kParCdef, 1), (std::vector<std::string>{"PECPKG", "PECPKSR"}));
  EXPECT_EQ(chain(kParCinv, 3), (std::vector<std::string>{"VALUE", "PECREFD", "PECPNUM"}));
  EXPECT_EQ(chain(kParPdef, 0), std::vector<std::string>{});
  EXPECT_EQ(chain(kParNode, 0), std::vector<std::string>{});
  // Chains of different owner kinds run side by side.
  Parm a, b;
  // Each owner kind keeps its own position: opening the instance chain must not disturb the
  // definition chain already under way.
  ASSERT_EQ(nl1stpar(kParCdef, 1, a), 0);
  ASSERT_EQ(nl1stpar(kParCinv, 1, b), 0);
  ASSERT_EQ(nlnxtpar(kParCdef, 1, a), 0);
  ASSERT_EQ(nlnxtpar(kParCinv, 1, b), 0);
  EXPECT_EQ(name8(a.name), std::string("PECPKSR\0", 8));
  EXPECT_EQ(name8(b.name), std::string("PECPNUM\0", 8));
  EXPECT_TRUE(nlstarted());
}

// A chain must be opened for the same kind and owner before it is continued. Opening it on
// instance 0 leaves nothing to continue, so the step is reported as if nl1stpar had not been
// called.
TEST_F(AccessTest, ParameterChainMisuse) {
  struct Case {
    std::function<int()> call;
    std::string text, caller;
  } cases[] = {
      {[] { Parm p; (void)nl1stpar(kParCinv, 0, p); return nlnxtpar(kParCinv, 0, p); },
       "NL1STPAR not called (CINV). ", "nlnxtpar"},
      {[] { Parm p; (void)nl1stpar(kParCinv, 1, p); return nlnxtpar(kParCinv, 3, p); },
       "Given id: 3 inconsistent (CINV).", "nlnxtpar"},
      {[] { Parm p; return nl1stpar(7, 1, p); }, "Unknown key: 7  specified. ", "nl1stpar"},
      {[] { Parm p; return nlnxtpar(0, 1, p); }, "Unknown key: 0  specified. ", "nlnxtpar"},
      {[] { Parm p; return nl1stpar(kParNode, 99, p); }, "Failed to NODE id: 99. ", "nl1stpar"},
      {[] { Parm p; return nlnxtpar(kParPdef, 0, p); }, "NL1STPAR not called (PDEF). ", "nlnxtpar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    expect_failure(c.call, entry(c.text, c.caller));
  }
}

TEST_F(AccessTest, PinWalk) {
  int p2nd, node;
  Pdef pin;
  ASSERT_EQ(nl1stpin(3, p2nd, pin, node), 0);
  // nl1stpin has already delivered the first pin, so it goes into the list before the loop.
  std::vector<std::tuple<int, int, std::string>> pins{{p2nd, node, pin.name}};
  int r;
  while ((r = nlnxtpin(3, p2nd, pin, node)) == 0) pins.emplace_back(p2nd, node, pin.name);
  EXPECT_EQ(r, -1);
  EXPECT_EQ(p2nd, -1);
  EXPECT_EQ(node, -1);
  // Instance 3 owns pin entries 3 to 5; its pins A and B share node 4.
  EXPECT_EQ(pins, (std::vector<std::tuple<int, int, std::string>>{{3, 4, "A"}, {4, 4, "B"}, {5, 2, "Y"}}));
  EXPECT_EQ(nl1stpin(0, p2nd, pin, node), -1);  // no pins
  EXPECT_TRUE(nlstarted());
  EXPECT_EQ(nlnxtpin(3, p2nd, pin, node), -99);
  EXPECT_EQ(log(), entry("NL1STPIN not called. ", "nlnxtpin"));
}

// Instance 5 is one past the last. nlgetciv alone would answer -1, but a pin walk needs its
// instance, so here the same id is a failure.
TEST_F(AccessTest, PinWalkMisuse) {
  struct Case {
    std::function<int()> call;
    std::string text, caller;
  } cases[] = {
      {[] { int p, n; Pdef d; return nl1stpin(-1, p, d, n); }, "Record id must be >= 0.", "nl1stpin"},
      {[] { int p, n; Pdef d; (void)nl1stpin(1, p, d, n); return nlnxtpin(3, p, d, n); },
       "Record id: 3 is inconsistent. ", "nlnxtpin"},
      {[] { int p, n; Pdef d; return nl1stpin(5, p, d, n); }, "Failed to get CINV id: 5. ", "nl1stpin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    expect_failure(c.call, entry(c.text, c.caller));
  }
}

// A missing attribute is -1: R1 has neither a reference name nor pin numbers. nlgtrefs matches the
// whole name, so "RVALU" does not find RVALUE.
TEST_F(AccessTest, ReferenceAndPinNumbers) {
  Cinv u1, u2, r1;
  ASSERT_EQ(nlgetciv(1, u1), 0);
  ASSERT_EQ(nlgetciv(3, u2), 0);
  ASSERT_EQ(nlgetciv(4, r1), 0);
  char buf[16];
  ASSERT_EQ(nlgtrefn(u1, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "U1");
  ASSERT_EQ(nlgtrefn(u2, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "U2");
  EXPECT_EQ(nlgtrefn(r1, buf, sizeof buf), -1);
  EXPECT_EQ(nlgtrefp(r1, 0, buf, sizeof buf), -1);
  ASSERT_EQ(nlgtrefs(r1, "RVALUE", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "10K");
  EXPECT_EQ(nlgtrefs(r1, "RVALU", buf, sizeof buf), -1);
  EXPECT_EQ(nlgtrefs(u1, "NOPE", buf, sizeof buf), -1);
  // Pin numbers count from 0. The middle one of U2 is present but empty, which is a success with
  // an empty string.
  struct Case {
    const Cinv* inst;
    int k;
    const char* token;
  } cases[] = {{&u1, 0, "1"}, {&u1, 1, "2"}, {&u1, 2, "3"}, {&u2, 0, "4"}, {&u2, 1, ""}, {&u2, 2, "6"}};
  for (const auto& c : cases) {
    ASSERT_EQ(nlgtrefp(*c.inst, c.k, buf, sizeof buf), 0) << c.k;
    EXPECT_STREQ(buf, c.token) << c.k;
  }
  EXPECT_FALSE(testsupport::exists("NLERR.MSG"));
  // U1 has three numbers, so index 3 is a failure, unlike the -1 for a part without any.
  EXPECT_EQ(nlgtrefp(u1, 3, buf, sizeof buf), -99);
  EXPECT_EQ(log(), entry("Bad pin# (3) given OR null string. ", "nlgtrefp"));
}

// nlnamcpy stops at the first blank and returns the characters copied: "AB CD" gives 2. The X
// filling shows that the rest of the field is overwritten too.
TEST(NameHelpers, CopyAndCompare) {
  char dst[9] = "XXXXXXXX";
  EXPECT_EQ(nlnamcpy(dst, "AB CD", 8), 2);
  EXPECT_EQ(std::string(dst, 8), std::string("AB\0     ", 8));
  EXPECT_EQ(nlnamcpy(dst, "ABCDEFGHIJ", 8), 8);
  EXPECT_EQ(std::string(dst, 8), "ABCDEFGH");
  EXPECT_EQ(nlnamcpy(dst, "", 8), 0);
  EXPECT_EQ(std::string(dst, 8), std::string("\0       ", 8));
  // A blank or a NUL ends the name in the record, and trailing blanks in the name sought do not
  // count.
  struct Case {
    const char* rec;
    const char* name;
    bool equal;
  } cases[] = {
      {"PECREFD ", "PECREFD", true}, {"PECREFD\0", "PECREFD", true}, {"PECREF  ", "PECREFD", false},
      {"PECREFDX", "PECREFD", false}, {"ABCDEFGH", "ABCDEFGH", true}, {"ABCDEFGH", "ABCDEFGX", false},
      {"A       ", "A ", true},        {"\0       ", "", true},
  };
  for (const auto& c : cases) EXPECT_EQ(nlnamcmp(c.rec, c.name, 8) == 0, c.equal) << c.rec << "/" << c.name;
  // The sign gives the order as well: B sorts before C.
  EXPECT_LT(nlnamcmp("AB\0     ", "AC", 8), 0);
}

}  // namespace
