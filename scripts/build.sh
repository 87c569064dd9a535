#!/usr/bin/env bash
# Installs what is missing, configures and builds the SDK into build/ (or
# $TRELVO_BUILD_DIR). Extra arguments go to the CMake configure step.
# TRELVO_DEPS=base installs only what the library and the sample need (the
# default also installs the test and benchmark packages).
# CMAKE_BUILD_PARALLEL_LEVEL limits the number of parallel jobs;
# TRELVO_VERBOSE=1 shows every build line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TRELVO_BUILD_DIR:-$root/build}
case "${TRELVO_DEPS:-test}" in
  base) bash "$root/scripts/deps.sh" ;;
  *) bash "$root/scripts/deps.sh" test ;;
esac
cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
if [ "${TRELVO_VERBOSE:-0}" = 1 ]; then
  cmake --build "$build" -j "$jobs"
else
  cmake --build "$build" -j "$jobs" | awk -v mode=build -f "$root/scripts/quiet.awk"
fi
