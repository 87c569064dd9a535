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
TRELVO_DEPS=test TRELVO_BUILD_DIR=$build bash "$root/scripts/build.sh" \
  -DBUILD_TESTING=ON -DTRELVO_BUILD_TESTS=ON -DTRELVO_BUILD_BENCH=ON "$@"

san=
for a in "$@"; do case "$a" in -DTRELVO_SANITIZE=*) san=${a#-DTRELVO_SANITIZE=};; esac; done
if [ -n "$san" ]; then
  # Reports from system libraries we call but do not own.
  # Tests ask for impossible allocations on purpose: they must fail, not abort.
  export TSAN_OPTIONS="suppressions=$root/scripts/sanitizers/tsan.supp allocator_may_return_null=1 ${TSAN_OPTIONS:-}"
  export ASAN_OPTIONS="allocator_may_return_null=1 ${ASAN_OPTIONS:-}"
  export LSAN_OPTIONS="suppressions=$root/scripts/sanitizers/lsan.supp ${LSAN_OPTIONS:-}"
fi

cd "$build"
jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}
if [ "${TRELVO_VERBOSE:-0}" = 1 ]; then
  exec ctest --output-on-failure -j "$jobs" --timeout 300
fi
ctest --output-on-failure -j "$jobs" --timeout 300 2>&1 | awk -v mode=test -f "$root/scripts/quiet.awk"
