#!/bin/bash
# Makes the release artefacts (scripts/release.sh), unpacks the archive and
# checks it as a Windows and a Linux user would use it:
#   - release.sh wrote every artefact into its one output folder (the
#     archive, the Debian packages);
#   - the archive holds what a release must (both DLLs with import library,
#     module definition and separate debug information, the inspector, the
#     Linux library with its links and the Linux inspector, the header, the
#     bindings, the samples, README, LICENSE, CHANGELOG);
#   - each archived DLL exports exactly the fourteen plain names, imports
#     system DLLs only, is stripped and names its debug file;
#   - the C clients (tests/client), compiled against the archived header and
#     linked with the archived import library or loading the archived DLL,
#     pass under Wine for both widths, in code pages 1252 and 936; the
#     version client reads each DLL's version resource back; the archived
#     inspector runs;
#   - linux-x64: the library's SONAME and links, both binaries stripped, the
#     inspector runs from the unpacked archive with no LD_LIBRARY_PATH;
#   - the README's link lines, run in the unpacked archive, build a program
#     that runs (Linux with no LD_LIBRARY_PATH, 32-bit Windows under Wine);
#   - the example lines of bindings/README.md, run as they stand in the
#     unpacked archive.
#   - the NuGet package made beside the archive holds every runtime and,
#     installed from a folder source, runs the C# example and tests
#     (check-nuget.sh).
# Usage: scripts/check-release.sh FOLDER   (work folders and logs go there;
# FOLDER/windows64/wineprefix is reused when present)
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=steps.sh
. "$repo/scripts/steps.sh"
steps_begin release "$1"

step "release.sh makes the archive" bash -c \
    'CERTPICK_RELEASE_BUILD="$1/build" bash "$2/scripts/release.sh" "$1/out"' _ "$work" "$repo"
archive=$(ls "$work"/out/certpick-*.zip 2>/dev/null | head -n 1)
if [[ -z $archive ]]; then
    steps_summary
    exit 1
fi
name=$(basename "$archive" .zip)
unpacked=$work/unpacked
top=$unpacked/$name
mkdir -p "$unpacked"
step "archive unpacks" bash -c 'cd "$1" && cmake -E tar xf "$2"' _ "$unpacked" "$archive"
(cd "$unpacked" && find "$name" -type f | sort) >"$work/listing.txt"
echo "archive $(basename "$archive"): $(wc -l <"$work/listing.txt") files"
sed 's/^/  /' "$work/listing.txt"

has_all() {
    local f ok=0
    for f in "$@"; do
        if [[ -f $top/$f ]]; then echo "present: $f"; else echo "MISSING: $f"; ok=1; fi
    done
    return $ok
}
version=${name#certpick-}
step "archive holds every part of a release" has_all \
    README.md LICENSE CHANGELOG.md include/certpick.h \
    x86/certpick.dll x86/certpick.lib x86/certpick.def x86/certpick.exe x86/certpick.dll.debug \
    x64/certpick.dll x64/certpick.lib x64/certpick.def x64/certpick.exe x64/certpick.dll.debug \
    "linux-x64/libcertpick.so.$version" linux-x64/libcertpick.so.0 linux-x64/libcertpick.so \
    "linux-x64/libcertpick.so.$version.debug" linux-x64/certpick linux-x64/certpick.debug \
    bindings/csharp/Certpick.cs bindings/pascal/certpick.pas bindings/python/certpick.py \
    bindings/vb/certpick.bas \
    samples/sample-cert.der samples/sample-cert.pem samples/sample-ca.pem samples/sample-request.pem
# The Debian packages, the Python wheels and the NuGet package beside the archive.
step "release.sh wrote every artefact into one folder" bash -c '
    cd "$1" && ls -l && for f in "${@:2}"; do [[ -f $f ]] || { echo "MISSING: $f"; exit 1; }; done' _ \
    "$work/out" "$name.zip" "libcertpick0_${version}_amd64.deb" "libcertpick-dev_${version}_amd64.deb" \
    "certpick_${version}_amd64.deb" "certpick-$version-py3-none-linux_x86_64.whl" \
    "certpick-$version-py3-none-win32.whl" "certpick-$version-py3-none-win_amd64.whl" \
    "Certpick.$version.nupkg"

# stripped FILE OBJDUMP: no symbol table, a debug link to FILE.debug, and
# the debug file has the debug information.
stripped() {
    local file=$1 objdump=$2
    "$objdump" -h "$file" | grep -q '\.gnu_debuglink' || { echo "no .gnu_debuglink"; return 1; }
    "$objdump" -h "$file" | grep -q '\.debug_info' && { echo "debug information left in"; return 1; }
    "$objdump" -h "$file.debug" | grep -q '\.debug_info' || { echo "no debug information in $file.debug"; return 1; }
    echo "$(basename "$file"): $(stat -c %s "$file") octets, debug information in $(basename "$file").debug"
}

wineprefix=$(delivery_wineprefix "$root")
wine=(env WINEARCH=win64 sh "$repo/scripts/wine-run.sh" "$wineprefix")
"${wine[@]}" --start >"$logs/wine-start.log" 2>&1

for arch in x86 x64; do
    case $arch in
    x86) target=i686-w64-mingw32 ;;
    x64) target=x86_64-w64-mingw32 ;;
    esac
    dir=$top/$arch
    step "$arch: export table of the archived DLL" cmake -DDLL="$dir/certpick.dll" \
        -DDEF="$repo/exports/certpick.def" -DOBJDUMP="$target-objdump" -DSTDCALL=OFF \
        -P "$repo/cmake/check-dll-interface.cmake"
    "$target-objdump" -p "$dir/certpick.dll" | sed -n '/Ordinal\/Name Pointer/,/^$/p' >"$work/$arch-exports.txt"
    step "$arch: DLL and inspector stripped, debug information beside them" bash -c \
        "$(declare -f stripped); stripped \"\$1/certpick.dll\" \"\$2\" && stripped \"\$1/certpick.exe\" \"\$2\"" \
        _ "$dir" "$target-objdump"

    # The clients in a folder of their own beside a copy of the archived DLL.
    run=$work/run-$arch
    mkdir -p "$run"
    cp "$dir/certpick.dll" "$run/"
    cc="$target-gcc-posix -std=c99 -Wall -Wextra -Werror -static -I $top/include -I $repo/tests/client"
    step "$arch: C clients built against the archived header and import library" bash -c "
        $cc $repo/tests/client/dynamic_client.c -o $run/dynamic_client.exe &&
        $cc $repo/tests/client/linked_client.c $dir/certpick.lib -o $run/linked_client.exe &&
        $cc $repo/tests/client/version_client.c -lversion -o $run/version_client.exe"
    for page in 1252 936; do
        case $page in 1252) locale=en_US.UTF-8 ;; 936) locale=zh_CN.UTF-8 ;; esac
        step "$arch: dynamic client, code page $page" \
            env LC_ALL=$locale CERTPICK_EXPECT_ACP=$page "${wine[@]}" "$run/dynamic_client.exe"
    done
    step "$arch: linked client" env LC_ALL=en_US.UTF-8 "${wine[@]}" "$run/linked_client.exe"
    step "$arch: version resource read back" \
        env LC_ALL=en_US.UTF-8 "${wine[@]}" "$run/version_client.exe" "$run/certpick.dll" "$arch"
    step "$arch: archived inspector" runs_and_says 'subject commonName +www\.example\.com' \
        env LC_ALL=en_US.UTF-8 "${wine[@]}" "$dir/certpick.exe" "$repo/samples/sample-cert.der"
done

# The quick start's lines of the README, run as they stand in the unpacked
# archive; app.c is the consumer of the install checks.
quick_start() { sed -n '/^## Quick start/,/^## /p' "$top/README.md"; }
cp "$repo/tests/consumer/consumer.c" "$top/app.c"
readme_run=$work/readme-x86
step "x86: the README's link line builds a program that runs" bash -c '
    cd "$1" && eval "$2" && mkdir -p "$3" && mv app.exe "$3/" && cp x86/certpick.dll "$3/" &&
    env LC_ALL=en_US.UTF-8 "${@:4}" "$3/app.exe" samples/sample-cert.der | grep "subject commonName www.example.com"' _ \
    "$top" "$(quick_start | grep -m1 '^i686-w64-mingw32-gcc ')" "$readme_run" "${wine[@]}"
"${wine[@]}" --stop >/dev/null 2>&1

# ---- linux-x64 ---------------------------------------------------------------
linux=$top/linux-x64
step "linux-x64: SONAME libcertpick.so.0, its links" bash -c '
    readelf -d "$1/libcertpick.so.$2" | grep -F "Library soname: [libcertpick.so.0]" &&
    test "$(readlink "$1/libcertpick.so.0")" = "libcertpick.so.$2" &&
    test "$(readlink "$1/libcertpick.so")" = libcertpick.so.0' _ "$linux" "$version"
step "linux-x64: library and inspector stripped, debug information beside them" bash -c \
    "$(declare -f stripped); stripped \"\$1/libcertpick.so.\$2\" objdump && stripped \"\$1/certpick\" objdump" \
    _ "$linux" "$version"
step "linux-x64: archived inspector runs with no LD_LIBRARY_PATH" runs_and_says \
    'subject commonName +www\.example\.com' env -u LD_LIBRARY_PATH "$linux/certpick" "$top/samples/sample-cert.der"
step "linux-x64: the README's link line builds a program that runs" bash -c '
    cd "$1" && eval "$2" && env -u LD_LIBRARY_PATH ./app samples/sample-cert.der |
    grep "subject commonName www.example.com"' _ "$top" "$(quick_start | grep -m1 '^cc ')"
step "linux-x64: the README's Python lines" runs_and_says '^www\.example\.com$' \
    env -C "$top" PYTHONPATH=bindings/python LD_LIBRARY_PATH=linux-x64 python3 -c \
    "$(quick_start | sed -n '/^```python$/,/^```$/p' | sed '/^```/d')"

# bindings/README.md's example lines, each run in the unpacked archive with
# the export lines before it, as a user would type them.
mapfile -t example_lines < <(sed -n '/^## Running the examples/,/^## /{/^```sh$/,/^```$/p}' \
    "$top/bindings/README.md" | sed '/^```/d')
step "bindings/README.md has its example lines" test "${#example_lines[@]}" -gt 1
exports=""
for line in "${example_lines[@]}"; do
    case $line in
    '' | '#'*) ;;
    export\ *) exports+="$line"$'\n' ;;
    *) step "archive: $line" bash -c "cd \"\$1\" && $exports$line" _ "$top" ;;
    esac
done
step "NuGet package: every runtime, installed, C# example and tests (check-nuget.sh)" \
    bash "$repo/scripts/check-nuget.sh" "$work/nuget-check" "$work/out/Certpick.${name#certpick-}.nupkg"

steps_summary
