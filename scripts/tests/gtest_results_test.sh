#!/usr/bin/env bash
# lib/gtest-results.sh: a program that qemu ends with signal 11 passes by its
# results file only where that file is complete and shows a pass and the
# program's own output says so too; every other ending stands. Stand-in
# programs print GoogleTest's closing lines, write a results file and end as
# told.
set -euo pipefail
scripts=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=SCRIPTDIR/../lib/gtest-results.sh
source "$scripts/lib/gtest-results.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
results=$work/results.xml

# The results file a stand-in writes, by name.
results_text() {
  local head='<?xml version="1.0" encoding="UTF-8"?>'
  case $1 in
  good) printf '%s\n<testsuites tests="147" failures="0" disabled="0" errors="0" name="AllTests">\n</testsuites>\n' "$head" ;;
  failed) printf '%s\n<testsuites tests="147" failures="2" disabled="0" errors="0" name="AllTests">\n</testsuites>\n' "$head" ;;
  error) printf '%s\n<testsuites tests="3" failures="0" disabled="0" errors="1" name="AllTests">\n</testsuites>\n' "$head" ;;
  none) printf '%s\n<testsuites tests="0" failures="0" disabled="0" errors="0" name="AllTests">\n</testsuites>\n' "$head" ;;
  cut) printf '%s\n<testsuites tests="147" failures="0" disabled="0" errors="0" name="AllTests">\n' "$head" ;;
  empty) ;;
  esac
}

# output_text <kind>: GoogleTest's closing lines, by name. "suite" is a
# failure in TearDownTestSuite, which GoogleTest 1.12 leaves out of the
# results file.
output_text() {
  case $1 in
  passed) printf '[==========] 147 tests from 9 test suites ran. (5 ms total)\r\n[  PASSED  ] 147 tests.\r\n' ;;
  suite) printf '[  PASSED  ] 147 tests.\n[  FAILED  ] ClockSuite: SetUpTestSuite or TearDownTestSuite\n\n 1 FAILED TEST SUITE\n' ;;
  none) ;;
  esac
}

# stand_in <results> <ending> <output>: prints that output, writes that
# results file (none for "missing") and ends with signal 11, or with the
# status given.
stand_in() {
  output_text "$3"
  if [[ $1 != missing ]]; then
    results_text "$1" >"$results"
  fi
  if [[ $2 == signal ]]; then
    kill -SEGV "$BASHPID"
  fi
  return "$2"
}

# emulated | results file | ending | output | expected status | marked
cases=(
  "yes good    signal passed 0   yes"
  "yes good    signal suite  139 no"
  "yes good    signal none   139 no"
  "yes failed  signal passed 139 no"
  "yes error   signal passed 139 no"
  "yes none    signal passed 139 no"
  "yes cut     signal passed 139 no"
  "yes empty   signal passed 139 no"
  "yes missing signal passed 139 no"
  "no  good    signal passed 139 no"
  "yes good    1      passed 1   no"
  "yes good    0      passed 0   no"
  "yes failed  0      passed 0   no"
)
failures=0
for row in "${cases[@]}"; do
  read -r emulated file ending printed expected marked <<<"$row"
  status=0
  output=$(run_judged_by_results "$emulated" "$results" stand_in.exe \
    bash -c "$(declare -f results_text output_text stand_in); results=$results; stand_in $file $ending $printed" \
    2>/dev/null) || status=$?
  got_mark=no
  [[ $output != *"$GTEST_RESULTS_MARK stand_in.exe: "*"147 tests and no failures"* ]] || got_mark=yes
  # The program's output still reaches the caller.
  if [[ $printed == passed && $output != *"[  PASSED  ] 147 tests."* ]]; then
    echo "FAILED: $row: the program's output did not come through: $output"
    failures=$((failures + 1))
  fi
  if [[ $status != "$expected" || $got_mark != "$marked" ]]; then
    echo "FAILED: $row: status $status, marked $got_mark; output: $output"
    failures=$((failures + 1))
  fi
done

# The program's status is its own without pipefail too, as a caller may
# not set it.
status=0
(set +e +o pipefail && run_judged_by_results no "" stand_in.exe bash -c "exit 3" >/dev/null) || status=$?
if [[ $status != 3 ]]; then
  echo "FAILED: without pipefail, a program's status 3 came back as $status"
  failures=$((failures + 1))
fi

# A results file an earlier run left is never taken for this run's.
results_text good >"$results"
status=0
run_judged_by_results yes "$results" stand_in.exe bash -c "kill -SEGV \$BASHPID" 2>/dev/null \
  || status=$?
if [[ $status != 139 ]]; then
  echo "FAILED: an earlier run's results file passed a run that wrote none (status $status)"
  failures=$((failures + 1))
fi

# GTEST_OUTPUT names the results file only as "xml:FILE", FILE as the Windows
# program sees it: relative, or on drive Z:.
for row in "xml:out/r.xml out/r.xml" "xml:Z:/tmp/r.xml /tmp/r.xml" 'xml:z:\tmp\r.xml /tmp/r.xml' \
  "xml:C:/r.xml -" "xml:/tmp/r.xml -" "xml:out/ -" "xml -" "json:r.json -" "- -"; do
  read -r setting expected <<<"$row"
  [[ $setting != - ]] || setting=
  [[ $expected != - ]] || expected=
  got=$(GTEST_OUTPUT=$setting gtest_results_file)
  if [[ $got != "$expected" ]]; then
    echo "FAILED: GTEST_OUTPUT=$setting gave \"$got\", not \"$expected\""
    failures=$((failures + 1))
  fi
done

if ((failures > 0)); then
  exit 1
fi
echo "all cases passed"
