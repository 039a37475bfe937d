#!/usr/bin/env bash
# Compiles the Dialwork guide's example room script with AGS's own script
# compiler, against the editor's declarations and the plug-in's header, as the
# editor would compile a room script:
#     compile_example.sh <ags-engine script> <example.asc> <agsdialwork.ash> <work folder>
# The AGS tools come from scripts/ags-engine (built once into a cache). Exits
# 77, with a line starting "SKIPPED:", where they cannot be built.
set -euo pipefail

if (($# != 4)); then
  echo "usage: $0 <ags-engine> <example.asc> <agsdialwork.ash> <work dir>" >&2
  exit 2
fi
ags_engine=$1
example=$(realpath "$2")
header=$(realpath "$3")
work=$4

[[ -f $(dirname "$ags_engine")/lib/ags-game.sh ]] || {
  echo "SKIPPED: no $ags_engine to build AGS's script compiler with"
  exit 77
}
# shellcheck source=SCRIPTDIR/../scripts/lib/ags-game.sh
source "$(dirname "$ags_engine")/lib/ags-game.sh"
ags_build
bin=$ags_bin
definitions=$(ags_editor_files "$bin")/Resources/agsdefns.sh

rm -rf "$work"
mkdir -p "$work"
cp "$example" "$work/room1.asc"
if ! (cd "$work" && "$bin/agscc" -H "$definitions:$header" -o room1.o room1.asc) >"$work/agscc.log" 2>&1 ||
  [[ ! -s $work/room1.o ]]; then
  cat "$work/agscc.log"
  echo "FAILED: agscc did not compile $(basename "$example")"
  exit 1
fi
# The compiled script imports the plug-in's functions that the example calls.
for function in HourX HourY MinXs MinYs; do
  grep -q "$function" "$work/room1.o" || {
    echo "FAILED: room1.o does not import $function"
    exit 1
  }
done
echo "compiled $(basename "$example") with $bin/agscc: $(wc -c <"$work/room1.o") bytes"
