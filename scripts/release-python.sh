#!/bin/bash
# Builds certpick's Python wheels, one per platform, each carrying its native
# library inside the package:
#   certpick-VERSION-py3-none-linux_x86_64.whl  certpick/libcertpick.so.MAJOR
#   certpick-VERSION-py3-none-win32.whl         certpick/certpick.dll (32-bit)
#   certpick-VERSION-py3-none-win_amd64.whl     certpick/certpick.dll (64-bit)
# For each, bindings/python (pyproject.toml, setup.py, README.md) is laid out
# in a staging folder with certpick.py as certpick/__init__.py and the
# library beside it, and built offline with Debian's python3-build,
# python3-wheel and python3-setuptools (--no-isolation: no download).
#
# Usage: scripts/release-python.sh OUTDIR PLATFORM=LIBRARY...
#   PLATFORM  linux_x86_64, win32 or win_amd64
#   LIBRARY   the library to put inside (a symbolic link is followed)
# e.g. scripts/release-python.sh out linux_x86_64=build/native/bin/libcertpick.so.0 \
#        win32=build/x86/bin/certpick.dll win_amd64=build/x64/bin/certpick.dll
# Prints the path of each wheel. CERTPICK_PYTHON names the interpreter with
# those packages (default /usr/bin/python3).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
python=${CERTPICK_PYTHON:-/usr/bin/python3}
if (($# < 2)); then
    echo "usage: $0 OUTDIR PLATFORM=LIBRARY..." >&2
    exit 2
fi
out=$(mkdir -p "$1" && cd "$1" && pwd)
shift
major=$(sed -n 's/^#define CERTPICK_VERSION_MAJOR \([0-9]*\)$/\1/p' "$repo/include/certpick.h")
version=$(sed -n 's/^#define CERTPICK_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' \
    "$repo/include/certpick.h" | paste -sd.)
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT

for pair in "$@"; do
    platform=${pair%%=*} library=${pair#*=}
    case $platform in
    linux_x86_64) inside=libcertpick.so.$major ;;
    win32 | win_amd64) inside=certpick.dll ;;
    *)
        echo "unknown platform $platform (linux_x86_64, win32, win_amd64)" >&2
        exit 2
        ;;
    esac
    if [[ $pair != *=* || ! -f $library ]]; then
        echo "$platform: no library at '$library'" >&2
        exit 1
    fi
    dir=$staging/$platform
    mkdir -p "$dir/certpick"
    cp "$repo/bindings/python/pyproject.toml" "$repo/bindings/python/setup.py" \
        "$repo/bindings/python/README.md" "$repo/LICENSE" "$dir/"
    cp "$repo/bindings/python/certpick.py" "$dir/certpick/__init__.py"
    cp -L "$library" "$dir/certpick/$inside"
    "$python" -m build --wheel --no-isolation --outdir "$dir/dist" \
        -C--build-option=--plat-name="$platform" "$dir" >"$dir/build.log" 2>&1 || {
        tail -n 30 "$dir/build.log" >&2
        echo "$platform: the wheel did not build" >&2
        exit 1
    }
    wheel=certpick-$version-py3-none-$platform.whl
    if [[ ! -f $dir/dist/$wheel ]]; then
        echo "$platform: built $(ls "$dir/dist"), not $wheel" >&2
        exit 1
    fi
    cp "$dir/dist/$wheel" "$out/"
    echo "$out/$wheel"
done
