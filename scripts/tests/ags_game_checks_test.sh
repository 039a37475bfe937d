#!/usr/bin/env bash
# The engine tests' checks (scripts/lib/ags-game.sh) on small made-up files:
# a comparison passes only on as many results as calls, at least one, none
# differing; the module game's results judged with or without its timing; a
# log without unresolved imports is counted, not a silent stop;
# an engine already at double precision fails the control-word check; a skip
# after a failure stays a failure. Prints each case's outcome; exits 1 if any
# is wrong.
set -euo pipefail

scripts=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=SCRIPTDIR/../lib/ags-game.sh
source "$scripts/lib/ags-game.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# verdict <case> <wanted status> <status> <wanted output (a grep -E pattern)>
# <output file>: notes whether the case ended as it should.
verdict() {
  if [[ $3 == "$2" ]] && grep -qE -- "$4" "$5"; then
    echo "$1: status $3, as expected"
  else
    echo "FAILED ($1): status $3, expected $2 with output matching '$4'; the output:"
    sed 's/^/    /' "$5"
    failures=$((failures + 1))
  fi
}

# Comparisons: <case>|<expected lines>|<result lines, before "end">|<status>|<output>
# (lines separated by ';').
compare_cases=(
  "all match|10 1 HourX(3, 0, 100);-5 -1 MinY(15, 100)|10 1;-5 -1|0|^probe: 2 of 2 results match, 0 differ, 0 extra"
  "line endings of Windows|10 1 HourX(3, 0, 100)|10 1"$'\r'"|0|^probe: 1 of 1 results match"
  "one differs|10 1 HourX(3, 0, 100);-5 -1 MinY(15, 100)|10 1;-4 -1|1|MinY\\(15, 100\\): the script got \"-4 -1\""
  "one missing|10 1 HourX(3, 0, 100);-5 -1 MinY(15, 100)|10 1|1|1 of 2 results match, 1 differ"
  "one extra|10 1 HourX(3, 0, 100);-5 -1 MinY(15, 100)|10 1;-5 -1;7 1|1|3 results for 2 calls"
  "no calls expected|||1|no calls to expect"
  "no calls expected, a result|-|10 1|1|0 of 0 results match, 0 differ, 1 extra"
)
for entry in "${compare_cases[@]}"; do
  IFS='|' read -r name expected results status pattern <<<"$entry"
  dir=$work/compare/$name
  mkdir -p "$dir"
  [[ $expected == - ]] && expected=
  if [[ -n $expected ]]; then tr ';' '\n' <<<"$expected" >"$dir/expected.txt"; else : >"$dir/expected.txt"; fi
  { [[ -z $results ]] || tr ';' '\n' <<<"$results"; echo end; } >"$dir/results.txt"
  got=0
  (ags_compare_results "$dir/expected.txt" "$dir/results.txt" probe) >"$dir/out" 2>&1 || got=$?
  verdict "compare: $name" "$status" "$got" "$pattern" "$dir/out"
done

# Unresolved imports in an engine's log: <case>|<log lines>|<count>
import_cases=(
  "all eight|unresolved import 'HourX^3';unresolved import 'HourY^3';unresolved import 'MinX^2';unresolved import 'MinY^2';unresolved import 'HourXs^4';unresolved import 'HourYs^4';unresolved import 'MinXs^3';unresolved import 'MinYs^3';unresolved import 'HourX^3'|8"
  "some|Script link failed: unresolved import 'HourX^3';unresolved import 'MinY'|2"
  "none|Plugin 'agsdialwork' loaded from 'libagsdialwork.so', resolving imports...|0"
  "an empty log||0"
)
for entry in "${import_cases[@]}"; do
  IFS='|' read -r name lines count <<<"$entry"
  dir=$work/imports/$name
  mkdir -p "$dir"
  if [[ -n $lines ]]; then tr ';' '\n' <<<"$lines" >"$dir/engine.log"; else : >"$dir/engine.log"; fi
  # As the tests use it: in a script under `set -euo pipefail`.
  got=0
  bash -c 'set -euo pipefail; source "$1"; n=$(ags_unresolved_imports "$2"); echo "counted $n"' \
    _ "$scripts/lib/ags-game.sh" "$dir/engine.log" >"$dir/out" 2>&1 || got=$?
  verdict "unresolved imports: $name" 0 "$got" "^counted $count\$" "$dir/out"
done

# Control words: <case>|<engine's word>|<status>|<output>
word_cases=(
  "extended precision|0x37f|0|^double 0x27f$"
  "single precision|0x07f|0|^double 0x27f$"
  "other bits kept|0x1372|0|^double 0x1272$"
  "already double|0x27f|1|^FAILED: the engine already runs games at double precision \\(0x27f\\): this test cannot tell$"
)
for entry in "${word_cases[@]}"; do
  IFS='|' read -r name word status pattern <<<"$entry"
  dir=$work/words/$name
  mkdir -p "$dir"
  got=0
  (ags_double_precision "$((word))" && printf 'double 0x%x\n' "$ags_double_word") >"$dir/out" 2>&1 || got=$?
  verdict "control word: $name" "$status" "$got" "$pattern" "$dir/out"
done

# The module game's results: <case>|<result lines>|<status>|<output>
module_cases=(
  "timed|checked 9000;differences 0;rounds-none 4000;rounds-plugin 2000;rounds-module 1000|0|ns per call with the loop's share: plug-in 125000, module 250000 \\(ratio 2.0\\)"
  "not timed|checked 9000;differences 0|0|the calls were not timed"
  "a difference|checked 9000;differences 1;difference: HourX(3, 0, 100 ...): plug-in 10, module 11|1|^difference: HourX"
  "nothing compared|checked 0;differences 0|1|0 calls compared"
)
for entry in "${module_cases[@]}"; do
  IFS='|' read -r name lines status pattern <<<"$entry"
  dir=$work/module/$name
  mkdir -p "$dir"
  { tr ';' '\n' <<<"$lines"; echo end; } >"$dir/module.txt"
  got=0
  (ags_module_results probe "$dir/module.txt") >"$dir/out" 2>&1 || got=$?
  verdict "module results: $name" "$status" "$got" "$pattern" "$dir/out"
done

# A run that cannot go on: <case>|<failures so far>|<status>|<output>
skip_cases=(
  "nothing failed before|0|77|^SKIPPED: Wine cannot run 32-bit programs$"
  "a check failed before|1|1|^FAILED: 1 checks failed before the test had to stop$"
)
for entry in "${skip_cases[@]}"; do
  IFS='|' read -r name before status pattern <<<"$entry"
  dir=$work/skips/$name
  mkdir -p "$dir"
  got=0
  (ags_stop_skipped "$before" "SKIPPED: Wine cannot run 32-bit programs") >"$dir/out" 2>&1 || got=$?
  verdict "stop: $name" "$status" "$got" "$pattern" "$dir/out"
  if ((before > 0)) && grep -q '^SKIPPED: ' "$dir/out"; then
    echo "FAILED (stop: $name): a failed test still prints a SKIPPED: line, which the test command counts as a skip"
    failures=$((failures + 1))
  fi
done

if ((failures > 0)); then
  echo "FAILED: $failures cases"
  exit 1
fi
echo "passed: the engine tests' checks"
