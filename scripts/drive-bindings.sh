#!/bin/bash
# Drives the Python and C# safe layers over mutated certificates of the CA
# bundle (bindings/drive/mutations.cpp, seed 20) against a library built
# with AddressSanitizer: the ASan runtime preloaded into python3 (whose
# allocations then go to malloc, so that ctypes buffers have ASan's bounds)
# and into mono (whose arrays the drive passes in malloc'd copies, see
# bindings/drive/Drive.cs). Every call must be answered or refused by the
# layer's own errors, no process may fail, and no sanitizer may report.
# The shards of each language run side by side.
#
# Usage: scripts/drive-bindings.sh BINDINGS_DIR LIBRARY_DIR WORK [COUNT [SHARDS]]
#   BINDINGS_DIR  the bindings/ folder whose python/ and csharp/ are driven
#   LIBRARY_DIR   the folder of the ASan-built libcertpick.so
#   COUNT         certificates per language (default 100000)
#   SHARDS        processes per language (default 4)
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
bindings=$(cd "$1" && pwd)
library=$(cd "$2" && pwd)
work=$3
count=${4:-100000}
shards=${5:-4}
bundle=/etc/ssl/certs/ca-certificates.crt
seed=20
rm -rf "$work" && mkdir -p "$work/reports" || exit 1

g++ -std=c++17 -O2 -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion -I"$repo/fuzz" \
    -o "$work/mutations" "$repo/bindings/drive/mutations.cpp" "$repo/fuzz/der_mutator.cpp" || exit 1

# Certpick.cs with every byte[] argument of its declarations passed through
# BoundedCopy and GetCertInfoList's CertInfoEntry[] through BoundedEntries;
# the declarations must all be found and changed.
python3 - "$bindings/csharp/Certpick.cs" "$work/BoundedCertpick.cs" <<'PY' || exit 1
import re, sys
text = open(sys.argv[1]).read()
attribute = "[MarshalAs(UnmanagedType.CustomMarshaler, MarshalTypeRef = typeof(BoundedCopy))] byte[]"
entries = "[MarshalAs(UnmanagedType.CustomMarshaler, MarshalTypeRef = typeof(BoundedEntries))] CertInfoEntry[]"
declarations = re.findall(r"public static extern int \w+\([^)]*\);", text)
changed = listed = 0
for d in declarations:
    n = d.count("byte[]")
    bounded = d.replace("byte[]", attribute)
    listed += bounded.count("[In, Out] CertInfoEntry[]")
    text = text.replace(d, bounded.replace("[In, Out] CertInfoEntry[]", entries))
    changed += n
if len(declarations) != 14 or changed < 14 or listed != 1:
    sys.exit("%d declarations, %d byte[] and %d CertInfoEntry[] arguments changed" % (len(declarations), changed, listed))
open(sys.argv[2], "w").write(text)
print("%d declarations, %d byte[] and %d CertInfoEntry[] arguments passed in bounded copies"
      % (len(declarations), changed, listed))
PY
mcs -warnaserror -r:System.Numerics.dll -out:"$work/Drive.exe" "$repo/bindings/drive/Drive.cs" "$work/BoundedCertpick.cs" || exit 1

asan=$(gcc -print-file-name=libasan.so)
export ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:log_path=$work/reports/asan
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:log_path=$work/reports/ubsan
export LD_LIBRARY_PATH=$library${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
export CERTPICK_LIBRARY=$library/libcertpick.so
export LC_ALL=C.UTF-8

# drive LANGUAGE COMMAND...: SHARDS pipelines of the generator into COMMAND.
drive() {
    local language=$1 shard pids=() status=0
    shift
    for ((shard = 0; shard < shards; ++shard)); do
        (set -o pipefail
         "$work/mutations" "$bundle" "$seed" "$count" "$shard" "$shards" |
             LD_PRELOAD=$asan "$@" >"$work/$language.$shard.out" 2>"$work/$language.$shard.err") &
        pids+=($!)
    done
    for shard in "${!pids[@]}"; do
        if ! wait "${pids[$shard]}"; then
            echo "$language shard $shard failed:"
            tail -n 40 "$work/$language.$shard.err"
            status=1
        fi
    done
    cat "$work/$language".*.out
    # The shards' counts added up.
    python3 - "$work/$language".*.out <<'PY'
import re, sys
total, label = {}, None
for path in sys.argv[1:]:
    line = open(path).read().strip()
    label, _, counts = line.partition(": ")
    for n, what in re.findall(r"(\d+(?:\.\d+)?) ([^,]+)", counts):
        total[what] = total.get(what, 0) + float(n)
if label:
    print("%s in all: %s" % (label, ", ".join("%d %s" % (n, w) for w, n in total.items() if w != "s")))
PY
    return $status
}

start=$SECONDS
failed=0
drive python env PYTHONMALLOC=malloc python3 "$repo/bindings/drive/drive.py" "$bindings/python" || failed=1
drive csharp mono "$work/Drive.exe" || failed=1
if grep -l -E "AddressSanitizer|runtime error:" "$work"/*.err 2>/dev/null; then
    echo "a sanitizer reported on standard error"
    failed=1
fi
if compgen -G "$work/reports/*" >/dev/null; then
    echo "sanitizer reports:"
    head -n 40 "$work"/reports/*
    failed=1
fi
echo "$count certificates per language in $shards shards each, $((SECONDS - start)) s"
exit $failed
