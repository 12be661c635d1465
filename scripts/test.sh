#!/usr/bin/env bash
# Builds everything twice (plain, and with AddressSanitizer + UndefinedBehaviorSanitizer)
# and runs all unit and end-to-end tests in both builds.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh test
jobs=$(nproc 2>/dev/null || echo 2)
gen=()
command -v ninja >/dev/null 2>&1 && gen=(-G Ninja)

run() {
  local dir=$1; shift
  cmake -S . -B "$dir" "${gen[@]}" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs")
}

# Both options given: the build directory is shared with samples.sh, which
# turns them off, and CMake keeps cached options.
run build -DPCB_TESTS=ON -DPCB_BENCH=ON "$@"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run build-asan -DPCB_SANITIZE=ON -DPCB_TESTS=ON -DPCB_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug "$@"
