#!/bin/bash
# Times this tree's library against the one of an earlier revision in one
# process: the baseline's shared library is built (Release, as the
# benchmarks are) from a worktree of REV and loaded beside ours by the
# benchmark programs (CERTPICK_BENCH_BASELINE, bench/support/library.h),
# which register every case of ours for both, time them interleaved on the
# same inputs and print ours/baseline per case.
#   scripts/bench-baseline.sh REV [NAME...] [-- Google Benchmark flags]
#   e.g. scripts/bench-baseline.sh be95a50 query_bench -- --benchmark_filter='ours|baseline'
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
rev=${1:?usage: scripts/bench-baseline.sh REV [NAME...] [-- flags]}
shift
work=$repo/build/bench-baseline
base=$work/base
mkdir -p "$work"
git -C "$repo" worktree remove --force "$base" 2>/dev/null || true
git -C "$repo" worktree add --detach "$base" "$rev" >/dev/null
trap 'git -C "$repo" worktree remove --force "$base"' EXIT
cmake -S "$base" -B "$work/lib" -DCMAKE_BUILD_TYPE=Release -DCERTPICK_LIBRARY_ONLY=ON >/dev/null
cmake --build "$work/lib" -j"$(nproc)" >/dev/null
CERTPICK_BENCH_BASELINE=$work/lib/bin/libcertpick.so.0 "$repo/scripts/bench.sh" "$@"
