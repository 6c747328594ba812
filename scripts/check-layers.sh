#!/usr/bin/env bash
# Checks that the library's includes only look down its layers: a file in
# src/<folder>/ may include headers of its own folder and of folders in a
# lower layer, never of its own layer's other folders or of a higher one.
# Prints each include that breaks the order and exits non-zero if any does.
#
#   scripts/check-layers.sh [SRC_DIR]      (default: src beside this script)
set -euo pipefail

src=${1:-$(cd "$(dirname "$0")/.." && pwd)/src}

# The layers, lowest first.
declare -A layer=(
    [support]=0
    [der]=1 [platform]=1
    [model]=2 [text]=2
    [ext]=3
    [cert]=4
    [query]=5
    [services]=6 [request]=6
)

failures=0
while IFS= read -r -d '' file; do
    relative=${file#"$src"/}
    folder=${relative%%/*}
    if [[ -z ${layer[$folder]+x} ]]; then
        echo "$relative: folder '$folder' has no layer in scripts/check-layers.sh"
        failures=$((failures + 1))
        continue
    fi
    while IFS= read -r target; do
        [[ $target == */* ]] || continue  # the public header and standard ones
        to=${target%%/*}
        [[ $to == "$folder" ]] && continue
        if [[ -z ${layer[$to]+x} ]]; then
            echo "$relative: includes \"$target\" from a folder that has no layer"
            failures=$((failures + 1))
        elif (( layer[$to] >= layer[$folder] )); then
            echo "$relative: includes \"$target\" (layer ${layer[$to]}) from layer ${layer[$folder]}"
            failures=$((failures + 1))
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)

if (( failures > 0 )); then
    echo "$failures include(s) against the layer order"
    exit 1
fi
echo "every include looks down the layers"
