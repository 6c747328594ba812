#!/bin/bash
# Runs ctest in a Windows cross-build folder under Wine: starts a persistent
# wineserver in the folder's own prefix (and brings the prefix up to date)
# before the tests, and stops it afterwards, whatever ctest returns.
#   scripts/wine-ctest.sh BUILD_DIR [ctest arguments...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
shift
prefix=$build/wineprefix
# The kind of prefix the build needs (win32 or win64), as it configured it.
WINEARCH=$(sed -n 's/^CERTPICK_WINEARCH:[A-Z]*=//p' "$build/CMakeCache.txt")
export WINEARCH=${WINEARCH:-win32}
run() { sh "$here/wine-run.sh" "$prefix" "$@"; }
trap 'run --stop' EXIT
run --start >/dev/null 2>&1 || { echo "wine: cannot start a prefix in $prefix" >&2; exit 1; }
cd "$build"
ctest "$@"
