#!/bin/bash
# Runs one libFuzzer target for a bounded time and fails on any crash, leak,
# sanitizer report or slow input.
#   scripts/run-fuzzer.sh TARGET_EXE SEED_DIR WORK_DIR [DICTIONARY]
# FUZZ_SECONDS (default 20) bounds the run, FUZZ_MAX_LEN (default 8192) the
# input size. fuzz/<target>.options, when present, holds extra libFuzzer
# flags, one per line. The committed seeds are only read: new inputs go to
# WORK_DIR/corpus, a failing input to WORK_DIR/artifacts, the log to
# WORK_DIR/fuzz.log.
set -uo pipefail
exe=$1 seeds=$2 work=$3 dict=${4:-}
name=$(basename "$exe")
seconds=${FUZZ_SECONDS:-20}
max_len=${FUZZ_MAX_LEN:-8192}
options_file=$(dirname "$(dirname "$seeds")")/$name.options
mkdir -p "$work/corpus" "$work/artifacts"

flags=(-max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048
       -print_final_stats=1 -artifact_prefix="$work/artifacts/")
[[ -n $dict ]] && flags+=(-dict="$dict")
if [[ -f $options_file ]]; then
    while IFS= read -r line; do
        [[ -z $line || $line == \#* ]] || flags+=("$line")
    done <"$options_file"
fi
dirs=("$work/corpus")
[[ -d $seeds ]] && dirs+=("$seeds")

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
echo "fuzzing $name for ${seconds}s, corpus ${dirs[*]}"
"$exe" "${flags[@]}" "${dirs[@]}" >"$work/fuzz.log" 2>&1
status=$?
if (( status != 0 )); then
    tail -n 80 "$work/fuzz.log"
    echo "$name: libFuzzer stopped with status $status; failing input in $work/artifacts:"
    ls -l "$work/artifacts"
    exit 1
fi
grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$work/fuzz.log" || true
echo "$name: no crash, leak or timeout in ${seconds}s"
