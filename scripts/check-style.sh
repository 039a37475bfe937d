#!/usr/bin/env bash
# Checks our C++ against the house style:
#     check-style.sh format         every file as .clang-format lays it out
#     check-style.sh tidy BUILDDIR [PATTERN]
#                                   no clang-tidy finding (.clang-tidy) in our
#                                   sources (or those whose path matches the
#                                   pattern), from BUILDDIR's compile commands
# Prints each finding and fails if there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

case ${1:-} in
format)
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
  if clang-format --dry-run --Werror "${files[@]}"; then
    echo "format: ${#files[@]} files as .clang-format lays them out"
  else
    echo "format: run clang-format -i on the files above" >&2
    exit 1
  fi
  ;;
tidy)
  build=${2:?usage: check-style.sh tidy BUILDDIR [PATTERN]}
  pattern=${3:-}
  log=$(mktemp)
  trap 'rm -f "$log"' EXIT
  # Our sources only: not the generated moc and resource files. GCC's own
  # headers (quadmath.h) come last, after clang's; clang cannot build the x87
  # variant, whose sources it sees with SSE like the others.
  status=0
  run-clang-tidy -p "$build" -j "$(nproc)" -quiet \
    -extra-arg="-idirafter$(gcc -print-file-name=include)" -extra-arg=-mfpmath=sse \
    "^(?=.*${pattern})$PWD/(dialwork|rosterly|packaging)/.*\.cpp\$" >"$log" 2>&1 || status=$?
  checked=$(grep -c '^clang-tidy-[0-9]* ' "$log" || true)
  if ((checked == 0)); then
    echo "tidy: no source matches ${pattern:-our folders} in $build" >&2
    exit 1
  fi
  findings=$(grep -cE '(warning|error): .*\[[a-z]' "$log" || true)
  if ((status != 0 || findings != 0)); then
    grep -E -A3 '(warning|error): ' "$log" | grep -v '^clang-tidy-' >&2 || tail -n 40 "$log" >&2
    echo "tidy: ${findings} finding(s)" >&2
    exit 1
  fi
  echo "tidy: no finding in ${checked} files"
  ;;
*)
  echo "usage: check-style.sh format | tidy BUILDDIR" >&2
  exit 2
  ;;
esac
