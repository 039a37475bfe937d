#!/usr/bin/env bash
# Runs the real programs on a virtual display (Xvfb) and saves their windows
# as docs/preview.png (the Dialwork clock preview at 10:10) and
# docs/rosterly.png (Rosterly on the sample game folder), for the README.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

[[ ${1:-} == --no-deps ]] || scripts/install-deps.sh
cmake --preset default >/dev/null
targets=(dialwork_preview)
if [[ -f rosterly/main.cpp ]]; then
  targets+=(rosterly)
fi
cmake --build --preset default -j "$(nproc)" --target "${targets[@]}"

runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
export root XDG_RUNTIME_DIR=$runtime
"$root/scripts/with-xvfb" -s "-screen 0 1024x768x24" bash -c '
  set -euo pipefail
  # shoot <png> <program> [<argument>...]: starts the program, waits for its
  # window, saves it and ends the program.
  shoot() {
    local png=$1 window= pid
    shift
    "$@" &
    pid=$!
    for _ in $(seq 100); do
      window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1) && [[ -n $window ]] && break
      sleep 0.1
    done
    if [[ -z $window ]]; then
      kill "$pid" 2>/dev/null || true
      echo "screenshots: no window from $1" >&2
      return 1
    fi
    sleep 0.7  # let it paint
    import -window "$window" "$png"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "saved $png"
  }

  shoot "$root/docs/preview.png" "$root/build/default/dialwork/preview/dialwork-preview" \
    --time 10:10 --hour-length 28 --minute-length 40
  if [[ -x $root/build/default/rosterly/rosterly ]]; then
    # Rosterly finds the names file in the current folder.
    (cd "$root/rosterly/sample" && shoot "$root/docs/rosterly.png" "$root/build/default/rosterly/rosterly")
  fi
'
