#!/usr/bin/env bash
# Installs what is missing, builds the SDK, installs it into build/_install and
# runs the sample program against it on the shipped sample data.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TRELVO_BUILD_DIR:-$root/build}
bash "$root/scripts/build.sh" -DTRELVO_BUILD_TESTS=OFF -DTRELVO_BUILD_BENCH=OFF
prefix="$build/_install"
cmake --install "$build" --prefix "$prefix" >/dev/null
cmake -S "$root/examples" -B "$build/_examples" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$build/_examples" >/dev/null
LD_LIBRARY_PATH="$prefix/lib" exec "$build/_examples/trelvo_sample" "$root/examples/data"
