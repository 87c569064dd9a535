#!/usr/bin/env bash
# Runs the test suite under the sanitizers: ASan+UBSan in build-asan/, TSan in build-tsan/.
# With an argument (asan or tsan) only that one. The debug variant (TrelvoSDKd)
# is left out: it is the same sources again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
which=${1:-all}
if [ "$which" = all ] || [ "$which" = asan ]; then
  TRELVO_BUILD_DIR=$root/build-asan bash "$root/scripts/test.sh" -DTRELVO_SANITIZE=address,undefined -DTRELVO_BUILD_BENCH=OFF -DTRELVO_BUILD_DEBUG_VARIANT=OFF
fi
if [ "$which" = all ] || [ "$which" = tsan ]; then
  TRELVO_BUILD_DIR=$root/build-tsan bash "$root/scripts/test.sh" -DTRELVO_SANITIZE=thread -DTRELVO_BUILD_BENCH=OFF -DTRELVO_BUILD_DEBUG_VARIANT=OFF
fi
