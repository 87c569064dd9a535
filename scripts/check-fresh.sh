#!/usr/bin/env bash
# Runs the README's two commands on a fresh, minimal Debian 12: makes a root
# with debootstrap from the configured Debian mirror, copies this checkout in
# and runs scripts/demo.sh and then scripts/test.sh inside it with chroot,
# printing each step's time. Run it whenever scripts/deps.sh changes (it is not
# part of CI). Needs root and debootstrap.
#
#   scripts/check-fresh.sh [work folder]      (default /var/tmp/trelvo-fresh)
#
# TRELVO_DEBIAN_MIRROR  the mirror (default: the first Debian one in apt's sources)
# TRELVO_FRESH_JOBS     parallel build and test jobs inside (default 6)
# TRELVO_KEEP_ROOT=1    keep the root afterwards (it is removed otherwise)
# Step logs go to <work folder>/logs/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-/var/tmp/trelvo-fresh}
jobs=${TRELVO_FRESH_JOBS:-6}
suite=bookworm

if [ "$(id -u)" -ne 0 ]; then
  echo "check-fresh.sh needs root (debootstrap, mounts and chroot)" >&2
  exit 1
fi
if ! command -v debootstrap >/dev/null; then
  echo "check-fresh.sh needs debootstrap (apt-get install debootstrap)" >&2
  exit 1
fi
case "$jobs" in '' | *[!0-9]*) echo "TRELVO_FRESH_JOBS must be a number" >&2; exit 2 ;; esac
case "$work" in /*) ;; *) work=$(pwd)/$work ;; esac

# The Debian mirror apt is configured with (deb822 .sources or sources.list).
find_mirror() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'tolower($1) == "uris:" { for (i = 2; i <= NF; i++) print $i }' "$f"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i !~ /^\[/) { print $i; break } }' "$f"
  done
}
mirror=${TRELVO_DEBIAN_MIRROR:-$(find_mirror | grep -E '^https?://[^ ]*/debian/?$' | head -n 1 || true)}
mirror=${mirror:-http://deb.debian.org/debian}
case "$mirror" in
  http://* | https://*) ;;
  *) echo "not an http(s) mirror URL: $mirror" >&2; exit 2 ;;
esac

target=$work/root
logs=$work/logs
if [ -e "$target" ]; then
  echo "$target exists: remove it (after unmounting anything below it) or choose another work folder" >&2
  exit 1
fi
mkdir -p "$target" "$logs"

mounted=()
mounted_below() {
  findmnt -rn -o TARGET | awk -v t="$1" '
    index($0, t) == 1 && (length($0) == length(t) || substr($0, length(t) + 1, 1) == "/") { found = 1 }
    END { exit !found }'
}
cleanup() {
  local i ok=1
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" 2>/dev/null || ok=0
  done
  mounted=()
  # Never remove the root while anything is still mounted below it.
  if [ "$ok" = 1 ] && ! mounted_below "$target"; then
    if [ "${TRELVO_KEEP_ROOT:-0}" != 1 ]; then
      rm -rf --one-file-system "$target"
    fi
  else
    echo "warning: something is still mounted below $target; it is left in place" >&2
  fi
}
trap cleanup EXIT

total_start=$(date +%s)
failed=0
# step <name> <command...>: runs a step with its output in logs/<name>.log
# unless it is a README command, whose output is shown.
step() {
  local name=$1 start end rc
  shift
  start=$(date +%s)
  echo "== $name"
  set +e
  if [ "$name" = demo.sh ] || [ "$name" = test.sh ]; then
    "$@" 2>&1 | tee "$logs/$name.log"
    rc=${PIPESTATUS[0]}
  else
    "$@" >"$logs/$name.log" 2>&1
    rc=$?
  fi
  set -e
  end=$(date +%s)
  if [ "$rc" -ne 0 ]; then
    echo "== $name: FAILED (exit $rc) after $((end - start)) s; log: $logs/$name.log"
    tail -n 30 "$logs/$name.log"
    failed=1
    return 1
  fi
  echo "== $name: $((end - start)) s"
}

in_root() {
  chroot "$target" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 TERM=dumb CMAKE_BUILD_PARALLEL_LEVEL="$jobs" CTEST_PARALLEL_LEVEL="$jobs" "$@"
}

copy_checkout() {
  mkdir -p "$target/src/trelvo"
  if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    # Tracked and new files as they are in the working tree; no build folders.
    (cd "$root" && git ls-files -z --cached --others --exclude-standard |
      tar --null --ignore-failed-read -T - -cf -) | tar -xf - -C "$target/src/trelvo"
  else
    (cd "$root" && tar --exclude='./build*' -cf - .) | tar -xf - -C "$target/src/trelvo"
  fi
}

deps_needs_root() {
  # As an unprivileged user deps.sh must stop and say that it needs root.
  local out
  if out=$(in_root setpriv --reuid=65534 --regid=65534 --clear-groups bash /src/trelvo/scripts/deps.sh 2>&1); then
    echo "deps.sh succeeded without root"
    return 1
  fi
  echo "$out"
  echo "$out" | grep -q "needs root"
}

echo "mirror $mirror, suite $suite, root $target, $jobs jobs"
step debootstrap debootstrap --variant=minbase "$suite" "$target" "$mirror" || exit 1
cp -L /etc/resolv.conf "$target/etc/resolv.conf"
mount -t proc proc "$target/proc" && mounted+=("$target/proc")
mount --bind /dev "$target/dev" && mounted+=("$target/dev")
mount --bind /dev/pts "$target/dev/pts" && mounted+=("$target/dev/pts")
mount -t sysfs sysfs "$target/sys" && mounted+=("$target/sys")
step copy copy_checkout || exit 1
step deps-needs-root deps_needs_root || exit 1
step demo.sh in_root bash /src/trelvo/scripts/demo.sh || true
step test.sh in_root bash /src/trelvo/scripts/test.sh || true
cleanup
trap - EXIT
total_end=$(date +%s)
if [ "$failed" -ne 0 ]; then
  echo "check-fresh: FAILED after $((total_end - total_start)) s"
  exit 1
fi
echo "check-fresh: both README commands passed on a fresh Debian 12 in $((total_end - total_start)) s"
