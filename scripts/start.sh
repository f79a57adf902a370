#!/usr/bin/env bash
# Builds the program (installing what is missing) and starts it. With no
# settings file next to the program it opens the simulated counter.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing "${ZVAM_PACKAGES[@]}"
configure_and_build "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -- zvam qz_zvam

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    cat >&2 <<MSG
The program is built ($ROOT/build/bin/zvam) but there is no display to show it on:
DISPLAY is not set. Start it from a desktop session, or run it on a virtual
display with
    xvfb-run -a -s "-screen 0 1280x1024x24" $ROOT/build/bin/zvam
MSG
    exit 2
fi
exec "$ROOT/build/bin/zvam" "$@"
