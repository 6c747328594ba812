#!/bin/bash
# Checks the Debian packages that scripts/release.sh made (the release
# stage's output, FOLDER/release/out; made here with release-deb.sh when
# that folder has none), as a Debian user would use them:
#   - each package holds what it should, with its fields (name, version,
#     Depends), the SONAME, and no RUNPATH in the inspector;
#   - lintian finds no error in them (what it reports is printed);
#   - as root: the three installed with dpkg -i; the consumer (tests/consumer)
#     built with pkg-config and through find_package with no prefix given,
#     and run with no LD_LIBRARY_PATH, loading the installed library; the
#     installed inspector runs; a build-tree program and a process with
#     LD_LIBRARY_PATH still load their own library; then dpkg -r, whatever
#     the outcome (also on failure or interruption), and nothing of the
#     packages left. Not root: these steps are skipped, and say why.
#
# Where it can (unshare and overlayfs, and FOLDER outside /usr, /etc and
# /var), the stage installs in a mount namespace of its own in which /usr,
# /etc and /var are overlays: dpkg installs and removes there as on the
# system, and stages that run at the same time never see the packages.
# Else (or with CERTPICK_DEBIAN_ISOLATE=0) it installs system-wide, one
# such stage at a time on the machine; it refuses to install over an
# installed certpick package or over files the packages would replace.
# Usage: scripts/check-debian.sh FOLDER   (work folders and logs go there)
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=steps.sh
. "$repo/scripts/steps.sh"

folder=$(mkdir -p "$1" && cd "$1" && pwd)
isolate=${CERTPICK_DEBIAN_ISOLATE:-1}
if [[ $(id -u) == 0 && $isolate == 1 && -z ${CERTPICK_DEBIAN_NAMESPACE:-} ]]; then
    case $folder/ in
    /usr/* | /etc/* | /var/*) ;;
    *)
        if unshare --mount --propagation private true 2>/dev/null; then
            CERTPICK_DEBIAN_NAMESPACE=1 exec unshare --mount --propagation private bash "$0" "$@"
        fi
        ;;
    esac
fi

steps_begin debian "$1"
sample=$repo/samples/sample-cert.der
expect_cn='subject commonName www.example.com'
packages=(certpick libcertpick-dev libcertpick0)
version=$(sed -n 's/^#define CERTPICK_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' \
    "$repo/include/certpick.h" | paste -sd.)
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir=/usr/lib/$multiarch

# ---- The packages --------------------------------------------------------------

debs=$root/release/out
build=$root/release/build
if ! ls "$debs"/*_"${version}_$arch".deb >/dev/null 2>&1; then
    echo "no Debian packages in $debs (the release stage makes them): made here"
    debs=$work/out build=$work/build
    step "Debian packages made (release-deb.sh)" \
        env CERTPICK_RELEASE_BUILD="$build" bash "$repo/scripts/release-deb.sh" "$debs"
fi
deb() { echo "$debs/${1}_${version}_$arch.deb"; }
# FOLDER/PACKAGE.files: the paths of each package's files and links.
for package in "${packages[@]}"; do
    dpkg-deb -c "$(deb "$package")" 2>/dev/null | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./|/|' \
        >"$work/$package.files"
done

# contents PACKAGE FORBIDDEN PATH...: the package has each path, and none
# that matches the extended regular expression FORBIDDEN.
contents() {
    local package=$1 forbidden=$2 path ok=0
    shift 2
    for path in "$@"; do
        if grep -qxF "$path" "$work/$package.files"; then echo "present: $path"; else echo "MISSING: $path"; ok=1; fi
    done
    if grep -E "$forbidden" "$work/$package.files"; then
        echo "the lines above do not belong in $package"
        ok=1
    fi
    return $ok
}
step "libcertpick0: the library and its SONAME link" contents libcertpick0 '\.so$|include|pkgconfig|cmake|/bin/' \
    "$libdir/libcertpick.so.$version" "$libdir/libcertpick.so.0" \
    /usr/share/doc/libcertpick0/copyright /usr/share/doc/libcertpick0/changelog.gz
step "libcertpick-dev: header, link, pkg-config and CMake files" contents libcertpick-dev '\.so\.[0-9]|/bin/' \
    /usr/include/certpick.h "$libdir/libcertpick.so" "$libdir/pkgconfig/certpick.pc" \
    "$libdir/cmake/certpick/certpickConfig.cmake" "$libdir/cmake/certpick/certpickConfigVersion.cmake" \
    "$libdir/cmake/certpick/certpickTargets.cmake" /usr/share/doc/libcertpick-dev/copyright
step "certpick: the inspector and its manual page" contents certpick 'libcertpick|include' \
    /usr/bin/certpick /usr/share/man/man1/certpick.1.gz /usr/share/doc/certpick/copyright

# fields: each package's name and version; the development files need this
# very library, the inspector this one or later, the library libstdc++.
field() { dpkg-deb -f "$(deb "$1")" "$2"; }
fields() {
    local package
    for package in "${packages[@]}"; do
        echo "$package: $(field "$package" Package) $(field "$package" Version)" \
            "$(field "$package" Architecture); Depends: $(field "$package" Depends)"
        [[ $(field "$package" Package) == "$package" && $(field "$package" Version) == "$version" ]] || return 1
    done
    field libcertpick-dev Depends | grep -qxF "libcertpick0 (= $version)" &&
        field certpick Depends | grep -qF "libcertpick0 (>= $version)" &&
        field libcertpick0 Depends | grep -qF libstdc++6
}
step "fields: names, version, dependencies on the library" fields
step "SONAME libcertpick.so.0; the inspector has no RUNPATH" bash -c '
    rm -rf "$1/extracted" && mkdir -p "$1/extracted" &&
    dpkg-deb -x "$2" "$1/extracted" && dpkg-deb -x "$3" "$1/extracted" &&
    readelf -d "$1/extracted$4/libcertpick.so.$5" | grep -F "Library soname: [libcertpick.so.0]" &&
    ! readelf -d "$1/extracted/usr/bin/certpick" | grep -E "RPATH|RUNPATH"' _ \
    "$work" "$(deb libcertpick0)" "$(deb certpick)" "$libdir" "$version"
step "lintian: no error" bash -c 'lintian --fail-on error -I --pedantic "$@" 2>&1 | grep -v "^running with root"
    exit "${PIPESTATUS[0]}"' _ "$(deb libcertpick0)" "$(deb libcertpick-dev)" "$(deb certpick)"
sed -n 's/^\([EWIPX]\): /  lintian \1: /p' "$logs/lintian__no_error.log"

# ---- Installed -------------------------------------------------------------------

if [[ $(id -u) != 0 ]]; then
    step_skip "dpkg -i, the consumer, the installed inspector, dpkg -r" \
        "not root (uid $(id -u)): dpkg -i needs root"
    steps_summary
    exit
fi

# Isolated: /usr, /etc and /var as overlays on a tmpfs of this namespace,
# which ends with the stage; else the system itself.
failed_before=$steps_failed
mode=system
if [[ -n ${CERTPICK_DEBIAN_NAMESPACE:-} ]]; then
    layers=$work/layers
    mkdir -p "$layers"
    if mount -t tmpfs certpick-debian "$layers"; then
        mode=namespace overlaid=()
        for dir in usr etc var; do
            mkdir -p "$layers/$dir/upper" "$layers/$dir/work"
            if ! mount -t overlay overlay \
                -o "lowerdir=/$dir,upperdir=$layers/$dir/upper,workdir=$layers/$dir/work" "/$dir"; then
                mode=system
                break
            fi
            overlaid+=("/$dir")
        done
        if [[ $mode == system ]]; then
            for dir in "${overlaid[@]}"; do umount "$dir"; done
            umount "$layers"
        fi
    fi
fi
if [[ $mode == namespace ]]; then
    echo "installing in a mount namespace of this stage (/usr, /etc, /var overlaid)"
else
    echo "installing system-wide (CERTPICK_DEBIAN_ISOLATE=0, or no mount namespace with overlays here)"
    # One such stage at a time on this machine.
    mkdir -p /run/lock
    exec 9>/run/lock/certpick-check-debian.lock
    step "no other debian stage installs on this machine (lock)" flock -w 900 9
fi

# Nothing of the packages may be there already: an installed certpick
# package would be replaced and then removed, a file they hold overwritten.
absent() {
    local package path ok=0
    for package in "${packages[@]}"; do
        if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q ' installed$'; then
            echo "installed already: $package (dpkg -r ${packages[*]} removes it)"
            ok=1
        fi
        while read -r path; do
            if [[ -e $path || -L $path ]]; then
                echo "present already: $path"
                ok=1
            fi
        done <"$work/$package.files"
    done
    return $ok
}

installed=0
# remove: dpkg -r of the three; nothing of them is left.
remove() {
    installed=0
    dpkg -r "${packages[@]}"
    local package status=0
    for package in "${packages[@]}"; do
        if dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -qv 'not-installed'; then
            echo "left: $package ($(dpkg-query -W -f='${Status}' "$package"))"
            status=1
        fi
    done
    absent && ((status == 0))
}
on_exit() {
    if ((installed)); then
        echo "removing the packages (dpkg -r)"
        remove >"$logs/removed-on-exit.log" 2>&1 || cat "$logs/removed-on-exit.log"
    fi
}
trap on_exit EXIT
trap 'exit 130' INT TERM

# loads_installed PROGRAM: the dynamic loader resolves the program's
# libcertpick.so.0 to the installed one (/lib is /usr/lib on Debian 12).
loads_installed() {
    local found
    found=$(ldd "$1" | sed -n 's/^[[:space:]]*libcertpick\.so\.0 => \([^ ]*\) .*/\1/p')
    echo "$1 loads ${found:-no libcertpick.so.0}"
    [[ -n $found && $(readlink -f "$found") == "$(readlink -f "$libdir/libcertpick.so.0")" ]]
}

install() {
    installed=1
    dpkg -i "$(deb libcertpick0)" "$(deb libcertpick-dev)" "$(deb certpick)" &&
        dpkg-query -W "${packages[@]}" && ldconfig -p | grep -F libcertpick.so.0
}

# Installed only when nothing stands in the way (the lock, files there).
step "nothing of the packages on the system before" absent
if ((steps_failed == failed_before)); then
    step "dpkg -i installs the three ($mode)" install
    step "consumer with pkg-config, run with no LD_LIBRARY_PATH" bash -c '
        '"$(declare -f loads_installed)"'
        unset LD_LIBRARY_PATH PKG_CONFIG_PATH
        pkg-config --cflags --libs certpick && test "$(pkg-config --modversion certpick)" = "$5" &&
        cc -std=c99 -Wall -Werror "$1/tests/consumer/consumer.c" $(pkg-config --cflags --libs certpick) \
            -o "$2/pkgconfig-consumer" &&
        libdir=$4 loads_installed "$2/pkgconfig-consumer" && "$2/pkgconfig-consumer" "$3" | grep -F "$6"' _ \
        "$repo" "$work" "$sample" "$libdir" "$version" "$expect_cn"
    step "consumer through find_package(certpick CONFIG), no prefix given" bash -c '
        '"$(declare -f loads_installed)"'
        unset LD_LIBRARY_PATH CMAKE_PREFIX_PATH
        cmake -S "$1/tests/consumer" -B "$2/cmake-consumer" | tee /dev/stderr |
            grep -F "certpick $5 from $4/cmake/certpick" &&
        cmake --build "$2/cmake-consumer" && libdir=$4 loads_installed "$2/cmake-consumer/consumer" &&
        "$2/cmake-consumer/consumer" "$3" | grep -F "$6"' _ \
        "$repo" "$work" "$sample" "$libdir" "$version" "$expect_cn"
    step "installed inspector" bash -c '
        '"$(declare -f loads_installed)"'
        unset LD_LIBRARY_PATH
        libdir=$1 loads_installed /usr/bin/certpick && /usr/bin/certpick "$2" |
            grep -E "subject commonName +www\.example\.com"' _ "$libdir" "$sample"
    # What the other stages rely on while the packages are installed: a
    # build-tree program finds its library by its RUNPATH, and a process
    # given LD_LIBRARY_PATH (the bindings' checks) loads that folder's.
    tree_bin=$build/debian/cmake/bin
    step "a build-tree program loads its own library, not the installed one" bash -c '
        readelf -d "$1/certpick" | grep -F "RUNPATH" &&
        env -u LD_LIBRARY_PATH ldd "$1/certpick" | grep -F "libcertpick.so.0 => $1/libcertpick.so.0" &&
        env -u LD_LIBRARY_PATH "$1/certpick" "$2" | grep -E "subject commonName +www\.example\.com"' _ \
        "$tree_bin" "$sample"
    step "with LD_LIBRARY_PATH a process loads that folder's library" bash -c '
        LD_LIBRARY_PATH="$1" python3 -c "
import ctypes
ctypes.CDLL(\"libcertpick.so.0\")
print(*sorted({l.split()[-1] for l in open(\"/proc/self/maps\") if \"libcertpick\" in l}))" |
        tee /dev/stderr | grep -qx "$(readlink -f "$1/libcertpick.so.0")"' _ "$tree_bin"
    step "dpkg -r removes the three, nothing of them left" remove
fi

steps_summary
