#!/usr/bin/env bash
# Installs the Debian packages that are missing.
#   deps.sh        what building and running the library and the sample need
#   deps.sh test   that, plus the test and benchmark packages (assimp's program
#                  writes the converter's FBX test models;
#                  OpenCV makes the cross-sensor and detection test frames,
#                  opencv-doc carries the photos they show, and both are
#                  benchmark peers; Ceres Solver is the bundle-adjustment
#                  benchmark peer, Embree the ray-query benchmark peer; the
#                  OpenCL loader and PoCL's CPU device run the accelerator's
#                  OpenCL back-end, which the library opens at run time only
#                  when present; doxygen checks the headers' reference pages)
# Quiet when nothing is missing; safe to run again. Installing needs root.
set -euo pipefail

# Build tools, the libraries the SDK links and what it uses at run time
# (Mesa's EGL and GL drivers, the ffmpeg program that plays movie sources,
# OpenCV's face cascades in opencv-data for face detection, the CA
# certificates HTTPS requests are verified against); meshpress
# imports models through Assimp; the desktop DORV host is a Qt WebKit
# view with Qt Multimedia sounds.
BASE=(
  build-essential cmake ninja-build pkg-config ccache
  zlib1g-dev libminizip-dev libssl-dev libxml2-dev
  libcurl4-openssl-dev libjsoncpp-dev ca-certificates
  libpng-dev libjpeg62-turbo-dev
  libeigen3-dev libprotobuf-dev protobuf-compiler
  libx11-dev
  libxrandr-dev libxxf86vm-dev
  libegl-dev libgl-dev libopengl-dev libgl1-mesa-dri libegl-mesa0
  linux-libc-dev libopenni2-dev
  libzxing-dev libtesseract-dev libleptonica-dev tesseract-ocr-eng
  ffmpeg
  libopencv-dev opencv-data
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev libasound2-dev
  libassimp-dev
  opencl-c-headers libsimde-dev
  qtbase5-dev libqt5webkit5-dev qtmultimedia5-dev
)
TEST=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libfreetype-dev fonts-dejavu-core
  python3 python3-protobuf clang
  assimp-utils
  xvfb libxtst-dev
  opencv-doc libzint-dev libzbar-dev
  libceres-dev libembree-dev libvisp-mbt-dev
  ocl-icd-libopencl1 pocl-opencl-icd
  libcpp-httplib-dev openssl
  openjdk-17-jdk-headless
  doxygen
)

case "${1:-}" in
  "") packages=("${BASE[@]}") ;;
  test) packages=("${BASE[@]}" "${TEST[@]}") ;;
  *) echo "usage: $0 [test]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "scripts/deps.sh needs root to install the missing packages: ${missing[*]}" >&2
  echo "Run it as root (or install them yourself), then run this command again." >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
