#!/usr/bin/env bash
# Runs the real programs on a virtual display (Xvfb) and saves their windows
# as docs/preview.png (the Dialwork clock preview at 10:10),
# docs/rosterly.png (Rosterly on the sample game folder) and
# docs/rosterly-windows.png (the Windows program there, under Wine), for the
# README; with HALVERCOURT_WEB_ENGINE=1 also docs/web-clock.png (the guide's
# example room in AGS's Web engine with Dialwork built in, in Chromium:
# scripts/web-clock-screenshot, whose engine's first build is long).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

[[ ${1:-} == --no-deps ]] || scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target dialwork_preview rosterly
cmake --preset windows-x64 >/dev/null
cmake --build --preset windows-x64 -j "$(nproc)" --target rosterly

runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
export root XDG_RUNTIME_DIR=$runtime
"$root/scripts/with-xvfb" -s "-screen 0 1024x768x24" bash -c '
  set -euo pipefail
  "$root/scripts/screenshot-window" "$root/docs/preview.png" \
    "$root/build/default/dialwork/dialwork-preview" --time 10:10 --hour-length 28 --minute-length 40
  echo "saved $root/docs/preview.png"
  # Rosterly finds the names file in the current folder.
  cd "$root/rosterly/sample"
  "$root/scripts/screenshot-window" "$root/docs/rosterly.png" "$root/build/default/rosterly/qt/rosterly"
  echo "saved $root/docs/rosterly.png"
  # Wine draws the window frame itself on a virtual desktop of its own; the
  # desktop around the window is trimmed away.
  export WINEPREFIX=$root/build/windows-x64/wine-rosterly
  "$root/scripts/wine-run" explorer /desktop=Rosterly,640x500 "$root/build/windows-x64/rosterly/win32/rosterly.exe" &
  wine=$!
  desktop=
  for _ in $(seq 600); do
    desktop=$(xdotool search --name "^Rosterly - Wine desktop\$" 2>/dev/null | head -1 || true)
    [[ -n $desktop ]] && break
    sleep 0.5
  done
  [[ -n $desktop ]] || { echo "no Wine desktop" >&2; exit 1; }
  sleep 4  # let it paint
  import -window "$desktop" "$XDG_RUNTIME_DIR/desktop.png"
  convert "$XDG_RUNTIME_DIR/desktop.png" -trim +repage "$root/docs/rosterly-windows.png"
  kill "$wine" 2>/dev/null || true
  echo "saved $root/docs/rosterly-windows.png"
'

if [[ ${HALVERCOURT_WEB_ENGINE:-0} == 1 ]]; then
  scripts/web-clock-screenshot "$root/docs/web-clock.png"
fi
