#!/usr/bin/env bash
# Installs the SDK from a build folder, moves the installed tree elsewhere,
# takes the C++ example out of each of the installed docs/slam.md,
# docs/location.md and docs/scenes.md (the ```cpp block), builds it against
# the moved tree with pkg-config as the page says and runs it the way the page
# says (in the sample's folder, on its data). Each must build without
# warnings, run to its end and report success.
#   doc_snippets.sh <build folder> <work folder> [compile and link flags]
set -euo pipefail
build=$1
work=$2
flags=${3:-}

rm -rf "$work"
mkdir -p "$work/tmp"
cmake --install "$build" --prefix "$work/installed" >/dev/null
prefix=$work/prefix
mv "$work/installed" "$prefix"
docs=$prefix/share/doc/TrelvoSDK
read -r -a sdk <<<"$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs trelvo)"

status=0
for page in slam location scenes; do
  md=$docs/docs/$page.md
  if [ ! -f "$md" ]; then
    echo "the installed package lacks share/doc/TrelvoSDK/docs/$page.md" >&2
    exit 1
  fi
  awk '/^```cpp$/{on=1; n++; next} /^```$/{on=0} on && n==1' "$md" >"$work/$page.cpp"
  if [ ! -s "$work/$page.cpp" ]; then
    echo "docs/$page.md has no \`\`\`cpp example" >&2
    status=1
    continue
  fi
  extra=()
  [ "$page" = scenes ] && read -r -a extra <<<"$(pkg-config --cflags --libs Qt5WebKitWidgets) -fPIC"
  if ! c++ -std=c++17 -Wall -Wextra -Werror -o "$work/$page" "$work/$page.cpp" "${sdk[@]}" "${extra[@]}" $flags \
      2>"$work/$page.build.log"; then
    head -n 30 "$work/$page.build.log" >&2
    echo "the example of docs/$page.md does not build against the installed SDK" >&2
    status=1
    continue
  fi
  args=(data)
  if [ "$page" = scenes ]; then
    mkdir -p "$work/scene"
    args=("$docs/docs/dorv-bridge.js" "$work/scene")
  fi
  run=0
  (cd "$docs/examples" && TMPDIR="$work/tmp" HOME="$work/tmp" LD_LIBRARY_PATH="$prefix/lib" QT_QPA_PLATFORM=offscreen \
    ASAN_OPTIONS="detect_leaks=0 ${ASAN_OPTIONS:-}" timeout 120 "$work/$page" "${args[@]}") \
    >"$work/$page.out" 2>"$work/$page.err" || run=$?
  if [ "$run" -ne 0 ]; then
    cat "$work/$page.out" >&2
    tail -n 20 "$work/$page.err" >&2
    echo "the example of docs/$page.md ended with status $run" >&2
    status=1
    continue
  fi
  echo "docs/$page.md example: $(tail -n 1 "$work/$page.out")"
done
exit $status
