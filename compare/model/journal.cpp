// Journal of a trial: the records of the partition as they were, kept at
// their first change, put back by an undo.
#include <algorithm>

#include "compare/model/model.h"

namespace model {

namespace {

// True (and the record stamped) the first time a record is met since the
// opening; records beyond the pool as it was at the opening are not kept
// (the undo cuts them off).
bool first_time(std::vector<uint32_t>& gens, int32_t i, std::size_t limit, uint32_t gen) {
  if (i < 0 || static_cast<std::size_t>(i) >= limit) return false;
  if (gens.size() <= static_cast<std::size_t>(i)) gens.resize(limit, 0);
  if (gens[i] == gen) return false;
  gens[i] = gen;
  return true;
}

// The partition's heads and cursors, from the graph at the opening and
// back at an undo (the journal names them as the graph does).
template <class To, class From>
void copy_heads(To& to, const From& from) {
  to.blkhead = from.blkhead;
  to.freeblk = from.freeblk;
  to.freemem = from.freemem;
  to.numblocks = from.numblocks;
  to.numactive = from.numactive;
  to.toprank = from.toprank;
  to.sharedcolor = from.sharedcolor;
  to.curn = from.curn;
  to.curblk = from.curblk;
  to.curmblk = from.curmblk;
  to.curmn = from.curmn;
  to.curmem = from.curmem;
}

void forget(Journal& j) {
  j.keeping = false;
  j.blocks.clear();
  j.members.clear();
  j.rows.clear();
  j.vtxmember.clear();
  j.blkrank.clear();
  j.colours.clear();
  j.words.clear();
  j.dirtyblk.clear();
}

}  // namespace

void journal_open() {
  Graph& g = graph();
  Journal& j = g.journal;
  forget(j);
  j.keeping = true;
  if (++j.gen == 0) {
    // The stamps start again after a wrap-around of the generation.
    for (auto* v : {&j.blkgen, &j.memgen, &j.rowgen, &j.vmgen, &j.rankgen, &j.wordgen, &j.colgen})
      std::fill(v->begin(), v->end(), 0);
    j.gen = 1;
  }
  j.nblocks = g.blocks.size();
  j.nmembers = g.members.size();
  j.nblkrank = g.blkrank.size();
  j.nrankblk = g.rankblk.size();
  j.nwords = g.pairedbits.size();
  copy_heads(j, g);
  j.dirtyblk = g.dirtyblk;
}

void journal_close() { forget(graph().journal); }

void journal_spend() {
  Journal& j = graph().journal;
  j.keeping = false;
}

long journal_size() {
  const Journal& j = graph().journal;
  return static_cast<long>(j.blocks.size() + j.members.size() + j.rows.size() + j.vtxmember.size() +
                           j.blkrank.size() + j.colours.size() + j.words.size() + j.dirtyblk.size());
}

namespace {

// Keeps record i of `from` (a pool of `limit` records at the opening).
template <class T>
void keep_entry(std::vector<uint32_t>& gens, int32_t i, std::size_t limit,
                std::vector<std::pair<int32_t, T>>& kept, const std::vector<T>& from) {
  const Journal& j = graph().journal;
  if (first_time(gens, i, limit, j.gen)) kept.emplace_back(i, from[i]);
}

// Puts the kept records back.
template <class T>
void put_back(const std::vector<std::pair<int32_t, T>>& kept, std::vector<T>& to) {
  for (const auto& [i, rec] : kept) to[i] = rec;
}

}  // namespace

void keep_block_rec(int32_t b) {
  Journal& j = graph().journal;
  keep_entry(j.blkgen, b, j.nblocks, j.blocks, graph().blocks);
}

void keep_member_rec(int32_t m) {
  Journal& j = graph().journal;
  keep_entry(j.memgen, m, j.nmembers, j.members, graph().members);
}

void keep_vtxmember_rec(int32_t v) {
  Journal& j = graph().journal;
  keep_entry(j.vmgen, v, graph().vtxmember.size(), j.vtxmember, graph().vtxmember);
}

void keep_rank_rec(int32_t b) {
  Journal& j = graph().journal;
  keep_entry(j.rankgen, b, j.nblkrank, j.blkrank, graph().blkrank);
}

void keep_word_rec(int32_t w) {
  Journal& j = graph().journal;
  keep_entry(j.wordgen, w, j.nwords, j.words, graph().pairedbits);
}

void keep_row_rec(int32_t v) {
  Graph& g = graph();
  Journal& j = g.journal;
  if (first_time(j.rowgen, v, g.rows.size(), j.gen))
    j.rows.push_back({v, g.rows[v].status, g.rows[v].newcolor});
}

void keep_colour_rec(int32_t c) {
  Graph& g = graph();
  Journal& j = g.journal;
  if (g.bycolor.size() != 65536 || g.colopen.size() != 65536) {
    journal_spend();  // the index is about to be made
    return;
  }
  if (first_time(j.colgen, c, 65536, j.gen)) j.colours.push_back({c, g.bycolor[c], g.colopen[c]});
}

bool journal_undo() {
  Graph& g = graph();
  Journal& j = g.journal;
  if (!j.keeping) return false;
  put_back(j.blocks, g.blocks);
  put_back(j.members, g.members);
  for (const Journal::RowRec& r : j.rows) {
    g.rows[r.v].status = r.status;
    g.rows[r.v].newcolor = r.newcolor;
  }
  put_back(j.vtxmember, g.vtxmember);
  for (const Journal::ColourRec& c : j.colours) {
    g.bycolor[c.color] = c.block;
    g.colopen[c.color] = c.open;
  }
  put_back(j.blkrank, g.blkrank);
  put_back(j.words, g.pairedbits);
  g.blocks.resize(j.nblocks);
  g.members.resize(j.nmembers);
  g.blkrank.resize(j.nblkrank);
  g.rankblk.resize(j.nrankblk);
  g.pairedbits.resize(j.nwords);
  copy_heads(g, j);
  g.dirtyblk.swap(j.dirtyblk);
  forget(j);
  return true;
}

}  // namespace model
