#!/bin/bash
# Checks the declarations in bindings/ and runs their examples against the
# native library:
#   - bindings/check_declarations.py: constants, exports (names, argument
#     counts and types) and record layouts of the C#, Pascal, Python and VB
#     bindings against include/certpick.h;
#   - C#: Certpick.cs and Example.cs compiled with mcs, run with mono;
#   - Free Pascal: the unit and example.pas compiled with fpc, run;
#   - Python: example.py run; its answers on the whole CA bundle compared
#     with Python's own reading of each certificate;
#   - the tests of the C#, Free Pascal and Python safe layers: PEM, DER and
#     bundle input, the typed values and the refusals (C#, Pascal), the
#     whole-element check (inputs shorter than the element their header
#     states, or in the indefinite form, refused before GetUsrPubKey with
#     their messages) and GetCertInfoList (list answers equal to GetCertInfo's
#     on the samples and CA-bundle certificates, the layers' answers from one
#     list call, the size query, a pool too small, refused arguments);
#   - the Python and C# safe layers driven over mutated certificates of the
#     CA bundle against the library built with AddressSanitizer, every call
#     answered or refused and no sanitizer report (drive-bindings.sh);
#   - the three examples, run on the samples and a few CA-bundle
#     certificates, print the same lines, and those lines say what the
#     samples hold.
# Usage: scripts/check-bindings.sh FOLDER   (work folders and logs go there)
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=steps.sh
. "$repo/scripts/steps.sh"
steps_begin bindings "$1"
mkdir -p "$work/certs"
bindings=$repo/bindings
bundle=/etc/ssl/certs/ca-certificates.crt
lib=$work/lib/bin
export LD_LIBRARY_PATH=$lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
# Text comes as UTF-8 where the ANSI page is asked for.
export LC_ALL=C.UTF-8

step "native library (library only)" bash -c '
    cmake -S "$1" -B "$2/lib" -DCMAKE_BUILD_TYPE=Release -DCERTPICK_LIBRARY_ONLY=ON &&
    cmake --build "$2/lib" -j"$3"' _ "$repo" "$work" "$jobs"
step "declarations agree with certpick.h" python3 "$bindings/check_declarations.py"

# Three certificates of the CA bundle (the first, the middle and the last),
# as DER files.
step "CA-bundle certificates picked" python3 - "$bundle" "$work/certs" <<'PY'
import base64, re, sys
pems = re.findall(rb"-----BEGIN CERTIFICATE-----(.*?)-----END CERTIFICATE-----", open(sys.argv[1], "rb").read(), re.S)
for i in sorted({0, len(pems) // 2, len(pems) - 1}):
    open("%s/ca-%03d.der" % (sys.argv[2], i), "wb").write(base64.b64decode(pems[i]))
    print("ca-%03d.der" % i)
PY
inputs=("$repo/samples/sample-cert.pem" "$repo/samples/sample-cert.der" "$repo/samples/sample-ca.pem"
        "$repo/samples/sample-request.pem" "$work"/certs/*.der)

step "C#: compiled with mcs" \
    mcs -warnaserror -r:System.Numerics.dll -out:"$work/Example.exe" "$bindings/csharp/Example.cs" "$bindings/csharp/Certpick.cs"
step "C#: example runs with mono" bash -c 'mono "$1" "${@:2}" >"$0"' "$work/csharp.out" \
    "$work/Example.exe" "${inputs[@]}"
step "Free Pascal: compiled with fpc" bash -c '
    mkdir -p "$1/fpc" && fpc -vew -Sew -FU"$1/fpc" -FE"$1" -Fl"$2" -o"$1/pascal-example" "$3/pascal/example.pas"' _ \
    "$work" "$lib" "$bindings"
step "Free Pascal: example runs" bash -c '"$1" "${@:2}" >"$0"' "$work/pascal.out" "$work/pascal-example" "${inputs[@]}"
step "Python: example runs" bash -c 'python3 "$1" "${@:2}" >"$0"' "$work/python.out" \
    "$bindings/python/example.py" "${inputs[@]}"
step "Python: the CA bundle read as Python reads it" \
    runs_and_says ' 0 differences$' python3 "$bindings/python/example.py" --bundle "$bundle"

# The tests of each safe layer: the whole-element check (refused inputs and
# their messages, whole inputs answered) and the list export (on the
# samples and the picked CA-bundle certificates).
tested=("$repo/samples/sample-cert.der" "$repo/samples/sample-ca.pem" "$work"/certs/*.der)
step "Python: safe-layer tests (whole element, list export, inputs, values, loading)" python3 -m unittest -v "$bindings/python/test_certpick.py"
step "C#: safe-layer tests (inputs, typed values, refusals, list export)" bash -c '
    mcs -warnaserror -r:System.Numerics.dll -out:"$1/Tests.exe" "$2/csharp/Tests.cs" "$2/csharp/Certpick.cs" &&
    mono "$1/Tests.exe" "${@:3}"' _ "$work" "$bindings" "${tested[@]}" --bundle "$bundle"
step "Free Pascal: unit tests (inputs, value helpers, whole element, list export)" bash -c '
    fpc -vew -Sew -FU"$1/fpc" -FE"$1" -Fl"$2" -o"$1/pascal-tests" "$3/pascal/tests.pas" &&
    "$1/pascal-tests" "${@:4}"' _ "$work" "$lib" "$bindings" "${tested[@]}"

# The safe layers over mutated certificates, against the library built with
# AddressSanitizer (scripts/drive-bindings.sh): answered or refused, never a
# report.
step "native library with AddressSanitizer (library only)" bash -c '
    cmake -S "$1" -B "$2/asan-lib" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCERTPICK_LIBRARY_ONLY=ON \
        -DCERTPICK_SANITIZE=ON &&
    cmake --build "$2/asan-lib" -j"$3"' _ "$repo" "$work" "$jobs"
step "Python and C# safe layers: 300,000 mutated certificates each, ASan" \
    bash "$repo/scripts/drive-bindings.sh" "$bindings" "$work/asan-lib/bin" "$work/drive" 300000 4

for language in csharp pascal; do
    step "$language and Python examples print the same" diff -u "$work/python.out" "$work/$language.out"
done
step "examples say what the samples hold" bash -c '
    out=$(cat "$1") && echo "$out" &&
    grep -q "^  subject CN: www.example.com$" <<<"$out" &&
    grep -q "^  serial: 1A2B3C4D5E6F$" <<<"$out" &&
    grep -q "^  notAfter: 20350531235959$" <<<"$out" &&
    grep -q "^  request CN: client.example.com$" <<<"$out" &&
    grep -q "^  request dnsNames: client.example.com;alt.example.com$" <<<"$out" &&
    grep -q "^not a certificate: code 75, stage certificate envelope" <<<"$out"' _ "$work/python.out"

steps_summary
