// Record caches: windows, fills, write-back, allocation, work files, sizes.
#include <sys/stat.h>

#include <fstream>

#include "tests/netlist/fixture.h"

using namespace netlist;
using namespace nltest;
using testsupport::read_file;
using testsupport::write_file;

namespace {

// Drives the record caches through the fetch calls and directly through nlfillmm and nlflshmm,
// then checks the window bounds, return codes and exact log text. State is shared through
// nlstate(), which holds the windows, dirty flags, work file handles and sizes, so tests can read
// it or break it on purpose. Tests that damage a work file or set a failure seam do so between
// load and nlstart, because the start opens the files and allocates the buffers.
class CacheTest : public NetlistTest {
 protected:
  const Cache& cache(int key) { return nlstate().cache[key]; }
  void append(const char* file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::app) << bytes;
  }
};

// Each record's cmptype equals its own id, so a fetched value shows which record was really read.
Builder defs(int n) {
  Builder b;
  for (int i = 0; i < n; ++i) {
    netlist::Cdef d;
    d.cmptype = static_cast<int16_t>(i);
    b.cdefs.push_back(d);
  }
  return b;
}

// The default window holds 100 CDEF records and is cut at the end of the data: a miss on 120 loads
// 120 to 149, one on 0 loads 0 to 99. Stepping back to 119 misses and refills from 119, since a
// window never reaches below the requested id.
TEST_F(CacheTest, WindowStartsAtTheRequestedRecord) {
  open(defs(150));
  Cdef d;
  ASSERT_EQ(nlgetcdf(120, d), 0);
  EXPECT_EQ(d.cmptype, 120);
  EXPECT_EQ(cache(kKeyCdef).first, 120);
  EXPECT_EQ(cache(kKeyCdef).last, 149);
  ASSERT_EQ(nlgetcdf(119, d), 0);
  EXPECT_EQ(cache(kKeyCdef).first, 119);
  EXPECT_EQ(cache(kKeyCdef).last, 149);
  ASSERT_EQ(nlgetcdf(0, d), 0);
  EXPECT_EQ(cache(kKeyCdef).last, 99);
  ASSERT_EQ(nlgetcdf(99, d), 0);  // in the window: no refill
  EXPECT_EQ(cache(kKeyCdef).first, 0);
  EXPECT_EQ(d.cmptype, 99);
  // An id one past the last record gives -1, not -99, and leaves the current window in place.
  EXPECT_EQ(nlgetcdf(150, d), -1);
  EXPECT_EQ(cache(kKeyCdef).first, 0);
}

TEST_F(CacheTest, FillFailuresAreLoggedWithTheirReason) {
  Builder b = design();
  ASSERT_EQ(load(b), 0);
  append("PDEF.WKF", "12345");  // not a multiple of 12
  ASSERT_EQ(nlstart(), 0);
  Pdef p;
  EXPECT_EQ(nlgetpin(0, p), -99);
  EXPECT_EQ(log(), entry("Bad PDEF file format. ", "nlfillmm") +
                       entry("Failed to fill cache with id: 0. ", "nlgetpin"));
  // A failed fill reached through a fetch routine stops the library, unlike a direct nlfillmm
  // call.
  EXPECT_FALSE(nlstarted());
}

TEST_F(CacheTest, ReadBeyondTheWorkFileFails) {
  Builder b = defs(5);
  ASSERT_EQ(load(b), 0);
  // A CDEF record takes 14 bytes, so 28 bytes keep ids 0 and 1 while the loaded netlist still
  // counts 5. Id 1 gets a short window, and id 3 passes the range check but has nothing to read.
  write_file("CDEF.WKF", b.section_bytes()[0].substr(0, 28));  // 2 of 5 records left
  ASSERT_EQ(nlstart(), 0);
  Cdef d;
  EXPECT_EQ(nlgetcdf(1, d), 0);
  EXPECT_EQ(cache(kKeyCdef).last, 1);
  EXPECT_EQ(nlgetcdf(3, d), -99);
  EXPECT_EQ(log(), entry("Failed reading CDEF for id: 3. ", "nlfillmm") +
                       entry("Failed to fill cache with id: 3. ", "nlgetcdf"));
}

// With their terminators the strings start at 0, 3001 and 6002. A fill from 0 reads up to offset
// 6499, which cuts the third string, so the window ends at 6001 and fetching id3 needs a refill
// that ends on its NUL at 9002.
TEST_F(CacheTest, StringWindowEndsAtTheLastNul) {
  Builder b;
  std::string s1(3000, 'a'), s2(3000, 'b'), s3(3000, 'c');
  b.str(s1);
  int32_t id2 = b.str(s2);
  int32_t id3 = b.str(s3);
  open(b);
  std::vector<char> buf(4000);
  ASSERT_EQ(nlgetstr(0, buf.data(), buf.size()), 0);
  EXPECT_EQ(std::string(buf.data()), s1);
  // 6500 bytes read from 0: the last NUL among them ends s2.
  EXPECT_EQ(cache(kKeyCbuf).first, 0);
  EXPECT_EQ(cache(kKeyCbuf).last, id3 - 1);
  ASSERT_EQ(nlgetstr(id2, buf.data(), buf.size()), 0);
  EXPECT_EQ(cache(kKeyCbuf).first, 0);
  ASSERT_EQ(nlgetstr(id3, buf.data(), buf.size()), 0);
  EXPECT_EQ(std::string(buf.data()), s3);
  EXPECT_EQ(cache(kKeyCbuf).first, id3);
  EXPECT_EQ(cache(kKeyCbuf).last, id3 + 3000);
}

TEST_F(CacheTest, StringWindowWhoseOnlyNulIsTheFirstByteIsRefused) {
  Builder b;
  // The explicit length keeps the bytes after the leading NUL, which a plain literal would lose.
  b.cbuf = std::string("\0ABC", 4);
  open(b);
  char buf[8];
  EXPECT_EQ(nlgetstr(0, buf, sizeof buf), -99);
  EXPECT_EQ(log(), entry("Bad CHAR file format. ", "nlfillmm") +
                       entry("Failed to fill cache with id: 0. ", "nlgetstr"));
}

TEST_F(CacheTest, ReservedAndUnknownKeys) {
  open(design());
  struct Case {
    int key;
    int32_t id;
    const char* fill;
    const char* flush;
  } cases[] = {
      {8, 0, "Not implemented INTG buffer. ", "Not implemented INTG buffer. "},
      {9, 0, "Not implemented REAL buffer. ", "Not implemented REAL buffer. "},
      {0, 0, "Unknow key passed in. ", "Bad cache key passed in. "},
      {10, 0, "Unknow key passed in. ", "Bad cache key passed in. "},
      {1, -1, "Record id must be >= 0. ", nullptr},
  };
  std::string expect;
  for (const auto& c : cases) {
    EXPECT_EQ(nlfillmm(c.key, c.id), -99);
    expect += entry(c.fill, "nlfillmm");
    // A null flush text marks a case whose key is valid and only the id is bad, so there is no
    // flush error to expect.
    if (c.flush) {
      EXPECT_EQ(nlflshmm(c.key), -99);
      expect += entry(c.flush, "nlflshmm");
    }
  }
  EXPECT_EQ(log(), expect);
  EXPECT_TRUE(nlstarted());  // the cache routines do not stop the library
}

TEST_F(CacheTest, DirtyWindowIsWrittenBackAndFlushFailuresAreLogged) {
  open(defs(3));
  Cdef d;
  ASSERT_EQ(nlgetcdf(1, d), 0);
  Cache& c = nlstate().cache[kKeyCdef];
  // The window starts at record 1, so that record lies at offset 0 of the buffer, while in the
  // work file it lies one record size in.
  platform::le::put_i16(c.buf + layout::cdef::cmptype, 77);  // record 1
  EXPECT_EQ(nlflshmm(kKeyCdef), 0);  // clean: nothing written
  EXPECT_EQ(decode_cdef(reinterpret_cast<const uint8_t*>(read_file("CDEF.WKF").data()) + kCdefSize).cmptype, 1);
  c.dirty = true;
  EXPECT_EQ(nlflshmm(kKeyCdef), 0);
  EXPECT_EQ(decode_cdef(reinterpret_cast<const uint8_t*>(read_file("CDEF.WKF").data()) + kCdefSize).cmptype, 77);
  // A later fill reads what was written back.
  ASSERT_EQ(nlfillmm(kKeyCdef, 0), 0);
  ASSERT_EQ(nlgetcdf(1, d), 0);
  EXPECT_EQ(d.cmptype, 77);

  // A dirty window whose write-back fails: the fill and the stop say so.
  c.dirty = true;
  mkdir("NLERR.MSG", 0755);  // the entries go to standard output
  platform::faults().write_budget = 0;
  testing::internal::CaptureStdout();
  // The fill has to flush before it reuses the buffer. When that fails the window stays dirty, so
  // nlstop tries again and the write error shows up twice.
  EXPECT_EQ(nlfillmm(kKeyCdef, 0), -99);
  nlstop();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, entry("Failed to write to CDEF file. ", "nlflshmm") +
                     entry("Failed to flush CDEF cache. ", "nlfillmm") +
                     entry("Failed to write to CDEF file. ", "nlflshmm") +
                     entry("Failed to flush CDEF cache. ", "nlstop"));
}

TEST_F(CacheTest, FlushPositionFailureNamesTheFile) {
  open(design());
  Cache& c = nlstate().cache[kKeyCbuf];
  char buf[16];
  ASSERT_EQ(nlgetstr(0, buf, sizeof buf), 0);
  c.dirty = true;
  platform::close(nlstate().wk[kKeyCbuf]);
  // With no valid handle every seek fails. The flush seeks to the window's first id, 0, so the
  // dirty fill for id 5 reports position 0; only once the window is clean does the fill reach its
  // own seek to 5.
  nlstate().wk[kKeyCbuf] = -1;
  EXPECT_EQ(nlflshmm(kKeyCbuf), -99);
  EXPECT_EQ(nlfillmm(kKeyCbuf, 5), -99);
  EXPECT_EQ(log(), entry("Failed to position CBUF file to: 0. ", "nlflshmm") +
                       entry("Failed to position CBUF file to: 0. ", "nlflshmm") +
                       entry("Failed to flush CHAR cache. ", "nlfillmm"));
  c.dirty = false;
  EXPECT_EQ(nlfillmm(kKeyCbuf, 5), -99);
  EXPECT_NE(log().find(entry("Failed to position CHAR file to: 5.", "nlfillmm")), std::string::npos);
}

TEST_F(CacheTest, SetcszChecksEveryCount) {
  const char* kinds[7] = {"CDEF", "PDEF", "NODE", "CINV", "PNOD", "PARM", "CBUF"};
  CacheSizes ok;
  for (auto& n : ok.count) n = 10;
  struct Case {
    // The limit applies to count times record size: 3611 CINV records of 18 bytes make 64998 and
    // pass, 3612 make 65016 and fail. PNOD has 2-byte records and CBUF single bytes, hence 32500
    // and 65000.
    int kind;
    uint16_t count;
    const char* tail;  // nullptr: accepted
  } cases[] = {
      {3, 3612, " cache size exceeds 65000. "}, {3, 3611, nullptr},
      {4, 32501, " cache size exceeds 65000. "}, {4, 32500, nullptr},
      {6, 65001, " cache size exceeds 65000. "}, {6, 65000, nullptr},
      {1, 0, " number of elements must be > 0. "}, {0, 4643, " cache size exceeds 65000. "},
  };
  std::string expect;
  for (const auto& c : cases) {
    CacheSizes s = ok;
    s.count[c.kind] = c.count;
    EXPECT_EQ(nlsetcsz(s), c.tail ? -99 : 0) << kinds[c.kind] << " " << c.count;
    if (c.tail) expect += entry(std::string(kinds[c.kind]) + c.tail, "nlsetcsz");
  }
  EXPECT_EQ(log(), expect);
  // A refused call changes nothing.
  EXPECT_EQ(nlstate().sizes[0], 10);
  // The two refused calls after the accepted 65000 both carried 10 for CBUF, so this value shows
  // that a refusal stores none of its counts.
  EXPECT_EQ(nlstate().sizes[6], 65000);
  EXPECT_EQ(nlstate().sizes[7], 1000);
}

TEST_F(CacheTest, SetcszSizesTheCachesUntilTheStop) {
  CacheSizes s;
  for (auto& n : s.count) n = 7;
  ASSERT_EQ(nlsetcsz(s), 0);
  open(defs(20));
  Cdef d;
  ASSERT_EQ(nlgetcdf(3, d), 0);
  // Seven records from id 3 end at 9; after the stop restores the defaults, the same fetch runs to
  // the last record, 19.
  EXPECT_EQ(cache(kKeyCdef).last, 9);
  // Sizes are fixed while the library runs: the call is refused, but the library stays started.
  EXPECT_EQ(nlsetcsz(s), -99);
  EXPECT_TRUE(nlstarted());
  EXPECT_EQ(log(), entry("Database accessing has already started. ", "nlsetcsz"));
  nlstop();
  for (int i = 0; i < 9; ++i) EXPECT_EQ(nlstate().sizes[i], kDefaultSizes[i]);
  ASSERT_EQ(nlstart(), 0);
  ASSERT_EQ(nlgetcdf(3, d), 0);
  EXPECT_EQ(cache(kKeyCdef).last, 19);
}

TEST_F(CacheTest, AllocationFailureStopsTheStart) {
  ASSERT_EQ(load(design()), 0);
  platform::faults().alloc_budget = 3;  // CDEF, PDEF, NODE succeed
  EXPECT_EQ(nlstart(), -99);
  EXPECT_FALSE(nlstarted());
  EXPECT_EQ(log(), entry("Failed to allocate CINV heap. ", "nlhpalct") +
                       entry("Failed to allocate heap. ", "nlstart"));
  // A failed start must leave no work file handle behind, whichever step failed.
  for (int key = 1; key <= 7; ++key) EXPECT_EQ(nlstate().wk[key], -1);
}

TEST_F(CacheTest, OpenFailureStopsTheStart) {
  ASSERT_EQ(load(design()), 0);
  // The failure hits one file by name, so handles opened for other files have to be closed and
  // reset to -1 as well.
  platform::faults().open_fails = "PARM.WKF";
  EXPECT_EQ(nlstart(), -99);
  EXPECT_FALSE(nlstarted());
  EXPECT_EQ(log(), entry("Failed to open PARM file. ", "nlwkopen") +
                       entry("Failed to open work files. ", "nlstart"));
  for (int key = 1; key <= 7; ++key) EXPECT_EQ(nlstate().wk[key], -1);
}

TEST_F(CacheTest, CloseFailureIsAWarning) {
  open(design());
  // The state keeps the old handle number, so nlstop closes it a second time and fails. Nothing
  // may open a file in between, or the number could be reused and the close would succeed.
  platform::close(nlstate().wk[kKeyNode]);  // the close will fail
  nlstop();
  EXPECT_EQ(log(), entry("[WARN]:  Failed to close NODE file. ", "nlwkclos") +
                       entry("Failed to close work files. ", "nlstop"));
}

}  // namespace
