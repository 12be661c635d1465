// Partition save and restore files CPLIB.B<n> and CPLIB.M<n>.
//
// A save writes each file with one write and a restore reads each back with
// one read, so both cost time in proportion to the partition. The records
// keep their one-at-a-time layout: record i of the block file is at 14 x i,
// record k of the member file at 8 x k.
#include <cstdio>
#include <string>
#include <vector>

#include "compare/engine/engine.h"
#include "compare/messages/messages.h"
#include "netlist/netlist.h"
#include "platform/bytes.h"
#include "platform/platform.h"

namespace engine {

using model::Graph;

namespace {

using cpmsg::raise_key;

namespace le = platform::le;

// Reads exactly n bytes from the start of a file into buf; the count read.
long read_all(int handle, std::vector<uint8_t>& buf, long n) {
  buf.resize(static_cast<std::size_t>(n));
  if (platform::seek(handle, 0) != 0) return -1;
  long got = 0;
  while (got < n) {
    long r = platform::read(handle, buf.data() + got, n - got);
    if (r < 0) return got > 0 ? got : -2;
    if (r == 0) break;
    got += r;
  }
  return got;
}

// Raises the routine's seek, nothing-read or short-read message for a bulk
// read of `count` records of `size` bytes that returned `got`.
struct ReadKeys {
  cpmsg::Key seek, nothing, short_read;
};
constexpr ReadKeys kBlockReadKeys{msgkey::kReadBlockSeek, msgkey::kReadBlockNothingRead, msgkey::kReadBlockCutShort};
constexpr ReadKeys kMemberReadKeys{msgkey::kReadMemberSeek, msgkey::kReadMemberNothingRead,
                                   msgkey::kReadMemberCutShort};

int read_fault(const ReadKeys& keys, long got, long count, long size) {
  if (got < 0) return raise_key(got == -1 ? keys.seek : keys.nothing);
  // The records are read last first: a file that holds no byte of the last
  // record has nothing to give at its position.
  return raise_key(got <= (count - 1) * size ? keys.nothing : keys.short_read);
}

void close_quietly(Prttn& rec) {
  if (rec.blkunit > 0) platform::close(rec.blkunit);
  if (rec.memunit > 0) platform::close(rec.memunit);
  rec.blkunit = rec.memunit = -1;
}

}  // namespace

void bktreset() {
  BktState& s = bktstate();
  s = BktState{};
}

namespace {
constexpr std::string_view kBlockFilePrefix = "CPLIB.B", kMemberFilePrefix = "CPLIB.M";
}

std::string block_file_name(int prttnnum) { return std::string(kBlockFilePrefix) + std::to_string(prttnnum); }
std::string member_file_name(int prttnnum) { return std::string(kMemberFilePrefix) + std::to_string(prttnnum); }

bool partition_file_name(std::string_view name) {
  for (std::string_view prefix : {kBlockFilePrefix, kMemberFilePrefix})
    if (name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix &&
        name.find_first_not_of("0123456789", prefix.size()) == std::string_view::npos)
      return true;
  return false;
}

// ---- ncopnprt (routine 71), ncclsprt (routine 72) ----------------------------------

int ncopnprt(Prttn& rec) {
  std::FILE* dbg3 = cpmsg::ncdbg(3);
  const std::string bname = block_file_name(rec.prttnnum), mname = member_file_name(rec.prttnnum);
  int h = cpmsg::cpopnfil(bname.c_str());
  if (h <= 0) {
    if (dbg3) {
      std::fprintf(dbg3, "\n   ERROR in cpopnfil from ncopnprt rc = %d\n", h);
      std::fprintf(dbg3, "   filename  = %s\n", bname.c_str());
    }
    rec.blkunit = -1;
    return raise_key(msgkey::kOpenPartBlockFileOpen);
  }
  rec.blkunit = static_cast<int16_t>(h);
  h = cpmsg::cpopnfil(mname.c_str());
  if (h <= 0) {
    if (dbg3) {
      std::fprintf(dbg3, "\n   ERROR in cpopnfil from ncopnprt rc = %d\n", h);
      std::fprintf(dbg3, "   filename  = %s\n", mname.c_str());
    }
    // The block file is not left open behind a failed open.
    close_quietly(rec);
    return raise_key(msgkey::kOpenPartMemberFileOpen);
  }
  rec.memunit = static_cast<int16_t>(h);
  if (dbg3) {
    std::fprintf(dbg3, "  block file name = %s  member file name = %s \n", bname.c_str(),
                 mname.c_str());
    std::fprintf(dbg3, "  block unit number = %d   member unit number = %d \n", rec.blkunit,
                 rec.memunit);
  }
  return 0;
}

int ncclsprt(Prttn& rec) {
  std::FILE* dbg3 = cpmsg::ncdbg(3);
  if (dbg3) {
    std::fprintf(dbg3, " in ncclsprt  prttn-> prttnnum  = %d \n", rec.prttnnum);
    std::fprintf(dbg3, "  prttn-> blkunit   = %d ", rec.blkunit);
    std::fprintf(dbg3, "  prttn-> memunit   = %d \n", rec.memunit);
  }
  int rc = cpmsg::ncclsfil(rec.blkunit);
  if (rc != 0) {
    if (dbg3) {
      std::fprintf(dbg3, "\n  ERROR in ncclsfil from ncclsprt rc = %d\n", rc);
      std::fprintf(dbg3, "   block file unit number  = %d\n", rec.blkunit);
    }
    rec.blkunit = -1;
    return raise_key(msgkey::kClosePartBlockFileClose);
  }
  rec.blkunit = -1;
  rc = cpmsg::ncclsfil(rec.memunit);
  if (rc != 0) {
    if (dbg3) {
      std::fprintf(dbg3, "\n  ERROR in ncclsfil from ncclsprt rc = %d\n", rc);
      std::fprintf(dbg3, "   member file unit number  = %d\n", rec.memunit);
    }
    rec.memunit = -1;
    return raise_key(msgkey::kClosePartMemberFileClose);
  }
  rec.memunit = -1;
  return 0;
}

// ---- ncsavprt (routine 70) -----------------------------------------------------

int ncsavprt(PrttnStack& stack, int16_t prttnnum) {
  if (!platform::may_allocate()) return raise_key(msgkey::kSavePartNoMemPartitionRecord);
  stack.push_back(Prttn{});
  Prttn& rec = stack.back();
  rec.prttnnum = prttnnum;
  if (ncopnprt(rec) != 0) return raise_key(msgkey::kSavePartFilesOpen);

  const Graph& g = model::graph();
  std::vector<uint8_t> bbuf, mbuf;
  bbuf.reserve(static_cast<std::size_t>(g.numblocks) * kPrtBlkSize);
  long nblk = 0, nmem = 0, nact = 0;
  for (int32_t b = g.blkhead; b >= 0; b = g.blocks[b].next) {
    const model::Block& k = g.blocks[b];
    ++nblk;
    if (k.status == model::kBlkNew || k.status == model::kBlkActive) ++nact;
    uint8_t r[kPrtBlkSize] = {};
    le::put_i16(r + kPrtBlkColor, static_cast<int16_t>(k.color));
    le::put_i16(r + kPrtBlkNumvtx, static_cast<int16_t>(k.numvtx));
    le::put_i16(r + kPrtBlkStatus, static_cast<int16_t>(k.status));
    bbuf.insert(bbuf.end(), r, r + kPrtBlkSize);
    for (int32_t m = k.members; m >= 0; m = g.members[m].next) {
      ++nmem;
      uint8_t q[kPrtMemSize] = {};
      le::put_i16(q + kPrtMemVertex, static_cast<int16_t>(g.members[m].vertex));
      le::put_i16(q + kPrtMemTag, static_cast<int16_t>(g.members[m].tag));
      mbuf.insert(mbuf.end(), q, q + kPrtMemSize);
    }
  }
  if (nblk > INT16_MAX || nmem > INT16_MAX) {
    // The counts are 16-bit; a partition this large cannot be described.
    close_quietly(rec);
    raise_key(msgkey::kWriteBlockShort);
    return raise_key(msgkey::kSavePartBlockWrite);
  }
  rec.numblock = static_cast<int16_t>(nblk);
  rec.numact = static_cast<int16_t>(nact);
  rec.numember = static_cast<int16_t>(nmem);
  long want = static_cast<long>(bbuf.size());
  if (want > 0 && (platform::seek(rec.blkunit, 0) != 0 ||
                   platform::write(rec.blkunit, bbuf.data(), want) != want)) {
    close_quietly(rec);
    raise_key(msgkey::kWriteBlockShort);
    return raise_key(msgkey::kSavePartBlockWrite);
  }
  want = static_cast<long>(mbuf.size());
  if (want > 0 && (platform::seek(rec.memunit, 0) != 0 ||
                   platform::write(rec.memunit, mbuf.data(), want) != want)) {
    close_quietly(rec);
    raise_key(msgkey::kWriteMemberShort);
    return raise_key(msgkey::kSavePartMemberWrite);
  }
  if (ncclsprt(rec) != 0) {
    close_quietly(rec);
    return raise_key(msgkey::kSavePartFilesClose);
  }
  if (std::FILE* dbg3 = cpmsg::ncdbg(3))
    std::fprintf(dbg3, "leaving ncsavprt  numblock = %d numact = %d numember = %d\n",
                 rec.numblock, rec.numact, rec.numember);
  return 0;
}

// ---- member status restore (routine 77) ---------------------------------------------

int ncrstmst(int32_t block) {
  Graph& g = model::graph();
  std::FILE* dbg3 = cpmsg::ncdbg(3);
  const int16_t color = g.blocks[block].color;
  for (int32_t m = g.blocks[block].members; m >= 0; m = g.members[m].next) {
    int v = g.members[m].vertex;
    if (v < 0 || v >= g.vtxstored) return raise_key(msgkey::kRestoreMembersMemberVertexRead);
    model::VtxRow& r = g.rows[v];
    r.newcolor = color;
    r.status = model::kActive;
    if (dbg3)
      std::fprintf(dbg3, "  vertex = %d   vtx. status = %d  vtx. newcolor = %d \n", v, 1, color);
  }
  return 0;
}

// ---- ncrstblk (routine 76) ------------------------------------------------------

int ncrstblk(Prttn& rec) {
  Graph& g = model::graph();
  const long nblk = rec.numblock > 0 ? rec.numblock : 0;
  const long nmem = rec.numember > 0 ? rec.numember : 0;
  std::vector<uint8_t> bbuf, mbuf;
  if (nblk > 0) {
    if (!platform::may_allocate()) return raise_key(msgkey::kRestoreBlocksNoMemBlock);
    long got = read_all(rec.blkunit, bbuf, nblk * kPrtBlkSize);
    if (got != nblk * kPrtBlkSize) {
      read_fault(kBlockReadKeys, got, nblk, kPrtBlkSize);
      return raise_key(msgkey::kRestoreBlocksBlockRead);
    }
  }
  if (nmem > 0) {
    long got = read_all(rec.memunit, mbuf, nmem * kPrtMemSize);
    if (got != nmem * kPrtMemSize) {
      read_fault(kMemberReadKeys, got, nmem, kPrtMemSize);
      return raise_key(msgkey::kRestoreBlocksMemberRead);
    }
  }

  // Member records of block i start after those of blocks 0 .. i - 1; the
  // counts must add up to the member file, and every vertex must exist.
  std::vector<int32_t> first(static_cast<std::size_t>(nblk) + 1, 0);
  for (long i = 0; i < nblk; ++i) {
    int16_t n = le::get_i16(bbuf.data() + i * kPrtBlkSize + kPrtBlkNumvtx);
    first[i + 1] = first[i] + n;
    if (n < 0 || first[i + 1] > nmem) {
      raise_key(msgkey::kReadMemberSeek);
      return raise_key(msgkey::kRestoreBlocksMemberRead);
    }
  }
  if (first[nblk] != nmem) {
    raise_key(msgkey::kReadMemberCutShort);
    return raise_key(msgkey::kRestoreBlocksMemberRead);
  }
  for (long k = 0; k < nmem; ++k) {
    int16_t v = le::get_i16(mbuf.data() + k * kPrtMemSize + kPrtMemVertex);
    if (v < 0 || v >= g.vtxstored) {
      raise_key(msgkey::kReadMemberCutShort);
      return raise_key(msgkey::kRestoreBlocksMemberRead);
    }
  }

  // Blocks are taken from the last record to the first, each put at the
  // head of the list, so the list ends in saved order; `from` is the first
  // record of the list so far.
  long from = nblk;
  int rc = 0;
  for (long count = 0; count < nblk && rc == 0; ++count) {
    long i = nblk - 1 - count;
    if (count > 0 && !platform::may_allocate()) {
      rc = raise_key(msgkey::kRestoreBlocksNoMemBlock);
      break;
    }
    for (int32_t k = first[i]; k < first[i + 1]; ++k)
      if (!platform::may_allocate()) {
        rc = raise_key(msgkey::kRestoreBlocksNoMemBlockMember);
        break;
      }
    if (rc == 0) from = i;
  }

  // The pools hold the blocks read back, in list order, and their members.
  g.blocks.assign(static_cast<std::size_t>(nblk - from), model::Block{});
  g.members.assign(static_cast<std::size_t>(first[nblk] - first[from]), model::Member{});
  g.freeblk = g.freemem = -1;
  g.blkhead = nblk > from ? 0 : -1;
  for (long i = from; i < nblk; ++i) {
    const uint8_t* r = bbuf.data() + i * kPrtBlkSize;
    model::Block& k = g.blocks[i - from];
    k.color = le::get_i16(r + kPrtBlkColor);
    k.numvtx = le::get_i16(r + kPrtBlkNumvtx);
    k.status = le::get_i16(r + kPrtBlkStatus);
    k.next = i + 1 < nblk ? static_cast<int32_t>(i + 1 - from) : -1;
    k.members = -1;
    const int32_t base = first[from];
    for (int32_t m = first[i]; m < first[i + 1]; ++m) {
      const uint8_t* q = mbuf.data() + static_cast<long>(m) * kPrtMemSize;
      model::Member& x = g.members[m - base];
      x.vertex = le::get_i16(q + kPrtMemVertex);
      x.tag = le::get_i16(q + kPrtMemTag);
      x.next = m + 1 < first[i + 1] ? m + 1 - base : -1;
    }
    if (first[i + 1] > first[i]) k.members = first[i] - base;
  }
  model::rebuild_block_index();
  if (rc != 0) return rc;

  // Statuses of the members of ambiguous blocks, in the order the blocks
  // were read back (last record first).
  std::FILE* dbg3 = cpmsg::ncdbg(3);
  for (long count = 0; count < nblk; ++count) {
    long i = nblk - 1 - count;
    model::Block& k = g.blocks[i];
    if (k.status != model::kBlkNew && k.status != model::kBlkActive) continue;
    if (dbg3) {
      std::fprintf(dbg3, " in ncrstblk .. restoring block record\n ");
      std::fprintf(dbg3, " block count = %d  color = %d  numvtx = %d  status = %d\n",
                   static_cast<int>(count), k.color, k.numvtx, k.status);
    }
    if (ncrstmst(static_cast<int32_t>(i)) != 0) return raise_key(msgkey::kRestoreBlocksMemberStatusRestore);
  }
  return 0;
}

// ---- ncrstprt (routine 75) ------------------------------------------------------

int ncrstprt(PrttnStack& stack) {
  if (model::ncblkfre() != 0) return raise_key(msgkey::kRestoreCurrentBlocksFree);
  if (stack.empty()) return raise_key(msgkey::kRestorePartitionFilesOpen);
  Prttn& rec = stack.back();
  if (ncopnprt(rec) != 0) return raise_key(msgkey::kRestorePartitionFilesOpen);
  if (ncrstblk(rec) != 0) {
    close_quietly(rec);
    return raise_key(msgkey::kRestoreSavedPartitionBackRead);
  }
  if (ncclsprt(rec) != 0) {
    close_quietly(rec);
    return raise_key(msgkey::kRestorePartitionFilesClose);
  }
  return 0;
}

// ---- ncrlsprt (routine 73) ------------------------------------------------------

int ncrlsprt(PrttnStack& stack) {
  if (stack.empty()) return raise_key(msgkey::kDropPartPartitionRecordFree);
  Prttn rec = stack.back();
  stack.pop_back();
  close_quietly(rec);
  std::FILE* dbg3 = cpmsg::ncdbg(3);
  const std::string names[2] = {block_file_name(rec.prttnnum), member_file_name(rec.prttnnum)};
  for (int f = 0; f < 2; ++f) {
    int rc = netlist::nldelefi(names[f].c_str());
    if (rc != 0) {
      if (dbg3) {
        std::fprintf(dbg3, "\n   ERROR in nldelefi from ncrlsprt rc = %d\n", rc);
        std::fprintf(dbg3, "   filename  = %s\n", names[f].c_str());
      }
      return raise_key(f == 0 ? msgkey::kDropPartBlockFileDelete : msgkey::kDropPartMemberFileDelete);
    }
  }
  return 0;
}

}  // namespace engine
