#!/bin/bash
# Checks the NuGet package Certpick.VERSION.nupkg as a C# user takes it:
#   - the package given, or one packed here by scripts/release-nuget.sh from
#     libraries built here (library only: the native one and the 32- and
#     64-bit DLLs, cross-built with MinGW-w64);
#   - it holds every runtime: runtimes/win-x86, win-x64 and linux-x64, each
#     native library of its architecture and exporting GetCertInfoList, and
#     the wrapper in lib/netstandard2.0 with its Certpick.dll.config; a
#     missing one fails the check;
#   - nuget install from a folder source into a clean folder;
#   - the C# example and tests compiled with mcs against the installed
#     Certpick.dll and run with mono, without LD_LIBRARY_PATH: the native
#     library is the installed runtimes/linux-x64/native/libcertpick.so, as
#     mono's log says, and the example prints what the samples hold;
#   - a copy of the installed package without its Linux library: the
#     example stops with the error that names where it looked.
# Usage: scripts/check-nuget.sh FOLDER [PACKAGE]   (work folders and logs go
# to FOLDER)
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=steps.sh
. "$repo/scripts/steps.sh"
steps_begin nuget "$1"
package=${2:-}

if [[ -z $package ]]; then
    for arch in native i686 x86_64; do
        toolchain=()
        [[ $arch != native ]] && toolchain=(-DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-$arch.cmake")
        step "$arch library (library only)" bash -c '
            cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCERTPICK_LIBRARY_ONLY=ON "${@:4}" &&
            cmake --build "$2" -j"$3"' _ "$repo" "$work/lib-$arch" "$jobs" "${toolchain[@]}"
    done
    step "release-nuget.sh packs the package" env CERTPICK_NUGET_BUILD="$work/build" \
        bash "$repo/scripts/release-nuget.sh" "$work/source" "$work/lib-i686/bin/certpick.dll" \
        "$work/lib-x86_64/bin/certpick.dll" "$work/lib-native/bin/libcertpick.so"
    package=$(ls "$work"/source/Certpick.*.nupkg 2>/dev/null | head -n 1)
else
    mkdir -p "$work/source" && cp "$package" "$work/source/"
fi
if [[ -z $package || ! -f $package ]]; then
    echo "no package"
    steps_summary
    exit 1
fi
name=$(basename "$package" .nupkg)
echo "package $(basename "$package"):"
unzip -l "$package" | sed 's/^/  /'

# has_runtimes PACKAGE: every part a C# user needs, each native library of
# its architecture, with the list export.
has_runtimes() {
    local unpacked=$work/unpacked status=0 part format
    rm -rf "$unpacked" && mkdir -p "$unpacked" && (cd "$unpacked" && unzip -q "$1") || return 1
    for part in lib/netstandard2.0/Certpick.dll lib/netstandard2.0/Certpick.dll.config \
        runtimes/win-x86/native/certpick.dll:pei-i386 runtimes/win-x64/native/certpick.dll:pei-x86-64 \
        runtimes/linux-x64/native/libcertpick.so:elf64-x86-64; do
        format=${part#*:}
        part=${part%%:*}
        if [[ ! -f $unpacked/$part ]]; then
            echo "MISSING: $part"
            status=1
        elif [[ $format != "$part" ]]; then
            if ! objdump -f "$unpacked/$part" | grep -q "file format $format\$"; then
                echo "NOT $format: $part"
                status=1
            elif ! { objdump -p "$unpacked/$part"; nm -D --defined-only "$unpacked/$part"; } 2>/dev/null |
                grep -q '\bGetCertInfoList$'; then
                echo "NO GetCertInfoList: $part"
                status=1
            else
                echo "present: $part ($format)"
            fi
        else
            echo "present: $part"
        fi
    done
    return $status
}
step "the package holds lib/netstandard2.0 and every runtime" has_runtimes "$package"

installed=$work/installed
step "nuget install from a folder source into a clean folder" bash -c '
    mkdir -p "$1/home" && cd "$1" &&
    HOME="$1/home" XDG_CONFIG_HOME="$1/home/.config" nuget install Certpick -Source "$2" -OutputDirectory "$3" \
        -NonInteractive && find "$3" -type f | sort' _ "$work" "$work/source" "$installed"
lib=$installed/$name/lib/netstandard2.0

# The programs in a folder of their own; Mono finds Certpick.dll through
# MONO_PATH in the installed package, and the native library through its
# Certpick.dll.config.
run=$work/run
mkdir -p "$run"
step "C#: example and tests compiled against the installed Certpick.dll" bash -c '
    mcs -warnaserror -r:"$2/Certpick.dll" -r:System.Numerics.dll -out:"$1/Example.exe" "$3/Example.cs" &&
    mcs -warnaserror -r:"$2/Certpick.dll" -r:System.Numerics.dll -out:"$1/Tests.exe" "$3/Tests.cs"' _ \
    "$run" "$lib" "$repo/bindings/csharp"
mono=(env -u LD_LIBRARY_PATH MONO_PATH="$lib" LC_ALL=C.UTF-8 mono)
samples=$repo/samples
step "C#: the example runs on the installed library and says what the samples hold" bash -c '
    out=$("${@:4}" "$1/Example.exe" "$2/sample-cert.pem" "$2/sample-request.pem") && echo "$out" &&
    grep -q "^  subject CN: www.example.com$" <<<"$out" && grep -q "^  notAfter: 20350531235959$" <<<"$out" &&
    grep -q "^  request dnsNames: client.example.com;alt.example.com$" <<<"$out" &&
    log=$(MONO_LOG_LEVEL=debug MONO_LOG_MASK=dll "${@:4}" "$1/Example.exe" "$2/sample-cert.der" 2>&1) &&
    grep "DllImport loaded library .*certpick" <<<"$log" &&
    grep -qF "DllImport loaded library '\''$3/../../runtimes/linux-x64/native/libcertpick.so'\''" <<<"$log"' _ \
    "$run" "$samples" "$lib" "${mono[@]}"
step "C#: the tests run on the installed package" "${mono[@]}" "$run/Tests.exe" \
    "$samples/sample-cert.der" "$samples/sample-ca.pem" --bundle /etc/ssl/certs/ca-certificates.crt

# Without the Linux library: the error says where it looked.
broken=$work/without-library
step "C#: without runtimes/linux-x64, the error names where it looked" bash -c '
    cp -r "$1" "$2" && rm "$2/runtimes/linux-x64/native/libcertpick.so" &&
    ! out=$(env -u LD_LIBRARY_PATH MONO_PATH="$2/lib/netstandard2.0" mono "$3/Example.exe" "$4" 2>&1) &&
    echo "$out" | head -n 3 &&
    grep -qF "CertpickLibraryException: libcertpick.so was not found. Looked for: $2/runtimes/linux-x64/native/libcertpick.so (the map of Certpick.dll.config)" <<<"$out"' _ \
    "$installed/$name" "$broken" "$run" "$samples/sample-cert.der"

steps_summary
