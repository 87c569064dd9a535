#!/usr/bin/env bash
# Installs what is missing (as root), builds the SDK in build-demo/ (or
# $TRELVO_BUILD_DIR) without tests and benchmarks, installs it into
# build-demo/_install, builds the sample program against the installed package
# and runs it on the shipped sample data (examples/data).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TRELVO_BUILD_DIR:-$root/build-demo}
TRELVO_DEPS=base TRELVO_BUILD_DIR=$build bash "$root/scripts/build.sh" \
  -DBUILD_TESTING=OFF -DTRELVO_BUILD_BENCH=OFF "$@"
prefix="$build/_install"
cmake --install "$build" --prefix "$prefix" >/dev/null
cmake -S "$root/examples" -B "$build/_examples" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$build/_examples" >/dev/null
echo "sample program: $build/_examples/trelvo_sample data (in examples/)"
cd "$root/examples"
LD_LIBRARY_PATH="$prefix/lib" exec "$build/_examples/trelvo_sample" data
