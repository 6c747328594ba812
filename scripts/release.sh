#!/bin/bash
# Makes every release artefact in one output folder:
#   certpick-VERSION.zip, the archive:
#     certpick-VERSION/
#       x86/  certpick.dll (32-bit, stdcall), its import library certpick.lib,
#             certpick.def (stdcall-decorated names), certpick.exe (the
#             inspector), *.debug
#       x64/  the same for 64-bit Windows (certpick.def with plain names)
#       linux-x64/  libcertpick.so.VERSION with its links libcertpick.so.0
#             (the SONAME) and libcertpick.so, the inspector certpick (which
#             finds the library beside it), *.debug
#       include/certpick.h
#       bindings/  declarations and examples for C#, Free Pascal / Delphi,
#                  Python and VB/VBA, which run from the unpacked archive
#       samples/   a certificate (DER and PEM), a CA certificate, a request
#       README.md, LICENSE, CHANGELOG.md
#   the Debian packages libcertpick0, libcertpick-dev and certpick
#   (scripts/release-deb.sh)
#   the Python wheels certpick-VERSION-py3-none-{linux_x86_64,win32,win_amd64}.whl
#   (scripts/release-python.sh), with the archive's stripped libraries
#   the NuGet package Certpick.VERSION.nupkg (scripts/release-nuget.sh), with
#   the same libraries
# The libraries and programs of the archive are stripped; their debug
# information is kept in separate files (NAME.debug) that they name in a
# .gnu_debuglink section, so that a debugger finds it when the two lie side
# by side.
#
# Usage: scripts/release.sh [OUTDIR]   (default out/; the builds go to
# CERTPICK_RELEASE_BUILD, default build/release). Prints the path of each
# artefact, the archive first.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$repo/out}" && cd "${1:-$repo/out}" && pwd)
build=${CERTPICK_RELEASE_BUILD:-$repo/build/release}
jobs=$(nproc 2>/dev/null || echo 2)

version=$(sed -n 's/^#define CERTPICK_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' \
    "$repo/include/certpick.h" | paste -sd.)
name=certpick-$version
stage=$build/stage/$name
rm -rf "$build/stage"
mkdir -p "$stage/include"

# build_and_install NAME [CMAKE FLAGS...]: a RelWithDebInfo build in
# $build/NAME, installed into $build/NAME-prefix, its logs beside them.
build_and_install() {
    local name=$1
    shift
    echo "== $name: build"
    cmake -S "$repo" -B "$build/$name" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCERTPICK_TESTS=OFF "$@" \
        >"$build/$name.configure.log"
    cmake --build "$build/$name" -j"$jobs" >"$build/$name.build.log"
    rm -rf "$build/$name-prefix"
    cmake --install "$build/$name" --prefix "$build/$name-prefix" >"$build/$name.install.log"
}

# split_debug DIR OBJCOPY STRIP FILE...: each FILE of DIR stripped by the
# STRIP command, its debug information kept in FILE.debug, which a
# .gnu_debuglink section of FILE names.
split_debug() {
    local dir=$1 objcopy=$2 strip=$3 file
    shift 3
    for file in "$@"; do
        (cd "$dir" && "$objcopy" --only-keep-debug "$file" "$file.debug" && $strip "$file" &&
            "$objcopy" --add-gnu-debuglink="$file.debug" "$file")
    done
}

for arch in x86 x64; do
    case $arch in
    x86) toolchain=mingw-i686.cmake target=i686-w64-mingw32 ;;
    x64) toolchain=mingw-x86_64.cmake target=x86_64-w64-mingw32 ;;
    esac
    build_and_install "$arch" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/$toolchain"

    dir=$stage/$arch
    mkdir -p "$dir"
    cp "$build/$arch-prefix/bin/certpick.dll" "$build/$arch-prefix/bin/certpick.exe" \
        "$build/$arch-prefix/lib/certpick.lib" "$build/$arch-prefix/lib/certpick.def" "$dir/"
    split_debug "$dir" "$target-objcopy" "$target-objcopy --strip-all" certpick.dll certpick.exe
done

# Linux x64: the library with its links and the inspector in one folder, the
# inspector's RUNPATH $ORIGIN.
build_and_install linux-x64 -DCERTPICK_INSPECTOR_RPATH='$ORIGIN'
dir=$stage/linux-x64
mkdir -p "$dir"
cp -P "$build/linux-x64-prefix"/lib/libcertpick.so* "$build/linux-x64-prefix/bin/certpick" "$dir/"
split_debug "$dir" objcopy "strip --strip-unneeded" "libcertpick.so.$version" certpick

cp "$repo/include/certpick.h" "$stage/include/"
cp -r "$repo/bindings" "$stage/bindings"
# Python's byte code, left by a run of the bindings in the tree, is no source.
find "$stage/bindings" -name __pycache__ -prune -exec rm -rf {} +
mkdir -p "$stage/samples"
cp "$repo"/samples/*.der "$repo"/samples/*.pem "$stage/samples/"
cp "$repo/README.md" "$repo/LICENSE" "$repo/CHANGELOG.md" "$stage/"

archive=$out/$name.zip
rm -f "$archive"
(cd "$build/stage" && cmake -E tar cf "$archive" --format=zip "$name")
artefacts=("$archive")

# ---- The packages ------------------------------------------------------------
# Each packaging script writes into the same folder and prints the paths of
# what it made; the staged tree of the archive ($CERTPICK_RELEASE_STAGE:
# x86/, x64/, linux-x64/, include/, bindings/) holds the stripped libraries
# for a package that carries them.
export CERTPICK_RELEASE_BUILD=$build CERTPICK_RELEASE_STAGE=$stage CERTPICK_NUGET_BUILD=$build/nuget
package() {
    local script=$1 printed line
    shift
    printed=$(bash "$repo/scripts/$script" "$out" "$@") || return 1
    while IFS= read -r line; do
        if [[ $line == "$out"/* ]]; then artefacts+=("$line"); else echo "$line"; fi
    done <<<"$printed"
}
package release-deb.sh
package release-python.sh linux_x86_64="$stage/linux-x64/libcertpick.so.${version%%.*}" \
    win32="$stage/x86/certpick.dll" win_amd64="$stage/x64/certpick.dll"
package release-nuget.sh "$stage/x86/certpick.dll" "$stage/x64/certpick.dll" \
    "$stage/linux-x64/libcertpick.so.$version"

printf '%s\n' "${artefacts[@]}"
