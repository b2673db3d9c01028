#!/usr/bin/env bash
# Regenerates the pictures of the help page (help/*.png) from the program itself: every page of the main
# window and every window, over a small sample file, offscreen. Run after any window changes; then look at
# the pictures and commit them with the change.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh --target zorvane-helpshots "$@"
QT_QPA_PLATFORM=offscreen ./build/zorvane-helpshots help
# The new pictures beside the program too.
cmake --build build --target zorvane-help >/dev/null
