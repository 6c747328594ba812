#!/bin/bash
# Checks the Python wheels of a release (scripts/release-python.sh, called by
# scripts/release.sh) as a user installs them:
#   - the three wheels are there, each tagged py3-none-PLATFORM and
#     platform-specific (Root-Is-Purelib: false), holding the package
#     certpick (its module and one native library) and metadata only, every
#     file as RECORD hashes it;
#   - the library inside each: libcertpick.so.MAJOR an ELF x86-64 object with
#     that SONAME; certpick.dll of the win32 wheel a PE i386 image, of the
#     win_amd64 wheel a PE x86-64 one, each exporting exactly the fourteen
#     names and, when the release archive is beside the wheels, the archive's
#     x86/ or x64/ DLL octet for octet; pip accepts each Windows wheel for its
#     platform (--platform, into a target folder);
#   - the Linux wheel installed with pip --no-index into a fresh virtual
#     environment; from a folder outside the source tree, with no
#     LD_LIBRARY_PATH or CERTPICK_LIBRARY, the installed package loads the
#     library inside it, and the example and the binding's unittest tests
#     (copied there with the samples) pass.
# Usage: scripts/check-wheel.sh FOLDER [RELEASE_OUT]
#   RELEASE_OUT  the output folder of scripts/release.sh; without it
#                release.sh is run into FOLDER/wheel/out
# CERTPICK_PYTHON names the interpreter (default /usr/bin/python3, which has
# Debian's python3-venv).
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=steps.sh
. "$repo/scripts/steps.sh"
steps_begin wheel "$1"
python=${CERTPICK_PYTHON:-/usr/bin/python3}
release=${2:-}
if [[ -z $release ]]; then
    release=$work/out
    step "release.sh makes the wheels" bash -c \
        'CERTPICK_RELEASE_BUILD="$1/build" bash "$2/scripts/release.sh" "$1/out"' _ "$work" "$repo"
fi
major=$(sed -n 's/^#define CERTPICK_VERSION_MAJOR \([0-9]*\)$/\1/p' "$repo/include/certpick.h")
version=$(sed -n 's/^#define CERTPICK_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' \
    "$repo/include/certpick.h" | paste -sd.)
platforms=(linux_x86_64 win32 win_amd64)
wheel() { echo "$release/certpick-$version-py3-none-$1.whl"; }

has_wheels() {
    local platform ok=0
    for platform in "${platforms[@]}"; do
        if [[ -f $(wheel "$platform") ]]; then echo "present: $(basename "$(wheel "$platform")")"
        else echo "MISSING: $(wheel "$platform")"; ok=1; fi
    done
    return $ok
}
step "three wheels in the release output" has_wheels

# Each wheel's tag and files; its native library is unpacked into
# libs/PLATFORM/ for the checks after this one.
step "wheels: tags, package files, RECORD hashes" "$python" - "$work/libs" "$major" \
    "$(wheel linux_x86_64)" "$(wheel win32)" "$(wheel win_amd64)" <<'PY'
import base64, csv, hashlib, io, os, sys, zipfile
libs, major, wheels = sys.argv[1], sys.argv[2], sys.argv[3:]
failed = False
for path in wheels:
    name = os.path.basename(path)
    platform = name[:-4].rsplit("-", 1)[1]
    native = "libcertpick.so.%s" % major if platform.startswith("linux") else "certpick.dll"
    with zipfile.ZipFile(path) as z:
        info = z.read(next(n for n in z.namelist() if n.endswith(".dist-info/WHEEL"))).decode()
        record = z.read(next(n for n in z.namelist() if n.endswith(".dist-info/RECORD"))).decode()
        package = sorted(n for n in z.namelist() if ".dist-info/" not in n)
        problems = []
        if "Tag: py3-none-%s\n" % platform not in info or info.count("Tag:") != 1:
            problems.append("WHEEL tags: %r" % [l for l in info.splitlines() if l.startswith("Tag")])
        if "Root-Is-Purelib: false" not in info:
            problems.append("not platform-specific (Root-Is-Purelib)")
        if package != ["certpick/__init__.py", "certpick/" + native]:
            problems.append("package files %s, not certpick/__init__.py and certpick/%s" % (package, native))
        rows = {row[0]: row[1] for row in csv.reader(io.StringIO(record)) if row}
        if set(rows) != set(z.namelist()):
            problems.append("RECORD lists %s" % sorted(set(rows) ^ set(z.namelist())))
        for member, digest in rows.items():
            if digest:
                actual = "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(z.read(member)).digest()).rstrip(b"=").decode()
                if actual != digest:
                    problems.append("%s: RECORD %s, contents %s" % (member, digest, actual))
        if "certpick/" + native in package:
            os.makedirs(os.path.join(libs, platform), exist_ok=True)
            with open(os.path.join(libs, platform, native), "wb") as f:
                f.write(z.read("certpick/" + native))
    print("%s: %s" % (name, "; ".join(problems) or "py3-none-%s, certpick/__init__.py and certpick/%s, %d files hashed"
                      % (platform, native, len(rows) - 1)))
    failed |= bool(problems)
sys.exit(1 if failed else 0)
PY

so=$work/libs/linux_x86_64/libcertpick.so.$major
step "linux_x86_64: libcertpick.so.$major is ELF x86-64 with that SONAME" bash -c '
    objdump -f "$1" | tee /dev/stderr | grep -q "file format elf64-x86-64" &&
    objdump -p "$1" | tee /dev/stderr | grep -Eq "^ +SONAME +$2$"' _ "$so" "libcertpick.so.$major"

archive=$(ls "$release"/certpick-"$version".zip 2>/dev/null | head -n 1)
for platform in win32 win_amd64; do
    case $platform in
    win32) format=pei-i386 objdump=i686-w64-mingw32-objdump folder=x86 ;;
    win_amd64) format=pei-x86-64 objdump=x86_64-w64-mingw32-objdump folder=x64 ;;
    esac
    dll=$work/libs/$platform/certpick.dll
    step "$platform: certpick.dll is a $format image" runs_and_says "file format $format\$" objdump -f "$dll"
    step "$platform: certpick.dll exports the fourteen names" cmake -DDLL="$dll" \
        -DDEF="$repo/exports/certpick.def" -DOBJDUMP="$objdump" -DSTDCALL=OFF \
        -P "$repo/cmake/check-dll-interface.cmake"
    if [[ -n $archive ]]; then
        step "$platform: certpick.dll is the archive's $folder/certpick.dll" "$python" -c '
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    archived = z.read(sys.argv[2])
sys.exit(0 if open(sys.argv[3], "rb").read() == archived else "differs from " + sys.argv[2])' \
            "$archive" "certpick-$version/$folder/certpick.dll" "$dll"
    fi
done

step "fresh virtual environment" "$python" -m venv "$work/venv"
for platform in win32 win_amd64; do
    step "$platform: pip accepts the wheel for $platform" "$work/venv/bin/python" -m pip install --no-index \
        --no-deps --only-binary=:all: --platform "$platform" --target "$work/target-$platform" "$(wheel "$platform")"
done
step "linux_x86_64: wheel installed with pip --no-index" \
    "$work/venv/bin/python" -m pip install --no-index "$(wheel linux_x86_64)"

# Outside the source tree: the example, the tests and the samples copied to
# a folder of their own, the library only where the wheel put it.
outside=$work/outside
mkdir -p "$outside"
cp "$repo/bindings/python/example.py" "$repo/bindings/python/test_certpick.py" "$outside/"
cp -r "$repo/samples" "$outside/samples"
installed=(env -u LD_LIBRARY_PATH -u CERTPICK_LIBRARY -u PYTHONPATH LC_ALL=C.UTF-8
           CERTPICK_SAMPLES="$outside/samples" "$work/venv/bin/python")
site=$("$work/venv/bin/python" -c 'import sysconfig; print(sysconfig.get_paths()["platlib"])')
in_outside() { (cd "$outside" && "$@"); }
loads_inside() {
    local out
    out=$(in_outside "${installed[@]}" -c 'import certpick; print(certpick.__file__); print(certpick.library_location())') ||
        return 1
    echo "$out"
    [[ $out == "$site/certpick/__init__.py"$'\n'"$site/certpick/libcertpick.so.$major" ]]
}
step "installed package loads the library inside it" loads_inside
step "example from outside the source tree" in_outside runs_and_says "^  request CN: client.example.com$" \
    "${installed[@]}" example.py samples/sample-cert.pem samples/sample-ca.pem samples/sample-request.pem
step "example --bundle from outside the source tree" in_outside runs_and_says ' 0 differences$' \
    "${installed[@]}" example.py --bundle /etc/ssl/certs/ca-certificates.crt
step "unittest tests from outside the source tree" in_outside "${installed[@]}" -m unittest -v test_certpick

steps_summary
