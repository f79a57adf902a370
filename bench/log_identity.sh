#!/bin/sh
# Writes the measurement logs (and text tables) of the same recorded reports (every report mode,
# each frequency conversion, breaks of every kind) with this build and with the
# sources of another commit (by default main, the landed program), and
# compares them byte for byte. The other commit is built from an export of its
# tree with this bench/ReplayLogs.cpp added; the shared compiler cache makes
# that quick.
# Usage: bench/log_identity.sh [build folder] [commit] [reports per mode]
set -eu
build=$(cd "${1:-build}" && pwd)
commit=${2:-main}
reports=${3:-3000}
source=$(cd "$(dirname "$0")/.." && pwd)
work="$build/log_identity"
rm -rf "$work"
mkdir -p "$work/base"

git -C "$source" archive "$commit" | tar -x -C "$work/base"
cp "$source/bench/ReplayLogs.cpp" "$work/base/bench/"
cmake -S "$work/base" -B "$work/base/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZVAM_GUI=OFF \
    -DZVAM_TESTS=OFF -DZVAM_FUZZ=OFF -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >"$work/cmake.log" 2>&1
ninja -C "$work/base/build" -j2 bench_ReplayLogs >"$work/ninja.log" 2>&1 || { tail -20 "$work/ninja.log"; exit 1; }
ninja -C "$build" -j2 bench_ReplayLogs >/dev/null

"$build/bin/bench_ReplayLogs" record "$work/recordings" "$reports"
"$work/base/build/bin/bench_ReplayLogs" replay "$work/recordings" "$work/logs_$commit"
"$build/bin/bench_ReplayLogs" replay "$work/recordings" "$work/logs_new"
files=$(find "$work/logs_new" -type f | wc -l)
bytes=$(cat "$work"/logs_new/*/* | wc -c)
if diff -r "$work/logs_$commit" "$work/logs_new" >"$work/diff.txt"; then
    echo "log files and text tables identical to $commit: $files files, $bytes bytes"
    rm -rf "$work"
else
    echo "log files differ from $commit (first lines of $work/diff.txt):"
    head -20 "$work/diff.txt" | cut -c1-200
    exit 1
fi
