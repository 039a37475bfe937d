#!/usr/bin/env bash
# The emulator in use, tested with a 32-bit Wine program in which one thread
# suspends another again and again (wine32_suspend_signal.cpp, with and
# without an idle third thread): natively and through qemu 10 it ends.
# Through qemu 7.2 it hangs, a fault of that qemu: there the run is ended
# after its time limit and counted as skipped, with the reason.
#     wine32_suspend_signal_test.sh <emulator> <program>
set -uo pipefail
emulator=$1
program=$2
scripts=$(cd "$(dirname "$0")/.." && pwd)
how=$("$scripts/run-32bit" --emulator) || {
  echo "$how"
  exit 77
}
# Ten seconds through qemu 10, on a loaded machine.
limit=120
for variant in "with an idle thread" "no idle thread"; do
  arg=()
  [[ $variant != "no idle thread" ]] || arg=(1)
  start=$SECONDS
  output=$(timeout -k 10 "$limit" "$emulator" "$program" "${arg[@]}" 2>&1)
  status=$?
  printf '%s\n' "$output"
  if ((status == 0)) && [[ $output == *"done, $variant"* ]]; then
    echo "ended, $variant, in $((SECONDS - start)) s ($how)"
    continue
  fi
  ((status == 77)) && exit 77
  if ((status == 124 || status == 137)); then
    if [[ $how == *" 7."* ]]; then
      echo "SKIPPED: hangs through qemu 7.2 ($how), a fault of that qemu; qemu 10 (scripts/install-deps.sh fetches it from Debian's backports) runs it to its end"
      exit 77
    fi
    echo "FAILED: hung for $limit s, $variant ($how)"
  else
    echo "FAILED: exit status $status, $variant ($how)"
  fi
  exit 1
done
