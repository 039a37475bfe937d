#!/usr/bin/env bash
# Which folders scripts/wine-run makes a prefix in, and which it leaves alone
# or names the program's font in,
# with a stand-in wine64 (first on PATH, as wine-run looks for it) and a
# finished per-user prefix of ours made up in a temporary cache, so that no
# Wine runs. Prints each case's outcome; exits 1 if any is wrong.
set -euo pipefail

scripts=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/bin"
cat >"$work/bin/wine64" <<'STUB'
#!/bin/sh
echo "wine64 ran in $WINEPREFIX: $*"
# Where Wine would write the value that reg adds.
[ "$1" != reg ] || echo "\"$5\"=\"$7\"" >>"$WINEPREFIX/system.reg"
STUB
chmod +x "$work/bin/wine64"

cache=$work/cache/halvercourt/wine64
mkdir -p "$cache/drive_c/windows"
touch "$cache/system.reg" "$cache/drive_c/windows/kernel32.dll" "$cache/.halvercourt-wine-prefix" "$cache/.complete"

failures=0
# check <case> <what should happen> <test command>...
check() {
  local name=$1 want=$2
  shift 2
  if "$@"; then
    echo "$name: $want"
  else
    echo "FAILED ($name): expected: $want; wine-run said:"
    sed 's/^/    /' "$work/$name.out"
    failures=$((failures + 1))
  fi
}

# run <case> [<cache folder>]: wine-run with $work/<case> as the caller's
# prefix; its status and output in $work/<case>.status and $work/<case>.out.
run() {
  local status=0
  PATH=$work/bin:$PATH XDG_CACHE_HOME=${2:-$work/cache} WINEPREFIX=$work/$1 \
    "$scripts/wine-run" program.exe >"$work/$1.out" 2>&1 || status=$?
  echo "$status" >"$work/$1.status"
}

copied() {
  [[ $(cat "$work/$1.status") == 0 && -f $work/$1/system.reg && -f $work/$1/.complete &&
    -f $work/$1/drive_c/windows/kernel32.dll ]] && grep -q "wine64 ran in $work/$1: program.exe" "$work/$1.out"
}
refused() {
  [[ $(cat "$work/$1.status") != 0 ]] && grep -q "left as it is" "$work/$1.out" && ! grep -q "wine64 ran" "$work/$1.out"
}

# A folder that is not there yet, and an empty one: the prefix is copied in.
run new
check new "the prefix is copied into it" copied new
mkdir "$work/empty"
run empty
check empty "the prefix is copied into it" copied empty

# A folder of the caller's with other files: refused, the files kept.
mkdir "$work/papers"
echo "my notes" >"$work/papers/notes.txt"
run papers
papers_kept() { refused papers && [[ $(cat "$work/papers/notes.txt") == "my notes" ]]; }
check papers "refused, its file kept" papers_kept

# The same before the per-user prefix is made: refused before making it.
mkdir "$work/first"
echo "my notes" >"$work/first/notes.txt"
run first "$work/new-cache"
first_refused() { refused first && [[ ! -e $work/new-cache/halvercourt/wine64 ]]; }
check first "refused before making the per-user prefix" first_refused

# A file named as the prefix: refused, kept.
echo "a file" >"$work/file"
run file
file_kept() { refused file && [[ $(cat "$work/file") == "a file" ]]; }
check file "refused, the file kept" file_kept

# The caller's own Wine prefix (no mark of ours): used as it is.
mkdir "$work/own"
touch "$work/own/system.reg" "$work/own/user.reg"
run own
own_used() {
  [[ $(cat "$work/own.status") == 0 && -f $work/own/user.reg && ! -e $work/own/.complete ]] &&
    grep -q "wine64 ran in $work/own" "$work/own.out"
}
check own "used as it is" own_used

# A copy of ours cut short (marked, not finished): made again.
mkdir "$work/cut"
touch "$work/cut/.halvercourt-wine-prefix" "$work/cut/system.reg" "$work/cut/half-copied"
run cut
cut_copied() { copied cut && [[ ! -e $work/cut/half-copied ]]; }
check cut "copied again" cut_copied

# The program's font: named in prefixes of ours, once; the caller's own
# prefix is left as it is.
run new
named_once() {
  [[ $(grep -cxF '"MS Sans Serif"="DejaVu Sans"' "$work/$1/system.reg") == 1 ]]
}
check new "MS Sans Serif named once, in its second run too" named_once new
own_unnamed() { ! grep -q 'MS Sans Serif' "$work/own/system.reg"; }
check own "the caller's own prefix keeps its fonts" own_unnamed

if ((failures > 0)); then
  echo "FAILED: $failures cases"
  exit 1
fi
echo "passed: wine-run makes prefixes only in new, empty or its own folders"
