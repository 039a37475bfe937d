#!/usr/bin/env bash
# Builds Rosterly and starts it on the bundled sample game folder.
# Without a display it runs on a virtual one (Xvfb), saves a screenshot of
# the window to build/rosterly-screenshot.png, says so, and ends it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target rosterly
program=$root/build/default/rosterly/rosterly

# The names file is found relative to the current directory.
cd rosterly/sample
if [[ -n ${DISPLAY:-} ]]; then
  exec "$program"
fi

screenshot=$root/build/rosterly-screenshot.png
export program screenshot XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
"$root/scripts/with-xvfb" -s "-screen 0 640x480x24" bash -c '
  set -euo pipefail
  "$program" &
  pid=$!
  trap "kill $pid 2>/dev/null || true" EXIT
  window=
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name "^Rosterly For Halvercourt\$" 2>/dev/null | head -1) && break
    sleep 0.1
  done
  [[ -n $window ]] || { echo "run: the window did not appear" >&2; exit 1; }
  sleep 0.5  # let it paint
  import -window "$window" "$screenshot"
'
echo "No display: Rosterly ran on a virtual display; its screenshot is $screenshot"
