# shellcheck shell=bash
# When scripts/ags-engine may remove what its cache holds, by one rule: an
# entry goes when no one holds it (each of its locks taken exclusively at
# once, without waiting) and no one has used it for a while (it, its stamp
# beside it, <entry>.used, and any stamp inside it untouched). Users stamp an
# entry while they hold one of its locks shared, and pruning takes the locks
# before it looks at the stamps, so an entry is never removed between being
# handed out and being used.
#  - A program folder (bin-<hash>, in a build tree): stamped each time it is
#    handed out, under a shared lock on its made-from file, which a test holds
#    as long as it uses the folder (scripts/lib/ags-game.sh); kept a day.
#  - A build tree (<key>, one per AGS source and recipe): stamped by every
#    run that takes a program folder from it; its build holds <key>.lock, its
#    tests their folders' locks; kept two weeks.
#  - A Debian source package (its .dsc, in debian-source): stamped by each
#    Windows engine build that uses it, under a shared lock on the folder's
#    .lock; the newest version of each package is always kept, so that it is
#    never fetched again; kept two weeks.

# How long an entry is kept without being used, in minutes.
ags_cache_keep_minutes=1440
ags_cache_keep_tree_minutes=$((14 * 1440))

# ags_cache_hand_out <folder>: stamps the program folder and its build tree
# as used and succeeds, or fails if it is not there (pruned meanwhile).
ags_cache_hand_out() {
  local lock status=1
  exec {lock}<"$1/made-from" || return 1
  flock -s "$lock"
  if [[ -d $1 ]]; then
    touch "$1.used" "$(dirname "$1").used"
    status=0
  fi
  exec {lock}<&-
  return "$status"
}

# ags_cache_unused <entry> <minutes> <lock file>...: succeeds, holding every
# lock exclusively (until ags_cache_release), when no one holds any of them
# and neither the entry, its stamp nor a stamp inside it was touched within
# the minutes (without a stamp, the entry's own time counts); otherwise holds
# nothing and fails.
ags_cache_held=()
ags_cache_unused() {
  local entry=$1 minutes=$2 file lock
  shift 2
  for file in "$@"; do
    if ! exec {lock}<"$file" || ! flock -n -x "$lock"; then
      [[ -z ${lock:-} ]] || exec {lock}<&-
      ags_cache_release
      return 1
    fi
    ags_cache_held+=("$lock")
    lock=
  done
  if [[ -n $(find "$entry" "$entry.used" "$entry"/*.used -maxdepth 0 -mmin "-$minutes" 2>/dev/null) ]]; then
    ags_cache_release
    return 1
  fi
}
ags_cache_release() {
  local lock
  for lock in "${ags_cache_held[@]}"; do
    exec {lock}<&-
  done
  ags_cache_held=()
}

# ags_cache_remove <folder>: removes the folder and its stamp, renaming it
# away first (into .old-* beside it) so that it is never seen half removed.
# One whose removal was cut short is removed by the next pruning of that
# folder (ags_cache_remove_stale), once it is an hour old: a younger one may
# be another pruning's, still at work.
ags_cache_remove_stale() {
  find "$1" -mindepth 1 -maxdepth 1 -name '.old-*' -mmin +60 -exec rm -rf {} + 2>/dev/null || true
}
ags_cache_remove() {
  local removed
  removed=$(mktemp -d "$(dirname "$1")/.old-XXXXXX")
  mv -T "$1" "$removed/old"
  rm -rf "$1.used" "$removed"
}

# ags_cache_prune <build tree> <folder to keep>: removes the program folders
# in the build tree, other than the one kept, that no test holds and none was
# handed out for a day.
ags_cache_prune() {
  local dir=$1 keep=$2 old
  ags_cache_remove_stale "$dir"
  for old in "$dir"/bin-*; do
    [[ -d $old && $old != "$keep" ]] || continue
    if ags_cache_unused "$old" "$ags_cache_keep_minutes" "$old/made-from"; then
      ags_cache_remove "$old"
      ags_cache_release
      echo "ags-engine: removed $(basename "$old"), not used for a day"
    fi
  done
}

# ags_cache_lock_tree <lock file> <fd variable>: takes the build tree's lock
# exclusively, waiting for another build, in the named variable. Pruning
# removes a tree's lock file with it: a lock taken on a file no longer there
# is taken again on the new one.
ags_cache_lock_tree() {
  local -n fd=$2
  while :; do
    exec {fd}>>"$1"
    if ! flock -n "$fd"; then
      echo "ags-engine: waiting for another build of $(basename "$1" .lock)..."
      flock "$fd"
    fi
    [[ /proc/self/fd/$fd -ef $1 ]] && return 0
    exec {fd}>&-
  done
}

# ags_cache_prune_trees <cache> <build tree to keep>: removes the build trees
# in the cache, other than the one kept, that no build or test holds and no
# run has used for two weeks, each with its lock file.
ags_cache_prune_trees() {
  local tree locks bin
  ags_cache_remove_stale "$1"
  for tree in "$1"/*; do
    [[ -d $tree && $tree != "$2" && -e $tree.lock ]] || continue
    locks=("$tree.lock")
    for bin in "$tree"/bin-*/made-from; do
      [[ ! -e $bin ]] || locks+=("$bin")
    done
    if ags_cache_unused "$tree" "$ags_cache_keep_tree_minutes" "${locks[@]}"; then
      ags_cache_remove "$tree"
      rm -f "$tree.lock"
      ags_cache_release
      echo "ags-engine: removed the build tree $(basename "$tree"), not used for two weeks"
    fi
  done
}

# ags_cache_source_files <dsc>: the files a Debian source package is made of,
# as its .dsc lists them. A .dsc names files beside it: a name with a folder
# in it (../ among them) is left out, so that nothing outside is touched.
ags_cache_source_files() {
  awk '/^Files:/ { files = 1; next }
    files && /^ / { if ($3 !~ /\// && $3 != "." && $3 != "..") print $3; next }
    { files = 0 }' "$1"
}

# ags_cache_newest_source <folder> <package>: prints the .dsc of the package's
# newest version in the folder, by Debian's version order; fails if none.
ags_cache_newest_source() {
  local dsc newest='' version newest_version=''
  for dsc in "$1/$2"_*.dsc; do
    [[ -f $dsc ]] || continue
    version=${dsc##*/"$2"_}
    version=${version%.dsc}
    if [[ -z $newest ]] || dpkg --compare-versions "$version" gt "$newest_version"; then
      newest=$dsc
      newest_version=$version
    fi
  done
  [[ -n $newest ]] && echo "$newest"
}

# ags_cache_prune_sources <folder>: removes the Debian source packages in the
# folder, other than each package's newest, that no build holds and none has
# used for two weeks: the .dsc first (it says a package is there), then the
# files no other .dsc lists.
ags_cache_prune_sources() {
  local dir=$1 dsc package file keep other files
  [[ -e $dir/.lock ]] || return 0
  for dsc in "$dir"/*_*.dsc; do
    [[ -f $dsc ]] || continue
    package=${dsc##*/}
    package=${package%%_*}
    [[ $(ags_cache_newest_source "$dir" "$package") != "$dsc" ]] || continue
    ags_cache_unused "$dsc" "$ags_cache_keep_tree_minutes" "$dir/.lock" || continue
    mapfile -t files < <(ags_cache_source_files "$dsc")
    rm -f "$dsc" "$dsc.used"
    keep=$(for other in "$dir"/*_*.dsc; do [[ ! -f $other ]] || ags_cache_source_files "$other"; done)
    for file in "${files[@]}"; do
      grep -qxF "$file" <<<"$keep" || rm -f "$dir/$file"
    done
    ags_cache_release
    echo "ags-engine: removed the source package $(basename "$dsc" .dsc), not used for two weeks"
  done
}
