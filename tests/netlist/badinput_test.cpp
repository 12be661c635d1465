// Damaged netlists: ids outside their section, looping chains, values
// longer than the buffers, and random damage that must never crash or hang.
#include <functional>
#include <optional>
#include <ostream>
#include <random>

#include "tests/netlist/fixture.h"

using namespace netlist;
using namespace nltest;

namespace {

// Feeds damaged netlists to the access routines and checks that each bad value ends in a logged
// failure, not in a crash, a hang or a write past the buffer. Most tests take the sample design as
// a Builder, change some fields, write it out and load it; the random test damages the finished
// bytes instead. Such damage usually passes the load and is met only when a record is read. The
// InstanceNames tests then hold the one-walk query for reference and pin numbers against the two
// separate lookups, which serve as the measure. A lookup that fails stops the library, so it is
// started again before the next.
class BadInputTest : public NetlistTest {};

// One fault and its expected outcome: damage changes the design before it is written, call runs on
// the loaded netlist, and log is the complete text expected in NLERR.MSG.
struct Damage {
  const char* what;
  std::function<void(Builder&)> damage;
  std::function<int()> call;
  std::string log;
};

// Many ids sit right at the limit: with 5 nodes, 3 definitions and 8 pin entries, the ids 5, 3 and
// 8 are the first bad ones. The pins of a definition are checked as a range: RES has two, so a
// start at 4 would need pins 4 and 5, and only 0 to 4 exist.
TEST_F(BadInputTest, IdsOutsideTheirSectionAreRefused) {
  static char buf[64];
  // Where two entries are expected, the inner routine logs first and its caller second, so their
  // order shows the path of the failure.
  Damage cases[] = {
      {"net id in PNOD", [](Builder& b) { b.pnod[1] = 5; },
       [] { int p, n; Pdef d; (void)nl1stpin(1, p, d, n); return nlnxtpin(1, p, d, n); },
       entry("Bad NODE id: 5  stored in PNOD. ", "nlgnodid") + entry("Failed NLGNODID id: 1. ", "nlnxtpin")},
      {"negative net id", [](Builder& b) { b.pnod[0] = -2; },
       [] { int n; return nlgnodid(0, n); }, entry("Bad NODE id: -2  stored in PNOD. ", "nlgnodid")},
      {"definition id", [](Builder& b) { b.cinvs[1].cdefid = 3; },
       [] { Cinv c; return nlgetciv(1, c); }, entry("Bad CDEF id: 3  stored in CINV. ", "nlgetciv")},
      {"first pin", [](Builder& b) { b.cinvs[3].cinvpins = 8; },
       [] { int p, n; Pdef d; return nl1stpin(3, p, d, n); },
       entry("Bad PNOD id: 8  stored in CINV. ", "nlgetciv") + entry("Failed to get CINV id: 3. ", "nl1stpin")},
      {"pins of a definition", [](Builder& b) { b.cdefs[2].cdefpins = 4; },
       [] { Cdef d; return nlgetcdf(2, d); }, entry("Bad PDEF id: 4  stored in CDEF. ", "nlgetcdf")},
      {"pins beyond PNOD", [](Builder& b) { b.pnod.pop_back(); },
       [] { int p, n; Pdef d; (void)nl1stpin(4, p, d, n); return nlnxtpin(4, p, d, n); },
       entry("Failed NLGNODID id: 7. ", "nlnxtpin")},
      {"parameter of an instance", [](Builder& b) { b.cinvs[1].cinvpars = 50; },
       [] { Cinv c; (void)nlgetciv(1, c); return nlgtrefn(c, buf, sizeof buf); },
       entry("Bad parm id: 50  stored in CINV. ", "nlgtrefn")},
      {"next parameter", [](Builder& b) { b.parms[5].next = 40; },
       [] { Parm p; (void)nl1stpar(kParCinv, 1, p); return nlnxtpar(kParCinv, 1, p); },
       entry("Failed to get CINV-PARM 40.", "nlnxtpar")},
      {"next parameter in an attribute search", [](Builder& b) { b.parms[5].next = 40; },
       [] { Cinv c; (void)nlgetciv(1, c); return nlgtrefp(c, 0, buf, sizeof buf); },
       entry("Failed to get parm id: 40. ", "nlgtrefp")},
      {"definition name parameter", [](Builder& b) { b.cdefs[1].extname = 77; },
       [] { return nlgetcdn(1, buf, sizeof buf); }, entry("Failed to get parm id: 77. ", "nlgetcdn")},
      {"string offset", [](Builder& b) { b.parms[1].strid = 5000; },
       [] { Cdef d; return nlfndcdf(1, d, buf, sizeof buf); },
       entry("Failed to get STRING id: 5000. ", "nlfndcdf")},
      {"negative string offset", [](Builder& b) { b.parms[5].strid = -3; },
       [] { Cinv c; (void)nlgetciv(1, c); return nlgtrefn(c, buf, sizeof buf); },
       entry("Record id must be >= 0. ", "nlgetstr") + entry("Failed to get string id: -3.", "nlgtrefn")},
      {"definition of an instance in the owner search", [](Builder& b) { b.cinvs[3].cdefid = 9; },
       [] { int i, p; return nlpn2idc(4, i, p); },
       entry("Failed to get CDEF id: 9.", "nlsrcciv") + entry("Error in locating CINV. ", "nlpn2idc")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh design for each case, so that one fault does not carry over into the next.
    Builder b = design();
    c.damage(b);
    nlstop();
    // The load must accept the damaged file; otherwise the case would not reach the check it is
    // about.
    ASSERT_EQ(load(b), 0);
    expect_failure(c.call, c.log);
  }
}

// A chain cannot hold more records than the netlist has parameters, so that count bounds the walk.
// With 11 parameters the loop 5, 6, 5 delivers 11 records, and the twelfth call fails.
TEST_F(BadInputTest, LoopingChainsEndWithAFailure) {
  Builder b = design();
  b.parms[6].next = 5;  // U1: PECREFD -> PECPNUM -> PECREFD ...
  b.parms[10].next = 10;  // R1: RVALUE -> itself
  open(b);
  Parm p;
  int steps = 0, r;
  for (r = nl1stpar(kParCinv, 1, p); r == 0; r = nlnxtpar(kParCinv, 1, p)) ++steps;
  EXPECT_EQ(r, -99);
  EXPECT_EQ(steps, nlheader().nparams);
  EXPECT_EQ(log(), entry("Parameter chain of CINV id: 1 loops. ", "nlnxtpar"));
  ASSERT_EQ(nlstart(), 0);
  Cinv c;
  ASSERT_EQ(nlgetciv(4, c), 0);
  char buf[16];
  // The name sought must be absent: a match would end the search before it met the loop.
  EXPECT_EQ(nlgtrefs(c, "MISSING", buf, sizeof buf), -99);
  // Searched for rather than compared whole, because the log may still hold the entry of the first
  // loop.
  EXPECT_NE(log().find(entry("Parameter chain loops at parm id: 10. ", "nlgtrefs")), std::string::npos);
}

// The sizes sit close to the limit: "REFERENCE-DESIGNATOR" has 20 characters and needs 21 bytes,
// "RES" needs 4, and the buffers offer 20 and 3. The NUL always counts.
TEST_F(BadInputTest, ValuesLongerThanTheBufferAreNotCopied) {
  Builder b = design();
  b.parms[5].strid = b.str("REFERENCE-DESIGNATOR");
  b.parms[6].strid = b.str(std::string(100, '7'));
  b.parms[1].strid = b.str(std::string(85, 'n'));
  b.parms[9].strid = b.str("123456789 2");
  open(b);
  Cinv u1, u2;
  ASSERT_EQ(nlgetciv(1, u1), 0);
  ASSERT_EQ(nlgetciv(3, u2), 0);
  // The size is what the routine is told; the buffer really allocated is larger.
  struct Case {
    const char* what;
    std::function<int(char*, std::size_t)> call;
    std::size_t size;
    std::string log;
  } cases[] = {
      {"nlgetstr", [](char* s, std::size_t n) { return nlgetstr(0, s, n); }, 3,
       entry("String id: 0  exceeds buffer size. ", "nlgetstr")},
      {"nlgtrefn", [&](char* s, std::size_t n) { return nlgtrefn(u1, s, n); }, 20,
       entry(format_text("String id: %d  exceeds buffer size. ", b.parms[5].strid), "nlgetstr") +
           entry(format_text("Failed to get string id: %d.", b.parms[5].strid), "nlgtrefn")},
      {"nlgtrefp token", [&](char* s, std::size_t n) { return nlgtrefp(u2, 0, s, n); }, 5,
       entry("Pin# (0) exceeds buffer size. ", "nlgtrefp")},
      {"nlgetcdn over 79", [](char* s, std::size_t n) { return nlgetcdn(1, s, n); }, 64,
       entry("External name exceeds FNAMELEN bytes. ", "nlgetcdn")},
      {"nlgetcdn", [](char* s, std::size_t n) { return nlgetcdn(2, s, n); }, 3,
       entry("Name of CDEF id: 2  exceeds buffer size. ", "nlgetcdn")},
      {"nlfndcdf", [](char* s, std::size_t n) { Cdef d; return nlfndcdf(2, d, s, n); }, 3,
       entry(format_text("String id: %d  exceeds buffer size. ", b.parms[4].strid), "nlgetstr") +
           entry(format_text("Failed to get STRING id: %d. ", b.parms[4].strid), "nlfndcdf")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Eight guard bytes follow the size passed to the routine; they must still be '#' after the
    // refused call.
    std::string buf(c.size + 8, '#');
    expect_failure([&] { return c.call(buf.data(), c.size); }, c.log);
    EXPECT_EQ(buf.substr(c.size), std::string(8, '#'));
  }
  // The 9-character token fits once the buffer has room for it (8 + NUL).
  nlstop();
  ASSERT_EQ(nlstart(), 0);
  // Eight characters and the NUL: a pin number is cut to eight, so "123456789" reads as
  // "12345678".
  char tok[9];
  // A pin-number value of 100 characters (a part with many pins) is read
  // whole; only the token is bounded by the caller's buffer.
  ASSERT_EQ(nlgtrefp(u1, 0, tok, sizeof tok), 0);
  EXPECT_STREQ(tok, "77777777");
  ASSERT_EQ(nlgtrefp(u2, 0, tok, sizeof tok), 0);
  EXPECT_STREQ(tok, "12345678");
}

TEST_F(BadInputTest, StringBufferWithoutAFinalNul) {
  Builder b;
  // The length is given because the text holds a NUL; without it the buffer would end after "AB".
  b.cbuf.assign("AB\0CD", 5);
  open(b);
  char buf[8];
  ASSERT_EQ(nlgetstr(0, buf, sizeof buf), 0);
  // The string at 0 ends at the NUL in byte 2. The one at 3, "CD", runs into the end of the
  // section without a NUL and is refused, although the caller's 8 bytes would hold it.
  EXPECT_EQ(nlgetstr(3, buf, sizeof buf), -99);
  EXPECT_EQ(log(), entry("Bad CHAR file format. ", "nlfillmm") +
                       entry("Failed to fill cache with id: 3. ", "nlgetstr"));
}

// Walks everything the programs walk; results do not matter, only that the
// library neither crashes nor hangs nor writes past a buffer.
void walk_everything() {
  char buf[48];
  int id, p, n;
  Cdef d;
  Cinv c;
  Pdef pd;
  Parm pm;
  // All the loops here end on any nonzero result, so the end of a walk and a failure are treated
  // alike.
  for (int r = nl1stcdf(d, id); r == 0; r = nlnxtcdf(d, id)) {
    (void)nlgetcdn(id, buf, sizeof buf);
    for (int q = nl1stpar(kParCdef, id, pm); q == 0; q = nlnxtpar(kParCdef, id, pm))
      (void)nlgetstr(pm.strid, buf, sizeof buf);
  }
  // A failure in the walk above would leave the library stopped, and the later walks would then be
  // refused without touching the damaged records.
  if (!nlstarted()) (void)nlstart();
  for (int r = nl1stciv(c, id); r == 0; r = nlnxtciv(c, id)) {
    (void)nlgtrefn(c, buf, sizeof buf);
    for (int k = 0; k < 3; ++k) (void)nlgtrefp(c, k, buf, sizeof buf);
    // For each pin entry the owner is looked up backwards as well. nlpn2civ overwrites c, which is
    // no longer needed: the next nlnxtciv fills it again.
    for (int q = nl1stpin(id, p, pd, n); q == 0; q = nlnxtpin(id, p, pd, n)) {
      int inst, pos;
      (void)nlpn2idc(p, inst, pos);
      (void)nlpn2civ(p, c, pos);
    }
    if (!nlstarted()) (void)nlstart();
  }
  // Runs from -1 to the node count, so one id outside the section at either end is tried too.
  for (int node = -1; node < nlheader().nnodes + 1; ++node) {
    // start carries the position from one call to the next. The guard turns an endless search into
    // a test failure; ASSERT_LT leaves the function, which must therefore return void.
    int start = 0, guard = 0;
    while (nlnod2pn(node, p, start) == 0) ASSERT_LT(++guard, 40000);
    if (!nlstarted()) (void)nlstart();
  }
}

// The generator has a fixed seed and is used directly, without a library distribution, so each run
// tries the same 300 netlists and a failure can be repeated.
TEST_F(BadInputTest, RandomDamageNeverCrashes) {
  std::string good = design().bytes();
  std::mt19937 rng(1);
  for (int round = 0; round < 300; ++round) {
    std::string bytes = good;
    // One to six bytes are hit.
    int flips = 1 + static_cast<int>(rng() % 6);
    for (int i = 0; i < flips; ++i) {
      // Bytes before kHeaderOffset are left alone.
      std::size_t at = kHeaderOffset + rng() % (bytes.size() - kHeaderOffset);
      // One pick in four is 0xff, which sets every bit and makes a negative number when it lands
      // in the top byte of an integer; the others are arbitrary.
      bytes[at] = static_cast<char>(rng() % 4 == 0 ? 0xff : rng());
    }
    // Every tenth round also cuts the file short, at a random point behind kHeaderOffset.
    if (round % 10 == 0) bytes.resize(kHeaderOffset + rng() % (bytes.size() - kHeaderOffset));
    nlstop();
    testsupport::write_file("R.NET", bytes);
    // Refusing the file is a correct outcome too, so the round simply ends.
    if (nlloadnl("R.NET") != 0 || nlstart() != 0) continue;
    walk_everything();
  }
  nlstop();
}

// What the reference name and the PECPNUM value of an instance read as:
// the results (0 found, -1 absent, -99 failed) and the values found.
struct Names {
  // 7 is none of the possible results, so a field that was never set stands out.
  int ref = 7, pnum = 7;
  // The values stay empty unless the result is 0; two answers are therefore equal when the results
  // and the values found agree.
  std::string refvalue, pnumvalue;
  bool operator==(const Names&) const = default;
};

// Lets a failed comparison print both answers in readable form.
std::ostream& operator<<(std::ostream& os, const Names& n) {
  return os << n.ref << " '" << n.refvalue << "' " << n.pnum << " '" << n.pnumvalue << "'";
}

// The answer of the one-walk query, none when it does not answer.
std::optional<Names> one_walk(const Cinv& inst, std::size_t refsize) {
  std::vector<char> ref(refsize);
  Names n;
  std::string_view pv;
  // A nonzero return means that the query declines, which is no failure: the caller then uses the
  // separate lookups.
  if (instance_names(inst, ref.data(), refsize, n.ref, pv, n.pnum) != 0) return std::nullopt;
  if (n.ref == 0) n.refvalue = ref.data();
  // Copied at once, since pv is only a view of text that this function does not own.
  if (n.pnum == 0) n.pnumvalue = pv;
  return n;
}

// The answer of nlgtrefn and pin_number_value; a failed lookup restarts the
// library for the next one.
Names two_lookups(const Cinv& inst, std::size_t refsize) {
  std::vector<char> ref(refsize);
  Names n;
  n.ref = nlgtrefn(inst, ref.data(), refsize);
  if (n.ref == 0) n.refvalue = ref.data();
  // Without the restart the second lookup would fail merely because the library is stopped, and
  // its result would say nothing about the instance.
  if (n.ref == -99) {
    EXPECT_EQ(nlstart(), 0);
  }
  const char* v = nullptr;
  n.pnum = pin_number_value(inst, v);
  if (n.pnum == 0) n.pnumvalue = v;
  if (n.pnum == -99) {
    EXPECT_EQ(nlstart(), 0);
  }
  return n;
}

// The one-walk query either gives exactly what nlgtrefn and
// pin_number_value give, or does not answer; it never logs and never moves
// a window, and where one of the two lookups fails it leaves the answer to
// them.
TEST(InstanceNames, AnswerAsTheTwoLookupsOrNotAtAll) {
  struct Case {
    const char* what;
    std::function<void(Builder&)> damage;
    bool answers;  // every instance answered (windows warm)
  } cases[] = {
      {"sound", [](Builder&) {}, true},
      {"version 2", [](Builder& b) { b.version = 2; }, true},
      {"PECPNUM before PECREFD", [](Builder& b) { std::swap(b.parms[5].name, b.parms[6].name); }, true},
      {"names twice, the first counts",
       [](Builder& b) {
         // The first of two equal names counts: U3 reads as X1 with "9 8 7".
         b.inst("U3", 1, {0, 1, 2},
                {{"PECREFD", "X1"}, {"PECREFD", "X2"}, {"PECPNUM", "9 8 7"}, {"PECPNUM", "1 2 3"}});
         // The same with the pin numbers in front; the later "1 2 3" must not replace the value
         // already found on the way to X3.
         b.inst("U4", 1, {0, 1, 2}, {{"PECPNUM", "9 8 7"}, {"PECPNUM", "1 2 3"}, {"PECREFD", "X3"}});
       },
       true},
      {"names that only begin alike or differ in case",
       [](Builder& b) {
         // PECREFDX and PECPNUM1 use all eight bytes, so a comparison of only the first seven
         // would accept them wrongly.
         b.parms[5].name = "PECREFDX";
         b.parms[6].name = "PECPNUM1";
         b.parms[8].name = "pecrefd";
         b.parms[9].name = "PECPNU";
       },
       true},
      {"long PECPNUM", [](Builder& b) { b.parms[6].strid = b.str(std::string(300, '7')); }, true},
      {"loop behind both names", [](Builder& b) { b.parms[6].next = 5; }, true},
      {"loop without either", [](Builder& b) { b.parms[10].next = 10; }, false},
      {"loop before PECPNUM", [](Builder& b) { b.parms[8].next = 7; b.parms[9].name = "OTHER"; }, false},
      {"next parameter beyond PARM", [](Builder& b) { b.parms[5].next = 40; }, false},
      {"negative next parameter", [](Builder& b) { b.parms[7].next = -5; }, false},
      {"first parameter beyond PARM", [](Builder& b) { b.cinvs[1].cinvpars = 50; }, false},
      {"reference too long", [](Builder& b) { b.parms[5].strid = b.str("REFERENCE-DESIGNATOR"); }, false},
      {"negative string offset", [](Builder& b) { b.parms[5].strid = -3; }, false},
      {"PECPNUM beyond CBUF", [](Builder& b) { b.parms[9].strid = 5000; }, false},
  };
  // Whether the query may answer depends on where the damage lies. With 5, 6, 5 both names are
  // found before the chain repeats, so it answers; with 7, 8, 7 PECPNUM is never reached, so it
  // must decline.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::ScratchDir dir;
    platform::reset_faults();
    nltestreset();
    Builder b = design();
    c.damage(b);
    testsupport::write_file("T.NET", b.bytes());
    ASSERT_EQ(nlloadnl("T.NET"), 0);
    ASSERT_EQ(nlstart(), 0);
    // References to the live cache state, so that reading them again after the query shows whether
    // a window moved.
    const Cache& parm = nlstate().cache[kKeyParm];
    const Cache& cbuf = nlstate().cache[kKeyCbuf];
    int answered = 0;
    for (int id = 0; id < nlheader().ncmpinv; ++id) {
      Cinv inst;
      ASSERT_EQ(nlgetciv(id, inst), 0);
      // Both sections are small: one window holds each whole.
      Parm p;
      ASSERT_EQ(nlgetpar(0, p), 0);
      char s[8];
      ASSERT_EQ(nlgetstr(0, s, sizeof s), 0);
      // A copy of the window bounds as they stand just before the query, for the comparison that
      // follows it.
      const int32_t windows[4] = {parm.first, parm.last, cbuf.first, cbuf.last};
      const std::optional<Names> q = one_walk(inst, 16);
      EXPECT_EQ(std::vector<int32_t>(windows, windows + 4),
                (std::vector<int32_t>{parm.first, parm.last, cbuf.first, cbuf.last}));
      // This check must come before the two lookups, which may log failures of their own.
      EXPECT_FALSE(testsupport::exists("NLERR.MSG"));
      const Names o = two_lookups(inst, 16);
      // Clears what the lookups logged, so that the check for the next instance sees only the
      // query.
      platform::remove("NLERR.MSG");
      SCOPED_TRACE(id);
      // A failed lookup must leave the query without an answer. If the lookups succeed the query
      // may still decline here; the count after the loop catches that where every instance should
      // be answered.
      if (o.ref == -99 || o.pnum == -99) {
        EXPECT_FALSE(q);
      } else if (q) {
        ++answered;
        EXPECT_EQ(*q, o);
      }
    }
    if (c.answers) {
      EXPECT_EQ(answered, nlheader().ncmpinv);
    }
    nlstop();
  }
  nltestreset();
  platform::reset_faults();
}

// Over the bundled samples, with the caches as the instance walk leaves
// them, every answer of the query is the two lookups' answer.
TEST(InstanceNames, SamplesAnswerAsTheTwoLookups) {
  for (const char* name : {"board", "board2", "faults", "mixbrd", "mixsch", "schem"}) {
    SCOPED_TRACE(name);
    const std::string bytes = testsupport::read_file(testsupport::sample_path(name));
    // An empty result would mean that the sample could not be read, so the test ends before trying
    // to load it.
    ASSERT_FALSE(bytes.empty());
    testsupport::ScratchDir dir;
    platform::reset_faults();
    nltestreset();
    testsupport::write_file("T.NET", bytes);
    ASSERT_EQ(nlloadnl("T.NET"), 0);
    ASSERT_EQ(nlstart(), 0);
    int answered = 0, instances = 0;
    Cinv inst;
    int id = -1;
    // instances is raised in the loop step, so it counts the records delivered.
    for (int r = nl1stciv(inst, id); r == 0; r = nlnxtciv(inst, id), ++instances) {
      const std::optional<Names> q = one_walk(inst, 256);  // as the graph build reads them
      // As in the graph build, the lookups run (and fill windows) anyway.
      const Names o = two_lookups(inst, 256);
      if (q) {
        ++answered;
        EXPECT_EQ(*q, o);
      }
    }
    // Declining is allowed when a window does not hold what is needed, but a query that always
    // declined would pass every comparison. More than half must be answered; a walk that delivers
    // nothing fails as well, since 0 > 0 is false.
    EXPECT_GT(answered, instances / 2);
    // The samples are sound, so neither the query nor the lookups may have logged anything.
    EXPECT_FALSE(testsupport::exists("NLERR.MSG"));
    nlstop();
  }
  nltestreset();
  platform::reset_faults();
}

}  // namespace
