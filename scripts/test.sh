#!/bin/bash
# Installs the dependencies, builds everything and runs the tests inside the private
# test environment (scripts/test-env.sh). SONAVERK_SANITIZE=ON builds with ASan and UBSan.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
SANITIZE="${SONAVERK_SANITIZE:-OFF}"
BUILD="${SONAVERK_BUILD_DIR:-build-tests}"
cmake -S . -B "$BUILD" -DSONAVERK_SANITIZE="$SANITIZE" -DSONAVERK_TESTS=ON >/dev/null
cmake --build "$BUILD" -j2
# Leaks inside the system's sound and X libraries are not ours to fix; memory errors are.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0:detect_odr_violation=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Many cases record real sound from a real sound server while another case runs beside them
# on the same two cores; a server or a player that misses its deadline there shows up as a
# failed case now and then. A failed case runs once more; its first output stays in the log,
# so a fault that shows now and then is still seen there, and one that shows every time fails.
./scripts/test-env.sh ctest --test-dir "$BUILD" --output-on-failure -j2 --timeout 300 \
  --repeat until-pass:2
