// The readers of outside input, driven as the fuzz targets and the
// regression cases (tests/regress) drive them. Each works in the current
// directory, which it leaves empty, and returns a one-line summary of the
// outcome; a broken property aborts (FUZZ_CHECK).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzreaders {

// Netlist load and a walk of every record through the access routines:
// "load N" for a refused load, else "load 0, F failures[, first: TEXT]"
// with the number of -99 results met and the first NLERR.MSG text. Bytes
// 0 to 8 of the file, which the load does not interpret, set the cache
// sizes and a failure seam.
std::string netlist_case(const uint8_t* data, std::size_t size);
// KESTO.MSG: "not opened", or "opened, N texts" found among the keys tried.
std::string msgfile_case(const uint8_t* data, std::size_t size,
                         const std::vector<uint16_t>& program_keys);
// VANTO.CFG: the configuration read, in the file's own form.
std::string vantocfg_case(const uint8_t* data, std::size_t size);
// Text netlist compiler and dumper: "ok" or the error line.
std::string nlc_case(const uint8_t* data, std::size_t size, const std::string& name);
std::string nldump_case(const uint8_t* data, std::size_t size, const std::string& name);
// Text part-reference compiler (prc): "ok" or the error line.
std::string prc_case(const uint8_t* data, std::size_t size, const std::string& name);

// A whole kesto comparison (cpmain in process) of the netlist `data`
// against a sample of the same kind (the board sample unless the input's
// format is 10): "exit N". Bytes 0 to 2 of the input, which the load does
// not interpret, choose the run: bit 0 of byte 0 puts the input second,
// bit 1 adds -N, bit 2 -V, bit 3 -D DIFF.TXT; bytes 1 and 2 set an
// allocation and a write budget.
// Checks: exit 0 or 1 (2 or 3 as well with -V or -D), no work, vertex or
// partition file left, the inputs unchanged, the library stopped, no file
// handle left open.
struct KestoFiles {
  std::string msg, board, schem;  // KESTO.MSG and the compiled samples
};
std::string kesto_case(const uint8_t* data, std::size_t size, const KestoFiles& files);

// A whole kesto comparison of a schematic against a board (cpmain in
// process, with -P) built around `data`: a netlist of format 10 takes the
// place of the sample schematic, any other netlist that of the sample
// board, and with bit 2 of byte 0 set the input is the part-reference file
// of the two samples instead. Bit 0 of byte 0 names the board first, bit 1
// leaves the part-reference file out; bytes 1 and 2 set an allocation and
// a write budget (the netlist load does not interpret bytes 0 to 319, the
// part-reference reader bytes 0 to 319 either). "exit N"; the checks of
// kesto_case.
struct MixedFiles {
  std::string msg, schem, board, parts;  // KESTO.MSG and the compiled mixed samples
};
std::string mixed_case(const uint8_t* data, std::size_t size, const MixedFiles& files);

// The part-reference reader (cpprtref of the schematic and board samples
// with `data` as the part-reference file) and the part-reference dumper on
// the same bytes: "prtref R, dump ok|error". Bytes 1 and 2, which the
// reader does not interpret, set an allocation and a write budget.
// Checks: result 0 or -1, no work file left, the library stopped, no file
// handle left open, the inputs unchanged; a dump compiles back, and the
// compiled file dumps and compiles again to the same bytes.
std::string partref_case(const uint8_t* data, std::size_t size, const KestoFiles& files);

// A whole vanto check (rcmain in process) of the netlist `data` with all
// ten rules on: "exit N". Checks: exit 0 or 1, no work or temporary file
// left but the report body VANTO1.$$$, the input unchanged, the library
// stopped, no file handle left open. Bit 0 of byte 0 adds -AH2
// (statistics); bytes 1 and 2 set an allocation and a write budget.
std::string vanto_case(const uint8_t* data, std::size_t size);

// A waiver file (vanto -W): read on its own, and then a whole check of the
// sample with deliberate faults (`faults`, all rules on) with it: "exit N".
// Checks: a refused file names a line of the file and leaves no waiver;
// every waiver taken is one of rules 1 to 8 with a reason, its names in
// upper case, and written back reads the same; the check refuses exactly
// the files the reader refuses (exit 1) and answers 0, 2 or 3 otherwise,
// the inputs unchanged, no work or temporary file left.
std::string waivers_case(const uint8_t* data, std::size_t size, const std::string& faults);

// KiCad netlist import: "ok" or the error line. The last byte's bit 0
// imports as a schematic.
std::string kicad_case(const uint8_t* data, std::size_t size);
// KiCad board file import: "ok", "pair ok" or the error line. An input of
// odd length is imported with `export_text` (--pair). Checks: every
// refusal names the file, the line and the column (a count beyond the
// format, the file itself); warnings name their file; a second import
// gives the same; what imports dumps, compiles back and loads.
std::string kicadpcb_case(const uint8_t* data, std::size_t size, const std::string& export_text);

// The keys of the program's message list.
std::vector<uint16_t> program_keys(const std::string& source_dir);

}  // namespace fuzzreaders
