#!/bin/bash
# Makes the release archive certpick-VERSION.zip:
#   certpick-VERSION/
#     x86/  certpick.dll (32-bit, stdcall), its import library certpick.lib,
#           certpick.def (stdcall-decorated names), certpick.exe (the
#           inspector), *.debug
#     x64/  the same for 64-bit Windows (certpick.def with plain names)
#     include/certpick.h
#     bindings/  declarations and examples for C#, Free Pascal / Delphi,
#                Python and VB/VBA
#     README.md, LICENSE, CHANGELOG.md
# The DLLs and programs are stripped; their debug information is kept in
# separate files (NAME.debug) that they name in a .gnu_debuglink section,
# so that a debugger finds it when the two lie side by side.
#
# Beside the archive, in OUTDIR: the NuGet package Certpick.VERSION.nupkg
# (scripts/release-nuget.sh) with the archived DLLs and the Linux library.
#
# Usage: scripts/release.sh [OUTDIR]   (default out/; the builds go to
# CERTPICK_RELEASE_BUILD, default build/release). Prints the archive's path
# as its last line.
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

for arch in x86 x64; do
    case $arch in
    x86) toolchain=mingw-i686.cmake target=i686-w64-mingw32 ;;
    x64) toolchain=mingw-x86_64.cmake target=x86_64-w64-mingw32 ;;
    esac
    echo "== $arch: build"
    cmake -S "$repo" -B "$build/$arch" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCERTPICK_TESTS=OFF \
        -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/$toolchain" >"$build/$arch.configure.log"
    cmake --build "$build/$arch" -j"$jobs" >"$build/$arch.build.log"
    rm -rf "$build/$arch-prefix"
    cmake --install "$build/$arch" --prefix "$build/$arch-prefix" >"$build/$arch.install.log"

    dir=$stage/$arch
    mkdir -p "$dir"
    cp "$build/$arch-prefix/bin/certpick.dll" "$build/$arch-prefix/bin/certpick.exe" \
        "$build/$arch-prefix/lib/certpick.lib" "$build/$arch-prefix/lib/certpick.def" "$dir/"
    for file in certpick.dll certpick.exe; do
        (cd "$dir" &&
            "$target-objcopy" --only-keep-debug "$file" "$file.debug" &&
            "$target-objcopy" --strip-all "$file" &&
            "$target-objcopy" --add-gnu-debuglink="$file.debug" "$file")
    done
done

cp "$repo/include/certpick.h" "$stage/include/"
cp -r "$repo/bindings" "$stage/bindings"
cp "$repo/README.md" "$repo/LICENSE" "$repo/CHANGELOG.md" "$stage/"

echo "== NuGet package"
cmake -S "$repo" -B "$build/nuget-linux-x64" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCERTPICK_LIBRARY_ONLY=ON \
    >"$build/nuget-linux-x64.configure.log"
cmake --build "$build/nuget-linux-x64" -j"$jobs" >"$build/nuget-linux-x64.build.log"
CERTPICK_NUGET_BUILD=$build/nuget bash "$repo/scripts/release-nuget.sh" "$out" "$stage/x86/certpick.dll" \
    "$stage/x64/certpick.dll" "$build/nuget-linux-x64/bin/libcertpick.so" >"$build/nuget.log"

archive=$out/$name.zip
rm -f "$archive"
(cd "$build/stage" && cmake -E tar cf "$archive" --format=zip "$name")
echo "$archive"
