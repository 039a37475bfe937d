#!/usr/bin/env bash
# Installs what the tests need, builds every preset and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

presets=(default sanitize fuzz linux-x86 windows-x86 windows-x64)
jobs=$(nproc)
passed=0
failed=0
skipped=0
# run_tests <test preset>: runs ctest and adds its counts to the totals.
run_tests() {
  local log status=0 line skips
  log=$(mktemp)
  ctest --preset "$1" -j "$jobs" 2>&1 | tee "$log" || status=$?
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
    grep -hs '^SKIPPED: ' "build/$1/Testing/Temporary/LastTest.log" | sort -u || true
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

echo "=== style"
run_check format scripts/check-style.sh format

for preset in "${presets[@]}"; do
  echo "=== ${preset}"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  # One line before the 32-bit tests, which can take minutes under emulation.
  case $preset in
    linux-x86)
      if scripts/run-32bit --check >/dev/null; then
        echo "running the 32-bit plug-in's tests as 32-bit programs (usually a minute or two)..."
      fi
      ;;
    windows-x86)
      if scripts/wine32-run --prepare >/dev/null; then
        echo "running the 32-bit DLL's tests in 32-bit Wine (usually about a minute a program)..."
      fi
      ;;
  esac
  run_tests "$preset"
  if [[ $preset == default ]]; then
    echo "=== clang-tidy (default build, about 5 minutes)"
    run_check tidy scripts/check-style.sh tidy build/default
  fi
done

# The kits, from the builds above, opened and checked.
echo "=== kits"
if scripts/package.sh --no-deps; then
  run_tests kits
else
  echo "packaging failed" >&2
  failed=$((failed + 1))
fi

echo "total: ${passed} passed, ${failed} failed, ${skipped} skipped"
((failed == 0))
