// Comparison graph: sizing, vertex and edge store, partition operations.
#include <sstream>

#include "tests/compare/model_fixture.h"

using namespace cmptest;
using testsupport::ScratchDir;

namespace {

// Runs tests against the model:: graph, a single shared state reached through model::graph(), so
// every fixture calls fresh() before and after each test. A test first allocates with ncgrfalc,
// then adds vertices, and only then sorts them into blocks, which are lists of vertices under one
// colour. The block tests use ncblkadd, put_in_block and ncblkdel, and read the result back by
// colour or by list position. The last group replays each move of a vertex in two ways from the
// same saved state and compares the outcomes as text.
class GraphTest : public testing::Test {
 protected:
  void SetUp() override { fresh(); }
  void TearDown() override { fresh(); }
  // Constructed before SetUp and destroyed after TearDown, so both fresh() calls and the test body
  // run while it exists.
  ScratchDir dir;
};

TEST_F(GraphTest, PairAboveVertexLimitIsRefusedBeforeAllocating) {
  std::vector<int> keys;
  {
    KeyCapture cap;
    // 10000 + 10000 + 6384 + 6384 = 32768 vertices: one too many.
    EXPECT_EQ(model::ncgrfalc(10000, 10000, 6384, 6384, 100, 100, 5, 5, 20, 20), -1);
    // The keys are copied out because cap ends with this scope, while the check comes after it.
    keys = cap.keys();
  }
  // The size advisory that every large graph gets, then the refusal.
  EXPECT_EQ(keys, (std::vector<int>{50901, 50902}));
  EXPECT_EQ(model::graph().vtxcap, 0);
  // Capacity is checked rather than size: a reserve made before the refusal would leave the size
  // at 0 but not the capacity.
  EXPECT_EQ(model::graph().rows.capacity(), 0u);
  cpmsg::cperrcls();
  std::string err = testsupport::read_file("KESTO.ERR");
  EXPECT_NE(err.find("Number of Vertices: 32768 exceeds the limit of 32767"), std::string::npos)
      << err;
  // Exactly at the limit the graph is built, with the advisory message.
  {
    KeyCapture cap;
    // 10000 + 10000 + 6384 + 6383 = 32767, so the limit itself is still accepted.
    EXPECT_EQ(model::ncgrfalc(10000, 10000, 6384, 6383, 100, 100, 5, 5, 20, 20), 0);
    EXPECT_EQ(cap.keys(), std::vector<int>{50901});
  }
  EXPECT_EQ(model::graph().vtxcap, 32767);
  // The edge capacity is twice the sum of the two pin counts: 2 x (100 + 100) = 400, as each pin
  // is stored once for its component and once for its net.
  EXPECT_EQ(model::graph().edgecap, 400);
}

TEST_F(GraphTest, CapacitiesAreEnforced) {
  // Room for 1 + 1 = 2 vertices and 2 x 1 = 2 edges, so the third vertex and the third edge are
  // the first ones refused.
  ASSERT_EQ(model::ncgrfalc(1, 0, 1, 0, 1, 0, 1, 0, 20, 20), 0);
  std::vector<model::Edge> two(2);
  KeyCapture cap;
  model::Vtx v;
  EXPECT_EQ(model::ncaddvtx(v), 0);
  EXPECT_EQ(model::ncaddvtx(v), 0);
  EXPECT_EQ(model::ncaddvtx(v), -1);                   // (511, 1)
  EXPECT_EQ(model::ncaddedg(2, two.data()), 0);
  EXPECT_EQ(model::ncaddedg(1, two.data()), -1);       // (516, 1)
  // Overwrites edge 1, the last one stored. The next call would reach edge 2, which does not
  // exist, and the one after it passes a negative number.
  EXPECT_EQ(model::ncputedg(1, 1, two.data()), 0);
  EXPECT_EQ(model::ncputedg(1, 2, two.data()), -1);    // (517, 1)
  EXPECT_EQ(model::ncputedg(-1, 1, two.data()), -1);   // (517, 1)
  // A key is routine x 100 + message, so (511, 1) is seen as 51101. The calls that succeed add no
  // key.
  EXPECT_EQ(cap.keys(), (std::vector<int>{51101, 51601, 51701, 51701}));
}

TEST_F(GraphTest, VertexRecordsKeepTableAndDetailFields) {
  ASSERT_EQ(model::ncgrfalc(2, 0, 0, 0, 0, 0, 0, 0, 10, 10), 0);
  model::Vtx v;
  v.kind = model::kComponent;
  v.numedges = 3;
  v.edges = 7;
  v.newcolor = -5;
  v.parent = 4;
  v.tag = 1;
  // Twelve characters, the longest name that base_name lets through, so a field that is too short
  // would show up here.
  std::strcpy(v.defname, "LONGDEFNAME1");
  std::strcpy(v.username, "U12");
  std::strcpy(v.refname, "REF");
  ASSERT_EQ(model::ncaddvtx(v), 0);
  model::Vtx w;
  w.status = 3;
  w.newcolor = 9;
  model::ncputvtx(0, w);  // table fields only
  model::Vtx r;
  ASSERT_EQ(model::ncgetvtx(0, r, 1), 0);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.newcolor, 9);
  EXPECT_EQ(r.kind, 0);
  // From here on the expected values are those of v: the tag, the parent and the names must
  // survive ncputvtx, although w holds other values for them.
  EXPECT_EQ(r.tag, 1);
  EXPECT_EQ(r.parent, 4);
  EXPECT_STREQ(r.defname, "LONGDEFNAME1");
  EXPECT_STREQ(r.username, "U12");
  EXPECT_STREQ(r.refname, "REF");
}

// Partition operations on a graph of two components (0, 1) and one net (2).
class BlockTest : public GraphTest {
 protected:
  void SetUp() override {
    // The base SetUp must come first, since the graph allocated below has to be built on a fresh
    // state.
    GraphTest::SetUp();
    ASSERT_EQ(model::ncgrfalc(2, 0, 2, 0, 0, 0, 0, 0, 20, 20), 0);
    // Vertices are numbered in the order they are added, so 0 and 1 get kind 0 while 2 and 3 get
    // kind 1. The tests rely on these numbers.
    for (int16_t k : {0, 0, 1, 1}) {
      model::Vtx v;
      v.kind = k;
      ASSERT_EQ(model::ncaddvtx(v), 0);
    }
  }
};

TEST_F(BlockTest, AddKeepsNewestFirstAndSeparatesKinds) {
  EXPECT_EQ(model::ncblkadd(5, 0, 0, 0), 0);
  EXPECT_EQ(model::ncblkadd(5, 1, 1, 0), 0);
  EXPECT_EQ(model::ncblkadd(5, 2, 0, 1), 1);  // a net never joins a block of components
  int16_t c = 5;
  // put_in_block raises the colour by one until a block takes the vertex, and writes the final
  // colour back to c. Here 5 is refused because of the kind, and 6 has no block yet, so a new one
  // is made.
  EXPECT_EQ(model::put_in_block(c, 2, 0, 1), 0);
  EXPECT_EQ(c, 6);
  // Block list newest first, members newest first.
  int32_t b0 = model::ncblknth(0), b1 = model::ncblknth(1);
  EXPECT_EQ(model::blk(b0).color, 6);
  EXPECT_EQ(model::blk(b1).color, 5);
  EXPECT_EQ(model::ncblknth(2), -1);
  EXPECT_EQ(model::blk(b1).numvtx, 2);
  EXPECT_EQ(model::mem(model::ncmemnth(0, b1)).vertex, 1);
  EXPECT_EQ(model::mem(model::ncmemnth(0, b1)).tag, 1);
  EXPECT_EQ(model::mem(model::ncmemnth(1, b1)).vertex, 0);
  EXPECT_EQ(model::ncmemnth(2, b1), -1);
}

TEST_F(BlockTest, ClassifiedBlocksTakeNoMembersAndColoursWrap) {
  int16_t c = -1;  // 0xFFFF
  ASSERT_EQ(model::put_in_block(c, 0, 0, 0), 0);
  // Once active, a block refuses even a vertex of its own kind. ncblkadd then returns 1, the same
  // result as for a wrong kind, which tells the caller to try the next colour.
  model::set_block_status(model::block_of_colour(-1), model::kBlkActive);
  EXPECT_EQ(model::ncblkadd(-1, 1, 0, 0), 1);
  c = -1;
  ASSERT_EQ(model::put_in_block(c, 1, 0, 0), 0);
  EXPECT_EQ(c, 0);  // 16-bit wrap-around
}

TEST_F(BlockTest, DeleteRules) {
  ASSERT_EQ(model::ncblkadd(7, 0, 0, 0), 0);
  ASSERT_EQ(model::ncblkadd(7, 1, 0, 0), 0);
  ASSERT_EQ(model::ncblkadd(8, 2, 0, 1), 0);
  KeyCapture cap;
  EXPECT_EQ(model::ncblkdel(9, 0), -1);  // no block of that colour
  EXPECT_EQ(model::ncblkdel(7, 3), -1);  // not a member
  model::set_block_status(model::block_of_colour(8), model::kBlkPaired);
  EXPECT_EQ(model::ncblkdel(8, 2), -1);  // final status
  // Four keys come from three refused calls, in the order they were raised. None of the refusals
  // may change a block, as the deletions below count on block 7 still having both members.
  EXPECT_EQ(cap.keys(), (std::vector<int>{54604, 54702, 54601, 54603}));
  EXPECT_EQ(model::ncblkdel(7, 1), 0);
  EXPECT_EQ(model::blk(model::block_of_colour(7)).numvtx, 1);
  EXPECT_EQ(model::ncblkdel(7, 0), 0);
  EXPECT_EQ(model::block_of_colour(7), -1);  // the empty block is gone
  // Only the block of colour 8 is left, so there is no second position in the list.
  EXPECT_EQ(model::ncblknth(1), -1);
  EXPECT_EQ(model::ncblkadd(7, 0, 0, 0), 0);  // and the colour is free again
}

TEST_F(BlockTest, VertexInTwoBlocksLeavesTheRightOne) {
  // Recolouring adds a vertex to its new block before it leaves the old one.
  ASSERT_EQ(model::ncblkadd(1, 0, 0, 0), 0);
  ASSERT_EQ(model::ncblkadd(1, 1, 0, 0), 0);
  ASSERT_EQ(model::ncblkadd(2, 0, 0, 0), 0);
  // Vertex 0 is now a member of blocks 1 and 2. The removal has to go by colour as well as by
  // vertex: taking the newest membership would empty block 2 instead.
  ASSERT_EQ(model::ncblkdel(1, 0), 0);
  int32_t b1 = model::block_of_colour(1), b2 = model::block_of_colour(2);
  EXPECT_EQ(model::blk(b1).numvtx, 1);
  EXPECT_EQ(model::mem(model::blk(b1).members).vertex, 1);
  EXPECT_EQ(model::mem(model::blk(b2).members).vertex, 0);
  ASSERT_EQ(model::ncblkdel(2, 0), 0);
  EXPECT_EQ(model::block_of_colour(2), -1);
}

TEST_F(BlockTest, IndexRebuildFindsFirstBlockAndMembership) {
  ASSERT_EQ(model::ncblkadd(3, 0, 0, 0), 0);
  ASSERT_EQ(model::ncblkadd(4, 2, 0, 1), 0);
  // The deletions below must work from the rebuilt index alone, for blocks and for members.
  model::rebuild_block_index();
  EXPECT_EQ(model::blk(model::block_of_colour(3)).color, 3);
  ASSERT_EQ(model::ncblkdel(4, 2), 0);
  ASSERT_EQ(model::ncblkdel(3, 0), 0);
  EXPECT_EQ(model::ncblknth(0), -1);
  // Freeing a partition that is already empty succeeds.
  EXPECT_EQ(model::ncblkfre(), 0);
}

TEST_F(BlockTest, PoolsReadBackAsAWholeAreIndexedAgain) {
  // A partition replaced as a whole (as a restore does): two blocks in the
  // pools, one record of each pool unused.
  model::Graph& g = model::graph();
  // The block list will be 0 then 2, which leaves record 1 unused. Members 0 and 1 belong to block
  // 0 and member 3 to block 2, which leaves record 2 unused.
  g.blocks.assign(3, model::Block{});
  g.members.assign(4, model::Member{});
  g.blocks[0] = model::Block{};
  g.blocks[0].color = 11, g.blocks[0].numvtx = 2, g.blocks[0].status = model::kBlkActive;
  g.blocks[0].members = 0, g.blocks[0].next = 2;
  g.blocks[2].color = 12, g.blocks[2].numvtx = 1, g.blocks[2].members = 3, g.blocks[2].next = -1;
  g.members[0].vertex = 1, g.members[0].next = 1;
  g.members[1].vertex = 0, g.members[1].next = -1;
  g.members[3].vertex = 2, g.members[3].next = -1;
  g.blkhead = 0;
  // The fields above were written directly, past the functions that keep the index, so lookups by
  // colour are valid only after this call. It also recounts the active blocks: only block 0 has
  // that status.
  model::rebuild_block_index();
  EXPECT_EQ(g.numactive, 1);
  EXPECT_EQ(model::block_of_colour(11), 0);
  EXPECT_EQ(model::block_of_colour(12), 2);
  EXPECT_EQ(model::ncblknth(1), 2);
  // The unused records are reused first; the block of colour 12 takes no
  // component (it holds a net).
  int16_t c = 12;
  ASSERT_EQ(model::put_in_block(c, 3, 0, 1), 0);
  EXPECT_EQ(c, 12);
  EXPECT_EQ(model::mem(model::blk(2).members).vertex, 3);
  // Records 0, 1 and 3 were in use, so vertex 3 took record 2 and the pool did not grow.
  EXPECT_EQ(g.members.size(), 4u);
  c = 12;
  ASSERT_EQ(model::put_in_block(c, 0, 0, 0), 0);
  // The block of colour 12 holds nets and refuses a component, so the colour goes up to 13, which
  // has no block yet.
  EXPECT_EQ(c, 13);
  EXPECT_EQ(model::ncblknth(0), 1);  // the free block record, now at the head
  EXPECT_EQ(g.blocks.size(), 3u);
  // Vertex 0 is in two blocks now; leaving the active one finds the right member.
  ASSERT_EQ(model::ncblkdel(11, 0), 0);
  EXPECT_EQ(model::blk(0).numvtx, 1);
  EXPECT_EQ(model::mem(model::blk(0).members).vertex, 1);
  EXPECT_EQ(model::mem(model::blk(1).members).vertex, 0);
}

TEST_F(BlockTest, WalkCursorsFollowChanges) {
  for (int16_t c = 1; c <= 3; ++c) ASSERT_EQ(model::ncblkadd(c, 0, 0, 0), 0);
  // The blocks were added as 1, 2, 3 and are listed as 3, 2, 1. Each lookup by position here is
  // followed by a change to the list, so an answer remembered from before the change would be
  // wrong.
  EXPECT_EQ(model::blk(model::ncblknth(2)).color, 1);
  ASSERT_EQ(model::ncblkadd(9, 1, 0, 0), 0);  // a new head moves every block on
  EXPECT_EQ(model::blk(model::ncblknth(3)).color, 1);
  EXPECT_EQ(model::blk(model::ncblknth(0)).color, 9);
  ASSERT_EQ(model::ncblkadd(9, 2, 0, 0), 0);
  int32_t b = model::block_of_colour(9);
  EXPECT_EQ(model::mem(model::ncmemnth(1, b)).vertex, 1);
  ASSERT_EQ(model::ncblkdel(9, 2), 0);
  // Block 9 listed 2, 1 before the removal, so vertex 1 moves from position 1 to position 0.
  EXPECT_EQ(model::mem(model::ncmemnth(0, b)).vertex, 1);
  EXPECT_EQ(model::ncmemnth(1, b), -1);
}

TEST_F(BlockTest, PairedIndexFollowsTheList) {
  // The paired blocks as the list gives them and as their ranks give them.
  auto by_list = [] {
    std::vector<int32_t> out;
    for (int32_t b = model::graph().blkhead; b >= 0; b = model::blk(b).next)
      if (model::blk(b).status == model::kBlkPaired) out.push_back(b);
    return out;
  };
  auto by_rank = [] {
    std::vector<int32_t> out;
    // Walks the ranks downwards from the top until a negative one ends it. New blocks go to the
    // head of the list and must rank above older ones, so falling rank has to give the same order
    // as the list.
    for (int32_t r = model::paired_rank_below(model::graph().toprank); r >= 0;
         r = model::paired_rank_below(r))
      out.push_back(model::block_at_rank(r));
    return out;
  };
  // Thousands of blocks come and go between the three that stay, so that
  // the ranks are renumbered on the way.
  std::vector<int32_t> kept;
  for (int16_t v = 1; v <= 3; ++v) {
    for (int i = 0; i < 3000; ++i) {
      ASSERT_EQ(model::ncblkadd(7, 0, 0, 0), 0);
      ASSERT_EQ(model::ncblkdel(7, 0), 0);
    }
    ASSERT_EQ(model::ncblkadd(static_cast<int16_t>(100 * v), v, 0, v < 3 ? 0 : 1), 0);
    // Record numbers are kept, not ranks, since a renumbering may change the ranks but must leave
    // the records in place.
    kept.push_back(model::block_of_colour(static_cast<int16_t>(100 * v)));
  }
  ASSERT_TRUE(model::blocks_ranked());
  model::set_block_status(kept[0], model::kBlkPaired);
  model::set_block_status(kept[2], model::kBlkPaired);
  EXPECT_EQ(by_rank(), by_list());
  EXPECT_EQ(by_rank().size(), 2u);
  // A block that leaves the paired status must drop out of the index, and one that gains it must
  // appear at its place in the list: the result is now kept[1], kept[0].
  model::set_block_status(kept[2], model::kBlkSettled);
  model::set_block_status(kept[1], model::kBlkPaired);
  EXPECT_EQ(by_rank(), by_list());
  model::rebuild_block_index();
  EXPECT_EQ(by_rank(), by_list());
  EXPECT_EQ(by_rank().size(), 2u);
}

// A recoloured vertex moves with move_to_colour; the partition afterwards
// (block order, members and tags, counts, the blocks to classify) and the
// colour-bump loop on it must be those of put_in_block and then ncblkdel.
// Six components (0-5) and two nets (6, 7).
class MoveTest : public GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    ASSERT_EQ(model::ncgrfalc(6, 0, 2, 0, 0, 0, 0, 0, 20, 20), 0);
    for (int16_t k : {0, 0, 0, 0, 0, 0, 1, 1}) {
      model::Vtx v;
      v.kind = k;
      ASSERT_EQ(model::ncaddvtx(v), 0);
    }
  }
  // Writes out all that the two ways of moving must agree on, in list order, so that a difference
  // in order alone also makes the strings differ.
  static std::string snapshot(int rc, int16_t color) {
    const model::Graph& g = model::graph();
    std::ostringstream os;
    os << "rc " << rc << " colour " << color << " blocks " << g.numblocks << " active "
       << g.numactive << ":";
    for (int32_t b = g.blkhead; b >= 0; b = g.blocks[b].next) {
      const model::Block& k = g.blocks[b];
      os << " [" << k.color << " n" << k.numvtx << " s" << k.status;
      for (int32_t m = k.members; m >= 0; m = g.members[m].next)
        os << " " << g.members[m].vertex << "/" << g.members[m].tag;
      os << "]";
    }
    // Entries of dirtyblk count only while their block is live and still flagged, so stale entries
    // are left out of the comparison.
    os << " to classify:";
    for (int32_t b : g.dirtyblk)
      if (g.blocks[b].live && g.blocks[b].dirty) os << " " << g.blocks[b].color;
    return os.str();
  }
};

// The kind follows from the vertex number in MoveTest, where vertices 6 and 7 are the nets.
void add(int16_t c, int16_t v) { ASSERT_EQ(model::ncblkadd(c, v, 0, v >= 6 ? 1 : 0), 0); }
void status(int16_t c, int16_t s) { model::set_block_status(model::block_of_colour(c), s); }

TEST_F(MoveTest, MovingIsAddThenRemove) {
  struct Case {
    const char* what;
    void (*setup)();
    int16_t vertex, from, to;
  } cases[] = {
      {"into an open block",
       [] { add(5, 0), add(5, 1), add(5, 2), add(9, 3), status(5, model::kBlkActive); }, 0, 5, 9},
      {"into a new block", [] { add(5, 0), add(5, 1), add(9, 3), status(5, model::kBlkActive); },
       1, 5, 20},
      {"emptying the old block", [] { add(5, 0), add(9, 3), status(5, model::kBlkActive); }, 0, 5,
       9},
      {"past classified blocks, a block of nets and the wrap",
       [] {
         // Starting from -2, the vertex passes the suspect block at -2 and the block of nets at
         // -1, then wraps to 0, where a new block is made.
         add(5, 0), add(5, 1), add(-2, 2), add(-1, 6), add(1, 3);
         status(5, model::kBlkActive), status(-2, model::kBlkSuspect),
             status(1, model::kBlkPaired);
       },
       1, 5, -2},
      {"back into its own new block", [] { add(5, 0), add(5, 1); }, 0, 5, 5},
      {"a vertex in two blocks",
       [] { add(5, 0), add(5, 1), add(7, 0), status(5, model::kBlkActive); }, 0, 5, 9},
      {"from a paired block (refused)",
       [] { add(5, 0), add(5, 1), status(5, model::kBlkPaired); }, 0, 5, 9},
      {"from a colour without a block (refused)", [] { add(5, 0); }, 0, 6, 9},
  };
  for (const Case& c : cases)
    for (bool spare_record : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (spare_record ? ", a free member record" : ""));
      // The framework runs SetUp once per test, so each case and variant rebuilds the graph
      // itself.
      fresh();
      SetUp();
      c.setup();
      if (spare_record) {
        // Adding vertex 4 and removing it again leaves a freed member record, so every move is
        // tried both with and without one to reuse.
        add(30, 4);
        ASSERT_EQ(model::ncblkdel(30, 4), 0);
      }
      // As a classification leaves it: no block waits to be classified.
      for (model::Block& k : model::graph().blocks) k.dirty = 0;
      model::graph().dirtyblk.clear();
      // A full copy of the state. Both passes start from it, so the second does not see what the
      // first one changed.
      const model::State start = model::state();
      std::string want, got;
      for (bool moved : {false, true}) {
        model::state() = start;
        int16_t color = c.to;
        int rc;
        {
          KeyCapture cap;
          if (moved) {
            rc = model::move_to_colour(color, c.vertex, 7, 0, c.from);
          } else {
            rc = model::put_in_block(color, c.vertex, 7, 0);
            // -2 means the vertex was added but could not leave its old block. It then stays in
            // both, and move_to_colour must give the same result and leave the same state.
            if (rc == 0 && model::ncblkdel(c.from, c.vertex) != 0) rc = -2;
          }
          std::string s = snapshot(rc, color);
          for (int k : cap.keys()) s += " key " + std::to_string(k);
          // The bump loop on the partition left behind.
          int16_t next = c.to;
          // Vertex 5 is in none of the setups. Placing it from the same target colour shows
          // whether later placements also behave alike, which the lists alone would not reveal.
          if (model::put_in_block(next, 5, 0, 0) == 0) s += " then " + snapshot(0, next);
          (moved ? got : want) = s;
        }
      }
      EXPECT_EQ(got, want);
    }
}

TEST(Names, BasenameRule) {
  // The name starts after the last colon or backslash, loses its quotes and is cut to 12
  // characters, so the 16 letters A to P end at L. With the terminator it fills out[13].
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"7400", "7400"},
      {"LIB:7400", "7400"},
      {"C:\\PARTS\\RES\"", "RES"},
      {"\"QUOTED\"", "QUOTED"},
      {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKL"},
      {"A:B\\C", "C"},
      {"", ""},
  };
  for (const Case& c : cases) {
    char out[13];
    model::base_name(c.in, out);
    EXPECT_STREQ(out, c.out) << c.in;
  }
}

TEST_F(GraphTest, PinNumberIdsAreSharedAndStable) {
  // Pin ids need no vertices or edges, so a graph with all counts at zero is enough.
  ASSERT_EQ(model::ncgrfalc(0, 0, 0, 0, 0, 0, 0, 0, 20, 20), 0);
  int16_t a, b, c, d;
  ASSERT_EQ(model::ncpinid("12", a), 0);
  ASSERT_EQ(model::ncpinid("", b), 0);
  ASSERT_EQ(model::ncpinid("12", c), 0);
  ASSERT_EQ(model::ncpinid("A1", d), 0);
  // Ids start at 1 and follow the order of first use. The second "12" gets 1 again and uses up no
  // number, so "A1" gets 3.
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 1);
  EXPECT_EQ(d, 3);
  char buf[9];
  EXPECT_EQ(model::ncpinnam(3, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "A1");
  model::ncgrffre();
  ASSERT_EQ(model::ncpinid("A1", d), 0);
  EXPECT_EQ(d, 1);  // the table is emptied with the graph
}

TEST(PairList, NewestFirst) {
  model::PairList l;
  ASSERT_EQ(model::ncpairadd(l, 1, 2), 0);
  ASSERT_EQ(model::ncpairadd(l, 3, 4), 0);
  std::vector<int> seen;
  // The order is defined by head and next, with a negative index as the end, and not by the
  // positions in nodes.
  for (int32_t i = l.head; i >= 0; i = l.nodes[i].next) seen.push_back(l.nodes[i].value.first);
  EXPECT_EQ(seen, (std::vector<int>{3, 1}));
}

}  // namespace
