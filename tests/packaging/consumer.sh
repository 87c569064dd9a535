#!/usr/bin/env bash
# Installs the SDK from a build folder, moves the installed tree elsewhere,
# builds the installed copy of the sample program against it the way an
# application does and runs it on the installed data. Its output must be the
# README's sample output and it must print nothing on standard error. The
# installed documentation must be there beside it.
#   consumer.sh cmake|pkg-config|cmake-debug|pkg-config-debug <build folder> <work folder> [link flags]
# The -debug kinds build the sample against TrelvoSDKd (the CMake target
# TrelvoSDK::TrelvoSDKd, the pkg-config name trelvod).
set -euo pipefail
kind=$1
target=TrelvoSDK::TrelvoSDK
pcname=trelvo
case "$kind" in
  *-debug) kind=${kind%-debug}; target=TrelvoSDK::TrelvoSDKd; pcname=trelvod ;;
esac
build=$2
work=$3
linkflags=${4:-}
src=$(cd "$(dirname "$0")/../.." && pwd)

rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
docs=$prefix/share/doc/TrelvoSDK
case "$kind" in
  cmake)
    cmake --install "$build" --prefix "$work/installed" >/dev/null
    mv "$work/installed" "$prefix"
    cmake -S "$docs/examples" -B "$work/sample" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" -DTRELVO_SDK_TARGET="$target" \
      ${linkflags:+"-DCMAKE_EXE_LINKER_FLAGS=$linkflags"} >/dev/null
    cmake --build "$work/sample" >/dev/null
    exe=$work/sample/trelvo_sample
    ;;
  pkg-config)
    cmake --install "$build" --prefix "$work/installed" --strip >/dev/null
    mv "$work/installed" "$prefix"
    read -r -a flags <<<"$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs "$pcname")"
    c++ -std=c++17 -o "$work/trelvo_sample" "$docs/examples/sample.cpp" "${flags[@]}" $linkflags
    exe=$work/trelvo_sample
    ;;
  *)
    echo "usage: $0 cmake|pkg-config|cmake-debug|pkg-config-debug <build folder> <work folder> [link flags]" >&2
    exit 2
    ;;
esac

# The documentation and the sample's sources and data, as in the source tree.
for f in README.md docs/conventions.md docs/configuration.md docs/slam.md docs/location.md docs/scenes.md \
  docs/dorv-bridge.js docs/recordings.md docs/errors.md docs/bindings.md docs/meshpress.md \
  docs/Doxyfile docs/images/marker-id-3.png \
  docs/images/marker-id-3-axes.png examples/CMakeLists.txt examples/sample.cpp; do
  if ! cmp -s "$src/$f" "$docs/$f"; then
    echo "the installed package lacks share/doc/TrelvoSDK/$f (or it differs from the source tree's)" >&2
    exit 1
  fi
done
if ! diff -r "$src/examples/data" "$docs/examples/data" >/dev/null; then
  echo "the installed sample data differs from examples/data" >&2
  exit 1
fi

# The screenshots go into a new folder in the temp folder: this one's.
mkdir -p "$work/tmp"
(cd "$docs/examples" && TMPDIR="$work/tmp" LD_LIBRARY_PATH="$prefix/lib" "$exe" data) >"$work/stdout" 2>"$work/stderr"
if [ -s "$work/stderr" ]; then
  echo "the sample wrote to standard error:" >&2
  cat "$work/stderr" >&2
  exit 1
fi

# The README's block under "## Sample output"; render steps and frame rates
# depend on timing, the screenshot folder's name is random.
mask() { sed -E -e '/^(render steps|rendering frame rate)/ s/[0-9]+/N/g' -e 's/^(screenshots folder: ).*/\1F/'; }
awk '/^## /{on = ($0 == "## Sample output"); next} on && /^    /{print substr($0, 5)}' "$docs/README.md" |
  mask >"$work/expected"
mask <"$work/stdout" >"$work/actual"
if [ ! -s "$work/expected" ]; then
  echo "README.md has no sample output block" >&2
  exit 1
fi
if ! diff -u "$work/expected" "$work/actual"; then
  echo "the sample's output differs from README.md's sample output (above: - README, + sample)" >&2
  exit 1
fi
for n in 1 2 3; do
  if ! ls "$work"/tmp/trelvo-sample-*/screenshot_$n.png >/dev/null 2>&1; then
    echo "the sample saved no screenshot_$n.png in a trelvo-sample-* folder of \$TMPDIR" >&2
    exit 1
  fi
done

# The usage text, and a clear failure without data.
# grep reads to the end: with pipefail, an early exit would fail the writer.
LD_LIBRARY_PATH="$prefix/lib" "$exe" --help | grep '^usage: ' >/dev/null
if LD_LIBRARY_PATH="$prefix/lib" "$exe" "$work/no-such-folder" >/dev/null 2>"$work/missing"; then
  echo "the sample succeeded without its data folder" >&2
  exit 1
fi
grep -q 'no sample data' "$work/missing"
if ! ldd "$exe" | grep "lib${target#TrelvoSDK::}\.so" >/dev/null; then
  echo "the sample does not load lib${target#TrelvoSDK::}.so" >&2
  exit 1
fi
echo "$kind consumer ($target): built against the installed package and printed the README's output"
