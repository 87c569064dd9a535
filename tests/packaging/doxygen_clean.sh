#!/usr/bin/env bash
# Runs doxygen on docs/Doxyfile as "cd docs && doxygen" does, with the output
# in a folder of the build, and fails on any warning.
#   doxygen_clean.sh <doxygen> <docs folder> <output folder>
set -euo pipefail
doxygen=$1
docs=$2
out=$3
rm -rf "$out"
mkdir -p "$out"
cd "$docs"
(cat Doxyfile; echo "OUTPUT_DIRECTORY = $out") | "$doxygen" - >"$out/doxygen.log" 2>"$out/warnings.log"
if [ -s "$out/warnings.log" ]; then
  head -n 40 "$out/warnings.log" >&2
  echo "doxygen warned $(wc -l <"$out/warnings.log") times (above: the first lines)" >&2
  exit 1
fi
echo "doxygen: reference pages without warnings"
