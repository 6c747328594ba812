#!/bin/bash
# Makes the Debian packages of certpick from its CMake install (prefix /usr,
# the multiarch library folder, Debian's hardening build flags):
#   libcertpick0_VERSION_ARCH.deb     the shared library, SONAME libcertpick.so.0
#   libcertpick-dev_VERSION_ARCH.deb  certpick.h, the libcertpick.so link, the
#                                     pkg-config file and the CMake package
#   certpick_VERSION_ARCH.deb         the inspector, with a manual page made
#                                     from its --help
# Each carries its copyright (from LICENSE) and changelog in
# /usr/share/doc/PACKAGE; the library's carries shlibs, symbols and the
# ldconfig trigger. The version is the header's, as a native package
# (no Debian revision). Binaries are stripped; the inspector has no RUNPATH
# (it finds the library in the system folder).
#
# Usage: scripts/release-deb.sh [OUTDIR]   (default out/; the build goes to
# CERTPICK_RELEASE_BUILD/debian, default build/release/debian). Prints the
# packages' paths. CERTPICK_DEB_MAINTAINER overrides the Maintainer field.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$repo/out}" && cd "${1:-$repo/out}" && pwd)
build=${CERTPICK_RELEASE_BUILD:-$repo/build/release}/debian
jobs=${CERTPICK_JOBS:-$(nproc 2>/dev/null || echo 2)}

version=$(sed -n 's/^#define CERTPICK_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' \
    "$repo/include/certpick.h" | paste -sd.)
major=${version%%.*}
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir=usr/lib/$multiarch
maintainer=${CERTPICK_DEB_MAINTAINER:-the certpick developers <maintainers@certpick.invalid>}
# The changelog's date: the commit's, so that a rebuild of one revision
# writes the same packages.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$repo" log -1 --format=%ct 2>/dev/null || date +%s)}
export SOURCE_DATE_EPOCH=$epoch

# ---- Build and install -------------------------------------------------------

# Debian's flags (stack protector, fortified functions, relro, bindnow, PIE),
# with the preprocessor's flags folded in (CMake reads no CPPFLAGS); the file
# prefix map is taken relative to the source tree.
cd "$repo"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CFLAGS CXXFLAGS LDFLAGS

rm -rf "$build"
mkdir -p "$build"
echo "== debian: build ($arch)"
cmake -S "$repo" -B "$build/cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCERTPICK_TESTS=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_LIBDIR="lib/$multiarch" \
    -DCMAKE_SKIP_INSTALL_RPATH=ON >"$build/configure.log"
cmake --build "$build/cmake" -j"$jobs" >"$build/build.log"
DESTDIR=$build/root cmake --install "$build/cmake" >"$build/install.log"
root=$build/root

# ---- Package trees -------------------------------------------------------------

# The trees lie where dpkg-shlibdeps looks for the library's symbols file
# (debian/PACKAGE/DEBIAN under the folder it runs in).
src=$build/src
mkdir -p "$src/debian"
printf 'Source: certpick\n\nPackage: libcertpick%s\nArchitecture: any\n\nPackage: certpick\nArchitecture: any\n' \
    "$major" >"$src/debian/control"
lib_pkg=libcertpick$major
tree() { echo "$src/debian/$1"; }

# place PACKAGE PATH...: moves installed paths (relative to /) into a tree
# (whose DEBIAN folder tells dpkg-shlibdeps where the tree's root is).
place() {
    local package=$1 path
    shift
    mkdir -p "$(tree "$package")/DEBIAN"
    for path in "$@"; do
        mkdir -p "$(tree "$package")/$(dirname "$path")"
        mv "$root/$path" "$(tree "$package")/$path"
    done
}
place "$lib_pkg" "$libdir/libcertpick.so.$major" "$libdir/libcertpick.so.$version"
place libcertpick-dev usr/include/certpick.h "$libdir/libcertpick.so" "$libdir/pkgconfig" "$libdir/cmake"
place certpick usr/bin/certpick
left=$(cd "$root" && find . -type f -o -type l)
if [[ -n $left ]]; then
    echo "installed but in no package: $left" >&2
    exit 1
fi

# As Debian's own packages are: no debug information or notes, and a
# shared library that is not executable.
strip --strip-unneeded --remove-section=.comment --remove-section=.note \
    "$(tree "$lib_pkg")/$libdir/libcertpick.so.$version"
chmod 0644 "$(tree "$lib_pkg")/$libdir/libcertpick.so.$version"
strip --remove-section=.comment --remove-section=.note "$(tree certpick)/usr/bin/certpick"

# The manual page: the inspector's own --help, so that the two agree.
manual=$(tree certpick)/usr/share/man/man1
mkdir -p "$manual"
{
    printf '.TH CERTPICK 1 "%s" "certpick %s" "User Commands"\n' "$(date -u -d "@$epoch" +%Y-%m-%d)" "$version"
    printf '.SH NAME\ncertpick \\- inspect X.509 certificates and PKCS #10 requests\n'
    # The usage lines, then from the first option ("  --x") on, the rest.
    LD_LIBRARY_PATH=$(tree "$lib_pkg")/$libdir "$(tree certpick)/usr/bin/certpick" --help |
        sed -e 's/\\/\\e/g' -e 's/^[.'"'"']/\\\&&/' -e 's/^usage: //' |
        awk 'BEGIN { print ".SH SYNOPSIS\n.nf" }
             !options && /^  [^ ]/ { options = 1; print ".fi\n.SH OPTIONS\n.nf" }
             { print }
             END { print ".fi" }'
    printf '.SH SEE ALSO\nThe README of the certpick sources.\n'
} | gzip -9n >"$manual/certpick.1.gz"

# ---- Documents -------------------------------------------------------------------

# The machine-readable copyright of every package, from LICENSE: its
# copyright line, then the licence text as the file's stanza.
copyright=$build/copyright
{
    echo "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
    echo "Upstream-Name: certpick"
    echo
    echo "Files: *"
    echo "Copyright: $(sed -n 's/^Copyright (c) //p' "$repo/LICENSE" | head -n 1)"
    echo "License: Expat"
    sed -e '1,/^Copyright/d' -e '/./,$!d' -e 's/^$/./' -e 's/^/ /' "$repo/LICENSE"
} >"$copyright"

# The Debian changelog: this version, pointing at CHANGELOG.md for the changes.
changelog=$build/changelog
{
    echo "certpick ($version) unstable; urgency=medium"
    echo
    echo "  * Release $version; the changes of each version are listed in"
    echo "    CHANGELOG.md of the sources."
    echo
    echo " -- $maintainer  $(date -u -R -d "@$epoch")"
} | gzip -9n >"$changelog.gz"

# ---- Control files ---------------------------------------------------------------

# control PACKAGE SECTION MULTIARCH DEPENDS SYNOPSIS DESCRIPTION: the
# package's control file, its documents and md5sums.
control() {
    local package=$1 section=$2 multi=$3 depends=$4 synopsis=$5 description=$6 dir
    dir=$(tree "$package")
    mkdir -p "$dir/DEBIAN" "$dir/usr/share/doc/$package"
    cp "$copyright" "$dir/usr/share/doc/$package/copyright"
    cp "$changelog.gz" "$dir/usr/share/doc/$package/changelog.gz"
    chmod -R u=rwX,go=rX "$dir"
    {
        echo "Package: $package"
        echo "Source: certpick"
        echo "Version: $version"
        echo "Architecture: $arch"
        echo "Maintainer: $maintainer"
        echo "Installed-Size: $(du -sk --exclude=DEBIAN "$dir" | cut -f1)"
        [[ -n $depends ]] && echo "Depends: $depends"
        echo "Section: $section"
        echo "Priority: optional"
        [[ -n $multi ]] && echo "Multi-Arch: $multi"
        echo "Description: $synopsis"
        fmt -w 72 <<<"$description" | sed -e 's/^$/./' -e 's/^/ /'
    } >"$dir/DEBIAN/control"
    (cd "$dir" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | sort -z |
        xargs -0 md5sum) >"$dir/DEBIAN/md5sums"
}

# What the library's users depend on: the soname's package from this
# version on (every export is in the symbols file).
lib_dir=$(tree "$lib_pkg")
echo "libcertpick $major $lib_pkg (>= $version)" >"$lib_dir/DEBIAN/shlibs"
{
    echo "libcertpick.so.$major $lib_pkg #MINVER#"
    echo "* Build-Depends-Package: libcertpick-dev"
    nm -D --defined-only "$lib_dir/$libdir/libcertpick.so.$version" |
        awk '$2 == "T" { printf " %s@Base %s\n", $3, v }' v="$version" | sort
} >"$lib_dir/DEBIAN/symbols"
echo "activate-noawait ldconfig" >"$lib_dir/DEBIAN/triggers"

# shlibdeps FILE...: the Depends of binaries, from the system's and the
# library package's symbols files.
shlibdeps() {
    local args=() file
    for file in "$@"; do args+=("-e${file#"$src"/}"); done
    (cd "$src" && dpkg-shlibdeps -O "${args[@]}" 2>>"$build/shlibdeps.log") |
        sed -n 's/^shlibs:Depends=//p'
}

about="certpick decodes X.509 certificates and PKCS #10 certificate requests
with its own bounded DER reader and no crypto or ASN.1 library underneath:
one item (a name attribute, a date, the public key, an extension value) per
call, into buffers of the caller's, with no state kept between calls."
control "$lib_pkg" libs same "$(shlibdeps "$lib_dir/$libdir/libcertpick.so.$version")" \
    "X.509 certificate and PKCS #10 request decoder" \
    "$about

This package holds the shared library."
control libcertpick-dev libdevel same "$lib_pkg (= $version)" \
    "X.509 certificate and PKCS #10 request decoder - development files" \
    "$about

This package holds the header certpick.h, the link libcertpick.so, the
pkg-config file (pkg-config --cflags --libs certpick) and the CMake package
(find_package(certpick CONFIG), target certpick::certpick)."
control certpick utils "" "$(shlibdeps "$(tree certpick)/usr/bin/certpick")" \
    "inspector of X.509 certificates and PKCS #10 requests" \
    "$about

This package holds the inspector, certpick, which prints what the library
reads from DER or PEM certificates and requests as a table, as JSON or as
single values, and audits where its fixed rules read less than a full
reading."

for package in "$lib_pkg" libcertpick-dev certpick; do
    deb=$out/${package}_${version}_$arch.deb
    rm -f "$deb"
    dpkg-deb --root-owner-group -Zxz --build "$(tree "$package")" "$deb" >/dev/null
    echo "$deb"
done
