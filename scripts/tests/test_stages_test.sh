#!/usr/bin/env bash
# The test command's stages run beside another (scripts/lib/test-stages.sh),
# with made-up stages: each runs while the caller goes on, its output comes
# whole after the caller's, and its counts, stage times and skip reasons add
# to the caller's; a failure counts, and so does a stage that ends before
# counting. Prints each case's outcome; exits 1 if any is wrong.
set -uo pipefail

scripts=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=SCRIPTDIR/../lib/test-stages.sh
source "$scripts/lib/test-stages.sh"
stage_beside_dir=$(mktemp -d)
trap 'stage_beside_stop; rm -rf "$stage_beside_dir"' EXIT
failures=0

# expect <case> <got> <wanted>
expect() {
  if [[ $2 == "$3" ]]; then
    echo "$1: $2"
  else
    echo "FAILED ($1): got '$2', expected '$3'"
    failures=$((failures + 1))
  fi
}

# The caller's counts before the stages, which they add to.
passed=10 failed=1 skipped=2
stage_times=("caller: 5 s")
skip_reasons=("caller: a reason of its own")
failure_reasons=()

# The stages: each waits (up to 20 s) for the caller to go on past starting
# it, so that one run in the caller's place would not see the go-ahead.
go=$stage_beside_dir/go
wait_for_go() {
  local _
  for _ in $(seq 200); do
    [[ ! -e $go ]] || return 0
    sleep 0.1
  done
  echo "the caller did not go on beside the stage"
  failed=$((failed + 1))
  return 1
}
counting_stage() {
  wait_for_go || return
  echo "counting: first line"
  echo "counting: on stderr" >&2
  passed=$((passed + 3))
  skipped=$((skipped + 1))
  stage_times+=("counting: 7 s")
  skip_reasons+=("counting: no emulator")
}
failing_stage() {
  wait_for_go || return
  passed=$((passed + 1))
  failed=$((failed + 1))
  failure_reasons+=("failing: a check failed")
  return 1
}
dying_stage() {
  wait_for_go || return
  passed=$((passed + 4))
  exit 3
}

stage_beside_start "counting, two words" counting_stage
stage_beside_start failing failing_stage
stage_beside_start dying dying_stage
echo "the caller goes on" >"$stage_beside_dir/caller.out"
touch "$go"

statuses=()
for name in "counting, two words" failing dying; do
  status=0
  stage_beside_collect "$name" "the made-up stage" 60 >>"$stage_beside_dir/caller.out" 2>&1 || status=$?
  statuses+=("$name $status")
done
# Collected once: a second collect adds nothing. (A name may hold spaces, as
# the test command's list of stages does.)
stage_beside_collect "counting, two words" "the made-up stage" 60 >>"$stage_beside_dir/caller.out" 2>&1

expect "statuses" "${statuses[*]}" "counting, two words 0 failing 1 dying 1"
# The dying stage's four passes never counted: it did not finish.
expect "counts" "$passed $failed $skipped" "14 3 3"
expect "stage times" "$(printf '%s;' "${stage_times[@]}")" "caller: 5 s;counting: 7 s (beside the made-up stage);"
expect "skip reasons" "$(printf '%s;' "${skip_reasons[@]}")" "caller: a reason of its own;counting: no emulator;"
expect "failure reasons" "$(printf '%s;' "${failure_reasons[@]}")" "failing: a check failed;dying: ended (status 3) before counting its tests;"
out=$stage_beside_dir/caller.out
expect "output" "$(grep -v ' s from its start)$' "$out" | tr '\n' ';')" \
  "the caller goes on;counting: first line;counting: on stderr;dying ended (status 3) before counting its tests: one failure;"
expect "headings" "$(grep -c '^=== [a-z, ]* (ran beside the made-up stage, [0-9]* s from its start)$' "$out")" 3

# A stage that runs past its limit is stopped with what it started, says
# what was waited for, and counts as one failure.
slow_stage() { sleep 67; }
passed=0 failed=0 skipped=0
stage_beside_start "slow" slow_stage
status=0
stage_beside_collect slow "the made-up stage" 2 >"$stage_beside_dir/slow.out" 2>&1 || status=$?
slow_pid=$(pgrep -f -x "sleep 67" || true)
expect "past its limit" "$status $passed $failed $skipped ${slow_pid:-none left}" "1 0 1 0 none left"
expect "past its limit, said" "$(grep -c '^gave up after 2 s waiting for slow (at most 2 s from its start)' "$stage_beside_dir/slow.out")" 1

# Stopping ends a stage and what it started.
sleeper() { sleep 60; }
stage_beside_start sleeping sleeper
sleep 0.5
stage_beside_stop 2>/dev/null
sleeping_pid=$(pgrep -f -x "sleep 60" -g "${stage_beside_pids[sleeping]}" || true)
expect "stopped" "${sleeping_pid:-none left}" "none left"
unset "stage_beside_pids[sleeping]"

if ((failures > 0)); then
  echo "FAILED: $failures cases"
  exit 1
fi
echo "passed: stages beside another"
