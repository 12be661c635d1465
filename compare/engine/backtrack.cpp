// Backtracking over the ambiguous blocks left by refinement.
//
// Each level saves the partition, then tries cross-netlist pairs of its
// even ambiguous blocks one at a time: the pair is split off into a block of
// its own and the partition refined. A trial without new suspects is kept
// and followed by a deeper level; a trial with suspects is undone from the
// saved partition (by the trial's journal of changes where that gives the
// same partition, else from the files). A level that ends, on any path,
// deletes its partition files. The search as a whole has a budget of work:
// once spent, it ends as at its depth limit, with the partition of the last
// trial kept.
#include <cstdio>

#include "compare/engine/engine.h"
#include "compare/messages/messages.h"

namespace engine {

using model::Graph;

namespace {

using cpmsg::raise_key;

// Ends this level: its saved partition and files go, the level counter
// steps back when the save had counted it.
void release_level(bool counted) {
  BktState& s = bktstate();
  if (ncrlsprt(s.stack) != 0) raise_key(msgkey::kBktrkSavedPartitionRelease);
  if (counted) --s.level;
}

}  // namespace

State g_state;

State& state() { return g_state; }

void reset() { g_state = State{}; }

// ---- vertex split (routine 69) ----------------------------------------------------

int ncvtxspl(int v, int16_t d) {
  model::Vtx rec;
  if (model::ncgetvtx(v, rec, 0) != 0) return raise_key(msgkey::kSplitVertexRead);
  const int16_t old = rec.newcolor;
  int16_t color = static_cast<int16_t>(static_cast<uint16_t>(d) + 1);
  rec.status = model::kNew;
  // The tag the vertex carries in its block.
  const int16_t tag = model::vertex_tag(v);
  if (model::put_in_block(color, static_cast<int16_t>(v), tag, rec.kind) != 0) return raise_key(msgkey::kSplitVertexNewBlockAdd);
  rec.newcolor = color;
  if (model::ncblkdel(old, static_cast<int16_t>(v)) != 0) return raise_key(msgkey::kSplitVertexOldBlockRemove);
  model::ncputvtx(v, rec);
  return 0;
}

// ---- ncbcktrk (routine 68) --------------------------------------------------------

namespace {

// A rejected trial can be undone by its journal when that gives the
// partition a restore from the files gives: the restore reads back the
// blocks and members as saved and sets the members of every block of
// status 0 or 1 to status 1 and the block's colour, which must then be
// what they have.
bool journal_restores() {
  const Graph& g = model::graph();
  for (int32_t b = g.blkhead; b >= 0; b = g.blocks[b].next) {
    const model::Block& k = g.blocks[b];
    if (k.status != model::kBlkNew && k.status != model::kBlkActive) continue;
    for (int32_t m = k.members; m >= 0; m = g.members[m].next) {
      const int v = g.members[m].vertex;
      if (v < 0 || v >= g.vtxstored) return false;
      if (g.rows[v].status != model::kActive || g.rows[v].newcolor != k.color) return false;
    }
  }
  return true;
}

// The budget is spent: the search ends as at its depth limit, and the
// error file says so once.
bool budget_spent() {
  BktState& s = bktstate();
  if (s.budget < 0 || s.work <= s.budget) return false;
  if (!s.spent) {
    s.spent = true;
    cpmsg::budget_spent_note(msgkey::kBktrkWorkBudgetSpent, s.work, s.budget);
  }
  return true;
}

}  // namespace

int ncbcktrk(int mixed) {
  Graph& g = model::graph();
  BktState& s = bktstate();
  std::FILE* dbg3 = cpmsg::ncdbg(3);
  const int secbase = g.secbase;

  g.suspect = 0;
  if (dbg3) std::fprintf(dbg3, "   in ncbcktrk -- active flag = %d  suspect flag = %d\n", g.active, 0);

  // The outermost level sets the budget of the run.
  const bool outermost = s.stack.empty();
  if (outermost) {
    s.work = 0;
    s.spent = false;
    s.budget = s.perunit * (static_cast<long>(g.vtxstored) + g.edgestored);
  }

  if (ncsavprt(s.stack, s.level) != 0) {
    raise_key(msgkey::kBktrkPartitionSave);
    g.active = 0;
    // The record and whatever files the save made go with the search.
    if (!s.stack.empty() && s.stack.back().prttnnum == s.level) release_level(false);
    return 0;
  }
  ++s.level;
  ++s.levels;
  if (s.level > s.deepest) s.deepest = s.level;
  const int numblock = s.stack.back().numblock;
  const long saved = static_cast<long>(s.stack.back().numblock) + s.stack.back().numember;
  s.work += saved;
  // (A restore from the files writes its trace; with the trace on, every
  // restore is from the files.)
  const bool journal = s.journal && !dbg3 && journal_restores();

  // A lookup that finds nothing ends the search.
  auto give_up = [&](cpmsg::Key key) {
    model::journal_close();
    raise_key(key);
    g.active = 0;
    release_level(true);
    return 0;
  };

  for (int bcount = 0; bcount < numblock && g.active == 1; ++bcount) {
    int32_t b = model::ncblknth(bcount);
    if (b < 0) {
      if (dbg3) std::fprintf(dbg3, " ERROR  in ncbcktrk  bcount = %d, tblkptr = %d\n", bcount, 0);
      return give_up(msgkey::kBktrkBlockTryFind);
    }
    ++s.work;
    {
      const model::Block& k = model::blk(b);
      if ((k.status != model::kBlkNew && k.status != model::kBlkActive) || k.numvtx % 2 != 0)
        continue;
      if (dbg3)
        std::fprintf(dbg3, "block count = %d color = %d numvtx = %d status = %d\n", bcount,
                     k.color, k.numvtx, k.status);
    }
    const int16_t d = model::blk(b).color;
    const int n = model::blk(b).numvtx;
    for (int m1count = 0; m1count <= n - 2 && g.active == 1; ++m1count) {
      int32_t tm = model::ncmemnth(m1count, b);
      if (tm < 0) {
        if (dbg3)
          std::fprintf(dbg3, " ERROR in ncbcktrk  m1count = %d , tmemptr = %d\n", m1count, 0);
        return give_up(msgkey::kBktrkMemberBlockTryFind);
      }
      const int va = model::mem(tm).vertex;
      const bool f1 = va < secbase;
      for (int m2count = m1count + 1; m2count <= n - 1 && g.active == 1; ++m2count) {
        int32_t tm2 = model::ncmemnth(m2count, b);
        if (tm2 < 0) {
          if (dbg3)
            std::fprintf(dbg3, "ERROR in ncbcktrk m2count = %d, t1memptr = %d\n", m2count, 0);
          return give_up(msgkey::kBktrkMemberBlockTryFind);
        }
        ++s.work;
        if (budget_spent()) {
          g.active = 0;
          release_level(true);
          return 0;
        }
        const int vb = model::mem(tm2).vertex;
        // The first vertex of netlist 2 is on side 2 like every later one.
        const bool f2 = vb >= secbase;
        if (f1 != f2) continue;  // both of one side

        if (dbg3) {
          std::fprintf(dbg3, " (m1) count = %d vertex = %d", m1count, va);
          std::fprintf(dbg3, " (m2) count = %d vertex = %d\n", m2count, vb);
        }
        ++s.trials;
        if (journal) model::journal_open();
        const long before = state().refine.work;
        if (ncvtxspl(va, d) != 0 || ncvtxspl(vb, d) != 0) return give_up(msgkey::kBktrkTrialVertexSplit);
        if (cprefprt(secbase, mixed, 0) != 0) return give_up(msgkey::kBktrkTrialRefinementFailed);
        s.work += 2 + state().refine.work - before;
        if (dbg3)
          std::fprintf(dbg3, " ncbcktrk after cprefprt -- active = %d  suspect = %d\n", g.active,
                       g.suspect);
        if (s.level >= kMaxLevel) g.active = 0;

        if (g.active == 1 && g.suspect == 0) {
          // The hypothesis holds with ambiguity left: go one level deeper,
          // unless the budget is spent (the search then ends here).
          model::journal_close();
          if (budget_spent()) {
            g.active = 0;
          } else {
            ncbcktrk(mixed);
            if (g.active == 1 && g.suspect == 0) {
              g.active = 0;
              if (dbg3) {
                std::fprintf(dbg3, "\n   MESSAGE: in ncbcktrk  finished all blocks but\n ");
                std::fprintf(dbg3, "   active is true and suspect is false\n  ");
                raise_key(msgkey::kBktrkDeeperLevelAmbiguousNoSuspects);
                raise_key(msgkey::kBktrkDeeperLevelAmbiguousLeft);
              }
            }
          }
        }
        if (g.active == 1 && g.suspect == 1) {
          // The hypothesis made suspects: back to the saved partition, by
          // the trial's journal where it gives the partition of the files.
          const long kept = model::journal_size();
          // Undone by the journal, the lists are the saved ones record
          // for record, and member m1count is where it was.
          bool retake = true;
          if (model::journal_undo()) {
            ++s.undone;
            s.work += kept;
            retake = false;
          } else {
            ++s.restores;
            s.work += saved;
            if (ncrstprt(s.stack) != 0) {
              raise_key(msgkey::kBktrkSavedPartitionRestore);
              g.active = 0;
            }
          }
          if (dbg3) {
            std::fprintf(dbg3, "\n   return from ncrstprt in ncbcktrk  active = %d \n", g.active);
            std::fprintf(dbg3, "   suspect = %d  bcount = %d m1count = %d m2count = %d\n",
                         g.suspect, bcount, m1count, m2count);
          }
          g.suspect = 0;
          if (g.active == 1) {
            // Restoring rebuilt the lists: the block and member are taken again.
            b = model::ncblknth(bcount);
            if (b < 0) {
              raise_key(msgkey::kBktrkBlockTryFind);
              if (dbg3) std::fprintf(dbg3, "ERROR in ncbcktrk bcount = %d,tblkptr = %d\n", bcount, 0);
              g.active = 0;
            } else if (retake && model::ncmemnth(m1count, b) < 0) {
              raise_key(msgkey::kBktrkMemberBlockTryFind);
              if (dbg3)
                std::fprintf(dbg3, "ERROR in ncbcktrk m1count = %d,tmemptr = %d\n", m1count, 0);
              g.active = 0;
            } else if (dbg3) {
              const model::Block& k = model::blk(b);
              std::fprintf(dbg3, " block count = %d  color = %d  numvtx = %d  status = %d\n",
                           bcount, k.color, k.numvtx, k.status);
            }
          }
          if (g.active == 1 && budget_spent()) g.active = 0;
        }
        model::journal_close();
        if (g.active == 0) {
          release_level(true);
          return 0;
        }
      }
    }
  }
  // Every trial of this level made suspects (or there was none): the
  // partition is the saved one and the active flag stays 1.
  release_level(true);
  return 0;
}

}  // namespace engine
