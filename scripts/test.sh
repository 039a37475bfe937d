#!/usr/bin/env bash
# Installs what the tests need, builds every preset and runs every test. Ends
# with how long each stage took and, last, the totals; a stage that fails
# (a build among them) counts as a failure and the others still run.
set -uo pipefail
cd "$(dirname "$0")/.." || exit

presets=(default sanitize fuzz linux-x86 windows-x86 windows-x64)
jobs=$(nproc)
passed=0
failed=0
skipped=0
run_start=$SECONDS
stage_times=()
skip_reasons=()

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
  local log status=0 line skips
  log=$(mktemp)
  ctest --preset "$1" -j "$jobs" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1 || true)
  # ctest counts a skipped test as passed and names it at the end.
  skips=$(grep -cE '^[[:space:]]+[0-9]+ - .* \(Skipped\)$' "$log" || true)
  rm -f "$log"
  if [[ $line =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
    failed=$((failed + BASH_REMATCH[1]))
    passed=$((passed + BASH_REMATCH[2] - BASH_REMATCH[1] - skips))
    skipped=$((skipped + skips))
  fi
  if ((skips > 0)); then
    echo "skipped in $1:"
    local reason
    while IFS= read -r reason; do
      echo "$reason"
      skip_reasons+=("$1: ${reason#SKIPPED: }")
    done < <(grep -hs '^SKIPPED: ' "build/$1/Testing/Temporary/LastTest.log" | sort -u)
  fi
  if ((status != 0)); then
    echo "ctest failed for preset $1" >&2
    [[ $line ]] || failed=$((failed + 1))
  fi
}

# run_check <name> <command>...: a check outside CTest, counted as one test.
run_check() {
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    echo "check failed: ${name}" >&2
    failed=$((failed + 1))
  fi
}

# build <preset>: configures and builds it; a failure counts as a failed test.
build() {
  if cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$jobs"; then
    return 0
  fi
  echo "build failed for preset $1: its tests do not run" >&2
  failed=$((failed + 1))
  return 1
}

# The real AGS engine, built (or taken from its cache) for the tests that
# load our plug-in into it.
ags_engine() {
  local log status
  log=$(mktemp)
  scripts/ags-engine --build 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  case $status in
    0) passed=$((passed + 1)) ;;
    77)
      skipped=$((skipped + 1))
      skip_reasons+=("ags engine: $(grep -m1 '^SKIPPED: ' "$log" | sed 's/^SKIPPED: //')")
      ;;
    *)
      echo "the real AGS engine did not build" >&2
      failed=$((failed + 1))
      ;;
  esac
  rm -f "$log"
}

echo "=== install"
if ! timed install scripts/install-deps.sh; then
  echo "installing the packages failed" >&2
  failed=$((failed + 1))
fi

# The 32-bit Wine prefix is made (or checked) meanwhile: it is mostly one
# emulated process at a time, while the builds below use every processor.
prefix_log=$(mktemp)
scripts/wine32-run --prepare >"$prefix_log" 2>&1 &
prefix_pid=$!
prefix_start=$SECONDS

echo "=== style"
run_check format scripts/check-style.sh format

if [[ -x scripts/ags-engine ]]; then
  echo "=== ags engine"
  timed "ags engine" ags_engine
fi

for preset in "${presets[@]}"; do
  echo "=== ${preset}"
  timed "$preset build" build "$preset" || continue
  # One line before the 32-bit tests, which can take minutes under emulation.
  case $preset in
    linux-x86)
      if scripts/run-32bit --check >/dev/null; then
        echo "running the 32-bit plug-in's tests as 32-bit programs (usually a minute or two)..."
      fi
      ;;
    windows-x86)
      prefix_status=0
      wait "$prefix_pid" || prefix_status=$?
      stage_times+=("$(printf '%-24s %6d s (beside the builds)' "wine32 prefix:" $((SECONDS - prefix_start)))")
      cat "$prefix_log"
      if ((prefix_status == 0)); then
        echo "running the 32-bit DLL's tests in 32-bit Wine (each program's start takes a minute or more)..."
      fi
      ;;
  esac
  timed "$preset tests" run_tests "$preset"
  if [[ $preset == default ]]; then
    echo "=== clang-tidy (default build, about 5 minutes)"
    timed clang-tidy run_check tidy scripts/check-style.sh tidy build/default
  fi
done
if kill -0 "$prefix_pid" 2>/dev/null; then
  wait "$prefix_pid"
fi
rm -f "$prefix_log"

# Dialwork's core and entry points built by the oldest compilers it supports.
dialwork_oldest_compilers() {
  local preset
  for preset in gcc-11 clang-13; do
    echo "=== ${preset}"
    timed "$preset build" build "$preset" && timed "$preset tests" run_tests "$preset"
  done
}
dialwork_oldest_compilers

# Dialwork for the Web engine: the built-in route compiled by Emscripten
# against AGS's headers, and the core's result checks run under Node.js.
dialwork_web() {
  local log status line
  log=$(mktemp)
  scripts/dialwork-web-check 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1 || true)
  if ((status == 77)); then
    skipped=$((skipped + 1))
    skip_reasons+=("web: $(grep -m1 '^SKIPPED: ' "$log" | sed 's/^SKIPPED: //')")
  elif [[ $line =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
    failed=$((failed + BASH_REMATCH[1]))
    passed=$((passed + BASH_REMATCH[2] - BASH_REMATCH[1]))
  else
    echo "the Web check did not build" >&2
    failed=$((failed + 1))
  fi
  rm -f "$log"
}
echo "=== web (Emscripten)"
timed "web (emscripten)" dialwork_web

# The kits, from the builds above, opened and checked.
echo "=== kits"
kits() {
  if scripts/package.sh --no-deps; then
    run_tests kits
  else
    echo "packaging failed" >&2
    failed=$((failed + 1))
  fi
}
timed kits kits

echo "=== times"
printf '%s\n' "${stage_times[@]}"
printf '%-24s %6d s\n' "whole run:" $((SECONDS - run_start))
for reason in "${skip_reasons[@]}"; do
  echo "skipped: $reason"
done
echo "total: ${passed} passed, ${failed} failed, ${skipped} skipped"
((failed == 0))
