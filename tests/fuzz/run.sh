#!/usr/bin/env bash
# Builds the fuzz targets if needed and runs each for SECONDS, all at once,
# then prints per target the executions, the coverage and what it found.
#
#   tests/fuzz/run.sh SECONDS [target...]
#
# Build folder: $PCB_FUZZ_BUILD (default build-fuzz); needs clang. Each
# target keeps its growing corpus in <build>/tests/fuzz/corpus/<target> and
# puts crashing, leaking and slow inputs into <build>/tests/fuzz/found/<target>.
# A run over TIMEOUT seconds (default 1) counts as a hang. With FORK=N each
# target runs N worker processes and goes on after a crash, so one run
# collects every crash it meets.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
secs=${1:?usage: tests/fuzz/run.sh SECONDS [target...]}
shift
build=${PCB_FUZZ_BUILD:-build-fuzz}
timeout=${TIMEOUT:-1}
all=(fuzz_netlist fuzz_kesto fuzz_vanto fuzz_msgfile fuzz_vantocfg fuzz_nlc fuzz_nldump fuzz_kicad2nl fuzz_kicadpcb fuzz_partref fuzz_mixed fuzz_prc fuzz_drvimg fuzz_waivers fuzz_nlhtml)
targets=("$@")

if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  gen=()
  command -v ninja >/dev/null 2>&1 && gen=(-G Ninja)
  CC=clang CXX=clang++ cmake -S . -B "$build" "${gen[@]}" -DPCB_FUZZ=ON -DPCB_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target fuzz >/dev/null
build=$(cd "$build" && pwd)
fz=$build/tests/fuzz
if [ ${#targets[@]} -eq 0 ]; then
  for t in "${all[@]}"; do [ -x "$fz/$t" ] && targets+=("$t"); done
fi

# Seeds: the compiled samples (as built, and as version 2), the sample
# texts, the message file, configuration lines.
seeds=$fz/seeds
rm -rf "$seeds"
mkdir -p "$seeds"/{net,txt,msg,cfg,kicad,kicadpcb,lib,drv,waivers,json}
cp samples/kicad/*.net "$seeds/kicad/"
cp samples/kicad/*.kicad_pcb tests/e2e/fixtures/*.kicad_pcb tests/fuzz/boards/*.kicad_pcb "$seeds/kicadpcb/"
for f in samples/*.txt tests/e2e/fixtures/*.txt; do
  [ -f "$f" ] || continue
  n=$(basename "$f" .txt)
  cp "$f" "$seeds/txt/$n.txt"
  cp "$f" "$seeds/txt/${n}_v2.txt"
  sed -i 's/^netlist version 3/netlist version 2/' "$seeds/txt/${n}_v2.txt"
  "$build/bin/nlc" "$seeds/txt/$n.txt" "$seeds/net/$n.net" >/dev/null 2>&1 || true
  "$build/bin/nlc" "$seeds/txt/${n}_v2.txt" "$seeds/net/${n}_v2.net" >/dev/null 2>&1 || true
done
cp "$build"/samples/*.net "$seeds/net/"
cp "$build"/samples/*.lib "$seeds/lib/"
cp "$build/bin/KESTO.MSG" "$seeds/msg/KESTO.MSG"
printf '2,1\tE: one\n3,17\tE: two\n' >"$seeds/msg/small.txt"
"$build/bin/msgc" "$seeds/msg/small.txt" "$seeds/msg/SMALL.MSG" >/dev/null && rm "$seeds/msg/small.txt"
printf 'VNO1 1 1 1 1 1 1 1 1 1 0 0' >"$seeds/cfg/start.cfg"
printf 'VNO1 1 1 1 1 1 1 1 1 1 1 2 COST WEIGHT' >"$seeds/cfg/kw.cfg"
printf 'VNO1 0 1 0 1 0 1 0 1 0 1 3 A BB CCCCCCCC\n' >"$seeds/cfg/mix.cfg"
# Waiver seeds: files of the sample with deliberate faults.
printf '# reviewed\n1 PART U1A PIN B:2 # open on purpose\n4 NET NODRV # driven from J1\n' >"$seeds/waivers/some.txt"
printf '2 net st* # test pads\r\n5 NET CLASH # wired-or\r\n8 PART U6 # shared section\n4 NET GONE # stale\n' >"$seeds/waivers/more.txt"
printf '1 PART U1D PIN 14\n' >"$seeds/waivers/noreason.txt"
# Driver seeds: a driver system file, a NUL, then one image.
"$build/bin/drvimg" -combined "$seeds/drv/BOTH.DRV"
for img in "$build/bin/MOKASP.DRV" "$build/bin/MOKATS.DRV" "$seeds/drv/BOTH.DRV"; do
  { printf 'SYSTEM F.DRV\nDISPLAY F.DRV\nMOUSEGAIN HIGH 3\nTEXTSIZE ABSOLUTE 2 2\n'; printf '\0'
    cat "$img"; } >"$seeds/drv/$(basename "$img" .DRV).in"
done
rm "$seeds/drv/BOTH.DRV"
# Result seeds: the JSON results of sample runs, with and without -D.
work=$(mktemp -d)
cp "$build"/samples/*.net "$build"/samples/*.lib "$work"/
(
  cd "$work"
  "$build/bin/kesto" board.net board2.net -D D.TXT -J "$seeds/json/board.json" || true
  "$build/bin/kesto" mixsch.net mixbrd.net -P mixparts.lib -J "$seeds/json/mixed.json" || true
  "$build/bin/vanto" faults.net -J "$seeds/json/faults.json" || true
) >/dev/null 2>&1
rm -rf "$work"

seed_of() {
  case $1 in
    fuzz_netlist|fuzz_kesto|fuzz_vanto|fuzz_nldump|fuzz_mixed) echo net ;;
    fuzz_msgfile) echo msg ;;
    fuzz_vantocfg) echo cfg ;;
    fuzz_drvimg) echo drv ;;
    fuzz_nlc|fuzz_prc) echo txt ;;
    fuzz_kicad2nl) echo kicad ;;
    fuzz_kicadpcb) echo kicadpcb ;;
    fuzz_partref) echo lib ;;
    fuzz_waivers) echo waivers ;;
    fuzz_nlhtml) echo json ;;
  esac
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
for t in "${targets[@]}"; do
  corpus=$fz/corpus/$t found=$fz/found/$t
  mkdir -p "$corpus" "$found"
  dict=()
  case $t in
    fuzz_nlc) dict=(-dict="$root/tests/fuzz/nlc.dict") ;;
    fuzz_prc) dict=(-dict="$root/tests/fuzz/prc.dict") ;;
    fuzz_vantocfg) dict=(-dict="$root/tests/fuzz/vantocfg.dict") ;;
    fuzz_waivers) dict=(-dict="$root/tests/fuzz/waivers.dict" -close_fd_mask=1) ;;
    fuzz_kicad2nl) dict=(-dict="$root/tests/fuzz/kicad.dict") ;;
    fuzz_kicadpcb) dict=(-dict="$root/tests/fuzz/kicadpcb.dict") ;;
    fuzz_nlhtml) dict=(-dict="$root/tests/fuzz/nlhtml.dict") ;;
    fuzz_kesto|fuzz_vanto|fuzz_mixed|fuzz_drvimg) dict=(-close_fd_mask=1) ;;  # the program's own lines
  esac
  fork=()
  [ -n "${FORK:-}" ] && fork=(-fork="$FORK" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  "$fz/$t" -max_total_time="$secs" -timeout="$timeout" -rss_limit_mb=2048 "${fork[@]}" \
    -print_final_stats=1 -artifact_prefix="$found/" "${dict[@]}" \
    "$corpus" "$seeds/$(seed_of "$t")" >"$fz/$t.log" 2>&1 &
done
wait || true

printf '%-14s %12s %8s %8s %8s  %s\n' target executions cov ft corpus found
for t in "${targets[@]}"; do
  log=$fz/$t.log
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1 || true)
  [ -n "$execs" ] || execs=$( (grep -o '^#[0-9]*' "$log" || true) | tail -1 | tr -d '#')
  cov=$( (grep -o 'cov: [0-9]*' "$log" || true) | tail -1 | cut -d' ' -f2)
  ft=$( (grep -o 'ft: [0-9]*' "$log" || true) | tail -1 | cut -d' ' -f2)
  corp=$(ls "$fz/corpus/$t" | wc -l)
  found=$(ls "$fz/found/$t" 2>/dev/null | tr '\n' ' ' || true)
  printf '%-14s %12s %8s %8s %8s  %s\n' "$t" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$corp" "${found:-none}"
done
