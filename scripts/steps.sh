# Sourced by the delivery checks (check-install.sh, check-release.sh,
# check-bindings.sh): each check is a named step whose output goes to a log
# of its own; the last line sums them up as "N passed, M failed", which
# check.sh reads.
#   step NAME COMMAND [ARGS...]   runs one step; prints PASS or FAIL
#   runs_and_says PATTERN CMD...  a step command: CMD succeeds and prints PATTERN
#   step_skip NAME REASON         a step that cannot run here; prints SKIP and
#                                 the reason (check.sh then records the
#                                 stage as skipped, which is not a failure)
#   steps_summary                 prints the sum; returns 1 if a step failed
#
#   steps_begin NAME FOLDER       sets root (FOLDER), work (FOLDER/NAME, made
#                                 afresh), logs (FOLDER/logs/NAME) and jobs
steps_passed=0
steps_failed=0
steps_skipped=0

steps_begin() {
    root=$(mkdir -p "$2" && cd "$2" && pwd)
    work=$root/$1
    logs=$root/logs/$1
    jobs=${CERTPICK_JOBS:-$(nproc 2>/dev/null || echo 2)}
    rm -rf "$work" "$logs"
    mkdir -p "$work" "$logs"
}

step() {
    local name=$1 log
    shift
    log=$logs/$(tr -c 'A-Za-z0-9_.-' '_' <<<"$name" | sed 's/_*$//').log
    local start=$SECONDS
    if "$@" >"$log" 2>&1; then
        steps_passed=$((steps_passed + 1))
        printf 'PASS  %-58s %3ds\n' "$name" $((SECONDS - start))
    else
        steps_failed=$((steps_failed + 1))
        printf 'FAIL  %-58s %3ds (log: %s)\n' "$name" $((SECONDS - start)) "$log"
        tail -n 30 "$log" | sed 's/^/      | /'
    fi
}

step_skip() {
    steps_skipped=$((steps_skipped + 1))
    printf 'SKIP  %-58s (%s)\n' "$1" "$2"
}

# runs_and_says PATTERN COMMAND...: the command succeeds and its output
# matches the extended regular expression PATTERN.
runs_and_says() {
    local pattern=$1 out status
    shift
    out=$("$@")
    status=$?
    echo "$out"
    if ((status != 0)); then
        echo "exit status $status"
        return 1
    fi
    grep -Eq -- "$pattern" <<<"$out"
}

steps_summary() {
    ((steps_skipped == 0)) || echo "$steps_skipped skipped"
    echo "$steps_passed passed, $steps_failed failed"
    ((steps_failed == 0))
}

# The Wine prefix for running Windows programs of both widths: a win64
# prefix runs 32-bit programs as well. The windows64 stage's prefix is
# reused when it exists; else one is made under the given folder.
delivery_wineprefix() {
    local root=$1
    if [[ -f $root/windows64/wineprefix/system.reg ]]; then
        echo "$root/windows64/wineprefix"
    else
        echo "$root/wine64"
    fi
}
