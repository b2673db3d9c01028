#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan and UBSan on) into build-fuzz/ and runs one of them:
#   scripts/fuzz.sh TARGET SECONDS     TARGET: dialect, date, amount, queryfilter, template, excel, csv
#   scripts/fuzz.sh all SECONDS        each target in turn, SECONDS each
#   scripts/fuzz.sh build              builds only
# The seeds are in fuzz/corpus/TARGET; what a run learns goes to build-fuzz/corpus/TARGET, so the next run starts
# from there. An input that breaks a property or crashes is kept as build-fuzz/findings/TARGET/crash-* and the
# script fails; reproduce it with build-fuzz/fuzz/fuzz_TARGET FILE.
set -euo pipefail
cd "$(dirname "$0")/.."
targets=(dialect date amount queryfilter template excel csv)
what=${1:?usage: scripts/fuzz.sh TARGET|all|build [SECONDS]}

opts=(-DZORVANE_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++)
command -v ccache >/dev/null && opts+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-fuzz -G Ninja "${opts[@]}" >/dev/null
cmake --build build-fuzz -j2 >build-fuzz/build.log 2>&1 || { tail -n 60 build-fuzz/build.log >&2; exit 1; }
[ "$what" = build ] && exit 0

seconds=${2:?usage: scripts/fuzz.sh TARGET SECONDS}
[ "$what" = all ] && run=("${targets[@]}") || run=("${what#fuzz_}")
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
for t in "${run[@]}"; do
    [ -x "build-fuzz/fuzz/fuzz_$t" ] || { echo "no fuzz target '$t' (one of: ${targets[*]})" >&2; exit 2; }
    mkdir -p "build-fuzz/corpus/$t" "build-fuzz/findings/$t"
    dict=()
    [ -f "fuzz/$t.dict" ] && dict=(-dict="fuzz/$t.dict")
    echo "fuzz_$t: $seconds s"
    log="build-fuzz/findings/$t/last-run.log"
    if ! "build-fuzz/fuzz/fuzz_$t" "build-fuzz/corpus/$t" "fuzz/corpus/$t" "${dict[@]}" -max_total_time="$seconds" \
        -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="build-fuzz/findings/$t/" >"$log" 2>&1; then
        tail -n 40 "$log" >&2
        echo "fuzz_$t found a fault: see build-fuzz/findings/$t/" >&2
        exit 1
    fi
    grep -aE '^(stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
done
