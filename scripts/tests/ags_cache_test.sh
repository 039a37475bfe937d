#!/usr/bin/env bash
# Which program folders of the AGS engine's cache scripts/ags-engine prunes
# (scripts/lib/ags-cache.sh), with folders made up in a temporary cache: one
# just built (kept), old unused ones (removed), one held by a running test
# (kept), one handed out recently (kept), and one handed out while pruning
# waits for it (kept). Prints each case's outcome; exits 1 if any is wrong.
set -euo pipefail

scripts=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=SCRIPTDIR/../lib/ags-cache.sh
source "$scripts/lib/ags-cache.sh"
work=$(mktemp -d)
holder=
cleanup() {
  [[ -z $holder ]] || kill "$holder" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# folder <name> [<age in days>]: a program folder, as old as given.
folder() {
  mkdir -p "$work/bin-$1"
  echo "made from $1" >"$work/bin-$1/made-from"
  touch -d "-${2:-0} days" "$work/bin-$1"
}
folder new
folder old 3
folder old-stamped 3
touch -d "-2 days" "$work/bin-old-stamped.used"
folder held 3
folder handed-out 3
folder handed-out-now 3

# A test holding its folder, as scripts/lib/ags-game.sh does.
(
  exec 9<"$work/bin-held/made-from"
  flock -s 9
  exec sleep 60
) &
holder=$!
# One handed out an hour ago.
touch -d "-1 hour" "$work/bin-handed-out.used"
# One handed out while pruning looks at another folder: it gets its stamp
# first, since pruning takes each folder's lock before its stamp.
ags_cache_hand_out "$work/bin-handed-out-now"
for _ in 1 2 3 4 5 6 7 8 9 10; do
  ! flock -n -x "$work/bin-held/made-from" true || sleep 0.2
done

ags_cache_prune "$work" "$work/bin-new" >"$work/prune.out"

failures=0
# expect <folder> kept|removed <why>
expect() {
  local state=kept
  [[ -d $work/bin-$1 ]] || state=removed
  if [[ $state == "$2" ]]; then
    echo "bin-$1: $2 ($3)"
  else
    echo "FAILED (bin-$1): $state, expected $2 ($3)"
    failures=$((failures + 1))
  fi
}
expect new kept "the one just built"
expect old removed "three days old, never handed out"
expect old-stamped removed "last handed out two days ago"
expect held kept "a test holds it"
expect handed-out kept "handed out an hour ago"
expect handed-out-now kept "handed out just before pruning"
if [[ -e $work/bin-old-stamped.used ]] || compgen -G "$work/.old-*" >/dev/null; then
  echo "FAILED: a removed folder left its stamp or its renamed copy"
  failures=$((failures + 1))
fi
# A folder pruned meanwhile is not handed out: the caller builds it again.
if ags_cache_hand_out "$work/bin-old" 2>/dev/null; then
  echo "FAILED: a pruned folder was handed out"
  failures=$((failures + 1))
else
  echo "bin-old: not handed out once pruned"
fi

if ((failures > 0)); then
  echo "FAILED: $failures cases"
  exit 1
fi
echo "passed: only folders no test holds or was handed for a day are pruned"
