#!/usr/bin/env bash
# Renders the OpenGL reference scenes again and writes them to
# tests/data/opengl/*.png. Look at each picture before committing it.
#   scripts/make_gl_references.sh [build folder]
set -euo pipefail
build="${1:-${TRELVO_BUILD_DIR:-build}}"
ninja -C "$build" tests_engine
TRELVO_WRITE_GL_REFERENCES=1 "$build/tests/tests_engine" --gtest_filter='GLSceneTest.*'
ls -l "$(dirname "$0")/../tests/data/opengl"
