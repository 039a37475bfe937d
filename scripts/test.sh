#!/usr/bin/env bash
# Installs what the tests need, builds every preset and runs every test. Ends
# with how long each stage took and, last, the totals; a stage that fails
# (a build among them) counts as a failure and the others still run.
#
# A stage is a function run by `timed`, which counts its results with
# run_tests <test preset> or run_check <name> <command>..., or leaves a JUnit
# report that count_report reads (scripts/lib/test-counts.sh: one rule for
# every stage; under CI=true or HALVERCOURT_NO_SKIP=1 a skip is a failure).
# The stages that need no Windows build run beside the windows-x86 tests,
# which mostly wait on Wine (scripts/lib/test-stages.sh); their output
# follows those tests'. The Wine prefix and the Windows and Web engines are
# made beside the stages; every wait on them has a limit. docs/testing.md
# says more.
set -uo pipefail
cd "$(dirname "$0")/.." || exit
# shellcheck source=SCRIPTDIR/lib/test-stages.sh
source scripts/lib/test-stages.sh
# shellcheck source=SCRIPTDIR/lib/test-counts.sh
source scripts/lib/test-counts.sh

presets=(default sanitize fuzz linux-x86 windows-x86 windows-x64)
jobs=$(nproc)
passed=0
failed=0
skipped=0
run_start=$SECONDS
stage_times=()
skip_reasons=()
failure_reasons=()
# Tests that qemu ended at their exit and that passed by their results file
# alone (scripts/lib/gtest-results.sh), each as "preset: the line it printed".
judged_by_results=()
# The run's own logs and reports, removed however it ends.
tmp=$(mktemp -d)
# shellcheck disable=SC2034 # for scripts/lib/test-stages.sh
stage_beside_dir=$tmp
prefix_pid=
windows_engine_pid=
web_engine_pid=

# On any end, Ctrl-C and errors among them: the 32-bit prefix's preparation
# (in a process group of its own, with the Wine programs it started, so that
# it is not in the terminal's Ctrl-C) is stopped if it still runs, and the
# run's files are removed. (Ctrl-C reaches the program in the foreground
# too; bash runs the trap once that program has ended.)
cleanup() {
  if [[ -n $prefix_pid ]] && kill -0 "$prefix_pid" 2>/dev/null; then
    echo "stopping the 32-bit Wine prefix's preparation" >&2
    kill -TERM -- "-$prefix_pid" 2>/dev/null || true
    wait "$prefix_pid" 2>/dev/null || true
  fi
  if [[ -n $windows_engine_pid ]] && kill -0 "$windows_engine_pid" 2>/dev/null; then
    echo "stopping the Windows engine's build" >&2
    kill -TERM -- "-$windows_engine_pid" 2>/dev/null || true
    wait "$windows_engine_pid" 2>/dev/null || true
  fi
  if [[ -n $web_engine_pid ]] && kill -0 "$web_engine_pid" 2>/dev/null; then
    echo "stopping the Web engine's build" >&2
    kill -TERM -- "-$web_engine_pid" 2>/dev/null || true
    wait "$web_engine_pid" 2>/dev/null || true
  fi
  stage_beside_stop
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# timed <stage> <command>...: runs the command and notes how long it took.
timed() {
  local stage=$1 start=$SECONDS status=0
  shift
  "$@" || status=$?
  stage_times+=("$(printf '%-24s %6d s' "$stage:" $((SECONDS - start)))")
  return "$status"
}

# run_tests <test preset>: runs ctest and adds its counts to the totals.
run_tests() {
  local report=$tmp/$1.xml status=0 build=$1 options=()
  # The kits' checks run in the default build (their test preset's
  # configure preset), which holds their log and so their skip reasons.
  [[ $1 != kits ]] || build=default
  # The Web engine's test runs later, once its engine is built. (By name: a
  # label given here would not replace the preset's filter.)
  [[ $1 != default ]] || options=(-E '^dialwork_engine_web$')
  rm -f "$report"
  ctest --preset "$1" -j "$jobs" "${options[@]}" --output-junit "$report" || status=$?
  count_report "$1" "$status" "$report" "build/$build/Testing/Temporary/LastTest.log"
}

# run_check <name> <command>...: a check outside CTest, counted as one test.
run_check() {
  local name=$1 report=$tmp/check-$1.xml
  shift
  if "$@"; then
    junit_write "$report" "$name" passed
  else
    echo "check failed: ${name}" >&2
    junit_write "$report" "$name" failed
  fi
  count_report "$name" 0 "$report" /dev/null
}

# build <preset>: configures and builds it; a failure counts as a failed test.
build() {
  local options=()
  if [[ $1 == windows-x86 && $windows_engine == 0 ]]; then
    options=(-DHALVERCOURT_WINDOWS_ENGINE_TEST=OFF)
  elif [[ $1 == windows-x86 ]]; then
    options=(-DHALVERCOURT_WINDOWS_ENGINE_TEST=ON)
  elif [[ $1 == default ]]; then
    options=(-DHALVERCOURT_WEB_ENGINE_TEST="$([[ $web_engine != 0 ]] && echo ON || echo OFF)")
  fi
  if cmake --preset "$1" "${options[@]}" >/dev/null && cmake --build --preset "$1" -j "$jobs"; then
    return 0
  fi
  echo "build failed for preset $1: its tests do not run" >&2
  failed=$((failed + 1))
  failure_reasons+=("$1 build: failed, so its tests did not run")
  return 1
}

# The real AGS engine, built (or taken from its cache) for the tests that
# load our plug-in into it.
ags_engine() {
  local log=$tmp/ags-engine.log status
  scripts/ags-engine --build 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  count_engine_build "ags engine" "the real AGS engine" "$status" "$log"
}

# count_engine_build <name> <what> <status> <log>: counts a scripts/ags-engine
# build as one test: passed, skipped (77, with the reason from its log) or
# failed.
count_engine_build() {
  local report=$tmp/engine-${1// /-}.xml
  case $3 in
    0) junit_write "$report" "$1" passed ;;
    77) junit_write "$report" "$1" skipped ;;
    *)
      echo "$2 did not build" >&2
      junit_write "$report" "$1" failed
      ;;
  esac
  count_report "$1" 0 "$report" "$4"
}

# Jobs beside the stages, each in a process group of its own (so that Ctrl-C
# in the terminal does not reach it and cleanup can end it with all it
# started), its output in $tmp/<name>.log and its end time in
# $tmp/<name>.end. job_collect waits for one with a limit from its start (a
# few times its usual length), adds its time to the stage times and shows its
# output.
declare -A job_began=()
# job_start <name> <nice level> <command>...: leaves the job's process id in
# $job_pid.
job_start() {
  local name=$1 level=$2
  shift 2
  job_began[$name]=$(date +%s)
  # shellcheck disable=SC2016 # expanded by the job's own shell
  setsid nice -n "$level" bash -c '"${@:3}" >"$1/$2.log" 2>&1
    status=$?
    date +%s >"$1/$2.end"
    exit "$status"' job "$tmp" "$name" "$@" &
  job_pid=$!
}
# job_collect <name> <pid> <limit in seconds> <what it is> <where it ran>:
# returns the job's status, 124 where it ran past its limit.
job_collect() {
  local name=$1 pid=$2 limit=$3 what=$4 where=$5 status=0 ended left
  left=$((limit - ($(date +%s) - job_began[$name])))
  ((left > 0)) || left=1
  wait_limited "$pid" "$left" "${what} (at most ${limit} s from its start)" || status=$?
  ended=$(cat "$tmp/$name.end" 2>/dev/null || date +%s)
  stage_times+=("$(printf '%-24s %6d s (%s)' "$name:" $((ended - job_began[$name])) "$where")")
  cat "$tmp/$name.log"
  return "$status"
}

# The 32-bit Wine prefix is made (or checked) beside the builds: it is mostly
# one emulated process at a time, while the builds use every processor.
# Usually 5 minutes when made, 1 to 2 when checked.
prefix_start() {
  job_start "wine32 prefix" 0 scripts/wine32-run --prepare
  prefix_pid=$job_pid
}
prefix_collect() {
  [[ -n $prefix_pid ]] || return "${prefix_status:-0}"
  prefix_status=0
  job_collect "wine32 prefix" "$prefix_pid" 2700 "the 32-bit Wine prefix's preparation" "beside the builds" \
    || prefix_status=$?
  prefix_pid=
  if ((prefix_status == 124)); then
    failed=$((failed + 1))
    failure_reasons+=("wine32 prefix: its preparation ran past its limit")
  fi
  return "$prefix_status"
}

# The DLL's test in AGS's 32-bit Windows engine, the one the editor ships
# (the windows-x86 preset's dialwork_engine_windows); HALVERCOURT_WINDOWS_ENGINE=0
# leaves it out. The engine is built beside the stages before that test, at the lowest
# priority: it takes only the processor time they leave (the Wine prefix's
# preparation and the stages that wait on qemu leave one core mostly idle).
# The test waits for it (scripts/ags-engine's builds take turns) in a test
# of its own that holds no Wine lock, and windows_engine_collect counts it,
# once. Its first build takes 10 to 30 minutes.
windows_engine_start() {
  HALVERCOURT_AGS_PLATFORM=windows-x86 job_start "windows engine" 19 scripts/ags-engine --build
  windows_engine_pid=$job_pid
}
windows_engine_collect() {
  [[ -n $windows_engine_pid ]] || return 0
  local status=0
  job_collect "windows engine" "$windows_engine_pid" 5400 "AGS's Windows engine's build" "beside the stages" \
    || status=$?
  windows_engine_pid=
  count_engine_build "windows engine" "AGS's Windows engine" "$status" "$tmp/windows engine.log"
}
windows_engine=${HALVERCOURT_WINDOWS_ENGINE:-1}

# AGS's Web engine with Dialwork built in, built beside the stages as the
# Windows engine is (its first build 28 minutes beside the other stages of a
# cold run), and its test in Chromium (the default
# preset's dialwork_engine_web), run once the engine is there;
# HALVERCOURT_WEB_ENGINE=0 leaves both out.
web_engine_start() {
  HALVERCOURT_AGS_PLATFORM=web job_start "web engine" 19 scripts/ags-engine --build
  web_engine_pid=$job_pid
}
web_engine_collect() {
  [[ -n $web_engine_pid ]] || return 0
  local status=0
  job_collect "web engine" "$web_engine_pid" 7200 "AGS's Web engine's build" "beside the stages" || status=$?
  web_engine_pid=
  count_engine_build "web engine" "AGS's Web engine" "$status" "$tmp/web engine.log"
  return "$status"
}
web_engine_tests() {
  local status=0 report=$tmp/web-engine-tests.xml
  ctest --preset default -R '^dialwork_engine_web$' --output-junit "$report" || status=$?
  count_report "web engine tests" "$status" "$report" build/default/Testing/Temporary/LastTest.log
}
web_engine=${HALVERCOURT_WEB_ENGINE:-1}

echo "=== install"
# Without the Windows and Web engines, their libraries' sources are not
# fetched either.
engine_sources=1
[[ $windows_engine != 0 || $web_engine != 0 ]] || engine_sources=0
if ! HALVERCOURT_WINDOWS_ENGINE=$engine_sources HALVERCOURT_WEB_ENGINE=$web_engine timed install scripts/install-deps.sh; then
  echo "installing the packages failed" >&2
  failed=$((failed + 1))
  failure_reasons+=("install: scripts/install-deps.sh failed")
fi

prefix_start
if [[ $windows_engine != 0 ]]; then
  windows_engine_start
elif env_no_skip; then
  echo "HALVERCOURT_WINDOWS_ENGINE=0: AGS's Windows engine and its test are left out of this run"
fi
if [[ $web_engine != 0 ]]; then
  web_engine_start
elif env_no_skip; then
  echo "HALVERCOURT_WEB_ENGINE=0: AGS's Web engine and its test are left out of this run"
fi

echo "=== style"
run_check format scripts/check-style.sh format

if [[ -x scripts/ags-engine ]]; then
  echo "=== ags engine"
  timed "ags engine" ags_engine
fi

# Dialwork for the Web engine: the built-in route compiled by Emscripten
# against AGS's headers, and the core's result checks run under Node.js.
dialwork_web() {
  local build=$PWD/build/web status=0
  rm -f "$build/junit.xml"
  scripts/dialwork-web-check "$build" | tee "$tmp/web.log"
  status=${PIPESTATUS[0]}
  if ((status == 77)); then
    junit_write "$build/junit.xml" web skipped
    status=0
  fi
  count_report web "$status" "$build/junit.xml" "$tmp/web.log"
}

# Dialwork's core and entry points built by the oldest compilers it supports.
dialwork_oldest_compilers() {
  local preset
  for preset in gcc-11 clang-13; do
    echo "=== ${preset}"
    timed "$preset build" build "$preset" && timed "$preset tests" run_tests "$preset"
  done
}

# The stages that need no Windows build, run beside the windows-x86 tests
# (started once that preset is built, or has failed to build).
beside_windows="clang-tidy, gcc-11, clang-13, web"
beside_windows_stages() {
  echo "=== clang-tidy (default build, about 5 minutes)"
  timed clang-tidy run_check tidy scripts/check-style.sh tidy build/default
  dialwork_oldest_compilers
  echo "=== web (Emscripten)"
  timed "web (emscripten)" dialwork_web
}

for preset in "${presets[@]}"; do
  echo "=== ${preset}"
  built=0
  timed "$preset build" build "$preset" && built=1
  if [[ $preset == windows-x86 ]]; then
    echo "(${beside_windows} run beside this preset's tests; their output follows them)"
    stage_beside_start "$beside_windows" beside_windows_stages
  fi
  ((built)) || continue
  # One line before the 32-bit tests, which can take minutes under emulation.
  case $preset in
    linux-x86)
      if scripts/run-32bit --check >/dev/null; then
        echo "running the 32-bit plug-in's tests as 32-bit programs (usually a minute or two)..."
      fi
      ;;
    windows-x86)
      if prefix_collect; then
        echo "running the 32-bit DLL's tests in 32-bit Wine (each program's start takes a minute or more)..."
      fi
      ;;
  esac
  timed "$preset tests" run_tests "$preset"
  [[ $preset != windows-x86 ]] || windows_engine_collect
done
prefix_collect || true
windows_engine_collect
stage_beside_collect "$beside_windows" "the windows-x86 tests" 3600
if [[ -n $web_engine_pid ]]; then
  echo "=== web engine"
  status=0
  web_engine_collect || status=$?
  # Its test would build the engine again, for as long again.
  if ((status == 0 || status == 77)); then
    timed "web engine tests" web_engine_tests
  else
    echo "the Web engine's test is not run: its engine did not build" >&2
    failed=$((failed + 1))
    failure_reasons+=("web engine tests: not run, as AGS's Web engine did not build")
  fi
fi

# The kits, from the builds above, opened and checked.
echo "=== kits"
kits() {
  if scripts/package.sh --no-deps; then
    run_tests kits
  else
    echo "packaging failed" >&2
    failed=$((failed + 1))
    failure_reasons+=("kits: scripts/package.sh failed")
  fi
}
timed kits kits

echo "=== times"
printf '%s\n' "${stage_times[@]}"
printf '%-24s %6d s\n' "whole run:" $((SECONDS - run_start))
for reason in "${skip_reasons[@]}"; do
  echo "skipped: $reason"
done
for reason in "${judged_by_results[@]}"; do
  echo "passed by its results file only: $reason"
done
for reason in "${failure_reasons[@]}"; do
  echo "failed: $reason"
done
echo "total: ${passed} passed, ${failed} failed, ${skipped} skipped"
((failed == 0))
