// Loading netlist files into work files; file helpers.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "tests/netlist/fixture.h"

using namespace netlist;
using namespace nltest;
using testsupport::exists;
using testsupport::read_file;
using testsupport::write_file;

namespace {

// The order is that of the sections in a netlist file: kWork[i] pairs with section_bytes()[i], and
// adding up the sizes of the earlier sections gives the offset where a section starts. The
// library's own arrays are indexed by keys 1 to 7 instead, which is why loops over them start at
// 1.
const char* const kWork[7] = {"CDEF.WKF", "PDEF.WKF", "NODE.WKF", "CINV.WKF",
                              "PNOD.WKF", "PARM.WKF", "CBUF.WKF"};

class LoadTest : public NetlistTest {};

// Descriptors open in this process.
int open_files() {
  // The walk over /proc/self/fd holds a descriptor of its own and counts it too. That extra one is
  // in each result, so compare two results with each other and don't read one as an absolute
  // number.
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) n += e.is_symlink() ? 1 : 0;
  return n;
}

// The external name of definition `id` in the started library ("?" none).
std::string definition_name(int id) {
  char name[40];
  Cdef d;
  return nlfndcdf(id, d, name, sizeof name) == 0 ? name : "?";
}

TEST_F(LoadTest, CopiesEverySectionIntoItsWorkFileAndKeepsTheHeader) {
  Builder b = design();
  b.format = 10;
  b.ngnodes = 3;
  // 70000 does not fit in 16 bits and two of the others are negative, so a reserved long cut to a
  // short or stripped of its sign would not compare equal below.
  b.reserved1 = 70000;
  b.reserved2 = -5;
  b.reserved3 = 7;
  b.reserved4 = -8;
  ASSERT_EQ(load(b), 0);
  auto sec = b.section_bytes();
  for (int i = 0; i < 7; ++i) EXPECT_EQ(read_file(kWork[i]), sec[i]) << kWork[i];
  const Header& h = nlheader();
  EXPECT_EQ(h.version, 3);
  EXPECT_EQ(h.format, 10);
  EXPECT_EQ(h.ncmpdef, 3);
  EXPECT_EQ(h.ncmpinv, 5);
  EXPECT_EQ(h.npindef, 5);
  EXPECT_EQ(h.npininv, 8);
  EXPECT_EQ(h.nnodes, 5);
  EXPECT_EQ(h.ngnodes, 3);
  EXPECT_EQ(h.nparams, static_cast<int>(b.parms.size()));
  EXPECT_EQ(h.cbufsiz, static_cast<int32_t>(b.cbuf.size()));
  EXPECT_EQ(h.reserved1, 70000);
  EXPECT_EQ(h.reserved2, -5);
  EXPECT_EQ(h.reserved3, 7);
  EXPECT_EQ(h.reserved4, -8);
  EXPECT_FALSE(exists("NLERR.MSG"));  // the load logs nothing
}

TEST_F(LoadTest, LoadingOverAStartedLibraryStopsItFirst) {
  open(design());
  Builder b = design();
  // The design has instances 0 to 4, so EXTRA becomes instance 5. Reading id 5 after the restart
  // therefore proves that the library answers from the second netlist and not from files or caches
  // of the first.
  b.inst("EXTRA", 0, {});
  ASSERT_EQ(load(b), 0);
  EXPECT_FALSE(nlstarted());
  // -1 marks a closed work file handle. The load has to close them before it writes the same files
  // again.
  for (int key = 1; key <= 7; ++key) EXPECT_EQ(nlstate().wk[key], -1);
  ASSERT_EQ(nlstart(), 0);
  Cinv c;
  ASSERT_EQ(nlgetciv(5, c), 0);
  EXPECT_EQ(std::string(c.name), "EXTRA");
}

TEST_F(LoadTest, EmptyOrNegativeSectionsCreateNoWorkFile) {
  Builder b;
  // The counts are forced below zero although the builder holds no records. The load treats a
  // count of zero or less as no section at all, yet keeps the raw value in the header, so -3 comes
  // back unchanged.
  b.ncmpdef = -3;
  b.cbufsiz = -1;
  b.nparams = 0;
  ASSERT_EQ(load(b), 0);
  for (const char* f : kWork) EXPECT_FALSE(exists(f)) << f;
  EXPECT_EQ(nlheader().ncmpdef, -3);
  EXPECT_EQ(nlheader().npininv, 0);
  // Starting creates empty work files for the absent sections.
  ASSERT_EQ(nlstart(), 0);
  Cdef d;
  // An id past the end of an empty section gives -1, the ordinary "no such record" answer, and not
  // the failure code -99.
  EXPECT_EQ(nlgetcdf(0, d), -1);
  for (const char* f : kWork) EXPECT_EQ(read_file(f), "") << f;
}

TEST_F(LoadTest, AbsentSectionLeavesAnOldWorkFileUntouched) {
  // A load creates a work file when it has a section to copy and does not clear the directory
  // first, so a leftover file stays as it was if its section is absent.
  write_file("CBUF.WKF", "old");
  Builder b;
  ASSERT_EQ(load(b), 0);
  EXPECT_EQ(read_file("CBUF.WKF"), "old");
}

TEST_F(LoadTest, ResultCodesAndHeaderAfterARefusedLoad) {
  Builder good = design();
  ASSERT_EQ(load(good), 0);
  // nlheader() hands out a reference to the library's header, so a copy is taken here. With a
  // reference, the comparison below would hold the header against itself.
  Header before = nlheader();
  std::string full = good.bytes();
  std::string v4 = full;
  v4[kHeaderOffset + layout::hdr::version] = 4;
  struct Case {
    const char* what;
    std::string bytes;
    int code;
  } cases[] = {
      {"version 4", v4, -2},
      {"ends before the version word", full.substr(0, kHeaderOffset + 1), -4},
      {"ends inside the header", full.substr(0, kHeaderOffset + 30), -4},
      {"ends inside CDEF", full.substr(0, kHeaderOffset + kHeader3Size + 20), -4},
      {"ends inside CBUF", full.substr(0, full.size() - 1), -4},
  };
  // The cases run one after another on the same state, so the header of the good load has to
  // survive each refusal and not just the first. It may change only once a load has succeeded.
  for (const auto& c : cases) {
    write_file("BAD.NET", c.bytes);
    EXPECT_EQ(nlloadnl("BAD.NET"), c.code) << c.what;
    EXPECT_EQ(std::memcmp(&nlheader(), &before, sizeof before), 0) << c.what;
  }
  EXPECT_EQ(nlloadnl("MISSING.NET"), -1);
  EXPECT_EQ(nlheader().ncmpinv, before.ncmpinv);
  EXPECT_FALSE(exists("NLERR.MSG"));
}

TEST_F(LoadTest, RefusedVersionCreatesNothing) {
  // The version is checked before the first work file is created. A refusal at this stage leaves
  // the directory as it was, unlike a file that turns out short later on.
  std::string bytes = design().bytes();
  bytes[kHeaderOffset + layout::hdr::version] = 4;
  write_file("V4.NET", bytes);
  EXPECT_EQ(nlloadnl("V4.NET"), -2);
  for (const char* f : kWork) EXPECT_FALSE(exists(f));
  EXPECT_EQ(nlheader().version, 0);  // never loaded: still zeros
}

TEST_F(LoadTest, ShortCinvSectionKeepsTheSectionsBeforeIt) {
  Builder b = design();
  std::string bytes = b.bytes();
  auto sec = b.section_bytes();
  // This is the end of CINV: file offset, header and the first four sections. Cutting one byte
  // before it leaves CDEF, PDEF and NODE whole and CINV one byte short, and the load stops there,
  // so PNOD is not created.
  std::size_t cinv_end = kHeaderOffset + kHeader3Size + sec[0].size() + sec[1].size() + sec[2].size() + sec[3].size();
  write_file("S.NET", bytes.substr(0, cinv_end - 1));
  EXPECT_EQ(nlloadnl("S.NET"), -4);
  EXPECT_EQ(read_file("CDEF.WKF"), sec[0]);
  EXPECT_EQ(read_file("PDEF.WKF"), sec[1]);
  EXPECT_EQ(read_file("NODE.WKF"), sec[2]);
  EXPECT_FALSE(exists("PNOD.WKF"));
}

TEST_F(LoadTest, CopiesLargeStringBuffersInFullChunks) {
  // 32500 and 65000 are once and twice the same length, 32501 goes one byte past it, and 70001
  // leaves a tail of 5001 bytes after two such lengths. Together they cover an exact fit, a tiny
  // rest and a larger rest.
  for (int size : {32500, 32501, 65000, 70001}) {
    Builder b;
    b.cbuf.assign(size, 'x');
    // A mark every 97 bytes makes positions recognisable. 32500 is not a multiple of 97, so a
    // chunk written twice, skipped or swapped would put the marks in the wrong places, which a
    // buffer of plain 'x' would not show.
    for (int i = 0; i < size; i += 97) b.cbuf[i] = static_cast<char>(i % 251);
    ASSERT_EQ(load(b), 0) << size;
    EXPECT_EQ(read_file("CBUF.WKF"), b.cbuf) << size;
  }
}

TEST_F(LoadTest, WorkFileFailuresAreMinus3AndBufferFailureMinus99) {
  std::string bytes = design().bytes();
  write_file("T.NET", bytes);
  // The fault is given in lower case and still hits NODE.WKF, so the match ignores case. Sections
  // are written in file order, which is why PDEF.WKF already exists when the load gives up.
  platform::faults().open_fails = "node.wkf";
  EXPECT_EQ(nlloadnl("T.NET"), -3);
  EXPECT_TRUE(exists("PDEF.WKF"));
  platform::reset_faults();

  // A directory with the name of the work file makes the create fail in the real file system,
  // without the fault seam. It must go again before the later loads.
  mkdir("CINV.WKF", 0755);  // cannot be created
  EXPECT_EQ(nlloadnl("T.NET"), -3);
  rmdir("CINV.WKF");

  platform::faults().write_budget = 20;  // CDEF is 42 bytes
  EXPECT_EQ(nlloadnl("T.NET"), -3);
  platform::reset_faults();

  // No allocation is granted at all, so the load cannot get its copy buffer. That has its own
  // code, -99, to keep it apart from file trouble.
  platform::faults().alloc_budget = 0;
  EXPECT_EQ(nlloadnl("T.NET"), -99);
  platform::reset_faults();
  // None of the failures above has touched the header. The last load then shows that they left
  // nothing behind that blocks a good one.
  EXPECT_EQ(nlheader().version, 0);
  EXPECT_EQ(nlloadnl("T.NET"), 0);
}

TEST_F(LoadTest, Version2IsWidenedOnLoad) {
  Builder b;
  b.version = 2;
  b.reserved1 = -2;  // words 20, 22 widen into longs
  b.reserved2 = 300;
  b.reserved3 = 4;
  b.reserved4 = -5;
  b.cbufsiz = 1000;
  b.cbuf.assign(1000, '\0');
  // Each entry is name, kind, string id and next parameter. The ids -32763 and 32767 lie at or
  // near the ends of the 16-bit range, so a widening without sign extension would turn the first
  // into 32773. LONGNAME fills all eight characters and leaves no room for a terminator.
  b.parms = {{"PECREFD", 1, 10, 1}, {"LONGNAME", 2, -32768 + 5, 2}, {"X", 3, 0x7fff, -1}};
  ASSERT_EQ(load(b), 0);
  // PAR2.WKF is the intermediate file for the narrow parameter records. It must be gone once
  // PARM.WKF has been written from it.
  EXPECT_FALSE(exists("PAR2.WKF"));
  std::string parm = read_file("PARM.WKF");
  ASSERT_EQ(parm.size(), 48u);
  // The widened records are 16 bytes each, so three of them make the 48 bytes checked above. The
  // pointers lead into parm, which has to stay alive and unchanged while they are used.
  auto rec = [&](int i) { return reinterpret_cast<const uint8_t*>(parm.data()) + 16 * i; };
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec(0)), 8), std::string("PECREFD\0", 8));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec(1)), 8), "LONGNAME");
  // Names are compared over their full eight bytes, with an explicit length because of the NUL
  // inside. The blanks behind the terminator of "X" have to come through as well.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec(2)), 8), std::string("X\0      ", 8));
  EXPECT_EQ(decode_parm(rec(1)).parmkind, 2);
  EXPECT_EQ(decode_parm(rec(0)).strid, 10);
  EXPECT_EQ(decode_parm(rec(1)).strid, -32768 + 5);
  EXPECT_EQ(decode_parm(rec(2)).strid, 0x7fff);
  EXPECT_EQ(decode_parm(rec(1)).nextpar, 2);
  EXPECT_EQ(decode_parm(rec(2)).nextpar, -1);
  const Header& h = nlheader();
  // After the load the header says version 3, since the work files now have the version 3 layout.
  // Later code need not know which version the file had.
  EXPECT_EQ(h.version, 3);
  EXPECT_EQ(h.cbufsiz, 1000);
  EXPECT_EQ(h.nparams, 3);
  EXPECT_EQ(h.reserved1, -2);
  EXPECT_EQ(h.reserved2, 300);
  EXPECT_EQ(h.reserved3, 4);
  EXPECT_EQ(h.reserved4, -5);
  EXPECT_EQ(read_file("CBUF.WKF").size(), 1000u);
}

TEST_F(LoadTest, Version2DesignReadsLikeVersion3) {
  Builder b = design();
  b.version = 2;
  open(b);
  char name[40];
  Cdef d;
  ASSERT_EQ(nlfndcdf(1, d, name, sizeof name), 0);
  EXPECT_STREQ(name, "NAND2");
  Cinv c;
  ASSERT_EQ(nlgetciv(1, c), 0);
  char ref[16];
  ASSERT_EQ(nlgtrefn(c, ref, sizeof ref), 0);
  EXPECT_STREQ(ref, "U1");
}

TEST_F(LoadTest, Version2FailuresRemovePar2) {
  Builder b = design();
  b.version = 2;
  std::string bytes = b.bytes();
  auto sec = b.section_bytes();
  // PARM starts after the version 2 header and five sections. section_bytes() gives PARM itself in
  // its wide form, but the sum stops before it, so no correction is needed here. The cut 20 bytes
  // further on falls inside PARM.
  std::size_t parm_at = kHeaderOffset + kHeader2Size;
  for (int i = 0; i < 5; ++i) parm_at += sec[i].size();
  write_file("T2.NET", bytes.substr(0, parm_at + 20));
  EXPECT_EQ(nlloadnl("T2.NET"), -4);
  EXPECT_FALSE(exists("PAR2.WKF"));
  write_file("T2.NET", bytes.substr(0, kHeaderOffset + 20));
  EXPECT_EQ(nlloadnl("T2.NET"), -4);
  write_file("T2.NET", bytes);
  // Here the input is whole and the failure comes when the wide file is to be created. The
  // intermediate file must be removed on this path too.
  platform::faults().open_fails = "PARM.WKF";
  EXPECT_EQ(nlloadnl("T2.NET"), -3);
  EXPECT_FALSE(exists("PAR2.WKF"));
  EXPECT_EQ(nlheader().version, 0);
}

TEST_F(LoadTest, OpennlChecksTheVersionWord) {
  Builder b = design();
  write_file("V3.NET", b.bytes());
  b.version = 2;
  write_file("V2.NET", b.bytes());
  // The builder is still at version 2 here, so this is a version 2 file with its version byte set
  // to 5.
  std::string v5 = b.bytes();
  v5[kHeaderOffset + layout::hdr::version] = 5;
  write_file("V5.NET", v5);
  // The file is all zeros, and opening it gives -2 as for a wrong version. A truncated file given
  // to nlloadnl ends with -4 instead, so callers of the two functions see different codes.
  write_file("SHORT.NET", std::string(100, '\0'));
  for (const char* f : {"V3.NET", "V2.NET"}) {
    // On success the caller gets an open handle and has to close it.
    int h = nlopennl(f);
    ASSERT_GE(h, 0) << f;
    platform::close(h);
  }
  EXPECT_EQ(nlopennl("V5.NET"), -2);
  EXPECT_EQ(nlopennl("SHORT.NET"), -2);
  EXPECT_EQ(nlopennl("NONE.NET"), -1);
}

TEST_F(LoadTest, DelwkfRemovesEveryWorkFile) {
  EXPECT_EQ(nldelwkf(), 0);  // nothing there
  // Stopping the library leaves the work files on disk, so the delete that follows has real files
  // to remove.
  open(design());
  ASSERT_EQ(nlstop(), 0);
  EXPECT_EQ(nldelwkf(), 0);
  for (const char* f : kWork) EXPECT_FALSE(exists(f)) << f;
  // With the library started, open work files are closed and deleted too,
  // and the library is stopped: nothing answers for the deleted files.
  open(design());
  nldelwkf();
  for (const char* f : kWork) EXPECT_FALSE(exists(f)) << f;
  EXPECT_FALSE(nlstarted());
  int p2n = -1, start = 0;
  EXPECT_EQ(nlnod2pn(1, p2n, start), -99);
}

TEST_F(LoadTest, NetlistNamedLikeAWorkFileIsNotLoaded) {
  // Its own load would truncate it while copying it.
  const std::string bytes = design().bytes();
  // The refusal has to see through other spellings of a reserved name: lower case and a leading
  // "./" count as the same file. PAR2.WKF and NLERR.MSG are reserved as well, though they are not
  // in kWork. The result is -1, as for a file that is missing, and the contents stay intact.
  for (const char* name : {"CDEF.WKF", "cbuf.wkf", "./PAR2.WKF", "NLERR.MSG"}) {
    write_file(name, bytes);
    EXPECT_EQ(nlloadnl(name), -1) << name;
    EXPECT_EQ(read_file(name), bytes) << name;
  }
}

TEST_F(LoadTest, DelefiAndFexist) {
  write_file("A.TXT", "x");
  mkdir("D.DIR", 0755);
  EXPECT_EQ(nlfexist("A.TXT"), 0);
  EXPECT_EQ(nlfexist("a.txt"), 0);  // names resolve case-insensitively
  EXPECT_EQ(nlfexist("B.TXT"), -1);
  EXPECT_EQ(nlfexist("D.DIR"), -1);
  // Deleting a file that is not there counts as success, so callers need no check beforehand.
  EXPECT_EQ(nldelefi("B.TXT"), 0);
  EXPECT_EQ(nldelefi("A.TXT"), 0);
  EXPECT_FALSE(exists("A.TXT"));
  // What an open for reading would not find is not there: left alone.
  EXPECT_EQ(nldelefi("D.DIR"), 0);
  EXPECT_TRUE(exists("D.DIR"));
  write_file("C.TXT", "x");
  // With the open refused, the file counts as absent: the delete reports 0 and leaves it on disk.
  // A result of 0 therefore does not prove that the name is free.
  platform::faults().open_fails = "c.txt";
  EXPECT_EQ(nldelefi("C.TXT"), 0);
  EXPECT_TRUE(exists("C.TXT"));
  platform::reset_faults();
  EXPECT_EQ(nldelefi("c.txt"), 0);
  EXPECT_FALSE(exists("C.TXT"));
}

// The kernel copies what the source holds in whole chunks; the plain copy
// does the rest, so every ending is the one the plain copy alone gives.
TEST_F(LoadTest, SectionCopyEndsAsThePlainCopyWould) {
  std::string data(70000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 % 253);
  write_file("SRC.BIN", data);
  const struct {
    const char* what;
    platform::Open target;
    long budget;  // write seam, -1 none
    // Copies start at offset 100 of 70000 bytes, so 69900 are available. Asking for 70001 writes
    // two chunks, 65000 bytes, and then ends with -2 without the remaining 4900. The write budget
    // instead stops at exactly 40000 bytes, inside a chunk, with -3.
    int32_t count;
    int result;
    std::size_t written;
  } cases[] = {
      {"in the kernel", platform::Open::create, -1, 60000, 0, 60000},
      {"the kernel refuses an appending target", platform::Open::append, -1, 60000, 0, 60000},
      {"short source: whole chunks only", platform::Open::create, -1, 70001, -2, 65000},
      {"write seam armed", platform::Open::create, 40000, 60000, -3, 40000},
  };
  for (const auto& c : cases) {
    // Without this, the appending case would add to the result of the case before it and the
    // comparison of the whole file would fail.
    std::remove("DST.BIN");
    int src = platform::open("SRC.BIN", platform::Open::read);
    int dst = platform::open("DST.BIN", c.target);
    ASSERT_GE(src, 0);
    ASSERT_GE(dst, 0);
    // The budget is armed after both files are open and taken off right after the copy, so it acts
    // on the copy alone.
    platform::faults().write_budget = c.budget;
    EXPECT_EQ(nlsecopy(src, 100, dst, c.count, platform::size(src)), c.result) << c.what;
    platform::reset_faults();
    EXPECT_EQ(platform::seek(src, 0), 0);  // read at positions: the source never moved
    platform::close(src);
    platform::close(dst);
    EXPECT_EQ(read_file("DST.BIN"), data.substr(100, c.written)) << c.what;
  }
}

// The load leaves its work files open for the start to take over; a failed
// load or start, and the delete, leave no handle behind.
TEST_F(LoadTest, WorkFileHandlesAreTakenOverOrClosed) {
  // This is the baseline for the whole test. Each later count is compared with it, so a single
  // leaked handle shows up.
  const int before = open_files();
  Builder b = design();
  std::string bytes = b.bytes();
  write_file("T.NET", bytes);
  ASSERT_EQ(nlloadnl("T.NET"), 0);
  for (int key = 1; key <= 7; ++key) EXPECT_GE(nlstate().kept[key], 0) << key;
  // The start fails at PARM, after handles for earlier keys could have been taken over. All seven
  // must read -1 afterwards, whether they had been taken over already or were still waiting.
  platform::faults().open_fails = "PARM.WKF";
  EXPECT_EQ(nlstart(), -99);
  platform::reset_faults();
  for (int key = 1; key <= 7; ++key) EXPECT_EQ(nlstate().kept[key], -1) << key;
  EXPECT_EQ(open_files(), before + 1);  // the netlist file, until nldelwkf
  ASSERT_EQ(nlstart(), 0);  // opened again by name
  Cinv c;
  EXPECT_EQ(nlgetciv(4, c), 0);
  nlstop();
  EXPECT_EQ(nldelwkf(), 0);
  EXPECT_EQ(open_files(), before);

  ASSERT_EQ(nlloadnl("T.NET"), 0);
  EXPECT_EQ(nldelwkf(), 0);  // never started
  for (const char* f : kWork) EXPECT_FALSE(exists(f)) << f;
  // One byte is missing from CBUF, the last section, so the failure comes as late as possible,
  // with the other sections written. The load must close everything itself, since no nldelwkf
  // follows.
  write_file("S.NET", bytes.substr(0, bytes.size() - 1));
  EXPECT_EQ(nlloadnl("S.NET"), -4);
  EXPECT_EQ(open_files(), before);
}

// The load for the definitions alone copies CDEF, PDEF, PARM and CBUF and
// creates NODE, CINV and PNOD empty; reading those is refused until the
// next load.
TEST_F(LoadTest, DefinitionsLoadLeavesNetsAndInstancesOut) {
  // Version 2 is run too because its parameters take the extra widening step, which the
  // definitions load has to do as well.
  for (int version : {3, 2}) {
    SCOPED_TRACE(version);
    Builder b = design();
    b.version = version;
    write_file("T.NET", b.bytes());
    ASSERT_EQ(nlloadnl("T.NET"), 0);
    std::string whole[7];
    for (int i = 0; i < 7; ++i) whole[i] = read_file(kWork[i]);
    const Header h = nlheader();
    // The files of the whole load must go first. Otherwise the existence checks below would pass
    // on leftovers.
    nldelwkf();
    ASSERT_EQ(load_definitions("T.NET"), 0);
    EXPECT_EQ(std::memcmp(&nlheader(), &h, sizeof h), 0);
    for (int i = 0; i < 7; ++i) {
      // Indexes 2, 3 and 4 of kWork are NODE, CINV and PNOD.
      const bool left_out = i == 2 || i == 3 || i == 4;
      EXPECT_TRUE(exists(kWork[i])) << kWork[i];
      EXPECT_EQ(read_file(kWork[i]), left_out ? "" : whole[i]) << kWork[i];
    }
    ASSERT_EQ(nlstart(), 0);
    EXPECT_EQ(definition_name(1), "NAND2");
    Cdef d;
    ASSERT_EQ(nlgetcdf(1, d), 0);
    Pdef pin;
    EXPECT_EQ(nlgetpin(d.cdefpins + 2, pin), 0);
    EXPECT_STREQ(pin.name, "Y");
    Parm pm;
    ASSERT_EQ(nl1stpar(kParCdef, 1, pm), 0);
    EXPECT_EQ(std::string(pm.name, 6), "PECPKG");
    Cinv c;
    // The header still counts the instances while CINV.WKF is empty, so the read must be refused
    // with -99. An answer of -1 would wrongly say that the netlist has no such instance.
    EXPECT_EQ(nlgetciv(0, c), -99);
    EXPECT_EQ(read_file("NLERR.MSG"), entry("CINV was not loaded. ", "nlfillmm") +
                                          entry("Failed to fill cache with id: 0. ", "nlgetciv"));
    // The unary plus turns each lambda into a plain function pointer. The braced list needs one
    // common type, and every lambda has a type of its own.
    for (auto read : {+[] { Node n; return nlfndnod(0, n); }, +[] { int n; return nlgnodid(0, n); },
                      +[] { int p = -1, s = 0; return nlnod2pn(1, p, s); }}) {
      // A stopped library answers -99 as well, so each read gets a fresh start. Its refusal is
      // then due to the section that was left out.
      ASSERT_EQ(nlstart(), 0);
      EXPECT_EQ(read(), -99);
    }
    std::remove("NLERR.MSG");
    open(b);  // a whole load reads everything again
    EXPECT_EQ(nlgetciv(0, c), 0);
    EXPECT_FALSE(exists("NLERR.MSG"));
    nlstop();
    nldelwkf();
  }
}

// A damaged file, a work file that cannot be created and a refused
// allocation fail the load for the definitions exactly as the whole load.
TEST_F(LoadTest, DefinitionsLoadFailsAsTheWholeLoad) {
  for (int version : {3, 2}) {
    Builder b = design();
    b.version = version;
    const std::string bytes = b.bytes();
    auto sec = b.section_bytes();
    // section_bytes() gives PARM in the wide layout, while a version 2 file holds the narrow
    // records. The size is scaled by record so that the cuts below fall at the real section ends.
    if (version == 2) sec[5].resize(sec[5].size() / kParmSize * kPar2Size);
    // Every section's last byte cut off, and the header's.
    std::vector<std::size_t> cuts = {kHeaderOffset + 10};
    std::size_t end = kHeaderOffset + (version == 3 ? kHeader3Size : kHeader2Size);
    // The running end moves past each section and the cut goes one byte before it, so each cut
    // leaves exactly one section incomplete.
    for (const std::string& s : sec) cuts.push_back((end += s.size()) - 1);
    struct Trial {
      std::string what, bytes, open_fails;
      long alloc = -1;
    };
    std::vector<Trial> trials;
    for (std::size_t cut : cuts) trials.push_back({"cut at " + std::to_string(cut), bytes.substr(0, cut), ""});
    for (const char* f : kWork) trials.push_back({std::string("refused ") + f, bytes, f});
    // Budgets 0 to 11 make the allocation fail at successive points. Where a budget is enough,
    // both loads succeed and the comparison still holds, so the range need not match the exact
    // number of allocations.
    for (long n = 0; n < 12; ++n) trials.push_back({"allocations " + std::to_string(n), bytes, "", n});
    for (const Trial& t : trials) {
      SCOPED_TRACE(testing::Message() << "version " << version << ", " << t.what);
      write_file("T.NET", t.bytes);
      int code[2];
      std::string files[2];
      for (int defs = 0; defs < 2; ++defs) {
        platform::faults().open_fails = t.open_fails;
        platform::faults().alloc_budget = t.alloc;
        code[defs] = defs ? load_definitions("T.NET") : nlloadnl("T.NET");
        platform::reset_faults();
        // The result is one digit per work file in kWork order; "1100000" would mean that just
        // CDEF and PDEF exist. Deleting the files afterwards keeps the first load from showing up
        // in the result of the second.
        for (const char* f : kWork) files[defs] += exists(f) ? "1" : "0";
        nldelwkf();
      }
      EXPECT_EQ(code[1], code[0]);
      EXPECT_EQ(files[1], files[0]);
    }
  }
}

// Work files kept for the next load are emptied and written again; the
// next load leaves the directory as it would after nldelwkf and a load.
TEST_F(LoadTest, KeptWorkFilesAreWrittenAgainByTheNextLoad) {
  // The inode number tells a file that was emptied and rewritten from one that was deleted and
  // created anew under the same name. 0 stands for no file.
  auto inode = [](const char* f) {
    struct stat st {};
    return ::stat(f, &st) == 0 ? st.st_ino : 0;
  };
  // The work files a load into an empty directory gives ("-" absent).
  auto files_of = [](const char* path) {
    nldelwkf();
    std::vector<std::string> out;
    EXPECT_EQ(nlloadnl(path), 0);
    for (const char* f : kWork) out.push_back(exists(f) ? read_file(f) : "-");
    nldelwkf();
    return out;
  };
  auto files_now = [] {
    std::vector<std::string> out;
    for (const char* f : kWork) out.push_back(exists(f) ? read_file(f) : "-");
    return out;
  };
  const int before = open_files();
  Builder big = design();
  big.inst("EXTRA", 0, {});
  Builder small;  // definitions only: no nets, instances or pins
  small.def("TOP", -1, {});
  small.def("RES", 7, {"1", "2"}, {{"PECANPN", "A B"}});
  // The four runs pair both states with both versions: 0 and 2 start the library before keeping
  // the files, 1 and 3 do not; 0 and 1 use version 3, 2 and 3 version 2.
  for (int run = 0; run < 4; ++run) {
    const bool started = run % 2 == 0;
    SCOPED_TRACE(testing::Message() << "started " << started << ", version " << (run < 2 ? 3 : 2));
    big.version = small.version = run < 2 ? 3 : 2;
    write_file("BIG.NET", big.bytes());
    write_file("SMALL.NET", small.bytes());
    // The expected contents are taken before the big netlist is loaded, because files_of deletes
    // all work files before and after its own load.
    const std::vector<std::string> small_files = files_of("SMALL.NET");
    ASSERT_EQ(nlloadnl("BIG.NET"), 0);
    if (started) {
      ASSERT_EQ(nlstart(), 0);
    }
    const auto cdef = inode("CDEF.WKF");
    EXPECT_EQ(keep_work_files(), 0);
    EXPECT_FALSE(nlstarted());
    for (const char* f : kWork) EXPECT_TRUE(exists(f)) << f;
    ASSERT_EQ(nlloadnl("SMALL.NET"), 0);
    EXPECT_EQ(inode("CDEF.WKF"), cdef);  // the same file, written again
    // The small netlist has no nets, instances or pins, so those files are expected to be absent.
    // Kept files without a new section must be deleted, unlike an unrelated old file, which a load
    // leaves alone.
    EXPECT_EQ(files_now(), small_files);
    ASSERT_EQ(nlstart(), 0);
    EXPECT_EQ(definition_name(1), "RES");
    Cinv c;
    EXPECT_EQ(nlgetciv(0, c), -1);  // no instances: nothing of the first netlist
    // Back to the big one through kept files, then everything deleted.
    EXPECT_EQ(keep_work_files(), 0);
    open(big);
    ASSERT_EQ(nlgetciv(5, c), 0);
    EXPECT_STREQ(c.name, "EXTRA");
    nlstop();
    EXPECT_EQ(keep_work_files(), 0);
    EXPECT_EQ(nldelwkf(), 0);
    for (const char* f : kWork) EXPECT_FALSE(exists(f)) << f;
    EXPECT_EQ(open_files(), before);
  }
  // A kept file whose name the open seam refuses fails the next load as a
  // create would; a failed load deletes the kept files it did not reach.
  ASSERT_EQ(nlloadnl("BIG.NET"), 0);
  EXPECT_EQ(keep_work_files(), 0);
  // CDEF and PDEF are rewritten before NODE is refused. The kept files from NODE onwards still
  // hold the previous netlist and must not survive the failed load.
  platform::faults().open_fails = "NODE.WKF";
  EXPECT_EQ(nlloadnl("BIG.NET"), -3);
  platform::reset_faults();
  EXPECT_TRUE(exists("PDEF.WKF"));
  for (const char* f : {"NODE.WKF", "CINV.WKF", "PNOD.WKF", "PARM.WKF", "CBUF.WKF"}) EXPECT_FALSE(exists(f)) << f;
  EXPECT_EQ(nldelwkf(), 0);
  for (const char* f : kWork) EXPECT_FALSE(exists(f)) << f;
  EXPECT_EQ(open_files(), before);
}

TEST_F(LoadTest, AllocRefusesAbove65000Bytes) {
  void* p = nlalloc(65000, 1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(static_cast<uint8_t*>(p)[64999], 0);
  platform::release(p);
  // 3611 * 18 is 64998 and passes, 3612 * 18 is 65016 and is refused. The last request multiplies
  // to 2^32, which would become 0 in 32-bit arithmetic and slip under the limit. Granted memory
  // comes zeroed and is released by the caller.
  p = nlalloc(3611, 18);
  EXPECT_NE(p, nullptr);
  platform::release(p);
  EXPECT_EQ(nlalloc(3612, 18), nullptr);
  EXPECT_EQ(nlalloc(65001, 1), nullptr);
  EXPECT_EQ(nlalloc(1 << 16, 1 << 16), nullptr);  // no 32-bit wrap-around
}

TEST_F(LoadTest, RdlongSumsShortPieces) {
  write_file("F.BIN", std::string(40000, 'a'));
  int h = platform::open("F.BIN", platform::Open::read);
  std::vector<uint8_t> buf(70000);
  // Reaching the end of the file is no error: 70000 bytes are asked for and the 40000 that exist
  // are returned. -1 is kept for a read that fails, here on an invalid handle.
  EXPECT_EQ(nlrdlong(h, buf.data(), 70000), 40000);
  platform::close(h);
  EXPECT_EQ(nlrdlong(-1, buf.data(), 10), -1);
}

}  // namespace
