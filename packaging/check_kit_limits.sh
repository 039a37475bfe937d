#!/usr/bin/env bash
# Shows that the Linux kit check holds the kit to the baseline's limits:
#     check_kit_limits.sh KIT.tar.gz BASELINE LOADED
# runs check_kit.sh on the kit against a copy of BASELINE whose every limit
# is lowered below anything a file can ask for (GLIBC_0, release 0~, and no
# symbol named for a library without a symbols file), as a build on a newer
# system would look against the real one. Fails unless the check fails, and
# fails for every library of the baseline it reports the kit asks of.
set -euo pipefail

kit=$1 baseline=$2 loaded=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each limit lowered: a version node to node 0 of its name, a release to 0~
# (older than release 0), and named symbols to a name no library has.
sed 's/#.*//' "$baseline" | awk 'NF {
  line = $1
  for (i = 2; i <= NF; i++) {
    if ($i ~ /_[0-9.]+$/) { sub(/_[0-9.]+$/, "_0", $i); line = line " " $i }
    else if (i == 2) line = line " 0~"
    else if (i == 3) line = line " no_such_symbol"
  }
  print line
}' >"$work/lowered.txt"
echo "the lowered baseline:"
sed 's/^/  /' "$work/lowered.txt"

status=0
"$(dirname "$0")/check_kit.sh" rosterly "$kit" "$work/lowered.txt" "$loaded" >"$work/out" 2>"$work/err" || status=$?
cat "$work/out" "$work/err"
problems=0
if ((status == 0)); then
  echo "FAIL: the kit check passed against the lowered limits" >&2
  problems=1
fi
# The libraries in the check's table of what the kit asks of the baseline.
mapfile -t asked < <(sed -n '/^what the kit asks of the baseline/,/^[^ ]/p' "$work/out" | awk '/^  / { print $1 }' | sort -u)
if ((${#asked[@]} == 0)); then
  echo "FAIL: the kit check reported nothing the kit asks of the baseline" >&2
  problems=1
fi
for library in "${asked[@]}"; do
  grep -q "^FAIL: .*$library" "$work/err" || {
    echo "FAIL: a lowered limit of $library did not fail the kit check" >&2
    problems=1
  }
done
((problems == 0)) || exit 1
echo "the kit check failed, as it must, for each of: ${asked[*]}"
