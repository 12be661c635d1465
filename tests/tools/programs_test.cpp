// nlc, nldump, prc, prdump and nlhtml as programs: arguments, exit codes,
// messages, output.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/support.h"

namespace {

using testsupport::read_file;
using testsupport::run;
using testsupport::write_file;

// Runs the built tools as separate processes and checks their exit code, their exact output and
// the files they leave. The helpers below give the path of each tool, to which a test appends its
// arguments before handing the line to run(). Each test first makes a ScratchDir and then works
// with relative file names. Two tests compile a sample, dump it and compile the dump again; the
// last goes through a table of command lines that mostly must fail.
std::string nlc() { return testsupport::bin_dir() + "/nlc"; }
std::string nldump() { return testsupport::bin_dir() + "/nldump"; }
std::string prc() { return testsupport::bin_dir() + "/prc"; }
std::string prdump() { return testsupport::bin_dir() + "/prdump"; }
std::string nlhtml() { return testsupport::bin_dir() + "/nlhtml"; }

TEST(Programs, CompileAndDumpThroughFiles) {
  testsupport::ScratchDir dir;
  // The sample is read from the source tree and copied, so the tools work on the copy.
  const std::string text = read_file(testsupport::source_dir() + "/samples/board.txt");
  write_file("board.txt", text);
  auto r = run(nlc() + " board.txt board.net");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // A successful compile is silent.
  EXPECT_EQ(r.out, "");
  // The output must match the stored sample exactly, so a change to the format shows up here even
  // if nlc and nldump still agree with each other.
  EXPECT_EQ(read_file("board.net"), read_file(testsupport::sample_path("board")));
  // The dump is redirected to a file and does not appear in r.out, which on failure is left to
  // explain what went wrong.
  r = run(nldump() + " board.net > dump.txt");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  r = run(nlc() + " dump.txt again.net");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // The dump must be valid input for nlc and lose nothing, since compiling it has to give the same
  // bytes back.
  EXPECT_EQ(read_file("again.net"), read_file("board.net"));
}

TEST(Programs, PartReferenceThroughFiles) {
  testsupport::ScratchDir dir;
  write_file("parts.txt", read_file(testsupport::source_dir() + "/samples/mixparts.txt"));
  auto r = run(prc() + " parts.txt parts.lib");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // This is checked against the stored library before the round trip, because a mistake shared by
  // prc and prdump could cancel itself out there.
  EXPECT_EQ(read_file("parts.lib"), read_file(testsupport::sample_path("mixparts.lib")));
  r = run(prdump() + " parts.lib > dump.txt");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  r = run(prc() + " dump.txt again.lib");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // As for netlists, text written by prdump must compile to the very library it came from.
  EXPECT_EQ(read_file("again.lib"), read_file("parts.lib"));
}

TEST(Programs, UsageAndErrors) {
  testsupport::ScratchDir dir;
  struct Case {
    std::string command;
    // In the table, 2 means wrong arguments, and the usage follows on the output; 1 means the
    // arguments were fine but a file was not; 0 is for help and version.
    int exit_code;
    // Compared as a whole, so an extra line or a missing newline fails the case. Names must come
    // back as typed, with "./" and letter case kept. GOOD.TXT and Good.txt must be taken for
    // good.txt itself, even where the file system tells them apart.
    std::string out;
  } cases[] = {
      {nlc(), 2, "usage: nlc input.txt output.net\n"},
      {nlc() + " a b c", 2, "nlc: one name too many: c\nusage: nlc input.txt output.net\n"},
      {nlc() + " -x a b", 2, "nlc: unknown option: -x\nusage: nlc input.txt output.net\n"},
      {nlc() + " --help", 0, "usage: nlc input.txt output.net\n"},
      {nlc() + " --version", 0, "nlc version 4.00\n"},
      {nldump() + " -h", 0, "usage: nldump file.net\n"},  // not a file called -h
      {nldump() + " --version", 0, "nldump version 4.00\n"},
      {testsupport::bin_dir() + "/msgc --help", 0, "usage: msgc [--keys] SOURCE OUTPUT\n"},
      {testsupport::bin_dir() + "/msgc good.txt ./Good.txt", 1,
       "msgc: ./Good.txt: is the source, not overwritten\n"},
      {testsupport::bin_dir() + "/kicad2nl --version", 0, "kicad2nl version 4.00\n"},
      {testsupport::bin_dir() + "/kicad2nl --schematic a b c", 2,
       "kicad2nl: one name too many: c\nusage: kicad2nl [--schematic] input.net|input.kicad_pcb output.net\n"
       "       kicad2nl --pair export.net board.kicad_pcb schematic.net board.net\n"},
      {testsupport::bin_dir() + "/kicad2nl good.txt ./good.txt", 1,
       "kicad2nl: ./good.txt: is the input file, not overwritten\n"},
      {nlc() + " good.txt ./GOOD.TXT", 1, "nlc: ./GOOD.TXT: is the input file, not overwritten\n"},
      {nlc() + " good.txt good.txt", 1, "nlc: good.txt: is the input file, not overwritten\n"},
      {nldump(), 2, "usage: nldump file.net\n"},
      {nlc() + " missing.txt out.net", 1, "nlc: missing.txt: no such file\n"},
      {nldump() + " missing.net", 1, "nldump: missing.net: no such file\n"},
      {nlc() + " bad.txt out.net", 1, "nlc: bad.txt:5: unknown net 'VCCX'\n"},
      {nlc() + " good.txt adir", 1, "nlc: adir: is a directory\n"},
      {nldump() + " short.net", 1, "nldump: short.net: the file ends before its version word (10 bytes)\n"},
      {prc(), 2, "usage: prc input.txt output.lib\n"},
      {prdump() + " a b", 2, "prdump: one name too many: b\nusage: prdump file.lib\n"},
      {prdump() + " --help", 0, "usage: prdump file.lib\n"},
      {prc() + " --version", 0, "prc version 4.00\n"},
      {prc() + " good.txt good.txt", 1, "prc: good.txt: is the input file, not overwritten\n"},
      {prc() + " bad.txt out.net", 1, "prc: bad.txt:1: the first statement must be 'partref'\n"},
      {prdump() + " short.net", 1, "prdump: short.net: shorter than its header\n"},
      {nlhtml() + " --help", 0, "usage: nlhtml RESULT.json PAGE.html\n"},
      {nlhtml() + " r.json", 2, "usage: nlhtml RESULT.json PAGE.html\n"},
      {nlhtml() + " good.txt ./good.txt", 1, "nlhtml: ./good.txt: is the result, not overwritten\n"},
      {nlhtml() + " missing.json out.html", 1, "nlhtml: missing.json: no such file\n"},
      {nlhtml() + " adir out.html", 1, "nlhtml: adir: is a directory\n"},
      {nlhtml() + " good.txt out.html", 1, "nlhtml: good.txt: not a JSON text\n"},
      {nlhtml() + " other.json out.html", 1,
       "nlhtml: other.json: not a result of kesto or vanto (no \"program\")\n"},
      {nlhtml() + " cut.json out.html", 1, "nlhtml: cut.json: not a complete result of kesto\n"},
  };
  // The files can be made after the table because the commands run only in the loop below. This
  // one has a program name, but not one that nlhtml knows.
  write_file("other.json", "{\"program\": \"nlc\"}");
  // The right program with none of its lists, so it gets past the name check and fails as
  // incomplete.
  write_file("cut.json", "{\"program\": \"kesto\", \"schema_version\": 2}");
  write_file("bad.txt", "netlist version 3 format 20\ndef D cmptype 1\n  pin A in 0\ninst U D\n  pins VCCX\n");
  // One file serves several cases: the input that must not be overwritten, and for nlhtml a text
  // that is not JSON.
  write_file("good.txt", "netlist version 3 format 20\n");
  // The length is given because a literal of zero bytes would end at the first one. Ten bytes are
  // too few for both nldump and prdump, each with its own message.
  write_file("short.net", std::string(10, '\0'));
  // Used as an output for nlc and as an input for nlhtml; both must say that it is a directory.
  std::filesystem::create_directory("adir");
  // The cases share one directory, so a command that damaged good.txt would also upset those after
  // it.
  for (const Case& c : cases) {
    auto r = run(c.command);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.command;
    EXPECT_EQ(r.out, c.out) << c.command;
  }
  // Several failing commands name these as their output; a failure must not leave even an empty or
  // partial file behind.
  EXPECT_FALSE(testsupport::exists("out.net"));
  EXPECT_FALSE(testsupport::exists("out.html"));
  EXPECT_EQ(read_file("good.txt"), "netlist version 3 format 20\n");  // the source survives
}

}  // namespace
