#!/bin/bash
# Builds the library and the inspector natively (needs only cmake and g++)
# and shows what the inspector reads from the bundled sample certificate and
# certificate request.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${CERTPICK_DEMO_BUILD:-$repo/build/demo}
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCERTPICK_TESTS=OFF >/dev/null
cmake --build "$build" --target certpick_inspector -j"$(nproc 2>/dev/null || echo 2)" >/dev/null
inspector=$build/bin/certpick

show() {
    echo
    echo "\$ certpick $*"
    "$inspector" "$@"
}
show "$repo/samples/sample-cert.pem"
show --at 360101000000 "$repo/samples/sample-cert.der"
show "$repo/samples/sample-request.pem"
