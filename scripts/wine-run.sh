#!/bin/sh
# Runs Windows programs of a cross build under Wine, in a prefix of the build
# folder's own, quietly and without Mono, Gecko or desktop integration.
#
#   wine-run.sh PREFIX PROGRAM [ARGS...]   run one program (the test emulator)
#   wine-run.sh PREFIX --start             create/update the prefix and keep
#                                          a wineserver running (fast tests)
#   wine-run.sh PREFIX --stop              stop that wineserver
#
# WINEDEBUG and WINEDLLOVERRIDES may be overridden from the environment; the
# code page comes from LC_ALL (zh_CN.UTF-8 gives 936, en_US.UTF-8 gives 1252).
# WINEARCH=win64 makes (and uses) a 64-bit prefix, run by the 64-bit loader;
# the default is win32.
set -eu
if [ $# -lt 2 ]; then
    echo "usage: $0 PREFIX PROGRAM [ARGS...] | PREFIX --start | PREFIX --stop" >&2
    exit 2
fi
WINEPREFIX=$1
shift
: "${WINEARCH:=win32}"
if [ "$WINEARCH" = win64 ]; then
    if [ -x /usr/lib/wine/wine64 ]; then loader=/usr/lib/wine/wine64; else loader=wine64; fi
else
    loader=wine
fi
: "${WINEDEBUG:=fixme-all}"
: "${WINEDLLOVERRIDES:=mscoree,mshtml=;winemenubuilder.exe=d}"
: "${HOME:=/root}"
export WINEPREFIX WINEARCH WINEDEBUG WINEDLLOVERRIDES HOME

case "$1" in
    --start)
        mkdir -p "$WINEPREFIX"
        wineserver -p
        "$loader" wineboot -u
        ;;
    --stop)
        wineserver -k 2>/dev/null || true
        ;;
    *)
        exec "$loader" "$@"
        ;;
esac
