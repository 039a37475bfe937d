# shellcheck shell=bash
# When scripts/ags-engine may remove a program folder (bin-<hash>) of its
# cache: a folder is stamped as used ($folder.used, beside it) each time it is
# handed out, under a shared lock on its made-from file; a test holds that
# lock as long as it uses the folder (scripts/lib/ags-game.sh). Pruning takes
# the lock exclusively before it looks at the stamp, so a folder is never
# removed between being handed out and being used.

# How long a folder handed out is kept without a test holding it, in minutes.
ags_cache_keep_minutes=1440

# ags_cache_hand_out <folder>: stamps the folder as used and succeeds, or
# fails if it is not there (pruned meanwhile).
ags_cache_hand_out() {
  local lock status=1
  exec {lock}<"$1/made-from" || return 1
  flock -s "$lock"
  if [[ -d $1 ]]; then
    touch "$1.used"
    status=0
  fi
  exec {lock}<&-
  return "$status"
}

# ags_cache_prune <cache folder> <folder to keep>: removes the program folders
# in the cache folder, other than the one kept, that no test holds and none
# was handed out for a day (by their stamp, or without one the folder's own
# time), renaming each away first so that it is never seen half removed.
ags_cache_prune() {
  local dir=$1 keep=$2 old lock removed
  for old in "$dir"/bin-*; do
    [[ -d $old && $old != "$keep" ]] || continue
    exec {lock}<"$old/made-from" || continue
    if flock -n -x "$lock" &&
      [[ -z $(find "$old" "$old.used" -maxdepth 0 -mmin "-$ags_cache_keep_minutes" 2>/dev/null) ]]; then
      removed=$(mktemp -d "$dir/.old-XXXXXX")
      mv -T "$old" "$removed/bin"
      rm -rf "$old.used" "$removed"
      echo "ags-engine: removed $(basename "$old"), not used for a day"
    fi
    exec {lock}<&-
  done
}
