#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own.
#
# The layers, lowest first. Folders on one line are side by side: they may
# use everything on the lines above and nothing beside or below them. A file
# may always include headers of its own folder. Tests, benchmarks and fuzz
# targets sit above everything and are not checked.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

LAYERS=(
    "base qz_zvam qz_zvam/lib"
    "diagnostics"
    "shell measurement device"
    "analysis"
    "acquisition"
    "acquisition/qt display qz_zvam/tools"
    "widgets"
    "analysis/ui"
    "device/ui diagnostics/ui display/ui"
    "shell/ui"
    "analysis/tools"
)

declare -A rank=()
for i in "${!LAYERS[@]}"; do
    for folder in ${LAYERS[$i]}; do rank[$folder]=$i; done
done

status=0
cd "$ROOT"
while IFS= read -r file; do
    folder="${file%/*}"
    if [ -z "${rank[$folder]+set}" ]; then
        echo "layers: $file: folder '$folder' has no layer; add it to scripts/check_layers.sh"
        status=1
        continue
    fi
    while IFS=: read -r line header; do
        [[ "$header" == */* ]] || continue    # a header of the file's own folder
        target="${header%/*}"
        [ "$target" = "$folder" ] && continue
        if [ -z "${rank[$target]+set}" ]; then
            echo "layers: $file:$line includes \"$header\" from a folder with no layer"
            status=1
        elif [ "${rank[$target]}" -ge "${rank[$folder]}" ]; then
            echo "layers: $file:$line includes \"$header\": '$target' is not below '$folder'"
            status=1
        fi
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
             sed 's/^\([0-9]*\):[^"]*"\([^"]*\)".*/\1:\2/')
done < <(source_files | grep -v -E '^(tests|bench|fuzz|cmake)/')

[ $status -eq 0 ] && echo "layers: every include points down"
exit $status
