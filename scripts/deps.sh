#!/usr/bin/env bash
# The project's one list of the Debian packages it needs, and their check.
#
#   scripts/deps.sh build   what building the programs and tools needs
#   scripts/deps.sh test    that, and what building and running the tests needs
#
# Every package is named once below with what it is for. With everything
# present the check prints nothing. As root (CI, containers) whatever is
# missing is installed quietly with apt-get and one line says what; as any
# other user the one command to run is printed and the script exits 1.
#
# PCB_DEPS_FAKE_MISSING="pkg ..." treats those packages as absent (for the
# script's own test; nothing is installed then, whoever runs it).
set -euo pipefail

kind=${1:-test}

# package | what it is for | how to tell it is present
build_pkgs=(
  "g++|the C++20 compiler|cmd:g++"
  "cmake|the build|cmd:cmake"
  "ninja-build|a faster build (make is used without it)|cmd:ninja"
  "libncurses-dev|the terminal of the interactive screens|file:/usr/include/curses.h"
  "nlohmann-json3-dev|the JSON results of both programs|file:/usr/include/nlohmann/json.hpp"
  "liblemon-dev|the pairing of nets in kesto's differences (-D): maximum-weight matching (LEMON)|file:/usr/include/lemon/matching.h"
  "libgraphviz-dev|the layout of the drawings on the pages nlhtml writes (Graphviz)|file:/usr/include/graphviz/gvc.h"
)
test_pkgs=(
  "libgtest-dev|the unit and end-to-end tests (GoogleTest)|file:/usr/include/gtest/gtest.h"
  "libbenchmark-dev|the benchmarks (Google Benchmark)|file:/usr/include/benchmark/benchmark.h"
  "python3-jsonschema|checking the JSON results against their schemas|py:jsonschema"
  "ncurses-base|the vt100 terminal description of the pseudo-terminal tests|terminfo:v/vt100"
  "chromium|opening the pages in a real browser (headless) in the page tests|cmd:chromium"
)

present() {
  local pkg=$1 how=$2
  case " ${PCB_DEPS_FAKE_MISSING:-} " in *" $pkg "*) return 1 ;; esac
  case $how in
    cmd:*) command -v "${how#cmd:}" >/dev/null 2>&1 ;;
    file:*) [ -e "${how#file:}" ] ;;
    terminfo:*) [ -e "/lib/terminfo/${how#terminfo:}" ] || [ -e "/usr/share/terminfo/${how#terminfo:}" ] ;;
    py:*) # Debian's modules serve the system interpreter, which may not be the first python3 on PATH
      /usr/bin/python3 -c "import ${how#py:}" >/dev/null 2>&1 ||
        python3 -c "import ${how#py:}" >/dev/null 2>&1 ;;
    *) return 1 ;;
  esac
}

case $kind in
  build) wanted=("${build_pkgs[@]}") ;;
  test) wanted=("${build_pkgs[@]}" "${test_pkgs[@]}") ;;
  list) for e in "${build_pkgs[@]}" "${test_pkgs[@]}"; do
          IFS='|' read -r p why _ <<<"$e"; printf '%-20s %s\n' "$p" "$why"; done
        exit 0 ;;
  *) echo "usage: scripts/deps.sh build|test|list" >&2; exit 2 ;;
esac

missing=()
for e in "${wanted[@]}"; do
  IFS='|' read -r pkg _ how <<<"$e"
  present "$pkg" "$how" || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ -n "${PCB_DEPS_FAKE_MISSING:-}" ] || [ "$(id -u)" -ne 0 ]; then
  echo "missing Debian packages; install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
log=$(mktemp)
trap 'rm -f "$log"' EXIT
install() { apt-get install -y -qq --no-install-recommends "${missing[@]}" >"$log" 2>&1; }
# A fresh machine may not have the package lists yet.
if ! install && ! { apt-get update -qq >"$log" 2>&1 && install; }; then
  cat "$log" >&2
  echo "could not install: ${missing[*]}" >&2
  exit 1
fi
echo "installed: ${missing[*]}"
