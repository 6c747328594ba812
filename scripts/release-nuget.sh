#!/bin/bash
# Makes the NuGet package Certpick.VERSION.nupkg (VERSION: the library's,
# from include/certpick.h as CMake reads it):
#   lib/netstandard2.0/  Certpick.dll (bindings/csharp/Certpick.cs built as a
#                        library with mcs), its XML documentation, and
#                        Certpick.dll.config, which points Mono to the Linux
#                        library below
#   runtimes/win-x86/native/certpick.dll    the 32-bit DLL (stdcall)
#   runtimes/win-x64/native/certpick.dll    the 64-bit DLL
#   runtimes/linux-x64/native/libcertpick.so
#   LICENSE.txt
# packed with nuget pack from bindings/csharp/Certpick.nuspec.
#
# Usage: scripts/release-nuget.sh OUTDIR WIN_X86_DLL WIN_X64_DLL LINUX_X64_SO
# (the stage folder is CERTPICK_NUGET_BUILD, default build/nuget). Prints
# the package's path as its last line.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
if (($# != 4)); then
    echo "usage: $0 OUTDIR WIN_X86_DLL WIN_X64_DLL LINUX_X64_SO" >&2
    exit 2
fi
out=$(mkdir -p "$1" && cd "$1" && pwd)
win_x86=$2 win_x64=$3 linux_x64=$4
build=${CERTPICK_NUGET_BUILD:-$repo/build/nuget}

version=$(sed -n 's/^#define CERTPICK_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' \
    "$repo/include/certpick.h" | paste -sd.)
stage=$build/stage
rm -rf "$stage"
mkdir -p "$stage/lib/netstandard2.0" "$stage/runtimes/win-x86/native" "$stage/runtimes/win-x64/native" \
    "$stage/runtimes/linux-x64/native"

# The wrapper keeps to what Mono's profile and .NET Standard 2.0 share
# (mscorlib, System, System.Core, System.Numerics); 1591 is a public member
# without an XML comment.
lib=$stage/lib/netstandard2.0
mcs -target:library -optimize+ -warnaserror -nowarn:1591 -r:System.Numerics.dll \
    -doc:"$lib/Certpick.xml" -out:"$lib/Certpick.dll" "$repo/bindings/csharp/Certpick.cs"
cp "$repo/bindings/csharp/Certpick.dll.config" "$lib/"

# The libraries as files (a symbolic link would not survive the package).
cp -L "$win_x86" "$stage/runtimes/win-x86/native/certpick.dll"
cp -L "$win_x64" "$stage/runtimes/win-x64/native/certpick.dll"
cp -L "$linux_x64" "$stage/runtimes/linux-x64/native/libcertpick.so"
cp "$repo/LICENSE" "$stage/LICENSE.txt"
cp "$repo/bindings/csharp/Certpick.nuspec" "$stage/"

# nuget keeps its settings under HOME: a home of its own inside the stage.
package=$out/Certpick.$version.nupkg
rm -f "$package"
mkdir -p "$build/home"
(cd "$stage" && HOME=$build/home XDG_CONFIG_HOME=$build/home/.config \
    nuget pack Certpick.nuspec -Properties version="$version" -BasePath "$stage" -OutputDirectory "$out" \
    -NoPackageAnalysis -NonInteractive)
[[ -f $package ]] || { echo "nuget pack made no $package" >&2; exit 1; }
echo "$package"
