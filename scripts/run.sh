#!/usr/bin/env bash
# Builds Rosterly and starts it on the bundled sample game folder.
# Without a display it runs on a virtual one (Xvfb), saves a screenshot of
# the window to build/rosterly-screenshot.png, says so, and ends it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/install-deps.sh --run
cmake --preset app >/dev/null
cmake --build --preset app -j "$(nproc)" --target rosterly
program=$root/build/app/rosterly/qt/rosterly

# The names file is found relative to the current directory.
cd rosterly/sample
if [[ -n ${DISPLAY:-} ]]; then
  exec "$program"
fi

screenshot=$root/build/rosterly-screenshot.png
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
"$root/scripts/with-xvfb" -s "-screen 0 640x480x24" "$root/scripts/screenshot-window" "$screenshot" "$program"
echo "No display: Rosterly ran on a virtual display; its screenshot is $screenshot"
