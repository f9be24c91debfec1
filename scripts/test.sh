#!/bin/bash
# Installs the dependencies, builds everything and runs the tests inside the private
# test environment (scripts/test-env.sh). SONAVERK_SANITIZE=ON builds with ASan and UBSan.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
SANITIZE="${SONAVERK_SANITIZE:-OFF}"
BUILD="${SONAVERK_BUILD_DIR:-build-tests}"
# The tests' builds carry no debug information (it is most of the build's time and size and
# nobody reads it here); the sanitizer build keeps line tables for its backtraces' file:line.
DEBUG_INFO=none
if [ "$SANITIZE" = "ON" ]; then DEBUG_INFO=lines; fi
GENERATOR=()
if [ ! -f "$BUILD/CMakeCache.txt" ] && command -v ninja >/dev/null; then GENERATOR=(-G Ninja); fi
cmake -S . -B "$BUILD" "${GENERATOR[@]}" -DSONAVERK_SANITIZE="$SANITIZE" -DSONAVERK_TESTS=ON \
  -DSONAVERK_DEBUG_INFO="$DEBUG_INFO" >/dev/null
cmake --build "$BUILD" -j2
# Leaks inside the system's sound and X libraries are not ours to fix; memory errors are.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0:detect_odr_violation=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Every case runs once and a failure fails. Three cases run at a time: most of them spend their
# time waiting for real sound to play, so three keep two cores busy where two left them idle
# for much of the run. The cases labelled "realtime" record real sound from a real sound server
# while other cases run beside them on the same two cores; a server or a player that misses its
# deadline there shows up as a failed case now and then, so such a case runs once more. The
# summary at the end names each case that passed only on its second run, with its first
# failure; one that fails twice fails the command.
./scripts/test-env.sh ./scripts/ctest-once-more.py --retry-label realtime -- \
  --test-dir "$BUILD" --output-on-failure -j3 --timeout 300
