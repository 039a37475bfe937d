#!/usr/bin/env bash
# Runs the real programs on a virtual display (Xvfb) and saves their windows
# as docs/preview.png (the Dialwork clock preview at 10:10) and
# docs/rosterly.png (Rosterly on the sample game folder), for the README.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

[[ ${1:-} == --no-deps ]] || scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target dialwork_preview rosterly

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
'
