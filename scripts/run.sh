#!/bin/bash
# Installs the dependencies, builds the program and starts it.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -DSONAVERK_TESTS=OFF -DSONAVERK_BENCH=OFF >/dev/null
cmake --build build -j2 --target sonaverk
if [ -z "${DISPLAY:-}" ]; then
  echo "Built ./build/app/sonaverk. It needs an X11 desktop session (DISPLAY is not set), so it was not started." >&2
  exit 1
fi
exec ./build/app/sonaverk
