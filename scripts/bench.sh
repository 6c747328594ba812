#!/bin/bash
# Builds the benchmarks optimised (build/bench) and runs them all, or those
# named: scripts/bench.sh [NAME...] -- [Google Benchmark flags]
#   e.g. scripts/bench.sh bench_query -- --benchmark_filter=Common
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${CERTPICK_BENCH_BUILD:-$repo/build/bench}
names=()
while [[ $# -gt 0 && $1 != -- ]]; do names+=("$1"); shift; done
[[ ${1:-} == -- ]] && shift
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCERTPICK_BENCH=ON \
    -DCERTPICK_TESTS=OFF -DCERTPICK_TOOLS=OFF >/dev/null
cmake --build "$build" --target benchmarks -j"$(nproc)"
if [[ ${#names[@]} -eq 0 ]]; then
    for source in "$repo"/bench/*.cpp; do
        [[ -e $source ]] && names+=("$(basename "$source" .cpp)")
    done
fi
if [[ ${#names[@]} -eq 0 ]]; then
    echo "no benchmarks in bench/"
    exit 0
fi
for name in "${names[@]}"; do
    echo "== $name"
    "$build/bin/$name" "$@"
done
