# shellcheck shell=bash
# shellcheck disable=SC2030,SC2031,SC2154 # a stage's counts are its own until collected; the caller sets the folder
# Stages of scripts/test.sh that run beside another stage, which mostly
# waits (the 32-bit Windows tests wait on Wine under qemu). Each runs in the
# background with counts of its own and its output in a log, so that the two
# stages' lines do not mix; stage_beside_collect waits for it, prints its log
# and adds its counts, stage times, skip and failure reasons to the caller's
# $passed, $failed, $skipped, $stage_times, $skip_reasons and
# $failure_reasons. Their files go to
# $stage_beside_dir, which the caller makes and removes.

# wait_limited <pid> <seconds> <what>: waits for a job of the caller's that
# leads a process group of its own, at most that many seconds. Past them, it
# says what it waited for, ends the job with everything it started, and
# returns 124; otherwise it returns the job's status.
wait_limited() {
  local pid=$1 seconds=$2 what=$3 deadline=$((SECONDS + $2)) status=0
  while kill -0 "$pid" 2>/dev/null && ((SECONDS < deadline)); do
    sleep 1
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "gave up after ${seconds} s waiting for ${what}: it is stopped, and counts as a failure" >&2
    kill -TERM -- "-$pid" 2>/dev/null || true
    sleep 2
    kill -KILL -- "-$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    return 124
  fi
  wait "$pid" || status=$?
  return "$status"
}

declare -A stage_beside_pids=()
declare -A stage_beside_began=()

# stage_beside_start <name> <command>...: runs the command (a stage function
# that counts as the test command's stages do) in the background, in a
# process group of its own, so that stage_beside_stop can end it with every
# program it started; it reads nothing from the terminal.
stage_beside_start() {
  local name=$1 files=$stage_beside_dir/$1
  shift
  rm -f "$files".*
  stage_beside_began[$name]=$SECONDS
  set -m
  (
    set +m
    passed=0 failed=0 skipped=0 stage_times=() skip_reasons=() failure_reasons=()
    status=0
    "$@" || status=$?
    printf '%s\n' "${stage_times[@]}" >"$files.times"
    printf '%s\n' "${skip_reasons[@]}" >"$files.reasons"
    printf '%s\n' "${failure_reasons[@]}" >"$files.failures"
    # Written last: a stage cut short leaves no counts, which counts as a
    # failure.
    echo "$passed $failed $skipped" >"$files.counts"
    exit "$status"
  ) </dev/null >"$files.log" 2>&1 &
  stage_beside_pids[$name]=$!
  set +m
}

# stage_beside_collect <name> <what it ran beside> <seconds>: waits for the
# stage, at most that many seconds from its start, prints its output and adds
# what it counted. A stage that ended without its counts (it was killed, ran
# out of time, or exited in the middle) counts as one failure.
stage_beside_collect() {
  local name=$1 beside=$2 limit=$3 files=$stage_beside_dir/$1 status=0 counts=() line left
  [[ -n ${stage_beside_pids[$name]:-} ]] || return 0
  left=$((limit - (SECONDS - stage_beside_began[$name])))
  ((left > 0)) || left=1
  wait_limited "${stage_beside_pids[$name]}" "$left" "${name} (at most ${limit} s from its start)" || status=$?
  unset "stage_beside_pids[$name]"
  echo "=== ${name} (ran beside ${beside}, $((SECONDS - stage_beside_began[$name])) s from its start)"
  cat "$files.log"
  if [[ ! -s $files.counts ]]; then
    echo "${name} ended (status ${status}) before counting its tests: one failure" >&2
    failed=$((failed + 1))
    failure_reasons+=("${name}: ended (status ${status}) before counting its tests")
    return 1
  fi
  read -r -a counts <"$files.counts"
  passed=$((passed + counts[0]))
  failed=$((failed + counts[1]))
  skipped=$((skipped + counts[2]))
  while IFS= read -r line; do
    [[ -z $line ]] || stage_times+=("$line (beside ${beside})")
  done <"$files.times"
  while IFS= read -r line; do
    [[ -z $line ]] || skip_reasons+=("$line")
  done <"$files.reasons"
  while IFS= read -r line; do
    [[ -z $line ]] || failure_reasons+=("$line")
  done <"$files.failures"
  return "$status"
}

# stage_beside_stop: ends every stage still running, with what it started
# (for the caller's end, Ctrl-C among them).
stage_beside_stop() {
  local name pid
  for name in "${!stage_beside_pids[@]}"; do
    pid=${stage_beside_pids[$name]}
    if kill -0 "$pid" 2>/dev/null; then
      echo "stopping ${name}" >&2
      kill -TERM -- "-$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
}
