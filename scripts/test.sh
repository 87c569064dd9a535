#!/usr/bin/env bash
# Installs what is missing (as root), builds everything in build/ (or
# $TRELVO_BUILD_DIR) and runs all tests. Extra arguments go to the CMake
# configure step (e.g. -DTRELVO_SANITIZE=address,undefined).
# Output: build and test progress, failures with their output, the summary
# (the full test log is in <build>/Testing/Temporary/LastTest.log).
# CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL limit the parallel jobs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TRELVO_BUILD_DIR:-$root/build}
san=
for a in "$@"; do case "$a" in -DTRELVO_SANITIZE=*) san=${a#-DTRELVO_SANITIZE=};; esac; done
if [ -n "$san" ]; then
  # Reports from system libraries we call but do not own (also while the
  # build lists each test binary's tests).
  # Tests ask for impossible allocations on purpose: they must fail, not abort.
  export TSAN_OPTIONS="suppressions=$root/scripts/sanitizers/tsan.supp allocator_may_return_null=1 ${TSAN_OPTIONS:-}"
  export ASAN_OPTIONS="allocator_may_return_null=1 ${ASAN_OPTIONS:-}"
  export LSAN_OPTIONS="suppressions=$root/scripts/sanitizers/lsan.supp ${LSAN_OPTIONS:-}"
fi

# The plain test build fails when the compiler warns (ccache replays the
# warnings of cached objects); sanitizer builds may warn where the plain one
# does not and only report them.
buildlog=$(mktemp)
set +e
TRELVO_DEPS=test TRELVO_BUILD_DIR=$build bash "$root/scripts/build.sh" \
  -DBUILD_TESTING=ON -DTRELVO_BUILD_TESTS=ON -DTRELVO_BUILD_BENCH=ON "$@" 2>&1 | tee "$buildlog"
status=${PIPESTATUS[0]}
set -e
warned=0
grep -qE ': warning: ' "$buildlog" && warned=1
rm -f "$buildlog"
[ "$status" -eq 0 ] || exit "$status"
if [ -z "$san" ] && [ "$warned" = 1 ]; then
  echo "The build printed compiler warnings (above): the tree builds without them" >&2
  exit 1
fi

# The window tests draw on an X server of their own: Xvfb on a free display,
# no TCP, stopped by its pid when this script ends.
xvfb_pid=
stop_xvfb() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}
trap stop_xvfb EXIT
displayfile=$(mktemp)
Xvfb -displayfd 3 -nolisten tcp -screen 0 1920x1200x24 3>"$displayfile" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$displayfile" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$displayfile" ]; then
  rm -f "$displayfile"
  echo "Xvfb did not start (scripts/deps.sh test installs it)" >&2
  exit 1
fi
export DISPLAY=":$(head -n 1 "$displayfile")"
rm -f "$displayfile"

cd "$build"
jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}
if [ "${TRELVO_VERBOSE:-0}" = 1 ]; then
  ctest --output-on-failure -j "$jobs" --timeout 300
  exit
fi
ctest --output-on-failure -j "$jobs" --timeout 300 2>&1 | awk -v mode=test -f "$root/scripts/quiet.awk"
