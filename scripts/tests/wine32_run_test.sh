#!/usr/bin/env bash
# scripts/wine32-run --prepare with stand-ins for Wine's programs, in a cache
# of its own: a 32-bit program that prints nothing means 32-bit programs
# cannot run here (skipped, and remembered; under CI a failure), while a
# hang, a signal or a wait that does not end is a failure that says what it
# waited for, and is not remembered. Prints each wrong case; exits 1 if any.
set -uo pipefail
scripts=$(cd "$(dirname "$0")/.." && pwd)
# wine32-run checks that 32-bit programs can run before it looks at Wine.
status=0
check=$("$scripts/run-32bit" --check) || status=$?
if ((status != 0)); then
  echo "$check"
  exit "$status"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The stand-ins do what $STAND_IN says: "cmd-<how>" for the checking program,
# "boot-hang", "server-hang".
wine_dir=$work/wine
mkdir -p "$wine_dir"
cat >"$wine_dir/wine" <<'EOF'
#!/usr/bin/env bash
case $STAND_IN in
  cmd-hang) exec sleep 60 ;;
  cmd-signal) kill -SEGV $$ ;;
  cmd-silent) exit 1 ;;
  *) echo "halvercourt-wine32" ;;
esac
EOF
cat >"$wine_dir/wine64" <<'EOF'
#!/usr/bin/env bash
[[ $STAND_IN != boot-hang ]] || exec sleep 60
mkdir -p "$WINEPREFIX/drive_c/windows/syswow64"
touch "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll" "$WINEPREFIX/system.reg"
EOF
cat >"$wine_dir/wineserver" <<'EOF'
#!/usr/bin/env bash
[[ $STAND_IN != server-hang ]] || exec sleep 60
EOF
chmod +x "$wine_dir"/*

# stand-in | CI | expected status | a line of the output | remembered
cases=(
  "cmd-ok      -    0 prepared                      no"
  "cmd-silent  -    77 SKIPPED:*printed-nothing      yes"
  "cmd-silent  true 1 FAILED:*CI*printed-nothing     yes"
  "cmd-hang    -    1 FAILED:*did-not-end-within-2-s no"
  "cmd-hang    true 1 FAILED:*did-not-end-within-2-s no"
  "cmd-signal  -    1 FAILED:*ended-by-signal-11     no"
  "boot-hang   -    1 FAILED:*wineboot-*             no"
  "server-hang -    1 FAILED:*server-did-not-end-within-2-s no"
)
failures=0
for row in "${cases[@]}"; do
  read -r stand_in ci expected line remembered <<<"$row"
  [[ $ci != - ]] || ci=
  line=${line//-/ }
  cache=$work/cache-$stand_in-$ci
  status=0
  output=$(CI=$ci HALVERCOURT_NO_SKIP=0 STAND_IN=$stand_in XDG_CACHE_HOME=$cache HALVERCOURT_WINE_DIR=$wine_dir \
    HALVERCOURT_WINE32_BOOT_SECONDS=2 HALVERCOURT_WINE32_CHECK_SECONDS=2 HALVERCOURT_WINE32_SERVER_SECONDS=2 \
    "$scripts/wine32-run" --prepare 2>&1) || status=$?
  got_remembered=no
  [[ ! -f $cache/halvercourt/wine32.failed ]] || got_remembered=yes
  # shellcheck disable=SC2053 # the expected line is a pattern
  if [[ $status != "$expected" || $got_remembered != "$remembered" || $output != *$line* ]]; then
    echo "FAILED ($row): status $status, remembered $got_remembered; output: $output"
    failures=$((failures + 1))
  fi
done

# A hang after a skip was remembered: the next run tries again, and fails.
cache=$work/cache-cmd-silent-
status=0
output=$(STAND_IN=cmd-hang XDG_CACHE_HOME=$cache HALVERCOURT_WINE_DIR=$wine_dir CI='' HALVERCOURT_NO_SKIP=0 \
  HALVERCOURT_WINE32_CHECK_SECONDS=2 "$scripts/wine32-run" --prepare 2>&1) || status=$?
if [[ $status != 1 || -f $cache/halvercourt/wine32.failed ]]; then
  echo "FAILED: a hang after a remembered skip: status $status; output: $output"
  failures=$((failures + 1))
fi

if ((failures > 0)); then
  echo "FAILED: $failures cases"
  exit 1
fi
echo "passed: the 32-bit Wine check's skips, failures and limits"
