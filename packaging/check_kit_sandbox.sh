#!/usr/bin/env bash
# Runs the Linux Rosterly kit as a player's desktop would, in a sandbox
# (bubblewrap) whose /usr holds only the baseline's libraries, what they need
# themselves, fonts and X11's data, on a virtual display of its own:
#     check_kit_sandbox.sh KIT.tar.gz BASELINE LOADED SAMPLE_FOLDER SCREENSHOT.png
# Fails unless the window comes up showing the portraits, with the libraries
# its Qt opens at run time (LOADED) loaded from the kit's lib/, saves the
# sample's names to dat/names.dat on "Save current names.", and unless the
# same kit without one of its libraries stops with the loader's message.
set -euo pipefail

if [[ ${1:-} != --inside ]]; then
  exec "$(dirname "$0")/../scripts/with-xvfb" -s "-screen 0 800x600x24" "$0" --inside "$@"
fi
shift
kit=$(realpath -m "$1") baseline=$(realpath "$2") loaded=$(realpath "$3") sample=$(realpath "$4")
screenshot=$(realpath -m "$5")
top=$(basename "$kit" .tar.gz)
main_title='Rosterly For Halvercourt'
removed=libdouble-conversion.so.3
work=$(mktemp -d)
pid=
cleanup() {
  [[ -z $pid ]] || kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
problems=0
fail() {
  echo "FAIL: $*" >&2
  problems=$((problems + 1))
}

[[ -f $kit ]] || { echo "FAIL: no kit at $kit (scripts/package.sh makes it)" >&2; exit 1; }
# Where namespaces are not allowed (some containers), there is no sandbox:
# skipped, with the reason, never passed.
if ! reason=$(bwrap --ro-bind / / true 2>&1); then
  echo "SKIPPED: bwrap cannot make a sandbox here: $reason"
  exit 77
fi

tar -xzf "$kit" -C "$work"
kit_dir=$work/$top
[[ -x $kit_dir/rosterly ]] || { echo "FAIL: no $top/rosterly in $kit" >&2; exit 1; }

# The sandbox's libraries: the baseline's, as this system has them, and what
# they need in turn, but never one the kit brings itself.
declare -A system_library=() in_kit=() chosen=()
while read -r name file; do
  system_library[$name]=$file
done < <(ldconfig -p | sed -n 's/^\s*\(\S*\) (libc6,x86-64[^)]*) => \(\S*\)$/\1 \2/p' | sort -u -k1,1)
for file in "$kit_dir"/lib/*; do
  in_kit[$(basename "$file")]=1
done
queue=()
while read -r name; do
  [[ -n ${system_library[$name]:-} ]] && queue+=("$name")
done < <(sed 's/#.*//' "$baseline" | awk 'NF { print $1 }')
while ((${#queue[@]} > 0)); do
  name=${queue[0]}
  queue=("${queue[@]:1}")
  [[ -z ${chosen[$name]:-} && -z ${in_kit[$name]:-} && -n ${system_library[$name]:-} ]] || continue
  chosen[$name]=1
  for needed in $(objdump -p "${system_library[$name]}" | sed -n 's/^ *NEEDED *//p'); do
    queue+=("$needed")
  done
done
libs=/usr/lib/x86_64-linux-gnu
# Nothing of the system but those libraries, fonts and X11's data; the
# network stays shared only so that X11's abstract socket is reached as any
# desktop program reaches it.
# Of the environment, only what a desktop session sets.
sandbox=(bwrap --unshare-all --share-net --die-with-parent
  --clearenv --setenv DISPLAY "$DISPLAY" --setenv HOME /home/player --setenv XDG_RUNTIME_DIR /run/user/1000
  --proc /proc --dev /dev --tmpfs /tmp --dir /home/player --perms 0700 --dir /run/user/1000
  --symlink usr/lib /lib --symlink usr/lib64 /lib64
  --ro-bind "$(realpath /lib64/ld-linux-x86-64.so.2)" /usr/lib64/ld-linux-x86-64.so.2
  --ro-bind /etc/fonts /etc/fonts --ro-bind /usr/share/fonts /usr/share/fonts
  --ro-bind /usr/share/X11 /usr/share/X11 --bind /tmp/.X11-unix /tmp/.X11-unix)
for name in "${!chosen[@]}"; do
  sandbox+=(--ro-bind "$(realpath "${system_library[$name]}")" "$libs/$name")
done
echo "the sandbox's libraries: $(printf '%s\n' "${!chosen[@]}" | sort | tr '\n' ' ')"

# run_in_sandbox <game folder> <log>: starts the kit's program in the game's
# folder, in the background (pid).
run_in_sandbox() {
  "${sandbox[@]}" --ro-bind "$kit_dir" /opt/rosterly --bind "$1" /home/player/game --chdir /home/player/game \
    /opt/rosterly/rosterly >"$2" 2>&1 &
  pid=$!
}

# descendants <pid>: the processes under it, as the sandbox starts the
# program under bwrap's own.
descendants() {
  local child
  for child in $(ps -o pid= --ppid "$1"); do
    echo "$child"
    descendants "$child"
  done
}

# The id of the visible window with exactly this title, waiting up to 20 s.
wait_for_window() {
  local id
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)
    if [[ -n $id ]]; then
      echo "$id"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

cp -r "$sample" "$work/game"
run_in_sandbox "$work/game" "$work/run.log"
if window=$(wait_for_window "$main_title"); then
  sleep 0.7 # let it paint
  mkdir -p "$(dirname "$screenshot")"
  import -window "$window" "$screenshot"
  echo "screenshot: $screenshot"
  # What Qt opens by name at run time, the sandbox's /usr does not have: the
  # program has it mapped from the kit's own lib/.
  maps=$(for process in $(descendants "$pid"); do cat "/proc/$process/maps" 2>/dev/null || true; done)
  while read -r name _; do
    mapped=$(awk -v name="/$name" 'substr($NF, length($NF) - length(name) + 1) == name { print $NF }' <<<"$maps" |
      sort -u)
    echo "$name mapped from: ${mapped:-nowhere}"
    [[ $mapped == "/opt/rosterly/lib/$name" ]] || fail "the program did not load $name from the kit's lib/"
  done < <(sed 's/#.*//' "$loaded" | awk 'NF')
  # Each portrait where the window puts it (8 or 208 across, 24 + 32 a row
  # down, 30 x 30), as the bundled JPEG plugin decoded it.
  portraits=$(dirname "$0")/../rosterly/portraits
  for slot in $(seq 16); do
    left=$((slot <= 8 ? 8 : 208)) top=$((24 + 32 * ((slot - 1) % 8)))
    name=$(printf 'suspect%02d.jpg' "$slot")
    convert "$screenshot" -crop "30x30+$left+$top" +repage "$work/portrait.png"
    difference=$(compare -metric AE -fuzz 2% "$portraits/$name" "$work/portrait.png" null: 2>&1 || true)
    [[ $difference == 0 ]] || fail "portrait $slot differs from $name in $difference pixels"
  done
  # "Save current names.", in the middle of the button (16, 312, 121 x 41).
  xdotool mousemove --window "$window" 76 332 click 1
  for _ in $(seq 100); do
    [[ -f $work/game/dat/names.dat ]] && break
    sleep 0.1
  done
  if [[ -f $work/game/dat/names.dat ]]; then
    echo "dat/names.dat as saved:"
    xxd "$work/game/dat/names.dat"
    cmp -s "$work/game/dat/names.dat" "$sample/brackwater.dat" ||
      fail "dat/names.dat does not hold the sample's names as they were loaded"
  else
    fail "Save wrote no dat/names.dat"
  fi
else
  fail "the window did not appear; the program said:"$'\n'"$(cat "$work/run.log")"
fi
[[ -z $pid ]] || kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
pid=
if [[ -s $work/run.log ]]; then
  echo "the program said:"
  cat "$work/run.log"
fi

# Without one of its libraries the kit cannot start, and the loader says why.
rm "$kit_dir/lib/$removed"
cp -r "$sample" "$work/game2"
run_in_sandbox "$work/game2" "$work/removed.log"
status=0
wait "$pid" || status=$?
pid=
echo "without lib/$removed (exit status $status): $(cat "$work/removed.log")"
if [[ $status != 127 ]] || ! grep -qF "error while loading shared libraries: $removed" "$work/removed.log"; then
  fail "without lib/$removed the program did not stop with the loader's message"
fi

if ((problems > 0)); then
  exit 1
fi
echo "$(basename "$kit"): runs with only the baseline in /usr, shows the portraits and saves"
