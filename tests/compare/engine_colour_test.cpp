// Colour signatures: the mixing step, name words, component and net colours.
#include "tests/compare/model_fixture.h"

using namespace cmptest;

namespace {

TEST(Sigmix, Examples) {
  // Zero mixed into zero stays zero, since every parity and every bit of w is 0. The tests that
  // expect 0 for empty names rest on this.
  EXPECT_EQ(model::ncsigmix(0, 0), 0);
  // The one set bit of w enters in the first round and the other fifteen shift in parity alone: h
  // runs 1, 3, 7, 0xF, 0x1F, then bits 0 and 4 cancel and 0x3E follows.
  EXPECT_EQ(model::ncsigmix(0, 1), 0xFAC8);
  EXPECT_EQ(model::ncsigmix(0x1234, 0x5678), 0x2743);
}

// The mixing step as written: 16 rounds of shift-in of the parity of bits
// 0, 4, 8, 12 of h and the next bit of w.
uint16_t plain_sigmix(uint16_t h, uint16_t w) {
  for (int i = 0; i < 16; ++i) {
    int p = ((h >> 0) ^ (h >> 4) ^ (h >> 8) ^ (h >> 12)) & 1;
    // The shift leaves bit 0 clear, so the sum only sets that bit and cannot carry; the cast drops
    // the bit pushed out at the top.
    h = static_cast<uint16_t>((h << 1) + (p ^ (w & 1)));
    w = static_cast<uint16_t>(w >> 1);
  }
  return h;
}

TEST(Sigmix, AgreesWithThePlainStep) {
  uint32_t x = 12345;
  for (int i = 0; i < 100000; ++i) {
    x = x * 1103515245u + 12345u;
    uint16_t h = static_cast<uint16_t>(x >> 16), w = static_cast<uint16_t>(x);
    ASSERT_EQ(model::ncsigmix(h, w), plain_sigmix(h, w)) << h << " " << w;
  }
  // 257 is 0x0101, so v takes the 256 values whose two bytes are equal, 0x0000 to 0xFFFF, against
  // an h with all bits set.
  for (int v = 0; v < 65536; v += 257) ASSERT_EQ(model::ncsigmix(0xFFFF, v), plain_sigmix(0xFFFF, v));
}

TEST(Sigmix, NameWords) {
  // 8-byte names give 4 words, 13-byte names 7: "" is 0 either way.
  EXPECT_EQ(model::ncmixnam(0, "", 8, "UN"), 0);
  EXPECT_EQ(model::ncmixnam(0, "UN12", 8, "UN"), model::ncmixnam(0, "", 8, "UN"));
  EXPECT_EQ(model::ncmixnam(0, "UC7", 13, "UC"), 0);
  // A name counts as empty only when it has the whole prefix: "U" is too short for "UN", and
  // "UN12" does not match "UC".
  EXPECT_NE(model::ncmixnam(0, "U", 8, "UN"), 0);
  EXPECT_NE(model::ncmixnam(0, "UN12", 8, "UC"), 0);
  // The word of "AB" is 0x4142 followed by three zero words.
  uint16_t h = model::ncsigmix(0, 0x4142);
  for (int i = 0; i < 3; ++i) h = model::ncsigmix(h, 0);
  EXPECT_EQ(model::ncmixnam(0, "AB", 8, "UN"), h);
  // Only the first n characters count.
  EXPECT_EQ(model::ncmixnam(0, "ABCDEFGHXYZ", 8, "UN"), model::ncmixnam(0, "ABCDEFGH", 8, "UN"));
}

TEST(Colours, ComponentColour) {
  model::Vtx a;
  std::strcpy(a.defname, "7400");
  std::strcpy(a.username, "U1");
  a.numedges = 3;
  model::Vtx b = a;
  std::strcpy(b.username, "U2");
  EXPECT_EQ(model::nccmpclr(a, 0, 0), model::nccmpclr(b, 0, 0));
  // The second argument brings in the user name, the only field in which a and b differ.
  EXPECT_NE(model::nccmpclr(a, 1, 0), model::nccmpclr(b, 1, 0));
  uint16_t h = model::ncmixnam(0, "7400", 13, "UC");
  EXPECT_EQ(static_cast<uint16_t>(model::nccmpclr(a, 0, 0)), model::ncsigmix(h, 3));
  model::Vtx zero;  // names and degree all 0
  EXPECT_EQ(model::nccmpclr(zero, 1, 0), 0);
}

class NetColour : public testing::Test {
 protected:
  void SetUp() override {
    fresh();
    ASSERT_EQ(model::ncgrfalc(3, 0, 3, 0, 20, 0, 0, 0, 20, 20), 0);
    // Components 0, 1, 2 of colours 11, 22, 33.
    for (int16_t c : {11, 22, 33}) add_vertex(model::kComponent, "C", {}, c);
  }
  void TearDown() override { fresh(); }
  int16_t colour_of(const std::vector<model::Edge>& edges, const char* name = "N",
                    int usenames = 0) {
    model::Graph& g = model::graph();
    model::Vtx v;
    v.kind = model::kNet;
    v.numedges = static_cast<int16_t>(edges.size());
    // The first slot is noted before the edges go in, and nextedge is moved past them afterwards,
    // so a later call in the same test gets slots of its own.
    v.edges = g.nextedge;
    model::copy_record_name(v.username, name);
    // EXPECT is used because ASSERT needs a function that returns void.
    EXPECT_EQ(model::ncaddedg(v.numedges, edges.data()), 0);
    g.nextedge += v.numedges;
    int16_t c = 0;
    EXPECT_EQ(model::ncnetclr(v, 0, usenames, 0, c), 0);
    return c;
  }
};

TEST_F(NetColour, IndependentOfPinOrderButNotOfPinPositions) {
  int16_t a = colour_of({edge(0, 1), edge(1, 0), edge(2, 3)});
  int16_t b = colour_of({edge(2, 3), edge(0, 1), edge(1, 0)});
  int16_t c = colour_of({edge(0, 0), edge(1, 1), edge(2, 3)});
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  // By hand: pairs sorted by colour (11,1) (22,0) (33,3), then the degree.
  uint16_t h = 0;
  for (auto [col, lab] : {std::pair{11, 1}, {22, 0}, {33, 3}})
    h = model::ncsigmix(model::ncsigmix(h, col), lab);
  EXPECT_EQ(static_cast<uint16_t>(a), model::ncsigmix(h, 3));
}

TEST_F(NetColour, SuspectNeighboursAndNames) {
  model::Vtx v;
  EXPECT_EQ(model::ncgetvtx(1, v, 0), 0);
  v.status = model::kSuspect;
  model::ncputvtx(1, v);
  EXPECT_EQ(colour_of({edge(1, 0)}), colour_of({edge(-1, 0)}));
  // The suspect neighbour still counts in the degree: what remains is 0 mixed with 1, which is
  // 0xFAC8.
  EXPECT_EQ(static_cast<uint16_t>(colour_of({edge(1, 0)})), model::ncsigmix(0, 1));
  EXPECT_EQ(colour_of({}, "UN5", 1), colour_of({}, "", 1));
  EXPECT_NE(colour_of({}, "U", 1), colour_of({}, "", 1));
  EXPECT_EQ(colour_of({}, "U", 0), colour_of({}, "", 0));
}

}  // namespace
