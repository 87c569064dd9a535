#!/usr/bin/env bash
# Installs the Debian packages the build needs that are missing. Quiet when
# nothing is missing; safe to run again.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libminizip-dev libssl-dev libxml2-dev
  libpng-dev libjpeg62-turbo-dev
  libeigen3-dev libprotobuf-dev protobuf-compiler
  libx11-dev
  libegl-dev libgl-dev libgl1-mesa-dri libegl-mesa0
  ffmpeg
  linux-libc-dev libopenni2-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
