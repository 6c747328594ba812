#!/bin/bash
# Line and branch coverage of src/ by the whole native test suite (unit,
# export, oracle, model and mutator tests) and the fuzz corpora, with
# clang's source-based coverage. Sets no threshold: it reports.
#   scripts/coverage.sh [BUILD_DIR]        (default build/coverage)
# Writes BUILD_DIR/report/summary.txt (per file, lines and branches),
# BUILD_DIR/report/untaken.txt (every branch of src/ that one side of was
# never taken, with its line) and BUILD_DIR/report/html/.
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build/coverage}
mkdir -p "$build" && build=$(cd "$build" && pwd)
jobs=${COVERAGE_JOBS:-$(nproc 2>/dev/null || echo 2)}
profdata=${LLVM_PROFDATA:-llvm-profdata-14}
cov=${LLVM_COV:-llvm-cov-14}
profiles=$build/profiles
report=$build/report
# Atomic counter updates: the concurrency tests run the library on many
# threads, and counts lost to races would show taken branches as untaken.
flags="-fprofile-instr-generate -fcoverage-mapping -fprofile-update=atomic"

rm -rf "$profiles" "$report"
mkdir -p "$profiles" "$report"
CC=clang CXX=clang++ cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCERTPICK_FUZZ=ON \
    -DCERTPICK_TOOLS=OFF -DCERTPICK_BENCH=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" >"$build/configure.log" 2>&1 ||
    { tail -n 30 "$build/configure.log"; exit 1; }
cmake --build "$build" -j"$jobs" >"$build/build.log" 2>&1 || { grep -E -A5 'error' "$build/build.log" | head -n 60; exit 1; }
cmake --build "$build" --target fuzzers -j"$jobs" >>"$build/build.log" 2>&1 || { tail -n 30 "$build/build.log"; exit 1; }

export LLVM_PROFILE_FILE=$profiles/%m-%p.profraw
# Every test case once (the timed fuzz runs left out: the corpora follow).
(cd "$build" && ctest -j"$jobs" -LE fuzz --timeout 900 >"$build/ctest.log" 2>&1)
tail -n 3 "$build/ctest.log"
# Each fuzz target over its kept corpus, every input once.
export ASAN_OPTIONS=detect_leaks=0
for corpus in "$repo"/fuzz/corpus/*/; do
    name=$(basename "$corpus")
    [[ -x $build/bin/$name ]] || continue
    "$build/bin/$name" -runs=0 "$corpus" >"$build/$name.corpus.log" 2>&1 ||
        echo "$name: a corpus input fails (log: $build/$name.corpus.log)"
done

"$profdata" merge -sparse "$profiles"/*.profraw -o "$build/merged.profdata" || exit 1
objects=()
for exe in "$build"/bin/*; do
    # The shared library's version links name the same file: count it once.
    [[ -f $exe && -x $exe && ! -L $exe ]] || continue
    if ((${#objects[@]} == 0)); then objects+=("$exe"); else objects+=(-object "$exe"); fi
done
filter=(-ignore-filename-regex='/(tests|fuzz|tools|bench|include)/|^/usr/')
"$cov" report "${objects[@]}" -instr-profile="$build/merged.profdata" "${filter[@]}" \
    -show-branch-summary \
    >"$report/summary.txt" 2>"$build/report.log"
"$cov" show "${objects[@]}" -instr-profile="$build/merged.profdata" "${filter[@]}" \
    -format=html -output-dir="$report/html" -show-branches=count >/dev/null 2>>"$build/report.log"
# Branches with a side never taken, with their source line:
# "path:line:column: code    [True: n, False: m]" (the column is the
# condition's, as a line may hold several).
"$cov" show "${objects[@]}" -instr-profile="$build/merged.profdata" "${filter[@]}" \
    -show-branches=count 2>>"$build/report.log" |
    awk -v root="$repo/" '
        /^\/.*:$/ { file = substr($0, 1, length($0) - 1); sub(root, "", file); next }
        /^ *[0-9]+\|/ {
            n = $0; sub(/\|.*/, "", n); n += 0
            code = $0; sub(/^ *[0-9]+\|[^|]*\|/, "", code); gsub(/^[ \t]+|[ \t]+$/, "", code)
            source[n] = code; next
        }
        /Branch \(/ && (/True: 0,/ || /False: 0\]/) {
            at = $0; sub(/.*Branch \(/, "", at); sub(/\).*/, "", at)
            line = at; sub(/:.*/, "", line)
            column = at; sub(/.*:/, "", column)
            counts = $0; sub(/.*\): /, "", counts)
            print file ":" line ":" column ": " source[line + 0] "    " counts
        }' | sort -t: -k1,1 -k2,2n -k3,3n | uniq >"$report/untaken.txt"

# Each side never taken should be explained in scripts/untaken-branches.txt
# (file | source line | reason); the ones that are not are listed here.
awk -F' [|] ' '
    FNR == NR { if ($0 !~ /^#/ && NF >= 3) known[$1 " " $2] = 1; next }
    {
        file = $0; sub(/:.*/, "", file)
        code = $0; sub(/^[^:]*:[0-9]+:[0-9]+: /, "", code); sub(/    \[True:.*/, "", code)
        if (!((file " " code) in known)) print; else seen[file " " code] = 1
    }
    END {
        for (k in known) if (!(k in seen)) print "listed, but no side of it is untaken now (taken, changed or gone): " k >"/dev/stderr"
    }' "$repo/scripts/untaken-branches.txt" "$report/untaken.txt" >"$report/unexplained.txt" 2>"$report/stale.txt"

total=$(grep '^TOTAL' "$report/summary.txt")
# TOTAL regions missed cover functions missed executed lines missed cover
# branches missed cover
awk '/^TOTAL/ { printf "src/: lines %d of %d covered (%s), branches %d of %d taken (%s)\n", $8 - $9, $8, $10, $11 - $12, $11, $13 }' \
    "$report/summary.txt"
echo "branches with a side never taken: $(wc -l <"$report/untaken.txt") (listed in $report/untaken.txt)"
echo "of them not explained in scripts/untaken-branches.txt: $(wc -l <"$report/unexplained.txt")"
cat "$report/unexplained.txt" "$report/stale.txt"
echo "report: $report/summary.txt, $report/html/index.html"
[[ -n $total ]]
