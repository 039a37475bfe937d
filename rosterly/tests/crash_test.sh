#!/usr/bin/env bash
# Cuts the real save short at each call that changes a file, in turn: a
# preloaded library ends the process (_exit) just before the N-th write,
# fsync, link, rename or unlink, for N = 1, 2, ... until a save runs to its
# end. After each, the program starts again in the same folder, loads and
# saves again. The names of the last save that said it succeeded must never
# be lost, and the save after the crash must leave no temporary file. Prints
# the table: the call it died before, what the next start shows, and what
# the next save leaves, with links and without (the old file then copied).
# Then two crashes in a row at every pair of calls; two copies saving at the
# same moment; and what a player's system may do: no locks (flock fails
# with ENOLCK), no links (link fails with ENOSYS), and a user namespace (a
# sandboxed launcher) in which names.dat's owner is not mapped.
#
#     crash_test.sh SAVE_NAMES DIE_AT_CALL SAMPLE_FOLDER
set -euo pipefail

save=$(realpath "$1") preload=$(realpath "$2") sample=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
game=$work/game
failures=0
died_status=86 # what the preloaded library exits with
enolck=37
enosys=38

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# A game folder whose last save, of the names "Kept a" to "Kept p", said it
# succeeded; names.bak holds the save before, "First".
fresh_game() {
  rm -rf "$game"
  mkdir "$game"
  cp "$sample/brackwater.dat" "$game/"
  (cd "$game" && "$save" First >/dev/null && "$save" Kept >/dev/null)
}

# The word the file's names are made of (the first name's first word).
word_of() {
  sed -n 2p "$1" | tr -d '\r' | cut -c2- | cut -d' ' -f1
}

# dat's files, each with its names' word: "names.bak=Kept names.dat=Again".
files_of() {
  local file listing=
  for file in "$game"/dat/*; do
    listing+="${file##*/}=$(word_of "$file") "
  done
  echo "${listing% }"
}

# The table for a save whose environment adds the variables given.
crash_table() {
  printf '%-3s %-12s %-18s %s\n' N 'died before' 'next start shows' 'next save leaves'
  local n=1 status died out shows left
  while :; do
    fresh_game
    status=0
    (cd "$game" && env "$@" LD_PRELOAD="$preload" ROSTERLY_DIE_AT=$n "$save" Lost >/dev/null \
      2>"$work/died") \
      || status=$?
    if [[ $status -eq 0 ]]; then
      echo "call $n is after the save's last: the save ran to its end"
      break
    fi
    if [[ $status -ne $died_status ]]; then
      fail "N=$n: the save ended with status $status: $(cat "$work/died")"
      break
    fi
    died=$(sed -n 's/^died before call [0-9]*: //p' "$work/died")
    # Where the next save looks for them: names.dat, names.bak, or a replaced
    # file kept under a temporary name.
    if ! grep -lq 'Kept a' "$game"/dat/names.dat "$game"/dat/names.bak \
      "$game"/dat/names.bak.rosterly-* 2>/dev/null; then
      fail "N=$n (died before $died): the names last saved are gone: $(files_of)"
    fi
    out=$(cd "$game" && "$save" Again) || fail "N=$n: the save after the crash failed: $out"
    shows=$(sed -n 's/^start shows: //p' <<<"$out" | cut -d' ' -f1)
    left=$(files_of)
    [[ $(word_of "$game/dat/names.dat") == Again ]] || fail "N=$n: names.dat is not the last save's"
    [[ $left != *rosterly-* ]] || fail "N=$n: the save after the crash left a temporary file: $left"
    # A crash after the new file took the old one's place leaves the crashed
    # save's names, which the next save keeps as the backup; otherwise Kept's.
    case $(word_of "$game/dat/names.bak") in
      Kept | Lost) ;;
      *) fail "N=$n: names.bak holds neither the last saved names nor the newer: $left" ;;
    esac
    printf '%-3s %-12s %-18s %s\n' "$n" "$died" "$shows" "$left"
    n=$((n + 1))
  done
}

echo "With links:"
crash_table
echo "Without links (link fails with ENOSYS; the old file is copied):"
crash_table ROSTERLY_LINK_ERRNO=$enosys

# How many counted calls a save of the word makes in the game folder given,
# run to its end on a copy of it.
calls_of_save() {
  rm -rf "$work/count"
  cp -a "$1" "$work/count"
  (cd "$work/count" && LD_PRELOAD=$preload ROSTERLY_COUNT_CALLS=1 "$save" "$2" 2>&1 >/dev/null) \
    | sed -n 's/^calls: //p'
}

# Two crashes in a row: the save after the first dies too, at each of its
# calls in turn (its sweep's among them), and a third save lives. A save that
# died before its last call, the fsync after its last rename, has changed
# every file it would: its names are the ones to keep from then on.
fresh_game
first_calls=$(calls_of_save "$game" Lost)
pairs=0
for ((first = 1; first <= first_calls; first++)); do
  fresh_game
  (cd "$game" && LD_PRELOAD=$preload ROSTERLY_DIE_AT=$first "$save" Lost >/dev/null 2>&1) || true
  last=Kept
  [[ $first -lt $first_calls ]] || last=Lost
  rm -rf "$work/after-first"
  cp -a "$game" "$work/after-first"
  second_calls=$(calls_of_save "$work/after-first" Again)
  for ((second = 1; second <= second_calls; second++)); do
    rm -rf "$game"
    cp -a "$work/after-first" "$game"
    (cd "$game" && LD_PRELOAD=$preload ROSTERLY_DIE_AT=$second "$save" Again >/dev/null 2>&1) \
      || true
    pairs=$((pairs + 1))
    kept=$last
    [[ $second -lt $second_calls ]] || kept=Again
    if ! grep -lq "$kept a" "$game"/dat/names.dat "$game"/dat/names.bak \
      "$game"/dat/names.bak.rosterly-* 2>/dev/null; then
      fail "died before calls $first and $second: $kept's names are gone: $(files_of)"
    fi
    out=$(cd "$game" && "$save" Final) || fail "after calls $first and $second: $out"
    [[ $(files_of) == names.bak=*' names.dat=Final' ]] \
      || fail "after calls $first and $second the save left: $(files_of)"
  done
done
echo "two crashes in a row: $pairs pairs of calls, the names to keep kept after each"

# Two copies saving at the same moment take turns: both say they saved, one
# save's names are in names.dat and the other's in names.bak.
fresh_game
for round in $(seq 20); do
  (cd "$game" && exec "$save" One >/dev/null) &
  one=$!
  (cd "$game" && exec "$save" Two >/dev/null) &
  two=$!
  wait "$one" || fail "round $round: the first of two saves at once failed"
  wait "$two" || fail "round $round: the second of two saves at once failed"
  case $(files_of) in
    'names.bak=One names.dat=Two' | 'names.bak=Two names.dat=One') ;;
    *) fail "round $round: two saves at once left: $(files_of)" ;;
  esac
done
echo "two saves at once, 20 times: both saved each time, nothing left behind"

# Without locks the save goes ahead, and leaves no file of its own behind.
fresh_game
out=$(cd "$game" && LD_PRELOAD=$preload ROSTERLY_FLOCK_ERRNO=$enolck "$save" NoLocks) \
  || fail "without locks the save failed: $out"
[[ $(files_of) == 'names.bak=Kept names.dat=NoLocks' ]] \
  || fail "without locks the save left: $(files_of)"
echo "flock failing with ENOLCK: $(sed -n 's/^save says: //p' <<<"$out") Left: $(files_of)"

# Where the file system has no links, the old file is copied to be the backup.
fresh_game
out=$(cd "$game" && LD_PRELOAD=$preload ROSTERLY_LINK_ERRNO=$enosys "$save" NoLinks) \
  || fail "without links the save failed: $out"
[[ $(files_of) == 'names.bak=Kept names.dat=NoLinks' ]] \
  || fail "without links the save left: $(files_of)"
echo "link failing with ENOSYS: $(sed -n 's/^save says: //p' <<<"$out") Left: $(files_of)"

# In a user namespace names.dat's owner (nobody) is not mapped; keeping the
# owner is skipped and the save goes ahead.
if [[ $(id -u) -ne 0 ]]; then
  echo "skipped the user namespace: giving names.dat another owner needs root"
elif ! unshare -U -r true 2>/dev/null; then
  echo "skipped the user namespace: unshare -U -r is not allowed here"
else
  fresh_game
  chown 65534:65534 "$game/dat/names.dat"
  out=$(cd "$game" && unshare -U -r "$save" Sandboxed) || fail "in a user namespace: $out"
  [[ $(files_of) == 'names.bak=Kept names.dat=Sandboxed' ]] \
    || fail "in a user namespace the save left: $(files_of)"
  echo "user namespace, names.dat owned by an unmapped user: $(sed -n 's/^save says: //p' <<<"$out")"
fi

if [[ $failures -ne 0 ]]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
