#!/usr/bin/env bash
# Fails when a source file is not formatted as .clang-format says, and names
# the files. To fix them: clang-format -i <file>...
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$ROOT"
bad=()
while IFS= read -r file; do
    clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || bad+=("$file")
done < <(source_files)
if [ ${#bad[@]} -gt 0 ]; then
    echo "format: ${#bad[@]} files differ from .clang-format (clang-format -i to fix):"
    printf '  %s\n' "${bad[@]}"
    exit 1
fi
echo "format: every source file follows .clang-format"
