#!/bin/bash
# Installs the dependencies, builds the program and starts it.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
GENERATOR=()
if [ ! -f build/CMakeCache.txt ] && command -v ninja >/dev/null; then GENERATOR=(-G Ninja); fi
cmake -S . -B build "${GENERATOR[@]}" -DSONAVERK_TESTS=OFF -DSONAVERK_BENCH=OFF >/dev/null
cmake --build build -j2 --target sonaverk
if [ -z "${DISPLAY:-}" ]; then
  echo "Built ./build/app/sonaverk. It needs an X11 desktop session (DISPLAY is not set), so it was not started." >&2
  exit 1
fi
exec ./build/app/sonaverk
