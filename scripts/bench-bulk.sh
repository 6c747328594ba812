#!/bin/bash
# The bulk case: the inspector over the CA bundle repeated 200 times (28,800
# certificates, about 44 MB) beside two peers that write the same fields as
# JSON Lines, a Go program on crypto/x509 (bench/bulk/peer.go, Debian's
# golang-go, built offline, run with GOMAXPROCS=1) and a Python one on the
# cryptography package (bench/bulk/peer.py, Debian's python3-cryptography).
#   scripts/bench-bulk.sh [--repeat R] [--copies N] [--inspector PATH]
#   scripts/bench-bulk.sh --smoke [--inspector PATH]
#   scripts/bench-bulk.sh --profile [--copies N] [--inspector PATH]
# It builds the inspector optimised (build/bulk/release) unless given one,
# makes the input and the Go peer in build/bulk (CERTPICK_BULK_BUILD), checks
# that every program writes one line per certificate, then runs them all R
# times (default 5), interleaved: each repetition runs every program once,
# starting one further along the list each time. It prints the medians and
# the ratios of medians against their targets, and the machine's bound for
# eight threads: eight --jobs 1 runs over the input at once, the work they do
# together against one run alone, and the share of it --jobs 8 reaches. Programs that do not exist
# (an inspector without --jobs, a missing peer) are "not available"; nothing
# timed is asserted. --smoke takes the bundle once, checks the line counts
# and times nothing (the check script's benchmarks stage); there a missing
# peer fails. --profile records `certpick --json` and `--item 27` (on one
# thread, --jobs 1, where the inspector has --jobs) with perf
# (Debian's linux-perf) over the bundle 50 times (the call graphs of 200
# copies take over half a gigabyte) and prints where their time goes
# (bench/bulk/profile.py), with an inspector built optimised with debugging
# information and frame pointers (build/bulk/profile).
# Environment: CERTPICK_BULK_BUILD, CERTPICK_BULK_PYTHON (default
# /usr/bin/python3, whose cryptography is Debian's), CERTPICK_BULK_GO
# (default go).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${CERTPICK_BULK_BUILD:-$repo/build/bulk}
python=${CERTPICK_BULK_PYTHON:-/usr/bin/python3}
go=${CERTPICK_BULK_GO:-go}
bundle=/etc/ssl/certs/ca-certificates.crt
repeat=5 copies='' smoke=0 profile=0 inspector=''
while [[ $# -gt 0 ]]; do
    case $1 in
    --smoke) smoke=1 ;;
    --profile) profile=1 ;;
    --repeat) repeat=$2; shift ;;
    --copies) copies=$2; shift ;;
    --inspector) inspector=$2; shift ;;
    *) echo "usage: $0 [--smoke] [--repeat R] [--copies N] [--inspector PATH]" >&2; exit 2 ;;
    esac
    shift
done
if ((smoke)); then copies=1
elif ((profile)); then copies=${copies:-50}
else copies=${copies:-200}; fi
if ! [[ $repeat =~ ^[1-9][0-9]*$ && $copies =~ ^[1-9][0-9]*$ ]]; then
    echo "--repeat and --copies take a positive number" >&2
    exit 2
fi
mkdir -p "$build"
log=$build/stderr.log
: >"$log"

# ---- The programs --------------------------------------------------------

if [[ -z $inspector ]]; then
    jobs=$(nproc)
    if ((jobs > 8)); then jobs=8; fi
    folder=$build/release flags=()
    if ((profile)); then
        folder=$build/profile
        flags=("-DCMAKE_C_FLAGS=-g -fno-omit-frame-pointer" "-DCMAKE_CXX_FLAGS=-g -fno-omit-frame-pointer")
    fi
    cmake -S "$repo" -B "$folder" -DCMAKE_BUILD_TYPE=Release -DCERTPICK_TESTS=OFF \
        -DCERTPICK_TOOLS=ON -DCERTPICK_BENCH=OFF "${flags[@]}" >/dev/null
    cmake --build "$folder" --target certpick_inspector -j"$jobs" >/dev/null
    inspector=$folder/bin/certpick
fi
[[ -x $inspector ]] || { echo "no inspector at $inspector" >&2; exit 1; }

# The input: the bundle N times over, remade when its size is not that.
input=$build/ca-bundle-x$copies.pem
bundle_size=$(stat -c %s "$bundle")
if [[ ! -f $input || $(stat -c %s "$input") -ne $((bundle_size * copies)) ]]; then
    for ((i = 0; i < copies; i++)); do cat "$bundle"; done >"$input.part"
    mv "$input.part" "$input"
fi
certificates=$(($(grep -c -- '-----BEGIN CERTIFICATE-----' "$bundle") * copies))

if ((profile)); then
    command -v perf >/dev/null || { echo "perf is not installed (Debian's linux-perf)" >&2; exit 1; }
    echo "profile: $inspector over $input ($certificates certificates)"
    # On one thread where the inspector can be told so.
    modes=(--json "--item 27")
    if "$inspector" --jobs 1 --item 27 "$bundle" >/dev/null 2>&1; then modes=("--json --jobs 1" "--jobs 1 --item 27"); fi
    for mode in "${modes[@]}"; do
        data=$build/perf-${mode//[^a-z0-9]/}.data
        # shellcheck disable=SC2086
        perf record -q -o "$data" -F 10000 --call-graph dwarf,32768 \
            "$inspector" $mode "$input" >/dev/null 2>>"$log"
        echo "certpick $mode:"
        perf script -i "$data" -F ip,sym 2>>"$log" | python3 "$repo/bench/bulk/profile.py"
        rm -f "$data"
    done
    exit 0
fi

# The Go peer, built offline from the standard library alone.
go_peer=$build/go/bulk_peer
go_state="not available (no $go)"
if command -v "$go" >/dev/null; then
    mkdir -p "$build/go"
    if env GO111MODULE=off GOPROXY=off GOENV=off CGO_ENABLED=0 GOPATH="$build/go/gopath" \
        GOCACHE="$build/go/cache" "$go" build -o "$go_peer" "$repo/bench/bulk/peer.go" 2>>"$log"; then
        go_state=ok
    else
        go_state="not available (go build failed; $log)"
    fi
fi
python_state="not available ($python has no cryptography package)"
"$python" -c 'import cryptography' 2>/dev/null && python_state=ok

# An inspector without --jobs refuses it as a usage error (status 2).
jobs_state=ok
status=0
"$inspector" --jobs 1 --item 27 "$bundle" >/dev/null 2>&1 || status=$?
if ((status == 2)); then jobs_state="not available (the inspector has no --jobs)"; fi

# NAME DESCRIPTION AVAILABILITY, in the order of the first repetition.
# ours-item runs on one thread where the inspector can be told so, as the
# Go peer does.
programs=() descriptions=() states=()
add() { programs+=("$1"); descriptions+=("$2"); states+=("$3"); }
add ours-json "certpick --json" ok
add ours-json-jobs1 "certpick --json --jobs 1" "$jobs_state"
add ours-json-jobs8 "certpick --json --jobs 8" "$jobs_state"
add ours-json-x8 "8 x certpick --json --jobs 1 at once" "$jobs_state"
if [[ $jobs_state == ok ]]; then
    add ours-item "certpick --jobs 1 --item 27" ok
else
    add ours-item "certpick --item 27" ok
fi
add go "Go crypto/x509, GOMAXPROCS=1" "$go_state"
add python "Python cryptography $("$python" -c 'import cryptography; print(cryptography.__version__)' 2>/dev/null || true)" "$python_state"

run_program() {
    case $1 in
    ours-json) "$inspector" --json "$input" ;;
    ours-json-jobs1) "$inspector" --json --jobs 1 "$input" ;;
    ours-json-jobs8) "$inspector" --json --jobs 8 "$input" ;;
    ours-json-x8)
        # Eight independent one-thread runs over the whole input at once:
        # how much eight busy cores of this machine do together.
        local pids=() pid failed=0
        for ((p = 0; p < 8; p++)); do
            "$inspector" --json --jobs 1 "$input" >/dev/null &
            pids+=($!)
        done
        for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
        return "$failed" ;;
    ours-item)
        if [[ $jobs_state == ok ]]; then "$inspector" --jobs 1 --item 27 "$input"
        else "$inspector" --item 27 "$input"; fi ;;
    go) GOMAXPROCS=1 "$go_peer" "$input" ;;
    python) "$python" "$repo/bench/bulk/peer.py" "$input" ;;
    esac
}

echo "bulk input: $input ($certificates certificates, $(stat -c %s "$input") octets)"
echo "inspector: $inspector ($("$inspector" --version 2>/dev/null | head -n 1))"
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"

# ---- The checks: one line per certificate --------------------------------

failures=0
check() {
    local name=$1 out=$build/check-$1.out status=0 lines
    run_program "$name" >"$out" 2>>"$log" || status=$?
    case $name in
    ours-json*)
        # One object per input; every input of this file is a certificate.
        lines=$(grep -c '"type":"certificate"' "$out" || true)
        expected=$certificates ;;
    ours-item)
        # A line per certificate, empty where item 27 is absent: the others
        # are those whose --json object lists item 27.
        lines=$(wc -l <"$out")
        expected=$certificates
        if [[ -n ${item_lines:-} ]] && (($(grep -c . "$out") != item_lines)); then
            echo "  $name: $(grep -c . "$out") values, where --json lists item 27 $item_lines times"
            status=98
        fi ;;
    *)
        lines=$(grep -vc '^{"error"' "$out" || true)
        expected=$certificates ;;
    esac
    if [[ $name == ours-json ]]; then
        item_lines=$(grep -c '"item":27,' "$out" || true)
        json_sum=$(cksum <"$out")
    elif [[ $name == ours-json-jobs* && $(cksum <"$out") != "$json_sum" ]]; then
        echo "  $name: output differs from certpick --json"
        status=99
    fi
    rm -f "$out"
    if ((status == 0 && lines == expected)); then
        printf '  %-16s %6d lines, as expected\n' "$name" "$lines"
    else
        printf '  %-16s %6d lines where %d were expected, exit status %d (stderr: %s)\n' \
            "$name" "$lines" "$expected" "$status" "$log"
        failures=$((failures + 1))
    fi
}
echo "checks (one line per certificate):"
for i in "${!programs[@]}"; do
    if [[ ${programs[i]} == ours-json-x8 ]]; then
        printf '  %-16s the --jobs 1 run, eight at once: not checked again\n' "${programs[i]}"
    elif [[ ${states[i]} == ok ]]; then
        check "${programs[i]}"
    else
        printf '  %-16s %s\n' "${programs[i]}" "${states[i]}"
        # The check script installs both peers: there a missing one fails.
        if ((smoke)) && [[ ${programs[i]} == go || ${programs[i]} == python ]]; then
            failures=$((failures + 1))
        fi
    fi
done
if ((failures)); then
    echo "bulk: $failures check(s) failed"
    exit 1
fi
if ((smoke)); then
    echo "bulk smoke: every program wrote one line per certificate"
    exit 0
fi

# ---- The timed runs ----------------------------------------------------------

timed=()
for i in "${!programs[@]}"; do [[ ${states[i]} == ok ]] && timed+=("${programs[i]}"); done
times=$build/times
: >"$times"
echo "timing: $repeat repetitions of ${#timed[@]} programs, interleaved"
for ((r = 0; r < repeat; r++)); do
    for ((k = 0; k < ${#timed[@]}; k++)); do
        name=${timed[(r + k) % ${#timed[@]}]}
        start=$(date +%s%N)
        if ! run_program "$name" >/dev/null 2>>"$log"; then
            echo "$name failed in repetition $((r + 1)) (stderr: $log)"
            exit 1
        fi
        echo "$name $(($(date +%s%N) - start))" >>"$times"
    done
done

# median NAME: the median of its times in seconds, empty if it has none.
median() {
    awk -v name="$1" '$1 == name { t[n++] = $2 / 1e9 }
        END { if (n == 0) exit
              for (i = 0; i < n; i++) for (j = i + 1; j < n; j++) if (t[j] < t[i]) { x = t[i]; t[i] = t[j]; t[j] = x }
              printf "%.4f", (n % 2) ? t[int(n / 2)] : (t[n / 2 - 1] + t[n / 2]) / 2 }' "$times"
}
range() {
    awk -v name="$1" '$1 == name { s = $2 / 1e9; if (n++ == 0 || s < lo) lo = s; if (s > hi) hi = s }
        END { if (n) printf "%.3f to %.3f", lo, hi }' "$times"
}
declare -A medians
printf '\n%-16s %-36s %9s %12s  %s\n' program command "median s" "us per cert" "range s"
for i in "${!programs[@]}"; do
    name=${programs[i]}
    if [[ ${states[i]} != ok ]]; then
        printf '%-16s %-36s %s\n' "$name" "${descriptions[i]}" "${states[i]}"
        continue
    fi
    medians[$name]=$(median "$name")
    # The eight runs at once inspect every certificate eight times.
    inspected=$certificates
    if [[ $name == ours-json-x8 ]]; then inspected=$((8 * certificates)); fi
    printf '%-16s %-36s %9s %12.1f  %s\n' "$name" "${descriptions[i]}" "${medians[$name]}" \
        "$(awk -v s="${medians[$name]}" -v n="$inspected" 'BEGIN { print s * 1e6 / n }')" "$(range "$name")"
done

# The one-thread base of the ratios: --jobs 1, or plain --json where the
# inspector has no --jobs (it then runs on one thread).
base=ours-json-jobs1
base_note=""
if [[ $jobs_state != ok ]]; then
    base=ours-json
    base_note=" (ours: plain --json, one thread, as the inspector has no --jobs)"
fi
# ratio LABEL SLOWER FASTER TARGET: SLOWER's median over FASTER's.
ratio() {
    local label=$1 slower=${medians[$2]:-} faster=${medians[$3]:-} target=$4
    if [[ -z $slower || -z $faster ]]; then
        printf '  %-40s not available\n' "$label"
        return
    fi
    awk -v a="$slower" -v b="$faster" -v t="$target" -v l="$label" \
        'BEGIN { r = a / b; printf "  %-40s %7.2f  (target >= %s) %s\n", l, r, t, (r >= t) ? "ok" : "MISSED" }'
}
echo
echo "ratios of medians$base_note:"
ratio "Go / ours --json --jobs 1" go "$base" 3
ratio "Python / ours --json --jobs 1" python "$base" 10
ratio "ours --jobs 1 / ours --jobs 8" ours-json-jobs1 ours-json-jobs8 6
ratio "Go / ours --item 27" go ours-item 10

# What bounds --jobs 8 on this machine: the work eight independent
# one-thread runs do at once, against one alone, and the share of that
# --jobs 8 reaches. No target: they tell the machine from the pool.
one=${medians[ours-json-jobs1]:-} eight=${medians[ours-json-x8]:-} pool=${medians[ours-json-jobs8]:-}
if [[ -n $one && -n $eight && -n $pool ]]; then
    echo
    echo "the machine's bound for eight threads:"
    awk -v one="$one" -v eight="$eight" -v pool="$pool" 'BEGIN {
        printf "  %-40s %7.2f\n", "8 x --jobs 1 at once / one --jobs 1 (work)", 8 * one / eight
        printf "  %-40s %7.2f\n", "ours --jobs 8 / that bound", eight / (8 * pool) }'
fi
