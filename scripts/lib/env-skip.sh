# shellcheck shell=bash
# A part that cannot run for want of something this machine lacks (32-bit
# programs, 32-bit Wine, an emulator, a browser) is skipped, saying why. A
# machine CI runs on (CI=true), or one told so with HALVERCOURT_NO_SKIP=1, is
# meant to run every part: there such a skip is a failure, with its reason.

# env_no_skip: true where a skip counts as a failure.
env_no_skip() {
  [[ ${CI:-} == true || ${HALVERCOURT_NO_SKIP:-0} == 1 ]]
}

# env_skip <reason>: exits 77 after "SKIPPED: <reason>", which the tests
# count as skipped; where env_no_skip, exits 1 after "FAILED: <reason>".
env_skip() {
  if env_no_skip; then
    echo "FAILED: not run, which counts as a failure under CI=true or HALVERCOURT_NO_SKIP=1: $*"
    exit 1
  fi
  echo "SKIPPED: $*"
  exit 77
}
