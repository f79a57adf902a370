# Shared by start.sh and test.sh: installs what is missing and builds.
# Sourced, not run.

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="$(nproc 2>/dev/null || echo 2)"
# ccache serves compilations that use the build's precompiled headers only
# when told that their time stamps and predefined macros may be ignored.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"

# Debian packages the build, the tests and the program need.
ZVAM_PACKAGES=(g++ cmake ninja-build pkg-config ccache qt6-base-dev qt6-svg-dev libqcustomplot-dev libgtest-dev libgmock-dev
               libbenchmark-dev libfftw3-dev xvfb xauth fonts-dejavu-core fonts-liberation clang libclang-rt-14-dev procps
               xdotool imagemagick util-linux clang-format)

install_missing() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "==> installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# configure_and_build <build dir> [cmake options...] -- [ninja targets...]
configure_and_build() {
    local dir="$1"; shift
    local opts=() targets=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do opts+=("$1"); shift; done
    [ "${1:-}" = "--" ] && shift
    targets=("$@")
    if [ ! -f "$dir/build.ninja" ]; then
        # ccache makes a rebuild in a fresh build folder quick; it changes nothing else.
        command -v ccache >/dev/null && opts+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
        cmake -S "$ROOT" -B "$dir" -G Ninja "${opts[@]}" >/dev/null
    fi
    ninja -C "$dir" -j "$JOBS" "${targets[@]}"
}

# The project's C++ files, relative to the root (outside a git checkout:
# every one but those in the build folders).
source_files() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files --cached --others --exclude-standard -- '*.h' '*.cpp'
    else
        find . -path './build*' -prune -o \( -name '*.h' -o -name '*.cpp' \) -print | sed 's|^\./||'
    fi
}
