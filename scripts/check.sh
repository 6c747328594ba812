#!/bin/bash
# The whole check of certpick on Debian 12: installs what is missing (as
# root), then builds and tests every configuration:
#   native      gcc build, all test suites (unit, exports, oracle), inspector
#   sanitize    the same suites and the inspector built with AddressSanitizer
#               and UBSan (gcc)
#   fuzz        every libFuzzer target for FUZZ_SECONDS (default 20) each (clang)
#   windows     the 32-bit DLL cross-built with MinGW-w64; its interface check,
#               the C clients and the unit and export suites under Wine, in
#               code pages 1252 and 936
#   windows64   the same for the 64-bit DLL, under 64-bit Wine
#   install     cmake --install natively and for 32-bit Windows, and a client
#               project built against each prefix and run (check-install.sh)
#   release     the release artefacts made (scripts/release.sh), the archive
#               unpacked and checked, the C clients run against its DLLs under
#               Wine, its Linux library, the README's lines and the bindings'
#               examples run from it (check-release.sh)
#   debian      the Debian packages of the release stage checked (contents,
#               lintian); as root installed with dpkg -i, used (pkg-config,
#               find_package, the inspector) and removed with dpkg -r; not
#               root: skipped (check-debian.sh)
#   wheel       the release's Python wheels: tags and libraries checked, the
#               Linux wheel installed into a fresh virtual environment and its
#               example and tests run outside the source tree (check-wheel.sh)
#   bindings    the C#, Free Pascal, Python and VB declarations checked and
#               their examples run against the native library
#               (check-bindings.sh)
#   nuget       the NuGet package packed from library-only builds, its
#               runtimes checked, installed from a folder source, and the C#
#               example and tests run under mono against it (check-nuget.sh)
#   benchmarks  built, every case run once without timing (scripts/bench.sh
#               times them), and the bulk case's line counts checked on the
#               CA bundle for the inspector and its Go and Python peers
#               (scripts/bench-bulk.sh --smoke)
#   sanitize32  the unit, export and model suites built 32-bit (-m32, the
#               DLL's word size) with AddressSanitizer and UBSan (gcc)
#   fuzz32      every libFuzzer target built 32-bit (clang -m32), run as in fuzz
#   tsan        the concurrency cases under ThreadSanitizer (gcc, shared library),
#               and the inspector with --jobs 8 over the CA bundle compared
#               with --jobs 1 (table, --json, --audit)
#   memcheck    the export suite under valgrind memcheck; any error fails
# Every stage runs even when an earlier one failed; the exit status is 0 only
# when all passed. The last line sums the CTest results: "N passed, M failed"
# (a stage that does not build counts as one failure). A stage whose steps
# could not run here (debian, when not root) is recorded as skipped, which
# is not a failure.
#
# Stages that share a build folder or a Wine prefix form a chain and run in
# order (native then benchmarks; windows64, install, release, wheel, debian); chains run
# side by side, CERTPICK_PARALLEL at a time (default: a quarter of the
# cores, at least 1, at most 4), each stage's output in its own log and
# printed whole when the stage ends.
#
# Environment: CERTPICK_BUILD_ROOT (default build/check), FUZZ_SECONDS,
# CERTPICK_PARALLEL,
# CERTPICK_STAGES (default "native sanitize windows64 install release wheel debian
# windows sanitize32 memcheck fuzz fuzz32 tsan bindings nuget benchmarks": the
# longest chains first),
# CERTPICK_SKIP_INSTALL=1 to leave the packages alone.
set -uo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
root=${CERTPICK_BUILD_ROOT:-$repo/build/check}
cores=$(nproc 2>/dev/null || echo 2)
parallel=${CERTPICK_PARALLEL:-$((cores / 4))}
((parallel < 1)) && parallel=1
((parallel > 4)) && parallel=4
# Build and test jobs per stage: the cores shared out between the chains
# that run at once, with some overlap since no stage keeps every core busy.
jobs=$(((2 * cores + parallel - 1) / parallel))
((jobs > cores)) && jobs=$cores
export CERTPICK_JOBS=$jobs
stages=${CERTPICK_STAGES:-native sanitize windows64 install release wheel debian windows sanitize32 memcheck fuzz fuzz32 tsan bindings nuget benchmarks}
export FUZZ_SECONDS=${FUZZ_SECONDS:-20}
export CTEST_OUTPUT_ON_FAILURE=1
logs=$root/logs
mkdir -p "$logs"

records=$logs/stage-records
: >"$records"

say() { printf '\n=== %s\n' "$*"; }
elapsed() { local s=$1; printf '%dm%02ds' $((s / 60)) $((s % 60)); }

# record STAGE STATUS PASSED FAILED SECONDS: one line in the records file,
# which every chain appends to and the summary reads.
record() {
    printf '%s %s %s %s %s\n' "$1" "$2" "$3" "$4" "$5" >>"$records"
}

# ---- Packages ---------------------------------------------------------------

packages=(cmake make g++ clang libclang-rt-14-dev libgtest-dev googletest libbenchmark-dev
          libssl-dev openssl ca-certificates g++-mingw-w64-i686-posix wine wine32:i386
          python3 g++-mingw-w64-x86-64-posix wine64 pkg-config mono-mcs mono-runtime fpc
          libmbedtls-dev rustc cargo librust-webpki-dev)
# The bulk case's peers (scripts/bench-bulk.sh).
packages+=(golang-go python3-cryptography)
# The NuGet package (scripts/release-nuget.sh, check-nuget.sh) and the C#
# layer's BigInteger.
packages+=(nuget unzip libmono-system-numerics4.0-cil)
# The certificates and requests the audit's completeness test compares with
# OpenSSL's reading (tests/tools/completeness_oracle_test.cpp).
packages+=(python3-cryptography-vectors)
# 32-bit native builds, valgrind, and clang's coverage tools (scripts/coverage.sh).
packages+=(g++-multilib valgrind llvm-14)
# The Python wheels, built offline, and the virtual environment they are
# installed into (scripts/release-python.sh, scripts/check-wheel.sh).
packages+=(python3-build python3-wheel python3-setuptools python3-venv)
# The Debian packages: made (scripts/release-deb.sh) and checked
# (scripts/check-debian.sh).
packages+=(dpkg-dev lintian)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

install_packages() {
    local missing=() p
    for p in "${packages[@]}"; do
        installed "$p" || missing+=("$p")
    done
    if ((${#missing[@]} == 0)); then
        echo "all packages present"
        return 0
    fi
    echo "missing: ${missing[*]}"
    if [[ $(id -u) != 0 ]]; then
        echo "run as root to install them (or install them yourself)" >&2
        return 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386 || return 1
    fi
    apt-get update -q || return 1
    local wine_packages=() other=()
    for p in "${missing[@]}"; do
        case $p in wine | wine32:i386 | wine64) wine_packages+=("$p") ;; *) other+=("$p") ;; esac
    done
    if ((${#other[@]})); then
        apt-get install -y -q --no-install-recommends "${other[@]}" || return 1
    fi
    # Wine with its recommended libraries, as it was checked.
    if ((${#wine_packages[@]})); then
        apt-get install -y -q "${wine_packages[@]}" || return 1
    fi
}

# ---- Build and test helpers ---------------------------------------------------

# configure_and_build STAGE DIR TARGET [cmake args...]
configure_and_build() {
    local stage=$1 dir=$2 target=$3
    shift 3
    if ! cmake -S "$repo" -B "$dir" "$@" >"$logs/$stage-configure.log" 2>&1; then
        tail -n 40 "$logs/$stage-configure.log"
        echo "$stage: configure failed (log: $logs/$stage-configure.log)"
        return 1
    fi
    if ! cmake --build "$dir" --target "$target" -j"$jobs" >"$logs/$stage-build.log" 2>&1; then
        grep -E -A5 'error|Error' "$logs/$stage-build.log" | head -n 80
        echo "$stage: build failed (log: $logs/$stage-build.log)"
        return 1
    fi
    grep -E 'warning:' "$logs/$stage-build.log" | sort -u | head -n 20 || true
    return 0
}

# run_ctest STAGE DIR RUNNER [ctest args...]: sets passed/failed.
run_ctest() {
    local stage=$1 dir=$2 runner=$3
    shift 3
    local log=$logs/$stage-ctest.log status
    if [[ $runner == wine ]]; then
        # The Wine loader itself now and then dies of SIGSEGV when many test
        # processes start at once on a loaded machine; a test counts as
        # failed only when it fails twice in a row.
        bash "$repo/scripts/wine-ctest.sh" "$dir" -j"$jobs" --timeout 600 --repeat until-pass:2 "$@" 2>&1 | tee "$log"
    else
        (cd "$dir" && ctest -j"$jobs" --timeout 600 "$@") 2>&1 | tee "$log"
    fi
    status=${PIPESTATUS[0]}
    # "97% tests passed, 3 tests failed out of 120"
    local line
    line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
    if [[ -n $line ]]; then
        failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
        local all
        all=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
        passed=$((all - failed))
    elif grep -q 'No tests were found' "$log"; then
        passed=0 failed=0
    else
        passed=0 failed=1
        echo "$stage: ctest did not run to the end"
    fi
    ((status == 0 && failed == 0))
}

# stage_tests STAGE DIR TARGET RUNNER "ctest args" [cmake args...]
stage_tests() {
    local stage=$1 dir=$2 target=$3 runner=$4 ctest_args=$5
    shift 5
    local start=$SECONDS passed=0 failed=0 status=ok
    say "$stage: configure and build ($dir)"
    if ! configure_and_build "$stage" "$dir" "$target" "$@"; then
        record "$stage" "FAILED" 0 1 $((SECONDS - start))
        return
    fi
    say "$stage: tests"
    # shellcheck disable=SC2086
    run_ctest "$stage" "$dir" "$runner" $ctest_args || status=FAILED
    record "$stage" "$status" "$passed" "$failed" $((SECONDS - start))
}

# The benchmarks, built in the native folder (the webpki shim's cargo build
# is kept there), and every case run once: each program checks that ours and
# every peer gave the expected result. No timing is asserted.
stage_benchmarks() {
    local t=$SECONDS status=ok passed=0 failed=0 program
    say "benchmarks: build ($root/native) and run every case once"
    if ! configure_and_build benchmarks "$root/native" benchmarks \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCERTPICK_BENCH=ON; then
        record benchmarks FAILED 0 1 $((SECONDS - t))
        return
    fi
    for program in query_bench request_bench base64_bench digest_bench; do
        if "$root/native/bin/$program" --smoke >"$logs/benchmarks-$program.log" 2>&1; then
            passed=$((passed + 1))
        else
            failed=$((failed + 1)) status=FAILED
            tail -n 20 "$logs/benchmarks-$program.log"
        fi
    done
    if "$root/native/bin/text_bench" --benchmark_min_time=0.000001 >"$logs/benchmarks-text_bench.log" 2>&1; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1)) status=FAILED
        tail -n 20 "$logs/benchmarks-text_bench.log"
    fi
    # The bulk case: the inspector of this folder and both peers write one
    # line per certificate of the bundle.
    if cmake --build "$root/native" --target certpick_inspector -j"$jobs" >"$logs/benchmarks-bulk.log" 2>&1 &&
        CERTPICK_BULK_BUILD="$root/native/bulk" bash "$repo/scripts/bench-bulk.sh" --smoke \
            --inspector "$root/native/bin/certpick" >>"$logs/benchmarks-bulk.log" 2>&1; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1)) status=FAILED
        tail -n 20 "$logs/benchmarks-bulk.log"
    fi
    record benchmarks "$status" "$passed" "$failed" $((SECONDS - t))
}

# The export suite's concurrency cases (every export from 16 threads, in
# two time zones) against the shared library, then the inspector with
# --jobs 8 over the CA bundle in the table, --json and --audit, each
# compared octet for octet (standard output and error, exit status) with
# --jobs 1; ThreadSanitizer ends a run at its first report.
stage_tsan() {
    local t=$SECONDS dir=$root/tsan status=ok passed=0 failed=0 mode one eight rc1 rc8
    local bundle=/etc/ssl/certs/ca-certificates.crt
    say "tsan: configure and build ($dir)"
    if ! configure_and_build tsan "$dir" exports_tests \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCERTPICK_TOOLS=ON \
        -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
        -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread; then
        record tsan FAILED 0 1 $((SECONDS - t))
        return
    fi
    say "tsan: tests"
    run_ctest tsan "$dir" native -R Concurrency || status=FAILED
    say "tsan: the inspector, --jobs 8 against --jobs 1 over $bundle"
    if ! cmake --build "$dir" --target certpick_inspector -j"$jobs" >>"$logs/tsan-build.log" 2>&1; then
        grep -E -A5 'error|Error' "$logs/tsan-build.log" | head -n 40
        record tsan FAILED "$passed" $((failed + 1)) $((SECONDS - t))
        return
    fi
    for mode in table --json --audit; do
        one=$logs/tsan-inspector${mode#table}-jobs1.out eight=$logs/tsan-inspector${mode#table}-jobs8.out
        [[ $mode == table ]] && mode=""
        rc1=0 rc8=0
        # shellcheck disable=SC2086
        "$dir/bin/certpick" --jobs 1 $mode --at 300101000000 "$bundle" >"$one" 2>&1 || rc1=$?
        # shellcheck disable=SC2086
        "$dir/bin/certpick" --jobs 8 $mode --at 300101000000 "$bundle" >"$eight" 2>&1 || rc8=$?
        if ((rc1 == rc8)) && [[ -s $one ]] && cmp -s "$one" "$eight"; then
            echo "  certpick --jobs 8 ${mode:-(table)}: the output of --jobs 1 ($(wc -l <"$one") lines, exit status $rc1)"
            passed=$((passed + 1))
        else
            echo "  certpick --jobs 8 ${mode:-(table)}: exit status $rc8 against $rc1, or output other than --jobs 1 ($eight, $one)"
            tail -n 20 "$eight"
            failed=$((failed + 1)) status=FAILED
        fi
    done
    record tsan "$status" "$passed" "$failed" $((SECONDS - t))
}

# stage_script STAGE SCRIPT [ARGS...]: runs a check script (with the build
# root and ARGS) that ends with the line "N passed, M failed"
# (scripts/steps.sh) and records its counts.
stage_script() {
    local stage=$1 script=$2 start=$SECONDS status=ok line
    shift 2
    say "$stage ($script)"
    bash "$repo/scripts/$script" "$root" "$@" 2>&1 | tee "$logs/$stage.log"
    ((PIPESTATUS[0] == 0)) || status=FAILED
    [[ $status == ok ]] && grep -q '^SKIP ' "$logs/$stage.log" && status=skipped
    line=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$logs/$stage.log" | tail -n 1)
    if [[ -z $line ]]; then
        record "$stage" FAILED 0 1 $((SECONDS - start))
        return
    fi
    record "$stage" "$status" "${line%% *}" "$(sed -E 's/.* ([0-9]+) failed/\1/' <<<"$line")" \
        $((SECONDS - start))
}

# ---- Stages ---------------------------------------------------------------------

start_all=$SECONDS
if [[ ${CERTPICK_SKIP_INSTALL:-0} != 1 ]]; then
    say "packages"
    t=$SECONDS
    if install_packages; then
        record packages ok 0 0 $((SECONDS - t))
    else
        record packages FAILED 0 1 $((SECONDS - t))
    fi
fi

# run_stage STAGE: builds and tests one stage, recording its result.
run_stage() {
    local stage=$1
    case $stage in
    native)
        stage_tests native "$root/native" all native "" \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCERTPICK_BENCH=ON
        ;;
    sanitize)
        ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:check_initialization_order=1 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
            stage_tests sanitize "$root/sanitize" all native "" \
            -DCMAKE_BUILD_TYPE=Debug -DCERTPICK_SANITIZE=ON
        ;;
    fuzz)
        CC=clang CXX=clang++ stage_tests fuzz "$root/fuzz" fuzzers native "" \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCERTPICK_FUZZ=ON -DCERTPICK_TESTS=OFF \
            -DCERTPICK_TOOLS=OFF
        ;;
    windows)
        stage_tests windows "$root/windows" all wine "" \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-i686.cmake"
        ;;
    windows64)
        stage_tests windows64 "$root/windows64" all wine "" \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-x86_64.cmake"
        ;;
    install) stage_script install check-install.sh ;;
    release) stage_script release check-release.sh ;;
    debian) stage_script debian check-debian.sh ;;
    bindings) stage_script bindings check-bindings.sh ;;
    wheel)
        # The wheels of this run's release stage when it has one (the same
        # chain, run before); otherwise check-wheel.sh runs release.sh.
        if [[ " $stages " == *" release "* ]]; then
            stage_script wheel check-wheel.sh "$root/release/out"
        else
            stage_script wheel check-wheel.sh
        fi
        ;;
    nuget) stage_script nuget check-nuget.sh ;;
    benchmarks)
        stage_benchmarks
        ;;
    sanitize32)
        # Built for the DLL's word size on this host: GoogleTest from its
        # sources; no OpenSSL oracle, the host's libssl being 64-bit.
        CFLAGS=-m32 CXXFLAGS=-m32 LDFLAGS=-m32 \
        ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:check_initialization_order=1 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
            stage_tests sanitize32 "$root/sanitize32" all native "" \
            -DCMAKE_BUILD_TYPE=Debug -DCERTPICK_SANITIZE=ON -DCERTPICK_TOOLS=OFF
        ;;
    fuzz32)
        CC=clang CXX=clang++ CFLAGS=-m32 CXXFLAGS=-m32 LDFLAGS=-m32 \
            stage_tests fuzz32 "$root/fuzz32" fuzzers native "" \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCERTPICK_FUZZ=ON -DCERTPICK_TESTS=OFF \
            -DCERTPICK_TOOLS=OFF
        ;;
    tsan)
        TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 stage_tsan
        ;;
    memcheck)
        # Every case of the export suite runs under valgrind (as the tests'
        # emulator); an invalid read or write, a use of an uninitialised
        # value or a leak fails the case.
        stage_tests memcheck "$root/memcheck" exports_tests native "-R ^exports\." \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCERTPICK_TOOLS=OFF \
            "-DCMAKE_CROSSCOMPILING_EMULATOR=valgrind;-q;--error-exitcode=99;--leak-check=full;--errors-for-leak-kinds=definite,indirect;--show-leak-kinds=definite,indirect"
        ;;
    *)
        echo "unknown stage $stage" >&2
        record "$stage" FAILED 0 1 0
        ;;
    esac
}

# The chain a stage belongs to: stages that share a build folder or a Wine
# prefix must not run at once.
chain_of() {
    case $1 in
    native | benchmarks) echo native ;;
    windows64 | install | release | wheel | debian) echo windows64 ;;
    *) echo "$1" ;;
    esac
}

# run_chain STAGE...: the stages in order, each with its output in a log
# that is printed whole when the stage ends.
run_chain() {
    local stage
    for stage in "$@"; do
        echo "--- $stage started ($(elapsed $((SECONDS - start_all))))"
        run_stage "$stage" >"$logs/$stage.out" 2>&1
        {
            echo
            echo "################ $stage ################"
            cat "$logs/$stage.out"
        } | flock "$logs/print.lock" cat
    done
}

# The chains in the order of their first stage.
chains=()
declare -A chain_stages=()
for stage in $stages; do
    c=$(chain_of "$stage")
    [[ -v chain_stages[$c] ]] || chains+=("$c")
    chain_stages[$c]+="$stage "
done

running=0
for c in "${chains[@]}"; do
    if ((running >= parallel)); then
        wait -n
        running=$((running - 1))
    fi
    # shellcheck disable=SC2086
    run_chain ${chain_stages[$c]} &
    running=$((running + 1))
done
wait

say "summary (logs in $logs)"
total_passed=0
total_failed=0
overall=0
for stage in packages $stages; do
    # shellcheck disable=SC2034
    while read -r name status passed failed seconds; do
        [[ $name == "$stage" ]] || continue
        total_passed=$((total_passed + passed))
        total_failed=$((total_failed + failed))
        [[ $status == ok || $status == skipped ]] || overall=1
        printf '%-11s %-7s %6s passed %5s failed   %s\n' "$name" "$status" "$passed" "$failed" "$(elapsed "$seconds")"
    done <"$records"
done
for stage in $stages; do
    grep -q "^$stage " "$records" || {
        echo "$stage: no result recorded"
        overall=1
        total_failed=$((total_failed + 1))
    }
done
echo "total time $(elapsed $((SECONDS - start_all)))"
if ((overall == 0)); then
    echo "all stages passed"
else
    echo "some stages FAILED"
fi
echo "$total_passed passed, $total_failed failed"
exit "$overall"
