#!/usr/bin/env bash
# How the test command counts a stage (scripts/lib/test-counts.sh): each row
# is a stage's status and the report it left, and what the totals must gain.
# A stage that passed with no report, a cut or empty report, or a relative
# path counts as a failure; under CI a skip does too. Prints each wrong case;
# exits 1 if any.
set -uo pipefail
scripts=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=SCRIPTDIR/../lib/test-counts.sh
source "$scripts/lib/test-counts.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# report <kind> <file>: a report as CTest writes them.
report() {
  local head='<?xml version="1.0" encoding="UTF-8"?>'
  case $1 in
    results)
      printf '%s\n<testsuite tests="3">\n' "$head"
      printf '<testcase name="a" status="run">\n</testcase>\n'
      printf '<testcase name="b" status="run">\n</testcase>\n'
      printf '<testcase name="c" status="notrun">\n<skipped message="SKIP_RETURN_CODE=77"/>\n</testcase>\n'
      printf '</testsuite>\n'
      ;;
    failing)
      printf '%s\n<testsuite tests="2">\n' "$head"
      printf '<testcase name="a" status="run">\n</testcase>\n'
      printf '<testcase name="b" status="fail">\n</testcase>\n'
      printf '</testsuite>\n'
      ;;
    # A test CTest did not run for want of its fixture: failed.
    notrun) printf '%s\n<testsuite tests="1">\n<testcase name="a" status="notrun">\n</testcase>\n</testsuite>\n' "$head" ;;
    notests) printf '%s\n<testsuite tests="0">\n</testsuite>\n' "$head" ;;
    cut) printf '%s\n<testsuite tests="1">\n<testcase name="a" status="run">\n' "$head" ;;
    empty) : ;;
  esac >"$2"
}

# no-skip | status | report | passed failed skipped gained | returns
cases=(
  "0 0 results  2 0 1 0"
  "0 8 results  2 1 1 1"
  "0 0 failing  1 1 0 1"
  "0 8 failing  1 1 0 1"
  "0 0 notrun   0 1 0 1"
  "0 0 notests  0 1 0 1"
  "0 8 notests  0 1 0 1"
  "0 0 missing  0 1 0 1"
  "0 8 missing  0 1 0 1"
  "0 0 empty    0 1 0 1"
  "0 0 cut      0 1 0 1"
  "0 0 relative 0 1 0 1"
  "1 0 results  2 1 0 1"
  "1 0 failing  1 1 0 1"
)
failures=0
for row in "${cases[@]}"; do
  read -r no_skip status kind want_passed want_failed want_skipped want_return <<<"$row"
  file=$work/report.xml
  rm -f "$file"
  if [[ $kind == relative ]]; then
    report results "$file"
    file=report.xml
  elif [[ $kind != missing ]]; then
    report "$kind" "$file"
  fi
  echo "SKIPPED: no emulator here" >"$work/log"
  passed=0 failed=0 skipped=0 skip_reasons=() failure_reasons=() judged_by_results=()
  returned=0
  HALVERCOURT_NO_SKIP=$no_skip CI='' count_report stage "$status" "$file" "$work/log" >"$work/out" 2>&1 \
    || returned=1
  got="$passed $failed $skipped $returned"
  if [[ $got != "$want_passed $want_failed $want_skipped $want_return" ]]; then
    echo "FAILED ($row): got $got; output: $(tr '\n' ' ' <"$work/out")"
    failures=$((failures + 1))
  fi
  # Each failure the report does not show says why.
  if ((want_failed > 0)) && [[ $kind != failing && $kind != notrun ]] && ! grep -q "one failure\|counts as failed under CI" "$work/out"; then
    echo "FAILED ($row): no reason given: $(tr '\n' ' ' <"$work/out")"
    failures=$((failures + 1))
  fi
done

# A skip's reason reaches the summary; under CI it is named as a failure.
passed=0 failed=0 skipped=0 skip_reasons=() failure_reasons=() judged_by_results=()
report results "$work/report.xml"
HALVERCOURT_NO_SKIP=0 CI=true count_report stage 0 "$work/report.xml" "$work/log" >/dev/null 2>&1
if [[ ${#skip_reasons[@]} != 0 || ${failure_reasons[*]} != "stage: skipped, which fails under CI: no emulator here" ]]; then
  echo "FAILED: under CI=true the skip's reason reads: ${failure_reasons[*]}"
  failures=$((failures + 1))
fi

# A failed test's reason, as the program gave it, reaches the summary.
passed=0 failed=0 skipped=0 skip_reasons=() failure_reasons=() judged_by_results=()
report failing "$work/report.xml"
echo "FAILED: a 32-bit program (cmd) did not end within 1200 s" >"$work/log"
count_report stage 8 "$work/report.xml" "$work/log" >/dev/null 2>&1
if [[ $(printf '%s;' "${failure_reasons[@]}") != "stage: 1 failed;stage: a 32-bit program (cmd) did not end within 1200 s;" ]]; then
  echo "FAILED: a failure's reasons read: ${failure_reasons[*]}"
  failures=$((failures + 1))
fi

# A check's own report, as junit_write makes it, counts as CTest's do.
for row in "passed 1 0 0" "failed 0 1 0" "skipped 0 0 1"; do
  read -r outcome want_passed want_failed want_skipped <<<"$row"
  junit_write "$work/check.xml" check "$outcome"
  passed=0 failed=0 skipped=0 skip_reasons=() failure_reasons=() judged_by_results=()
  HALVERCOURT_NO_SKIP=0 CI='' count_report check 0 "$work/check.xml" "$work/log" >/dev/null 2>&1
  if [[ "$passed $failed $skipped" != "$want_passed $want_failed $want_skipped" ]]; then
    echo "FAILED: a check's report for $outcome counts $passed $failed $skipped"
    failures=$((failures + 1))
  fi
done

if ((failures > 0)); then
  echo "FAILED: $failures cases"
  exit 1
fi
echo "passed: every stage counted by one rule"
