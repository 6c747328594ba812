#!/bin/bash
# Compares the library of this working tree with the one of an earlier
# revision, export by export, on the CA bundle, the benchmark certificates,
# the test requests and mutations of them (tests/compare/compare_builds.cpp):
# a change meant to keep every result, such as speed work, shows here any
# output it changed.
#   scripts/compare-builds.sh REV [ROUNDS] [--wine]
# ROUNDS (default 20000) mutated certificates, and 50 times as many mutated
# requests. --wine compares the two 32-bit DLLs under Wine instead, and then
# the two 64-bit DLLs under 64-bit Wine (in a prefix of its own in the work
# folder) when the x86-64 MinGW compilers and the 64-bit loader are there.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
rev=${1:?usage: scripts/compare-builds.sh REV [ROUNDS] [--wine]}
rounds=20000 wine=0
for arg in "${@:2}"; do
    if [[ $arg == --wine ]]; then wine=1; else rounds=$arg; fi
done
work=$repo/build/compare
base=$work/base
mkdir -p "$work"
git -C "$repo" worktree remove --force "$base" 2>/dev/null || true
git -C "$repo" worktree add --detach "$base" "$rev" >/dev/null
trap 'git -C "$repo" worktree remove --force "$base"' EXIT

jobs=$(nproc 2>/dev/null || echo 2)
sources=("$repo/tests/compare/compare_builds.cpp" "$repo/tests/support/ca_bundle.cpp"
         "$repo/tests/support/data_files.cpp" "$repo/tests/support/der_builder.cpp")
flags=(-O2 -std=c++17 -I"$repo/include" -I"$repo/tests/support"
       -DCERTPICK_CA_BUNDLE="\"/etc/ssl/certs/ca-certificates.crt\"" -DCERTPICK_SOURCE_DIR="\"$repo\"")
inputs=("$repo"/bench/data/*.der "$repo"/tests/data/request/*.pem)

library() {  # SOURCE_TREE BUILD_DIR [cmake args]
    local tree=$1 build=$2
    shift 2
    cmake -S "$tree" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCERTPICK_LIBRARY_ONLY=ON "$@" >/dev/null
    cmake --build "$build" -j"$jobs" >/dev/null
}

# The base and head DLLs of one width built with TOOLCHAIN and compared by
# the harness built with the MinGW C++ compiler PREFIX-g++-posix; the
# harness runs through RUN (a command and its arguments).
compareDlls() {  # BITS TOOLCHAIN PREFIX RUN...
    local bits=$1 toolchain=$2 compiler=$3-g++-posix
    shift 3
    library "$base" "$work/base-win$bits" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/$toolchain"
    library "$repo" "$work/head-win$bits" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/$toolchain"
    cp "$work/base-win$bits/bin/certpick.dll" "$work/base$bits.dll"
    cp "$work/head-win$bits/bin/certpick.dll" "$work/head$bits.dll"
    "$compiler" "${flags[@]}" "${sources[@]}" -static -o "$work/compare_builds$bits.exe"
    (cd "$work" && WINEDEBUG=-all "$@" "compare_builds$bits.exe" "base$bits.dll" "head$bits.dll" "$rounds" \
        "${inputs[@]}")
}

if ((wine)); then
    compareDlls 32 mingw-i686.cmake i686-w64-mingw32 wine
    if command -v x86_64-w64-mingw32-g++-posix >/dev/null && [[ -x /usr/lib/wine/wine64 ]]; then
        # A 64-bit prefix of its own, with a wineserver kept running.
        prefix=$work/wine64-prefix
        export WINEARCH=win64
        "$repo/scripts/wine-run.sh" "$prefix" --start >/dev/null 2>&1
        trap '"$repo/scripts/wine-run.sh" "$prefix" --stop; git -C "$repo" worktree remove --force "$base"' EXIT
        compareDlls 64 mingw-x86_64.cmake x86_64-w64-mingw32 "$repo/scripts/wine-run.sh" "$prefix"
    else
        echo "64-bit DLLs not compared: x86_64-w64-mingw32-g++-posix or /usr/lib/wine/wine64 missing"
    fi
else
    library "$base" "$work/base-native"
    library "$repo" "$work/head-native"
    g++ "${flags[@]}" "${sources[@]}" -ldl -o "$work/compare_builds"
    "$work/compare_builds" "$work/base-native/bin/libcertpick.so.0" "$work/head-native/bin/libcertpick.so.0" \
        "$rounds" "${inputs[@]}"
fi
