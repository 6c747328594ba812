#!/bin/bash
# Installs certpick into prefixes and builds client projects against them
# (tests/consumer), as a user of the library would:
#   native   the library and the inspector (no tests) installed with
#            `cmake --install`; the layout; the consumer through
#            find_package(certpick CONFIG) and through pkg-config, both run;
#            the installed inspector runs; the consumer with
#            add_subdirectory builds the library alone
#   windows  the same install for 32-bit Windows; the consumer through
#            find_package, run under Wine
# Usage: scripts/check-install.sh FOLDER   (work folders and logs go there;
# FOLDER/windows64/wineprefix is reused when present)
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=steps.sh
. "$repo/scripts/steps.sh"
steps_begin install "$1"
sample=$repo/samples/sample-cert.der
expect_cn='subject commonName www.example.com'

# build_and_install BUILD PREFIX [cmake args...]
build_and_install() {
    local build=$1 prefix=$2
    shift 2
    cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCERTPICK_TESTS=OFF "$@" &&
        cmake --build "$build" -j"$jobs" &&
        cmake --install "$build" --prefix "$prefix"
}

# has_files PREFIX FILE...: every file is there, and nothing test-only.
has_files() {
    local prefix=$1 f ok=0
    shift
    for f in "$@"; do
        if [[ -e $prefix/$f ]]; then echo "present: $f"; else echo "MISSING: $f"; ok=1; fi
    done
    if find "$prefix" | grep -E 'testing|_tests|gtest|fuzz|bench'; then
        echo "test-only files were installed"
        ok=1
    fi
    return $ok
}

# ---- native ------------------------------------------------------------------
native_prefix=$work/native-prefix
step "native: build and cmake --install" \
    build_and_install "$work/native-build" "$native_prefix"
step "native: installed layout" has_files "$native_prefix" \
    include/certpick.h lib/libcertpick.so lib/libcertpick.so.0 bin/certpick \
    lib/cmake/certpick/certpickConfig.cmake lib/cmake/certpick/certpickConfigVersion.cmake \
    lib/cmake/certpick/certpickTargets.cmake lib/pkgconfig/certpick.pc
step "native: SONAME is libcertpick.so.0" \
    runs_and_says 'Library soname: \[libcertpick\.so\.0\]' readelf -d "$native_prefix/lib/libcertpick.so"
step "native: consumer through find_package(certpick CONFIG)" bash -c '
    cmake -S "$1/tests/consumer" -B "$2/native-consumer" -DCMAKE_PREFIX_PATH="$3" &&
    cmake --build "$2/native-consumer" && "$2/native-consumer/consumer" "$4"' _ \
    "$repo" "$work" "$native_prefix" "$sample"
step "native: consumer output" runs_and_says "$expect_cn" "$work/native-consumer/consumer" "$sample"
step "native: consumer through pkg-config" bash -c '
    export PKG_CONFIG_PATH="$3/lib/pkgconfig"
    test "$(pkg-config --modversion certpick)" = "$5" &&
    cc -std=c99 -Wall -Werror "$1/tests/consumer/consumer.c" $(pkg-config --cflags --libs certpick) \
       -o "$2/pkgconfig-consumer" &&
    LD_LIBRARY_PATH="$3/lib" "$2/pkgconfig-consumer" "$4" | grep -q "$6"' _ \
    "$repo" "$work" "$native_prefix" "$sample" \
    "$(sed -n 's/^#define CERTPICK_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' "$repo/include/certpick.h" | paste -sd.)" \
    "$expect_cn"
step "native: installed inspector" \
    runs_and_says 'subject commonName +www.example.com' "$native_prefix/bin/certpick" "$sample"
step "native: add_subdirectory builds the library alone" bash -c '
    cmake -S "$1/tests/consumer" -B "$2/subdir-consumer" -DCERTPICK_SOURCE="$1" &&
    cmake --build "$2/subdir-consumer" -j"$3" &&
    "$2/subdir-consumer/consumer" "$4" &&
    ! find "$2/subdir-consumer" -name "libcertpick_testing*" -o -name "*_tests" -o -name "libgtest*" | grep .' _ \
    "$repo" "$work" "$jobs" "$sample"

# ---- 32-bit Windows ----------------------------------------------------------------
windows_prefix=$work/windows-prefix
toolchain=$repo/cmake/mingw-i686.cmake
step "windows: build and cmake --install" \
    build_and_install "$work/windows-build" "$windows_prefix" -DCMAKE_TOOLCHAIN_FILE="$toolchain"
step "windows: installed layout" has_files "$windows_prefix" \
    include/certpick.h bin/certpick.dll lib/certpick.lib lib/certpick.def bin/certpick.exe \
    lib/cmake/certpick/certpickConfig.cmake lib/pkgconfig/certpick.pc
step "windows: consumer through find_package(certpick CONFIG)" bash -c '
    cmake -S "$1/tests/consumer" -B "$2/windows-consumer" -DCMAKE_TOOLCHAIN_FILE="$3" \
          -Dcertpick_DIR="$4/lib/cmake/certpick" &&
    cmake --build "$2/windows-consumer"' _ "$repo" "$work" "$toolchain" "$windows_prefix"
wineprefix=$(delivery_wineprefix "$root")
wine=(env WINEARCH=win64 sh "$repo/scripts/wine-run.sh" "$wineprefix")
"${wine[@]}" --start >"$logs/wine-start.log" 2>&1
step "windows: consumer under Wine" \
    runs_and_says "$expect_cn" "${wine[@]}" "$work/windows-consumer/consumer.exe" "$sample"
step "windows: installed inspector under Wine" \
    runs_and_says 'subject commonName +www.example.com' "${wine[@]}" "$windows_prefix/bin/certpick.exe" "$sample"
"${wine[@]}" --stop >/dev/null 2>&1

steps_summary
