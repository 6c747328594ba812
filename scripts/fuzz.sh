#!/bin/bash
# Fuzzes one target for a long time locally, building it first.
#   scripts/fuzz.sh TARGET [SECONDS]       e.g. scripts/fuzz.sh fuzz_tlv 3600
# The build is in build/fuzz (clang); new corpus entries collect in
# build/fuzz/fuzz/work/TARGET/corpus. To keep an interesting input as a seed,
# copy it into fuzz/corpus/TARGET/ (keep the seeds few and small).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
if [[ $# -lt 1 ]]; then
    echo "usage: $0 TARGET [SECONDS]; targets:" $(cd "$repo/fuzz" && ls *.cpp | sed 's/\.cpp$//') >&2
    exit 2
fi
target=$1
seconds=${2:-600}
build=${FUZZ_BUILD_DIR:-$repo/build/fuzz}
CC=clang CXX=clang++ cmake -S "$repo" -B "$build" -DCERTPICK_FUZZ=ON -DCERTPICK_TESTS=OFF \
    -DCERTPICK_TOOLS=OFF >/dev/null
cmake --build "$build" --target "$target" -j"$(nproc)"
dict=$repo/fuzz/dict/$target.dict
if [[ ! -f $dict ]]; then
    case $target in
    fuzz_request | fuzz_request_a) dict=$repo/fuzz/dict/request.dict ;;
    *) dict=$repo/fuzz/dict/der.dict ;;
    esac
fi
FUZZ_SECONDS=$seconds exec bash "$repo/scripts/run-fuzzer.sh" "$build/bin/$target" \
    "$repo/fuzz/corpus/$target" "$build/fuzz/work/$target" "$dict"
