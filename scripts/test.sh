#!/usr/bin/env bash
# Installs what is missing, builds and runs every test (GUI tests run offscreen).
# --sanitize: the same tests on a build with AddressSanitizer and UndefinedBehaviorSanitizer (build-sanitize/).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build
if [ "${1:-}" = --sanitize ]; then
    export ZORVANE_SANITIZE=1
    dir=build-sanitize
    # Qt's and fontconfig's own allocations at exit are not ours to chase; every other report fails the test.
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
fi
scripts/install-deps.sh
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp/runtime-$(id -u)}
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
ctest --test-dir "$dir" --output-on-failure -j2
# The fuzz targets build with clang (build-fuzz/) and each runs briefly: long runs are scripts/fuzz.sh's.
if [ "${1:-}" != --sanitize ]; then
    scripts/fuzz.sh all "${ZORVANE_FUZZ_SECONDS:-2}"
fi
