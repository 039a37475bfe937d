#!/usr/bin/env bash
# Cuts the real save short at each call that changes a file, in turn: a
# preloaded library ends the process (_exit) just before the N-th open that
# creates, mkdir, write, fsync, link, rename or unlink, for N = 1, 2, ...
# until a save runs to its end. After each, the program starts again in the
# same folder, loads and saves again. names.dat must hold the names of the
# last save that took effect (one that said it succeeded, or one cut short
# after its new file took names.dat's place), names.bak those from before,
# and the save after the crash must leave no temporary file, in dat or
# beside the file names.dat leads to. Prints the table: the call it died
# before, what the next start shows, and what the next save leaves, with
# links and without (the old file then copied), with names.dat a file, a
# link into another folder of the game, and a chain of two links there.
# Then two crashes in a row at every pair of calls; two copies saving at the
# same moment; and what a player's system may do: no locks (flock fails
# with ENOLCK), no links (link fails with ENOSYS), a failing disk (a
# folder's fsync fails with EIO), and a user namespace (a sandboxed
# launcher) in which names.dat's owner is not mapped.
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
eio=5
linked=0 # 1: names.dat a link to saves/current.dat; 2: through profiles/me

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
  if [[ $linked -ge 1 ]]; then
    mkdir "$game/saves"
    mv "$game/dat/names.dat" "$game/saves/current.dat"
    if [[ $linked -eq 2 ]]; then
      mkdir "$game/profiles"
      ln -s ../saves/current.dat "$game/profiles/me"
      ln -s ../profiles/me "$game/dat/names.dat"
    else
      ln -s ../saves/current.dat "$game/dat/names.dat"
    fi
  fi
}

# Every file a save may leave names in: dat's, and those beside the file
# names.dat leads to.
names_files() {
  local file
  for file in "$game"/dat/* "$game"/saves/*; do
    [[ -e $file ]] && echo "$file"
  done
  return 0
}

# The word the file's names are made of (the first name's first word).
word_of() {
  sed -n 2p "$1" | tr -d '\r' | cut -c2- | cut -d' ' -f1
}

# dat's files (and saves/'s), each with its names' word:
# "names.bak=Kept names.dat=Again".
files_of() {
  local file listing=
  for file in "$game"/dat/* "$game"/saves/*; do
    [[ -e $file ]] || continue
    [[ $file == */saves/* ]] && listing+=saves/
    listing+="${file##*/}=$(word_of "$file") "
  done
  echo "${listing% }"
}

# Whether a save finds the names of the word: in names.dat, names.bak or a
# replaced file a record names (its kept file), in dat or beside the link's file.
finds() {
  local file
  for file in "$game"/dat/names.dat "$game"/dat/names.bak "$game"/{dat,saves}/*.rosterly-old-*; do
    [[ -e $file ]] && grep -q "$1 a" "$file" && return 0
  done
  return 1
}

# The table for a save whose environment adds the variables given.
crash_table() {
  printf '%-3s %-12s %-18s %s\n' N 'died before' 'next start shows' 'next save leaves'
  local n=1 status died out shows left effective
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
    died=$(sed -n 's/^died before call [0-9]*: //p' "$work/died" | cut -d' ' -f1)
    # Kept's names, unless the new file took names.dat's place: then Lost's.
    effective=$(word_of "$game/dat/names.dat")
    case $effective in
      Kept) finds Kept || fail "N=$n (died before $died): the names last saved are gone: $(files_of)" ;;
      Lost) ;;
      *) fail "N=$n (died before $died): names.dat holds '$effective': $(files_of)" ;;
    esac
    out=$(cd "$game" && "$save" Again) || fail "N=$n: the save after the crash failed: $out"
    shows=$(sed -n 's/^start shows: //p' <<<"$out" | cut -d' ' -f1)
    left=$(files_of)
    [[ $(word_of "$game/dat/names.dat") == Again ]] || fail "N=$n: names.dat is not the last save's"
    [[ $left != *rosterly-* ]] || fail "N=$n: the save after the crash left a temporary file: $left"
    [[ $shows == "$effective" ]] || fail "N=$n: the start showed $shows, not $effective"
    [[ $(word_of "$game/dat/names.bak") == "$effective" ]] \
      || fail "N=$n: names.bak does not hold $effective's names: $left"
    printf '%-3s %-12s %-18s %s\n' "$n" "$died" "$shows" "$left"
    n=$((n + 1))
  done
}

echo "With links:"
crash_table
echo "Without links (link fails with ENOSYS; the old file is copied):"
crash_table ROSTERLY_LINK_ERRNO=$enosys
linked=1
echo "names.dat a link to saves/current.dat, with links:"
crash_table
echo "names.dat a link to saves/current.dat, without links:"
crash_table ROSTERLY_LINK_ERRNO=$enosys
linked=2
echo "names.dat a chain of links, through profiles/me to saves/current.dat:"
crash_table
linked=0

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
  last=$(word_of "$game/dat/names.dat")
  rm -rf "$work/after-first"
  cp -a "$game" "$work/after-first"
  second_calls=$(calls_of_save "$work/after-first" Again)
  for ((second = 1; second <= second_calls; second++)); do
    rm -rf "$game"
    cp -a "$work/after-first" "$game"
    (cd "$game" && LD_PRELOAD=$preload ROSTERLY_DIE_AT=$second "$save" Again >/dev/null 2>&1) \
      || true
    pairs=$((pairs + 1))
    kept=$(word_of "$game/dat/names.dat")
    [[ $kept == "$last" || $kept == Again ]] \
      || fail "died before calls $first and $second: names.dat holds '$kept': $(files_of)"
    finds "$kept" || fail "died before calls $first and $second: $kept's names are gone: $(files_of)"
    out=$(cd "$game" && "$save" Final) || fail "after calls $first and $second: $out"
    [[ $(files_of) == "names.bak=$kept names.dat=Final" ]] \
      || fail "after calls $first and $second the save left: $(files_of), not names.bak=$kept"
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

# A failing disk: the folder's fsync, which makes the renames permanent,
# fails. The names are in place, and the save says they may not last.
fresh_game
status=0
out=$(cd "$game" && LD_PRELOAD=$preload ROSTERLY_FOLDER_FSYNC_ERRNO=$eio "$save" Unsure) \
  || status=$?
said=$(sed -n 's/^save says: //p' <<<"$out")
[[ $status -eq 1 && $said == *"I/O error $eio"* && $said == *"power cut"* ]] \
  || fail "with the folder's fsync failing the save said (status $status): $said"
[[ $(files_of) == 'names.bak=Kept names.dat=Unsure' ]] \
  || fail "with the folder's fsync failing the save left: $(files_of)"
echo "a folder's fsync failing with EIO: $said"

# The first save of a game makes dat, then syncs the game's folder, which
# now names it, before it counts on dat being there.
rm -rf "$game"
mkdir "$game"
cp "$sample/brackwater.dat" "$game/"
(cd "$game" && LD_PRELOAD=$preload ROSTERLY_TRACE=1 "$save" First 2>"$work/trace" >/dev/null) \
  || fail "the first save failed: $(cat "$work/trace")"
game_real=$(realpath "$game")
if sed -n '/: mkdir dat$/,$p' "$work/trace" | grep -q ": fsync $game_real\$"; then
  echo "the first save syncs the game's folder after making dat"
else
  fail "the first save did not sync the game's folder after making dat: $(cat "$work/trace")"
fi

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
