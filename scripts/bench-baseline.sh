#!/bin/bash
# Times this tree's library against the one of an earlier revision in one
# process: the baseline's shared library is built (Release, as the
# benchmarks are) from a worktree of REV and loaded beside ours by the
# benchmark programs (CERTPICK_BENCH_BASELINE, bench/support/library.h),
# which register every case of ours for both, time them interleaved on the
# same inputs and print ours/baseline per case. This tree's library is
# loaded the same way, from a copy (CERTPICK_BENCH_OURS), so that the two
# are called alike; and as the build in the first place comes out a few
# percent slower on some cases even when both places hold the same library,
# every program runs twice, the second time with the two builds swapped
# ("ours" then is REV): the cost of the change is the geometric mean of the
# first ratio and the inverse of the second.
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
build=${CERTPICK_BENCH_BUILD:-$repo/build/bench}
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCERTPICK_BENCH=ON -DCERTPICK_TESTS=OFF \
    -DCERTPICK_TOOLS=OFF >/dev/null
cmake --build "$build" --target certpick -j"$(nproc)" >/dev/null
cp "$build/bin/libcertpick.so.0" "$work/ours.so"
echo "==== this tree as ours, $rev as baseline"
CERTPICK_BENCH_OURS=$work/ours.so CERTPICK_BENCH_BASELINE=$work/lib/bin/libcertpick.so.0 \
    "$repo/scripts/bench.sh" "$@"
echo "==== swapped: $rev as ours, this tree as baseline"
CERTPICK_BENCH_OURS=$work/lib/bin/libcertpick.so.0 CERTPICK_BENCH_BASELINE=$work/ours.so \
    "$repo/scripts/bench.sh" "$@"
