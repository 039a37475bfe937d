#!/usr/bin/env bash
# Runs the real program on a virtual display and checks how it ends:
# "Exit" gives status 1, a window manager's close (WM_DELETE_WINDOW) gives 0,
# and without a names file the error box comes up before the window.
#
#     end_to_end_test.sh ROSTERLY SEND_CLOSE SAMPLE_FOLDER
set -euo pipefail

if [[ ${1:-} != --inside ]]; then
  exec "$(dirname "$0")/../../scripts/with-xvfb" -s "-screen 0 800x600x24" "$0" --inside "$@"
fi
shift
rosterly=$1 send_close=$2 sample=$3
main_title='Rosterly For Halvercourt'
work=$(mktemp -d)
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime
pid=
cleanup() {
  [[ -n $pid ]] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The id of the visible window with exactly this title, waiting up to 20 s.
wait_for_window() {
  local title=$1 id
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -1 || true)
    if [[ -n $id ]]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

start_in() {
  (cd "$1" && exec "$rosterly") &
  pid=$!
}

# Waits for the program to end and sets status to its exit status
# (124 when it was still running after 20 s).
wait_for_exit() {
  status=0
  for _ in $(seq 200); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid" || status=$?
      pid=
      return
    fi
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
  status=124
}

# Closes the window as a window manager does and expects status 0.
close_expecting_zero() {
  "$send_close" "$main_title"
  wait_for_exit
  [[ $status == 0 ]] || fail "closing the window ended with status $status, expected 0"
}

# "Exit" ends the program with status 1.
cp -r "$sample" "$work/exit"
start_in "$work/exit"
if window=$(wait_for_window "$main_title"); then
  # Without a window manager the client area starts at the window's origin;
  # the middle of "Exit" (272, 312, 121 x 41).
  xdotool mousemove --window "$window" 332 332 click 1
  wait_for_exit
  [[ $status == 1 ]] || fail "Exit ended with status $status, expected 1"
else
  fail "the window did not appear"
fi

# Closing the window as a window manager does ends with status 0.
cp -r "$sample" "$work/close"
start_in "$work/close"
if wait_for_window "$main_title" >/dev/null; then
  close_expecting_zero
else
  fail "the window did not appear"
fi

# Without a names file the error box comes first; once it is answered the
# window opens.
mkdir "$work/empty"
start_in "$work/empty"
if box=$(wait_for_window Rosterly); then
  if xdotool search --onlyvisible --name "^${main_title}\$" >/dev/null 2>&1; then
    fail "the window was showing before the error box was answered"
  fi
  xdotool windowfocus --sync "$box" key Return
  if wait_for_window "$main_title" >/dev/null; then
    close_expecting_zero
  else
    fail "the window did not appear after the error box"
  fi
else
  fail "no error box titled Rosterly appeared"
fi

echo "end to end: $((3 - failures)) of 3 checks passed"
((failures == 0))
