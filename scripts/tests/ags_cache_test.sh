#!/usr/bin/env bash
# What scripts/ags-engine prunes from its cache (scripts/lib/ags-cache.sh),
# with entries made up in a temporary cache: program folders of a build tree
# (kept a day), build trees (kept two weeks) and Debian source packages (kept
# two weeks, each package's newest always), each held, stamped or old in
# turn; and a build that waits for a tree's lock while that tree is pruned.
# Prints each case's outcome; exits 1 if any is wrong.
set -euo pipefail

scripts=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=SCRIPTDIR/../lib/ags-cache.sh
source "$scripts/lib/ags-cache.sh"
work=$(mktemp -d)
holders=()
cleanup() {
  local pid
  for pid in "${holders[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

cache=$work/ags
tree=$cache/current
# folder <tree> <name> [<age in days>]: a program folder, as old as given.
folder() {
  mkdir -p "$1/bin-$2"
  echo "made from $2" >"$1/bin-$2/made-from"
  touch -d "-${3:-0} days" "$1/bin-$2"
}
# old_tree <name> <age in days>: a build tree with one program folder, all
# as old as given, and its lock file.
old_tree() {
  folder "$cache/$1" old "$2"
  touch "$cache/$1.lock"
  touch -d "-$2 days" "$cache/$1" "$cache/$1.lock" "$cache/$1/bin-old"
}
# hold <lock file> <flock option>: a process holding the lock until the end,
# as a test (shared) or a build (exclusive) does.
hold() {
  (
    exec 9<"$1"
    flock "$2" 9
    exec sleep 60
  ) &
  holders+=($!)
}
# wait_held <lock file>: until the lock is held.
wait_held() {
  local _
  for _ in $(seq 50); do
    flock -n -x "$1" true || return 0
    sleep 0.1
  done
}

# Program folders of the tree being built.
folder "$tree" new
folder "$tree" old 3
folder "$tree" old-stamped 3
touch -d "-2 days" "$tree/bin-old-stamped.used"
folder "$tree" held 3
folder "$tree" handed-out 3
folder "$tree" handed-out-now 3
hold "$tree/bin-held/made-from" -s
touch -d "-1 hour" "$tree/bin-handed-out.used"

# Build trees beside it.
old_tree old 20
old_tree stamped 20
touch -d "-3 days" "$cache/stamped.used"
old_tree bin-used 20
touch -d "-1 day" "$cache/bin-used/bin-old.used"
touch -d "-20 days" "$cache/bin-used"
old_tree building 20
hold "$cache/building.lock" -x
old_tree tested 20
hold "$cache/tested/bin-old/made-from" -s

# Debian source packages: <package>_<version>.dsc listing its files.
sources=$work/debian-source
mkdir -p "$sources"
touch "$sources/.lock"
# source <package> <version> <upstream version> <age in days>
source_package() {
  local dsc=$sources/$1_$2.dsc
  printf 'Source: %s\nVersion: %s\nFiles:\n 0 1 %s_%s.orig.tar.gz\n 0 1 %s_%s.debian.tar.xz\n' \
    "$1" "$2" "$1" "$3" "$1" "$2" >"$dsc"
  touch "$sources/$1_$3.orig.tar.gz" "$sources/$1_$2.debian.tar.xz"
  touch -d "-$4 days" "$dsc" "$sources/$1_$3.orig.tar.gz" "$sources/$1_$2.debian.tar.xz"
}
source_package libfoo 1.0-1 1.0 20
source_package libfoo 1.0-2 1.0 20
source_package libfoo 1.1-1 1.1 20
source_package libbar 2.0-1 2.0 20
source_package libbar 2.0-2 2.0 20
source_package libqux 1.9-1 1.9 20
source_package libqux 1.10-1 1.10 20
source_package libbaz 1-1 1 20
source_package libbaz 1-2 1 20
touch -d "-3 days" "$sources/libbaz_1-1.dsc.used"
# An old version whose .dsc lists a file outside the folder.
source_package libevil 1-1 1 20
source_package libevil 1-2 1 20
printf ' 0 1 ../victim.txt\n 0 1 ../../victim.txt\n' >>"$sources/libevil_1-1.dsc"
touch -d "-20 days" "$sources/libevil_1-1.dsc"
echo "not the cache's" >"$work/victim.txt"
# What an earlier pruning cut short between renaming and removing left.
mkdir -p "$cache/.old-cutshort/old" "$tree/.old-cutshort/old"
touch -d "-2 hours" "$cache/.old-cutshort" "$tree/.old-cutshort"
sources_before=$(find "$sources" -type f | wc -l)

# One handed out while pruning looks at another folder: it gets its stamp
# first, since pruning takes each folder's lock before its stamp.
ags_cache_hand_out "$tree/bin-handed-out-now"
for lock in "$tree/bin-held/made-from" "$cache/building.lock" "$cache/tested/bin-old/made-from"; do
  wait_held "$lock"
done

# While a build uses the sources, none goes.
hold "$sources/.lock" -s
wait_held "$sources/.lock"
ags_cache_prune_sources "$sources" >"$work/held.out"
kill "${holders[-1]}"
wait "${holders[-1]}" 2>/dev/null || true
sources_held=$(find "$sources" -type f | wc -l)

ags_cache_prune "$tree" "$tree/bin-new" >"$work/prune.out"
ags_cache_prune_trees "$cache" "$tree" >>"$work/prune.out"
ags_cache_prune_sources "$sources" >>"$work/prune.out"

failures=0
# Each case: <path under the work folder>|kept or removed|why.
cases=(
  "ags/current/bin-new|kept|the program folder just built"
  "ags/current/bin-old|removed|a program folder three days old, never handed out"
  "ags/current/bin-old-stamped|removed|a program folder last handed out two days ago"
  "ags/current/bin-old-stamped.used|removed|the stamp of a removed folder"
  "ags/current/bin-held|kept|a program folder a test holds"
  "ags/current/bin-handed-out|kept|a program folder handed out an hour ago"
  "ags/current/bin-handed-out-now|kept|a program folder handed out just before pruning"
  "ags/current|kept|the build tree in use, never used before"
  "ags/old|removed|a build tree no run used for 20 days"
  "ags/old.lock|removed|the lock of a removed build tree"
  "ags/stamped|kept|a build tree used three days ago"
  "ags/bin-used|kept|a build tree whose program folder was handed out a day ago"
  "ags/building|kept|a build tree being built"
  "ags/tested|kept|a build tree whose program folder a test holds"
  "debian-source/libfoo_1.1-1.dsc|kept|the newest version of a package, though old"
  "debian-source/libfoo_1.1.orig.tar.gz|kept|the newest version's files"
  "debian-source/libfoo_1.0-1.dsc|removed|an older version no build used for 20 days"
  "debian-source/libfoo_1.0-1.debian.tar.xz|removed|a removed version's own file"
  "debian-source/libfoo_1.0.orig.tar.gz|removed|an upstream archive only removed versions listed"
  "debian-source/libbar_2.0.orig.tar.gz|kept|an upstream archive the newest version lists too"
  "debian-source/libbar_2.0-1.debian.tar.xz|removed|a removed version's own file"
  "debian-source/libqux_1.10-1.dsc|kept|1.10 is newer than 1.9 in Debian's order"
  "debian-source/libqux_1.9-1.dsc|removed|1.9 is older than 1.10 in Debian's order"
  "debian-source/libbaz_1-1.dsc|kept|an older version a build used three days ago"
  "debian-source/libevil_1-1.dsc|removed|an older version no build used for 20 days"
  "victim.txt|kept|a file outside the cache that a removed version's .dsc lists"
  "ags/.old-cutshort|removed|a build tree whose removal was cut short two hours ago"
  "ags/current/.old-cutshort|removed|a program folder whose removal was cut short two hours ago"
)
for case in "${cases[@]}"; do
  IFS='|' read -r path want why <<<"$case"
  state=kept
  [[ -e $work/$path ]] || state=removed
  if [[ $state == "$want" ]]; then
    echo "$path: $want ($why)"
  else
    echo "FAILED ($path): $state, expected $want ($why)"
    failures=$((failures + 1))
  fi
done
if compgen -G "$cache/.old-*" >/dev/null || compgen -G "$tree/.old-*" >/dev/null; then
  echo "FAILED: a removed folder left its renamed copy"
  failures=$((failures + 1))
fi
if [[ -s $work/held.out ]] || ((sources_held != sources_before)); then
  echo "FAILED: source packages were removed while a build held them ($sources_held files left of $sources_before)"
  failures=$((failures + 1))
else
  echo "debian-source: nothing removed while a build held it"
fi
if [[ $(grep -c 'removed' "$work/prune.out") != 8 ]]; then
  echo "FAILED: pruning said it removed $(grep -c 'removed' "$work/prune.out") entries, expected 8:"
  sed 's/^/    /' "$work/prune.out"
  failures=$((failures + 1))
fi

# A folder pruned meanwhile is not handed out: the caller builds it again.
if ags_cache_hand_out "$tree/bin-old" 2>/dev/null; then
  echo "FAILED: a pruned folder was handed out"
  failures=$((failures + 1))
else
  echo "bin-old: not handed out once pruned"
fi

# A build waiting for a tree's lock while pruning removes that tree and its
# lock file holds a lock on the lock file that is there once it has it, not
# on the removed one, which another build could no longer see.
touch "$cache/pruned.lock"
(
  exec 9<"$cache/pruned.lock"
  flock -x 9
  sleep 0.5
  rm "$cache/pruned.lock"
) &
pruner=$!
wait_held "$cache/pruned.lock"
(
  ags_cache_lock_tree "$cache/pruned.lock" lock >/dev/null
  if [[ /proc/self/fd/$lock -ef $cache/pruned.lock ]] && ! flock -n -x "$cache/pruned.lock" true; then
    echo held
  fi
) >"$work/waiter.out"
wait "$pruner"
if [[ $(cat "$work/waiter.out") == held ]]; then
  echo "pruned.lock: a waiting build holds the lock file that is there"
else
  echo "FAILED: a waiting build held the removed lock file"
  failures=$((failures + 1))
fi

if ((failures > 0)); then
  echo "FAILED: $failures cases"
  exit 1
fi
echo "passed: only entries no one holds or used for their time are pruned"
