#!/bin/bash
# Builds the benchmarks for 32-bit Windows (MinGW-w64, optimised, in
# build/bench-windows) and runs the query and Base64 cases under Wine: our
# times against the memory floor of each case, with the plain runner (no
# peers there). Reports only; asserts nothing.
#   scripts/bench-wine.sh [--smoke]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${CERTPICK_BENCH_WINDOWS_BUILD:-$repo/build/bench-windows}
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCERTPICK_BENCH=ON \
    -DCERTPICK_TESTS=OFF -DCERTPICK_TOOLS=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-i686.cmake" >/dev/null
cmake --build "$build" --target query_bench base64_bench -j"$(nproc)"
prefix=$build/wineprefix
sh "$repo/scripts/wine-run.sh" "$prefix" --start >/dev/null 2>&1
trap 'sh "$repo/scripts/wine-run.sh" "$prefix" --stop >/dev/null 2>&1 || true' EXIT
for name in base64_bench query_bench; do
    echo "== $name (Windows i686, under Wine)"
    (cd "$build/bin" && sh "$repo/scripts/wine-run.sh" "$prefix" "./$name.exe" "$@")
done
