#!/usr/bin/env bash
# Builds and runs every test (installing what is missing):
#   0. the house checks: every include points down the layers, and every
#      source file is formatted as .clang-format says;
#   1. the optimised build: unit, widget and end-to-end tests (under Xvfb),
#      then the same suite again under a comma-decimal locale (de_DE.UTF-8);
#   2. AddressSanitizer + UndefinedBehaviorSanitizer build: the whole suite;
#   3. ThreadSanitizer build: the tests that run threads;
#   4. the fuzz targets with libFuzzer (clang), each for a bounded time.
# Any failing test or sanitizer report fails the run.
# --quick builds the program's own build folder (build/) as it is and runs
# the suite there in both locales, for quick rounds while working.
#
# A cold run has to stay well inside CI's budget, so the builds of the full
# run are unity builds (a dozen sources compiled as one) with line tables
# only (-g1: sanitizer reports still name file and line). Two sources of one
# library or test program therefore must not define the same name at file
# scope, even in an unnamed namespace; the full run fails when they do.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

QUICK=0
[ "${1:-}" = "--quick" ] && QUICK=1
FUZZ_SECONDS="${ZVAM_FUZZ_SECONDS:-6}"

install_missing "${ZVAM_PACKAGES[@]}"

# -noreset: by default Xvfb starts over whenever its last client leaves, and
# a program the end-to-end tests start in that moment cannot connect.
run_ctest() {
    local dir="$1"; shift
    (cd "$dir" && xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --output-on-failure -j "$JOBS" "$@")
}

# The full run's builds: unity batches, line tables only.
FAST_BUILD=(-DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=12)
OPTIMISED=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
           "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
SANITIZED=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1
           -DCMAKE_CXX_FLAGS=-O1 -DCMAKE_C_FLAGS=-O1)

# Each step's wall time, printed at the end (and when a step fails), so that
# a slow step shows before the whole run outgrows its budget.
STEP_NAMES=()
STEP_TIMES=()
STEP_START=$SECONDS
step() {
    end_step
    STEP_NAMES+=("$*")
    STEP_START=$SECONDS
    echo; echo "==> $*"
}
end_step() {
    [ ${#STEP_NAMES[@]} -gt ${#STEP_TIMES[@]} ] && STEP_TIMES+=($((SECONDS - STEP_START)))
    return 0
}
print_times() {
    end_step
    echo; echo "step times:"
    for i in "${!STEP_NAMES[@]}"; do
        printf '  %5ss  %s\n' "${STEP_TIMES[$i]:-?}" "${STEP_NAMES[$i]}"
    done
    echo "  total ${SECONDS}s"
}
trap print_times EXIT

# The comma-decimal desktop the suite runs on a second time; generated from
# Debian's locale sources when the system does not have it yet.
COMMA_LOCALE=de_DE.UTF-8
ensure_locale() {
    local name="$1"
    locale -a 2>/dev/null | grep -qix "${name%%.*}\.utf-\?8" && return 0
    install_missing locales
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "==> generating the locale $name"
    $sudo localedef -i "${name%%.*}" -c -f UTF-8 "$name"
}
SECONDS=0

step "house checks: layers and formatting"
"$ROOT/scripts/check_layers.sh"
"$ROOT/scripts/check_format.sh"

if [ $QUICK -eq 1 ]; then
    SUITE_DIR="$ROOT/build"
    step "build and test (build/, RelWithDebInfo)"
    configure_and_build "$SUITE_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZVAM_FUZZ=OFF
else
    SUITE_DIR="$ROOT/build-check"
    step "optimised build and its tests"
    configure_and_build "$SUITE_DIR" "${OPTIMISED[@]}" "${FAST_BUILD[@]}" -DZVAM_FUZZ=OFF
fi
run_ctest "$SUITE_DIR"
step "the same tests on a comma-decimal desktop ($COMMA_LOCALE)"
ensure_locale "$COMMA_LOCALE"
LANG="$COMMA_LOCALE" LC_ALL="$COMMA_LOCALE" run_ctest "$SUITE_DIR"
[ $QUICK -eq 1 ] && { end_step; echo; echo "quick run done"; exit 0; }

step "AddressSanitizer + UndefinedBehaviorSanitizer"
configure_and_build "$ROOT/build-asan" "${SANITIZED[@]}" "${FAST_BUILD[@]}" "-DZVAM_SANITIZE=address,undefined" \
    -DZVAM_BENCH=OFF -DZVAM_FUZZ=OFF
run_ctest "$ROOT/build-asan"

# Without UndefinedBehaviorSanitizer: its runtime's memory probes (a pipe
# per check) show up as data races under ThreadSanitizer.
step "ThreadSanitizer (tests that run threads)"
configure_and_build "$ROOT/build-tsan" "${SANITIZED[@]}" "${FAST_BUILD[@]}" -DZVAM_SANITIZE=thread \
    -DZVAM_GUI=OFF -DZVAM_BENCH=OFF -DZVAM_FUZZ=OFF -- test_diagnostics test_acquisition test_analysis test_qz_zvam
run_ctest "$ROOT/build-tsan" -L thread

step "fuzz targets (libFuzzer, ${FUZZ_SECONDS}s each)"
FUZZ_DIR="$ROOT/build-fuzz"
# One target per fuzz/*.cpp; the tools the same build could make are not needed.
FUZZ_TARGETS=()
for src in "$ROOT"/fuzz/*.cpp; do FUZZ_TARGETS+=("fuzz_$(basename "$src" .cpp)"); done
configure_and_build "$FUZZ_DIR" "${OPTIMISED[@]}" "${FAST_BUILD[@]}" -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ "-DZVAM_SANITIZE=address,undefined" -DZVAM_LIBFUZZER=ON -DZVAM_GUI=OFF \
    -DZVAM_TESTS=OFF -DZVAM_BENCH=OFF -- "${FUZZ_TARGETS[@]}"
for f in "$FUZZ_DIR"/bin/fuzz_*; do
    name="$(basename "$f")"; name="${name#fuzz_}"
    corpus="$ROOT/fuzz/corpus/$name"
    work="$(mktemp -d)"
    [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
    echo "--- $name"
    "$f" -max_total_time="$FUZZ_SECONDS" -print_final_stats=0 "$work" 2>&1 | tail -n 3
    rm -rf "$work"
done

end_step
echo; echo "all tests passed"
