#!/usr/bin/env bash
# Installs what is missing, builds everything and runs all tests.
# Extra arguments go to the CMake configure step (e.g. -DTRELVO_SANITIZE=address,undefined).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TRELVO_BUILD_DIR:-$root/build}
bash "$root/scripts/build.sh" -DTRELVO_BUILD_TESTS=ON -DTRELVO_BUILD_BENCH=ON "$@"

# The sample program builds against the installed package, as an application would.
prefix="$build/_install"
cmake --install "$build" --prefix "$prefix" >/dev/null
san=
for a in "$@"; do case "$a" in -DTRELVO_SANITIZE=*) san=${a#-DTRELVO_SANITIZE=};; esac; done
if [ -n "$san" ]; then
  # Reports from system libraries we call but do not own.
  # Tests ask for impossible allocations on purpose: they must fail, not abort.
  export TSAN_OPTIONS="suppressions=$root/scripts/sanitizers/tsan.supp allocator_may_return_null=1 ${TSAN_OPTIONS:-}"
  export ASAN_OPTIONS="allocator_may_return_null=1 ${ASAN_OPTIONS:-}"
  export LSAN_OPTIONS="suppressions=$root/scripts/sanitizers/lsan.supp ${LSAN_OPTIONS:-}"
fi
cmake -S "$root/examples" -B "$build/_examples" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  ${san:+-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=$san} >/dev/null
cmake --build "$build/_examples" >/dev/null
LD_LIBRARY_PATH="$prefix/lib" "$build/_examples/trelvo_sample" "$root/examples/data" >/dev/null
echo "sample program: built against the installed package and ran"

(cd "$build" && ctest --output-on-failure -j "$(nproc)" --timeout 300)
