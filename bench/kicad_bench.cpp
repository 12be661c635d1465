// kicad2nl on a board file of about 10 MB (KiCad 7 syntax): 4000
// footprints with their drawings, 22000 pads on 6000 nets, tracks and
// vias. Reads the file, imports it and writes the netlist, as the tool
// does; and the import of the text alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "tools/kicad.h"

namespace {

// Each row of this type drives one run of the generator: the footprint name and the reference
// prefix go into the text as they are, pads sets the inner loop and count the outer one.
struct Part {
  const char* footprint;
  const char* prefix;
  int pads, count;
};

std::string big_board() {
  // The fixed seed, with plain remainders instead of library distributions, gives the same board
  // on every run, so timings can be compared.
  std::mt19937 rng(7);
  const int nnets = 6000;
  std::string t = "(kicad_pcb (version 20221018) (generator pcbnew)\n  (general (thickness 1.6))\n"
                  "  (paper \"A3\")\n  (layers (0 \"F.Cu\" signal) (31 \"B.Cu\" signal))\n  (net 0 \"\")\n";
  // Takes the zero-based index: 0 to 2 are supply nets, and 45 gives "/block5/sig45". The file's
  // net number is one higher, because net 0 is the unnamed one declared above.
  auto net_name = [](int n) {
    return n < 3 ? std::string(n == 0 ? "GND" : n == 1 ? "+3V3" : "+5V") : "/block" + std::to_string(n % 40) + "/sig" + std::to_string(n);
  };
  for (int n = 0; n < nnets; ++n) t += "  (net " + std::to_string(n + 1) + " \"" + net_name(n) + "\")\n";
  // Pads add up to 3200 + 2800 + 6400 + 9600 = 22000, on 4000 footprints.
  const Part parts[] = {{"Resistor_SMD:R_0603_1608Metric", "R", 2, 1600},
                        {"Capacitor_SMD:C_0603_1608Metric", "C", 2, 1400},
                        {"Package_SO:SOIC-8_3.9x4.9mm_P1.27mm", "U", 8, 800},
                        {"Package_QFP:LQFP-48_7x7mm_P0.5mm", "IC", 48, 200}};
  int uuid = 0;
  // Counts up on every call, so no two ids in the file are equal. The text is 36 characters plus
  // two quotes, which fits the buffer with its terminator.
  auto id = [&] {
    char b[48];
    std::snprintf(b, sizeof b, "\"5a1b2c3d-0000-4000-8000-%012d\"", ++uuid);
    return std::string(b);
  };
  for (const Part& p : parts)
    for (int i = 1; i <= p.count; ++i) {
      // Positions run from 20 to 319.9 across and 20 to 219.9 down, in steps of 0.1, which stays
      // within an A3 sheet.
      const double x = 20 + static_cast<double>(rng() % 3000) / 10, y = 20 + static_cast<double>(rng() % 2000) / 10;
      t += "  (footprint \"" + std::string(p.footprint) + "\" (layer \"F.Cu\")\n    (tstamp " + id() + ")\n" +
           "    (at " + std::to_string(x) + " " + std::to_string(y) + ")\n" +
           "    (property \"Sheetfile\" \"big.kicad_sch\")\n    (path \"/" + std::to_string(uuid) + "\")\n" +
           "    (attr smd)\n" + "    (fp_text reference \"" + p.prefix + std::to_string(i) +
           "\" (at 0 -1.43) (layer \"F.SilkS\")\n      (effects (font (size 1 1) (thickness 0.15)))\n" +
           "      (tstamp " + id() + "))\n" + "    (fp_text value \"" + (p.pads == 2 ? "10k" : "PART") +
           "\" (at 0 1.43) (layer \"F.Fab\")\n      (effects (font (size 1 1) (thickness 0.15)))\n" +
           "      (tstamp " + id() + "))\n";
      for (int k = 0; k < 4; ++k)
        t += "    (fp_line (start -1.48 " + std::to_string(k * 0.1) + ") (end 1.48 0.73) (layer \"F.CrtYd\")\n" +
             "      (stroke (width 0.05) (type solid)) (tstamp " + id() + "))\n";
      for (int k = 1; k <= p.pads; ++k) {
        // About one pad in five goes to a supply net, giving three nets with very many pads; the
        // rest spread over all the nets. The number and name written below must both come from
        // this n, to match the net table.
        const int n = rng() % 10 < 2 ? static_cast<int>(rng() % 3) : static_cast<int>(rng() % nnets);
        t += "    (pad \"" + std::to_string(k) + "\" smd roundrect (at " + std::to_string(k * 0.5) +
             " 0) (size 0.8 0.95) (layers \"F.Cu\" \"F.Paste\" \"F.Mask\") (roundrect_rratio 0.25)\n" +
             "      (net " + std::to_string(n + 1) + " \"" + net_name(n) + "\") (pintype \"passive\") (tstamp " +
             id() + "))\n";
      }
      t += "    (model \"${KICAD6_3DMODEL_DIR}/x.wrl\" (offset (xyz 0 0 0)) (scale (xyz 1 1 1)) (rotate (xyz 0 0 0)))\n  )\n";
    }
  // Each track is 1.5 long and has its own net, as 4000 is below nnets: s = 301 runs from (1.25,
  // 101.5) to (2.75, 101.5) on net 302.
  for (int s = 0; s < 4000; ++s)
    t += "  (segment (start " + std::to_string(s % 300) + ".25 " + std::to_string(s % 200) + ".5) (end " +
         std::to_string(s % 300 + 1) + ".75 " + std::to_string(s % 200) + ".5) (width 0.25) (layer \"F.Cu\") (net " +
         std::to_string(s % nnets + 1) + ") (tstamp " + id() + "))\n";
  return t + ")\n";
}

// Built on the first call and then shared by both benchmarks.
const std::string& board() {
  static const std::string text = big_board();
  return text;
}

void BM_kicad2nl_board_file(benchmark::State& state) {
  // The process id keeps runs at the same time out of each other's directory.
  const std::string dir = std::filesystem::temp_directory_path() / ("kicad_bench." + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string in = dir + "/big.kicad_pcb", out = dir + "/BIG.NET";
  if (std::FILE* f = std::fopen(in.c_str(), "wb")) {
    std::fwrite(board().data(), 1, board().size(), f);
    // Closing flushes the text, so the import below reads a complete file; the writing stays
    // outside the timed loop.
    std::fclose(f);
  }
  for (auto _ : state) {
    std::string err = kicad::import_file(in, out, false);
    // An error marks the benchmark as failed but does not return, so the directory is still
    // removed below.
    if (!err.empty()) state.SkipWithError(err.c_str());
  }
  state.counters["MB"] = static_cast<double>(board().size()) / 1e6;
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_kicad2nl_board_file)->Unit(benchmark::kMillisecond);

void BM_kicad_board_import(benchmark::State& state) {
  std::string bytes;
  for (auto _ : state) {
    // The text comes from memory; no file of this name is written here.
    std::string err = kicad::import(board(), "big.kicad_pcb", false, bytes);
    if (!err.empty()) state.SkipWithError(err.c_str());
  }
  state.counters["MB"] = static_cast<double>(board().size()) / 1e6;
}
BENCHMARK(BM_kicad_board_import)->Unit(benchmark::kMillisecond);

}  // namespace
