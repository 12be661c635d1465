#!/usr/bin/env bash
# Builds the programs, then compares the two sample boards, compares the
# sample schematic with its board through their part-reference file, and
# runs the rules check on the sample with deliberate faults. Reports land
# in build/samples-run/ (BOARD.KSR, MIXSCH.KSR and FAULTS.VNO), with a page
# of each run to open in a browser (board.html, mixsch.html, faults.html).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh build
jobs=$(nproc 2>/dev/null || echo 2)
gen=()
command -v ninja >/dev/null 2>&1 && gen=(-G Ninja)
# Only the programs and tools: the samples need no test or benchmark.
cmake -S . -B build "${gen[@]}" -DPCB_TESTS=OFF -DPCB_BENCH=OFF >/dev/null
cmake --build build -j "$jobs"
bin=$PWD/build/bin
out=$PWD/build/samples-run
rm -rf "$out" && mkdir -p "$out"
cp build/samples/*.net build/samples/*.lib "$out"/
cd "$out"
export PATH="$bin:$PATH"
if [ -x "$bin/kesto" ]; then
  echo "== kesto board.net board2.net"
  "$bin/kesto" board.net board2.net -D board-diff.txt --html board.html || true
  if [ -f BOARD.KSR ]; then cat BOARD.KSR; fi
  echo "== kesto mixsch.net mixbrd.net -P mixparts.lib"
  "$bin/kesto" mixsch.net mixbrd.net -P mixparts.lib --html mixsch.html || true
  if [ -f MIXSCH.KSR ]; then cat MIXSCH.KSR; fi
fi
if [ -x "$bin/vanto" ]; then
  echo "== vanto faults.net"
  "$bin/vanto" faults.net --html faults.html || true
  if [ -f FAULTS.VNO ]; then cat FAULTS.VNO; fi
fi
