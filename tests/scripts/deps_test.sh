#!/usr/bin/env bash
# The package check of scripts/deps.sh as a user without root sees it:
# a missing package gives the one install line and exit 1, nothing else;
# with the packages present it prints nothing. Missing packages are faked
# (PCB_DEPS_FAKE_MISSING), so nothing is ever removed or installed here.
set -u
deps=${1:?usage: deps_test.sh path/to/deps.sh}
fail=0
check() { # name, expected rc, expected stdout, expected stderr, command...
  local name=$1 rc=$2 out=$3 err=$4; shift 4
  local got_out got_err got_rc
  got_out=$("$@" 2>/tmp/deps_test_err.$$); got_rc=$?
  got_err=$(cat /tmp/deps_test_err.$$); rm -f /tmp/deps_test_err.$$
  if [ "$got_rc" != "$rc" ] || [ "$got_out" != "$out" ] || [ "$got_err" != "$err" ]; then
    echo "FAIL $name: rc=$got_rc stdout='$got_out' stderr='$got_err'"; fail=1
  else
    echo "ok   $name"
  fi
}
line="missing Debian packages; install them with: sudo apt-get install"
check "nothing missing" 0 "" "" env -u PCB_DEPS_FAKE_MISSING "$deps" test
check "one test package" 1 "" "$line libgtest-dev" \
  env PCB_DEPS_FAKE_MISSING="libgtest-dev" "$deps" test
check "test package, build only" 0 "" "" env PCB_DEPS_FAKE_MISSING="libgtest-dev" "$deps" build
check "several, in list order" 1 "" "$line nlohmann-json3-dev libbenchmark-dev" \
  env PCB_DEPS_FAKE_MISSING="libbenchmark-dev nlohmann-json3-dev" "$deps" test
check "unknown kind" 2 "" "usage: scripts/deps.sh build|test|list" "$deps" all
listed=$("$deps" list | wc -l)
[ "$listed" -ge 9 ] || { echo "FAIL list: $listed lines"; fail=1; }
exit $fail
