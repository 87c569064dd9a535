#!/usr/bin/env bash
# Installs the SDK from a build folder, moves the installed tree elsewhere,
# generates from its headers a program that calls every public operation once
# (tests/packaging/api_calls.py), builds it against the moved tree with
# pkg-config and runs it. Every operation must link and the program must run
# to its end.
#   api_consumer.sh <build folder> <work folder> [compile and link flags]
set -euo pipefail
build=$1
work=$2
flags=${3:-}
src=$(cd "$(dirname "$0")/../.." && pwd)

rm -rf "$work"
mkdir -p "$work/tmp"
cmake --install "$build" --prefix "$work/installed" >/dev/null
prefix=$work/prefix
mv "$work/installed" "$prefix"

python3 "$src/tests/packaging/api_calls.py" "$prefix/include" "$work/calls.cpp"
expected=$(grep -o 'called("' "$work/calls.cpp" | wc -l)
if [ "$expected" -lt 100 ]; then
  echo "the generated program calls only $expected operations: the header scan found too little" >&2
  exit 1
fi

read -r -a pc <<<"$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs trelvo)"
if ! c++ -std=c++17 -o "$work/calls" "$work/calls.cpp" "${pc[@]}" $flags 2>"$work/build.log"; then
  grep -E 'undefined reference|error' "$work/build.log" | sort -u | head -50 >&2
  echo "the program calling every public operation does not build against the installed SDK" >&2
  exit 1
fi

# Calls with plain arguments leave what they create to the library; leaks
# are not what this checks.
status=0
(cd "$work" && TMPDIR="$work/tmp" LD_LIBRARY_PATH="$prefix/lib" ASAN_OPTIONS="detect_leaks=0 ${ASAN_OPTIONS:-}" \
  timeout 240 "$work/calls") >"$work/stdout" 2>"$work/stderr" || status=$?
if [ "$status" -ne 0 ]; then
  tail -n 40 "$work/stderr" >&2
  echo "the program calling every public operation ended with status $status" \
    "(API_CALLS_VERBOSE=1 $work/calls names each call)" >&2
  exit 1
fi
if ! grep -qx "$expected public operations called" "$work/stdout"; then
  echo "expected \"$expected public operations called\", got:" >&2
  tail -n 5 "$work/stdout" >&2
  exit 1
fi
echo "api consumer: $expected public operations linked and called against the installed, moved SDK"
