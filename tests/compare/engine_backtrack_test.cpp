// Backtracking and the partition files on hand-built partitions. The
// balanced-block acceptance is not run, so balanced ambiguous blocks reach
// ncbcktrk as well.
#include <tuple>

#include "tests/compare/model_fixture.h"

using namespace cmptest;

namespace {

using testsupport::list_dir;
using testsupport::read_file;

// One entry per block in list order: colour, size, status, members.
using BlockView = std::tuple<int, int, int, std::vector<std::pair<int, int>>>;

std::vector<BlockView> blocks() {
  std::vector<BlockView> out;
  const model::Graph& g = model::graph();
  for (int32_t b = g.blkhead; b >= 0; b = g.blocks[b].next) {
    std::vector<std::pair<int, int>> m;
    for (int32_t x = g.blocks[b].members; x >= 0; x = g.members[x].next)
      m.emplace_back(g.members[x].vertex, g.members[x].tag);
    out.emplace_back(g.blocks[b].color, g.blocks[b].numvtx, g.blocks[b].status, m);
  }
  return out;
}

std::vector<std::pair<int, int>> rows() {
  std::vector<std::pair<int, int>> out;
  for (int v = 0; v < model::graph().numvtx; ++v)
    out.emplace_back(model::vertex_row(v).status, model::vertex_row(v).newcolor);
  return out;
}

// Names of the partition files in the current directory.
std::vector<std::string> cplib_files() {
  std::vector<std::string> out;
  for (const std::string& n : list_dir())
    if (n.rfind("CPLIB.B", 0) == 0 || n.rfind("CPLIB.M", 0) == 0) out.push_back(n);
  return out;
}

// Count of the lines of a trace that contain `what`.
int count(const std::string& trace, const std::string& what) {
  int n = 0;
  for (std::size_t p = trace.find(what); p != std::string::npos; p = trace.find(what, p + 1)) ++n;
  return n;
}

// The pairs tried, read from the trace: (vertex m1, vertex m2).
std::vector<std::pair<int, int>> trials(const std::string& trace) {
  std::vector<std::pair<int, int>> out;
  const std::string tag = " (m1) count = ";
  for (std::size_t p = trace.find(tag); p != std::string::npos; p = trace.find(tag, p + 1)) {
    int c1, v1, c2, v2;
    if (std::sscanf(trace.c_str() + p, " (m1) count = %d vertex = %d (m2) count = %d vertex = %d",
                    &c1, &v1, &c2, &v2) == 4)
      out.emplace_back(v1, v2);
  }
  return out;
}

class BacktrackTest : public testing::Test {
 protected:
  void SetUp() override { restart(); }
  static void restart() {
    fresh();
    engine::bktreset();
    model::ncrunrst();
    ASSERT_EQ(model::ncgrfalc(40, 40, 40, 40, 80, 80, 0, 0, 20, 20), 0);
  }
  void TearDown() override {
    fresh();
    engine::bktreset();
  }

  // Debug level 3 on: the trace goes to NCDEBUG3.OUT.
  void trace_on() {
    testsupport::write_file("NCDEBUG.IN", "0 0 1\n");
    cpmsg::ncdbgopn();
    ASSERT_NE(cpmsg::ncdbg(3), nullptr);
  }
  std::string trace() {
    cpmsg::ncdbgcls();
    return read_file("NCDEBUG3.OUT");
  }

  // One side of n one-pin parts X, each on a net N of its own; with `odd`
  // one part and net more of another kind (colours 70 and 80).
  static void side(int n, int oddparts = 0) {
    int base = model::graph().numvtx;
    int total = n + oddparts;
    for (int i = 0; i < total; ++i)
      add_vertex(0, "X", {edge(base + total + i, 0)}, static_cast<int16_t>(i < n ? 50 : 70));
    for (int i = 0; i < total; ++i)
      add_vertex(1, "N", {edge(base + i, 0)}, static_cast<int16_t>(i < n ? 60 : 80));
  }
  // One side of rings of resistors (colour 50) and nets (colour 60), one
  // net between neighbours; sizes of 2 are two resistors in parallel.
  static void rings(const std::vector<int>& sizes) {
    const int base = model::graph().numvtx;
    int parts = 0;
    for (int n : sizes) parts += n;
    int at = 0;
    for (int n : sizes) {
      for (int i = 0; i < n; ++i)
        add_vertex(0, "R", {edge(base + parts + at + i, 0), edge(base + parts + at + (i + 1) % n, 1)}, 50);
      at += n;
    }
    at = 0;
    for (int n : sizes) {
      for (int i = 0; i < n; ++i)
        add_vertex(1, "N", {edge(base + at + i, 0), edge(base + at + (i + n - 1) % n, 1)}, 60);
      at += n;
    }
  }
  // Sides of n1 and n2 parts, refined once.
  static void build(int n1, int n2, int odd1 = 0, int odd2 = 0) {
    side(n1, odd1);
    model::graph().secbase = model::graph().numvtx;
    side(n2, odd2);
    ASSERT_EQ(engine::cprefprt(model::graph().secbase, 0, 0), 0);
    ASSERT_EQ(model::graph().active, 1);
  }

  testsupport::ScratchDir dir_;
};

TEST_F(BacktrackTest, FirstTrialThatResolvesEverythingEndsTheSearch) {
  build(2, 2);  // parts 0, 1, nets 2, 3; parts 4, 5, nets 6, 7
  trace_on();
  EXPECT_EQ(engine::ncbcktrk(0), 0);
  std::string t = trace();
  // The head block holds the nets, newest first: 7, 6, 3, 2. 7 and 6 are
  // of one side; 7 with 3 is the first trial.
  EXPECT_EQ(trials(t), (std::vector<std::pair<int, int>>{{7, 3}}));
  EXPECT_EQ(count(t, "leaving ncsavprt  numblock = 2 numact = 2 numember = 8"), 1);
  EXPECT_EQ(count(t, "  block file name = CPLIB.B0  member file name = CPLIB.M0 \n"), 1);
  model::Graph& g = model::graph();
  EXPECT_EQ(g.active, 0);
  EXPECT_EQ(g.suspect, 0);
  for (int v = 0; v < 8; ++v) EXPECT_EQ(status(v), model::kMatched) << v;
  EXPECT_EQ(model::vertex_row(7).newcolor, model::vertex_row(3).newcolor);
  EXPECT_EQ(model::vertex_row(5).newcolor, model::vertex_row(1).newcolor);
  EXPECT_EQ(model::vertex_row(4).newcolor, model::vertex_row(0).newcolor);
  EXPECT_NE(model::vertex_row(4).newcolor, model::vertex_row(1).newcolor);
  EXPECT_TRUE(cplib_files().empty());
  EXPECT_TRUE(engine::bktstate().stack.empty());
  EXPECT_EQ(engine::bktstate().level, 0);
}

TEST_F(BacktrackTest, KeptTrialIsFollowedByADeeperLevel) {
  build(3, 3);
  trace_on();
  EXPECT_EQ(engine::ncbcktrk(0), 0);
  std::string t = trace();
  // Level 0 keeps its first trial (one part and one net matched, blocks of
  // four left); level 1 saves that partition and its first trial resolves
  // the rest.
  EXPECT_EQ(trials(t).size(), 2u);
  EXPECT_EQ(count(t, "leaving ncsavprt  numblock = 2 numact = 2 numember = 12"), 1);
  EXPECT_EQ(count(t, "numblock = 4 numact = 2 numember = 12"), 1);
  EXPECT_EQ(count(t, "block file name = CPLIB.B1  member file name = CPLIB.M1"), 1);
  EXPECT_EQ(count(t, "return from ncrstprt"), 0);
  EXPECT_EQ(model::graph().active, 0);
  for (int v = 0; v < 12; ++v) EXPECT_EQ(status(v), model::kMatched) << v;
  EXPECT_TRUE(cplib_files().empty());
  EXPECT_EQ(engine::bktstate().level, 0);
}

TEST_F(BacktrackTest, EveryTrialWithSuspectsLeavesThePartitionAsItWas) {
  // Three parts against one: every cross pair leaves two parts of one side,
  // a suspect pair, while the odd blocks of colours 70 and 80 stay active.
  // The blocks of four parts and four nets are tried.
  build(3, 1, 2, 1);
  auto before_blocks = blocks();
  auto before_rows = rows();
  trace_on();
  EXPECT_EQ(engine::ncbcktrk(0), 0);
  std::string t = trace();
  auto tried = trials(t);
  // Each of the three side-1 members with the one side-2 member, per block.
  ASSERT_EQ(tried.size(), 6u);
  const int secbase = model::graph().secbase;
  for (auto [a, b] : tried) EXPECT_NE(a < secbase, b < secbase) << a << " " << b;
  EXPECT_EQ(count(t, "return from ncrstprt"), 6);
  EXPECT_EQ(blocks(), before_blocks);
  EXPECT_EQ(rows(), before_rows);
  EXPECT_EQ(model::graph().active, 1);
  EXPECT_TRUE(cplib_files().empty());
  EXPECT_TRUE(engine::bktstate().stack.empty());
  EXPECT_EQ(engine::bktstate().level, 0);
}

TEST_F(BacktrackTest, FirstVertexOfNetlistTwoIsOnSideTwo) {
  // Parts without connections, two of each side; vertex 2 is the base of
  // netlist 2. Members newest first: 3, 2, 1, 0. 3 with 2 is one side and
  // is skipped; 3 with 1 is tried, and 2 with 0 then pair by themselves.
  add_vertex(0, "X", {edge(-1, 0)}, 50);
  add_vertex(0, "X", {edge(-1, 0)}, 50);
  model::graph().secbase = 2;
  add_vertex(0, "X", {edge(-1, 0)}, 50);
  add_vertex(0, "X", {edge(-1, 0)}, 50);
  ASSERT_EQ(engine::cprefprt(2, 0, 0), 0);
  ASSERT_EQ(model::graph().active, 1);
  trace_on();
  EXPECT_EQ(engine::ncbcktrk(0), 0);
  EXPECT_EQ(trials(trace()), (std::vector<std::pair<int, int>>{{3, 1}}));
  for (int v = 0; v < 4; ++v) EXPECT_EQ(status(v), model::kMatched) << v;
  EXPECT_EQ(model::graph().active, 0);
  EXPECT_EQ(model::graph().suspect, 0);
}

TEST_F(BacktrackTest, OddBlockIsNeverTried) {
  // Blocks of three parts and three nets (two against one) and nothing else.
  build(0, 0, 2, 1);
  auto before = blocks();
  trace_on();
  EXPECT_EQ(engine::ncbcktrk(0), 0);
  std::string t = trace();
  EXPECT_TRUE(trials(t).empty());
  EXPECT_EQ(count(t, "block count = "), 0);
  EXPECT_EQ(blocks(), before);
  EXPECT_EQ(model::graph().active, 1);
  EXPECT_TRUE(cplib_files().empty());
}

TEST_F(BacktrackTest, LevelLimitEndsTheSearchAfterTheFirstTrial) {
  build(3, 3);
  engine::bktstate().level = 98;
  trace_on();
  EXPECT_EQ(engine::ncbcktrk(0), 0);
  std::string t = trace();
  EXPECT_EQ(trials(t).size(), 1u);
  EXPECT_EQ(count(t, "block file name = CPLIB.B98  member file name = CPLIB.M98"), 1);
  // The kept first trial is the partition in force: one pair of nets and
  // one of parts matched, four of each still active.
  model::Graph& g = model::graph();
  EXPECT_EQ(g.active, 0);
  int matched = 0, active = 0;
  for (int v = 0; v < 12; ++v) (status(v) == model::kMatched ? matched : active)++;
  EXPECT_EQ(matched, 4);
  EXPECT_EQ(active, 8);
  EXPECT_EQ(engine::bktstate().level, 98);
  EXPECT_TRUE(cplib_files().empty());
}

TEST_F(BacktrackTest, JournalGivesThePartitionTheFilesGive) {
  // Every trial of the search undone by its journal and by the files: the
  // same trials, the same partition at the end; and after a single trial,
  // the same partition as the files restore, for a next trial as for the
  // report. (The trace of a restore from the files is its own: with the
  // trace on, every restore is from the files.)
  const std::vector<std::pair<std::vector<int>, std::vector<int>>> sides = {
      {{4, 2, 2}, {2, 2, 2, 2}},
      {{3, 3, 2}, {2, 2, 2, 3, 3}},
      {{4, 4, 4}, {4, 2, 2, 4}},
  };
  for (const auto& [one, two] : sides) {
    SCOPED_TRACE(testing::Message() << one.size() << " rings against " << two.size());
    long tried[2] = {0, 0}, levels[2] = {0, 0};
    std::vector<BlockView> ends[2];
    std::vector<std::pair<int, int>> endrows[2];
    for (int journal = 0; journal < 2; ++journal) {
      restart();
      rings(one);
      model::graph().secbase = model::graph().numvtx;
      rings(two);
      ASSERT_EQ(engine::cprefprt(model::graph().secbase, 0, 0), 0);
      ASSERT_EQ(model::graph().active, 1);
      engine::bktstate().journal = journal == 1;
      EXPECT_EQ(engine::ncbcktrk(0), 0);
      tried[journal] = engine::bktstate().trials;
      levels[journal] = engine::bktstate().levels;
      ends[journal] = blocks();
      endrows[journal] = rows();
      EXPECT_GT(journal ? engine::bktstate().undone : engine::bktstate().restores, 0);
      EXPECT_EQ(journal ? engine::bktstate().restores : engine::bktstate().undone, 0);
      EXPECT_TRUE(cplib_files().empty());
    }
    EXPECT_EQ(tried[1], tried[0]);
    EXPECT_EQ(levels[1], levels[0]);
    EXPECT_EQ(ends[1], ends[0]);
    EXPECT_EQ(endrows[1], endrows[0]);
  }
  // One trial at a time: the journal's undo against the restore.
  restart();
  rings({4, 2, 2});
  model::graph().secbase = model::graph().numvtx;
  rings({2, 2, 2, 2});
  ASSERT_EQ(engine::cprefprt(model::graph().secbase, 0, 0), 0);
  model::Graph& g = model::graph();
  const auto before_blocks = blocks();
  const auto before_rows = rows();
  engine::PrttnStack st;
  ASSERT_EQ(engine::ncsavprt(st, 0), 0);
  int32_t b = model::ncblknth(0);
  while (g.blocks[b].status != model::kBlkActive) b = g.blocks[b].next;
  const int16_t d = g.blocks[b].color;
  const int va = g.members[model::ncmemnth(0, b)].vertex;
  auto trial = [&](int vb) {
    ASSERT_EQ(engine::ncvtxspl(va, d), 0);
    ASSERT_EQ(engine::ncvtxspl(vb, d), 0);
    ASSERT_EQ(engine::cprefprt(g.secbase, 0, 0), 0);
  };
  std::vector<BlockView> after_next[2];
  for (int journal = 0; journal < 2; ++journal) {
    const int vb = g.members[model::ncmemnth(g.blocks[b].numvtx - 1, b)].vertex;
    model::journal_open();
    trial(vb);
    EXPECT_NE(blocks(), before_blocks);
    if (journal) {
      EXPECT_GT(model::journal_size(), 0);
      ASSERT_TRUE(model::journal_undo());
    } else {
      model::journal_close();
      ASSERT_EQ(engine::ncrstprt(st), 0);
      b = model::ncblknth(0);
      while (g.blocks[b].status != model::kBlkActive) b = g.blocks[b].next;
    }
    EXPECT_EQ(blocks(), before_blocks);
    EXPECT_EQ(rows(), before_rows);
    // The next trial runs on it as on the restored partition.
    model::journal_open();
    trial(g.members[model::ncmemnth(1, b)].vertex);
    after_next[journal] = blocks();
    ASSERT_TRUE(model::journal_undo());
  }
  EXPECT_EQ(after_next[1], after_next[0]);
  // A restore from the files spends a journal: it cannot be undone.
  model::journal_open();
  ASSERT_EQ(engine::ncrstprt(st), 0);
  EXPECT_FALSE(model::journal_undo());
  ASSERT_EQ(engine::ncrlsprt(st), 0);
}

TEST_F(BacktrackTest, WorkBudgetEndsTheSearchAndSaysSo) {
  build(3, 3);
  const auto before = blocks();
  engine::bktstate().perunit = 0;
  KeyCapture keys;
  EXPECT_EQ(engine::ncbcktrk(0), 0);
  EXPECT_EQ(keys.keys(), std::vector<int>{6811});
  EXPECT_TRUE(engine::bktstate().spent);
  EXPECT_EQ(engine::bktstate().trials, 0);
  EXPECT_EQ(model::graph().active, 0);
  EXPECT_EQ(blocks(), before);
  EXPECT_TRUE(cplib_files().empty());
  EXPECT_EQ(engine::bktstate().level, 0);
  // With the default budget the same search resolves everything.
  restart();
  build(3, 3);
  EXPECT_EQ(engine::ncbcktrk(0), 0);
  EXPECT_FALSE(engine::bktstate().spent);
  for (int v = 0; v < 12; ++v) EXPECT_EQ(status(v), model::kMatched) << v;
}

TEST_F(BacktrackTest, FileNamesFollowThePartitionNumber) {
  build(2, 2);
  engine::PrttnStack st;
  ASSERT_EQ(engine::ncsavprt(st, 9), 0);
  ASSERT_EQ(engine::ncsavprt(st, 10), 0);
  EXPECT_EQ(cplib_files(),
            (std::vector<std::string>{"CPLIB.B10", "CPLIB.B9", "CPLIB.M10", "CPLIB.M9"}));
  ASSERT_EQ(st.size(), 2u);
  EXPECT_EQ(st.back().prttnnum, 10);
  ASSERT_EQ(engine::ncrlsprt(st), 0);
  EXPECT_EQ(cplib_files(), (std::vector<std::string>{"CPLIB.B9", "CPLIB.M9"}));
  ASSERT_EQ(engine::ncrlsprt(st), 0);
  EXPECT_TRUE(cplib_files().empty());
  KeyCapture keys;
  EXPECT_EQ(engine::ncrlsprt(st), -1);  // nothing left to release
  EXPECT_EQ(keys.keys(), std::vector<int>{7301});
}

TEST_F(BacktrackTest, RestoreGivesBackTheSavedListAndColours) {
  // Settled pairs (colours 70 and 80) beside the ambiguous blocks.
  build(3, 3, 1, 1);
  model::Graph& g = model::graph();
  EXPECT_EQ(g.blocks[model::block_of_colour(70)].status, model::kBlkSettled);
  auto before_blocks = blocks();
  auto before_rows = rows();
  engine::PrttnStack st;
  ASSERT_EQ(engine::ncsavprt(st, 0), 0);
  // A trial on the first ambiguous block: the new block goes to the head
  // and shifts every index.
  int first = 0;
  while (g.blocks[model::ncblknth(first)].status != model::kBlkActive) ++first;
  int32_t b0 = model::ncblknth(first);
  const int16_t d = g.blocks[b0].color;
  int va = g.members[model::ncmemnth(0, b0)].vertex;
  int vb = g.members[model::ncmemnth(3, b0)].vertex;
  ASSERT_EQ(engine::ncvtxspl(va, d), 0);
  ASSERT_EQ(engine::ncvtxspl(vb, d), 0);
  EXPECT_EQ(g.blocks[model::ncblknth(0)].color, d + 1);
  EXPECT_EQ(g.blocks[model::ncblknth(0)].numvtx, 2);
  ASSERT_EQ(engine::cprefprt(g.secbase, 0, 0), 0);
  EXPECT_NE(blocks(), before_blocks);

  ASSERT_EQ(engine::ncrstprt(st), 0);
  EXPECT_EQ(blocks(), before_blocks);
  EXPECT_EQ(rows(), before_rows);
  EXPECT_EQ(status(va), model::kActive);
  EXPECT_EQ(model::vertex_row(va).newcolor, d);
  for (std::size_t i = 0; i < before_blocks.size(); ++i)
    EXPECT_EQ(g.blocks[model::ncblknth(static_cast<int>(i))].color, std::get<0>(before_blocks[i]));
  EXPECT_LT(model::ncblknth(static_cast<int>(before_blocks.size())), 0);
  // The lookups of the model work on the restored list.
  EXPECT_EQ(model::block_of_colour(d), model::ncblknth(first));
  // A record can be restored again.
  ASSERT_EQ(engine::ncrstprt(st), 0);
  EXPECT_EQ(blocks(), before_blocks);
  ASSERT_EQ(engine::ncrlsprt(st), 0);
}

TEST_F(BacktrackTest, FilesHoldTheExactRecords) {
  // Blocks of colours -2 (status 3, tag 5) and 0x1234 (two members, status 1).
  model::Graph& g = model::graph();
  for (int i = 0; i < 3; ++i) add_vertex(0, "P", {}, 1);
  g.secbase = 3;
  int16_t c = -2;
  ASSERT_EQ(model::ncblkdel(1, 0), 0);
  ASSERT_EQ(model::put_in_block(c, 0, 5, 0), 0);
  model::set_block_status(model::block_of_colour(-2), model::kBlkSuspect);
  c = 0x1234;
  ASSERT_EQ(model::ncblkdel(1, 1), 0);
  ASSERT_EQ(model::ncblkdel(1, 2), 0);
  ASSERT_EQ(model::put_in_block(c, 1, 0, 0), 0);
  ASSERT_EQ(model::put_in_block(c, 2, 0x0102, 0), 0);
  model::set_block_status(model::block_of_colour(0x1234), model::kBlkActive);
  // A longer file left by an earlier run is overwritten from its start.
  testsupport::write_file("CPLIB.B3", std::string(100, 'x'));
  engine::PrttnStack st;
  ASSERT_EQ(engine::ncsavprt(st, 3), 0);
  EXPECT_EQ(st.back().numblock, 2);
  EXPECT_EQ(st.back().numact, 1);
  EXPECT_EQ(st.back().numember, 3);
  const std::string blk = read_file("CPLIB.B3");
  const std::string expect_blk = std::string("\x34\x12\x02\x00\x01\x00", 6) + std::string(8, '\0') +
                                 std::string("\xFE\xFF\x01\x00\x03\x00", 6) + std::string(8, '\0');
  EXPECT_EQ(blk.substr(0, 28), expect_blk);
  EXPECT_EQ(blk.substr(28), std::string(72, 'x'));
  const std::string expect_mem = std::string("\x02\x00\x02\x01", 4) + std::string(4, '\0') +
                                 std::string("\x01\x00\x00\x00", 4) + std::string(4, '\0') +
                                 std::string("\x00\x00\x05\x00", 4) + std::string(4, '\0');
  EXPECT_EQ(read_file("CPLIB.M3"), expect_mem);
  auto before = blocks();
  ASSERT_EQ(engine::ncrstprt(st), 0);  // the tail is never read
  EXPECT_EQ(blocks(), before);
  ASSERT_EQ(engine::ncrlsprt(st), 0);
}

TEST_F(BacktrackTest, DamagedFilesAreRefused) {
  struct Case {
    const char* file;
    std::string bytes;
    std::vector<int> keys;
  };
  const std::vector<Case> cases = {
      {"CPLIB.B0", std::string(20, '\0'), {52103, 7602, 7503}},  // second block cut short
      {"CPLIB.B0", std::string(14, '\0'), {52102, 7602, 7503}},  // last block missing
      {"CPLIB.M0", std::string(60, '\0'), {52203, 7604, 7503}},  // last member cut short
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file + std::to_string(k.bytes.size()));
    restart();
    build(2, 2);
    engine::PrttnStack st;
    ASSERT_EQ(engine::ncsavprt(st, 0), 0);
    testsupport::write_file(k.file, k.bytes);
    KeyCapture keys;
    EXPECT_EQ(engine::ncrstprt(st), -1);
    EXPECT_EQ(keys.keys(), k.keys);
    ASSERT_EQ(engine::ncrlsprt(st), 0);
  }
}

TEST_F(BacktrackTest, DamagedRecordsAreRefused) {
  build(2, 2);
  engine::PrttnStack st;
  ASSERT_EQ(engine::ncsavprt(st, 0), 0);
  std::string blk = read_file("CPLIB.B0"), mem = read_file("CPLIB.M0");
  {
    std::string b = blk;
    b[2] = 5;  // the first block claims five of the eight members
    testsupport::write_file("CPLIB.B0", b);
    KeyCapture keys;
    EXPECT_EQ(engine::ncrstprt(st), -1);
    EXPECT_EQ(keys.keys(), (std::vector<int>{52201, 7604, 7503}));
  }
  {
    testsupport::write_file("CPLIB.B0", blk);
    std::string m = mem;
    m[0] = 0x7F;  // vertex 127: no such vertex
    testsupport::write_file("CPLIB.M0", m);
    KeyCapture keys;
    EXPECT_EQ(engine::ncrstprt(st), -1);
    EXPECT_EQ(keys.keys(), (std::vector<int>{52203, 7604, 7503}));
  }
  ASSERT_EQ(engine::ncrlsprt(st), 0);
  EXPECT_TRUE(cplib_files().empty());
}

TEST_F(BacktrackTest, FailurePathsLeaveNoPartitionFile) {
  struct Case {
    const char* what;
    long write_budget;
    long alloc_budget;
    std::vector<int> keys;
  };
  // Writes fail from the first block record; the split of the first trial
  // finds no memory for its block.
  const std::vector<Case> cases = {
      {"save", 0, -1, {51901, 7003, 6801}},
      {"split", -1, 1, {54404, 6902, 6804}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    restart();
    build(2, 2);
    auto before = blocks();
    platform::faults().write_budget = k.write_budget;
    platform::faults().alloc_budget = k.alloc_budget;
    KeyCapture keys;
    EXPECT_EQ(engine::ncbcktrk(0), 0);
    platform::reset_faults();
    EXPECT_EQ(keys.keys(), k.keys);
    EXPECT_EQ(model::graph().active, 0);
    EXPECT_TRUE(cplib_files().empty());
    EXPECT_TRUE(engine::bktstate().stack.empty());
    EXPECT_EQ(engine::bktstate().level, 0);
  }
}

TEST_F(BacktrackTest, OpenFailureOfTheMemberFileClosesAndReleases) {
  build(2, 2);
  platform::faults().open_fails = "CPLIB.M0";
  KeyCapture keys;
  EXPECT_EQ(engine::ncbcktrk(0), 0);
  platform::reset_faults();
  EXPECT_EQ(keys.keys(), (std::vector<int>{50001, 7102, 7002, 6801}));
  EXPECT_TRUE(cplib_files().empty());
  EXPECT_EQ(model::graph().active, 0);
}

}  // namespace
