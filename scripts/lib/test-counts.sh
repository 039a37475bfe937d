# shellcheck shell=bash
# shellcheck disable=SC2034 # the counts and lists are the caller's
# How scripts/test.sh counts: every stage leaves a JUnit report (CTest's, or
# one written here for a check outside CTest) at an absolute path, and
# count_report reads it, with one rule for all of them:
# - the report's tests count as passed, failed or skipped;
# - a stage that ended with status 0 but left no report, a report that is cut
#   short, or one that holds no test, is one failure: nothing ran that could
#   have passed;
# - a stage that failed with no failed test in its report (ctest's own
#   failure, or the build's before it) is one failure;
# - under CI=true or HALVERCOURT_NO_SKIP=1, a skipped test is a failure, with
#   its reason: a machine that CI runs on is meant to run every part.
# The caller holds $passed, $failed, $skipped, and the arrays $skip_reasons,
# $failure_reasons and $judged_by_results, which the summary lists.

# shellcheck source=SCRIPTDIR/env-skip.sh
source "$(dirname "${BASH_SOURCE[0]}")/env-skip.sh"

# junit_counts <JUnit report>: prints the numbers of tests passed, failed
# and skipped. A test CTest did not run counts as skipped only where it asked
# to be (its skip return code, or GoogleTest's skip line); otherwise (its
# program missing, a fixture failed) CTest counts it as failed, and so does
# this. A disabled test counts as skipped.
junit_counts() {
  awk '
    function finish() { if (pending) failed++; pending = 0 }
    /<testcase / {
      finish()
      status = $0
      sub(/.* status="/, "", status)
      sub(/".*/, "", status)
      if (status == "run") passed++
      else if (status == "fail") failed++
      else if (status == "disabled") skipped++
      else pending = 1
      next
    }
    pending && /<skipped message="SKIP_(RETURN_CODE|REGULAR_EXPRESSION)/ { skipped++; pending = 0 }
    pending && /<\/testcase>/ { finish() }
    END { finish(); printf "%d %d %d\n", passed, failed, skipped }' "$1"
}

# junit_write <report> <name> <passed|failed|skipped>: a report of one test,
# as CTest writes them, for a check outside CTest.
junit_write() {
  local status
  case $3 in
    passed) status=run ;;
    failed) status=fail ;;
    skipped) status=notrun ;;
  esac
  {
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo "<testsuite name=\"$2\" tests=\"1\">"
    echo "<testcase name=\"$2\" classname=\"$2\" status=\"$status\">"
    [[ $3 != skipped ]] || echo '<skipped message="SKIP_RETURN_CODE=77"/>'
    echo '</testcase>'
    echo '</testsuite>'
  } >"$1"
}

# count_report <name> <status> <JUnit report> <log>: adds a stage's counts to
# the totals by the rule above; the log gives its skip reasons (lines
# starting "SKIPPED: ") and the tests passed by their results file alone.
# Returns 1 where it counted a failure.
count_report() {
  local name=$1 status=$2 report=$3 log=$4 counts=(0 0 0) reason problem=
  if [[ $report != /* ]]; then
    problem="its report's path is not absolute ($report)"
  elif [[ ! -s $report ]]; then
    problem="it left no report at $report"
  elif ! grep -q '</testsuite>' "$report"; then
    problem="its report $report is cut short"
  else
    read -r -a counts < <(junit_counts "$report")
    ((counts[0] + counts[1] + counts[2] > 0)) || problem="its report $report holds no test"
  fi
  if [[ -n $problem ]]; then
    echo "${name} (status ${status}): ${problem}: one failure" >&2
    failed=$((failed + 1))
    failure_reasons+=("${name}: ${problem}")
    return 1
  fi
  passed=$((passed + counts[0]))
  failed=$((failed + counts[1]))
  if ((counts[2] > 0)); then
    local reasons=()
    mapfile -t reasons < <(grep -hs '^SKIPPED: ' "$log" | sed 's/^SKIPPED: //' | sort -u)
    ((${#reasons[@]} > 0)) || reasons=("no reason given")
    if env_no_skip; then
      echo "${counts[2]} skipped in ${name}, which counts as failed under CI:" >&2
      printf '  %s\n' "${reasons[@]}" >&2
      failed=$((failed + counts[2]))
      for reason in "${reasons[@]}"; do
        failure_reasons+=("$name: skipped, which fails under CI: $reason")
      done
    else
      echo "skipped in ${name}:"
      printf '  %s\n' "${reasons[@]}"
      skipped=$((skipped + counts[2]))
      for reason in "${reasons[@]}"; do
        skip_reasons+=("$name: $reason")
      done
    fi
  fi
  while IFS= read -r reason; do
    judged_by_results+=("$name: ${reason#PASSED BY ITS RESULTS: }")
  done < <(grep -hs '^PASSED BY ITS RESULTS: ' "$log")
  # What failed, with the reasons the programs gave on lines of their own.
  if ((counts[1] > 0)); then
    failure_reasons+=("${name}: ${counts[1]} failed")
    while IFS= read -r reason; do
      failure_reasons+=("${name}: ${reason#FAILED: }")
    done < <(grep -hs '^FAILED: ' "$log" | sort -u)
  fi
  if ((status != 0)); then
    if ((counts[1] == 0)); then
      echo "${name} ended with status ${status} and no failed test in its report: one failure" >&2
      failed=$((failed + 1))
      failure_reasons+=("${name}: ended with status ${status} and no failed test in its report")
      return 1
    fi
    echo "${name} failed (status ${status})" >&2
  fi
  ((counts[1] == 0)) && ! { env_no_skip && ((counts[2] > 0)); }
}
