#!/bin/bash
# Installs the dependencies, builds the program and starts it.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -DSONAVERK_TESTS=OFF -DSONAVERK_BENCH=OFF >/dev/null
cmake --build build -j2 --target sonaverk
exec ./build/app/sonaverk
