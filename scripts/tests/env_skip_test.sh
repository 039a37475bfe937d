#!/usr/bin/env bash
# A part skipped for want of the environment (lib/env-skip.sh), through
# scripts/dialwork-web-check without its AGS source: skipped (77) with its
# reason, except under CI=true or HALVERCOURT_NO_SKIP=1, where it fails (1)
# with the same reason. Prints each wrong case; exits 1 if any.
set -uo pipefail
scripts=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# CI | HALVERCOURT_NO_SKIP | status | the line's start
cases=(
  "-     -  77 SKIPPED:"
  "false 0  77 SKIPPED:"
  "true  -  1  FAILED:"
  "-     1  1  FAILED:"
)
# The reason: the first thing the check finds missing.
reason="no AGS source at $work/no-such-source"
command -v node >/dev/null || reason="no Node.js"
command -v emcmake >/dev/null || reason="no emcmake"
failures=0
for row in "${cases[@]}"; do
  read -r ci no_skip expected start <<<"$row"
  [[ $ci != - ]] || ci=
  [[ $no_skip != - ]] || no_skip=
  status=0
  output=$(CI=$ci HALVERCOURT_NO_SKIP=$no_skip HALVERCOURT_AGS_SOURCE=$work/no-such-source \
    "$scripts/dialwork-web-check" "$work/build" 2>&1) || status=$?
  if [[ $status != "$expected" || $output != "$start"*"$reason"* ]]; then
    echo "FAILED ($row): status $status; output: $output"
    failures=$((failures + 1))
  fi
done

if ((failures > 0)); then
  echo "FAILED: $failures cases"
  exit 1
fi
echo "passed: skips for want of the environment, and under CI"
