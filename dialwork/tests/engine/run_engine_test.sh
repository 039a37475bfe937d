#!/usr/bin/env bash
# Runs Dialwork in the real AGS engine, as a game developer's game would:
#     run_engine_test.sh <ags-engine script> <plug-in .so> <version spy .so>
#                        <generated folder> <Game.agf> <work folder>
# Builds (or reuses) the engine and the game tools, makes a game whose
# generated global script calls the eight functions over our tables and writes
# each result to a file, packs it, and runs the engine without a display with
# the plug-in in each place a game's players may have it: the layout the
# editor's Linux build makes (started by its launcher, and the engine started
# directly), beside the game, beside the engine. Every result is compared with
# the reference. Without the plug-in the engine must stop on the unresolved
# imports, and the version spy shows which interface version the engine passes.
# Exits 77, with a line starting "SKIPPED:", where no engine can be built.
set -euo pipefail

if (($# != 6)); then
  echo "usage: $0 <ags-engine> <plugin.so> <spy.so> <generated dir> <Game.agf> <work dir>" >&2
  exit 2
fi
ags_engine=$1
plugin=$(realpath "$2")
spy=$(realpath "$3")
generated=$(realpath "$4")
agf=$(realpath "$5")
work=$6
# shellcheck source=SCRIPTDIR/../../../scripts/lib/ags-game.sh
source "$(dirname "$ags_engine")/lib/ags-game.sh"

# The game tools come from $HALVERCOURT_AGS_SOURCE, the engine too unless
# $DIALWORK_ENGINE_SOURCE names another AGS source (AGS 4.0 has no agf2dta,
# but its engine runs games made for 3.6).
ags_build
bin=$ags_bin
engine_bin=$ags_bin
engine_source=$ags_source
if [[ -n ${DIALWORK_ENGINE_SOURCE:-} ]]; then
  HALVERCOURT_AGS_SOURCE=$DIALWORK_ENGINE_SOURCE HALVERCOURT_AGS_TARGETS=ags ags_build
  engine_bin=$ags_bin
  engine_source=$ags_source
fi
engine_version=$(sed -n 's/^ *VERSION \([0-9.]*\)$/\1/p' "$engine_source/CMakeLists.txt" | head -n 1)
interface_version=$(sed -n 's/^const int PLUGIN_API_VERSION = \([0-9]*\);/\1/p' \
  "$engine_source/Engine/plugin/agsplugin.cpp")
echo "engine: AGS $engine_version from $engine_bin (plug-in interface version $interface_version)"

rm -rf "$work"
mkdir -p "$work"
work=$(realpath "$work")

# The game: its generated global script calls the eight functions.
ags_make_game "$bin" "$agf" "$generated/GlobalScript.asc" "$work/dialtest.ags" "$generated/agsdialwork.ash"

expected=$generated/expected.txt
failures=0

# run_game <name> <folder to start in> <command>...: runs the engine in
# $work/<name> (ags_run_game).
run_game() {
  local name=$1
  shift
  ags_run_game "$work/$name" "$@"
}

# compare <name> <path>: checks that the run named <name> loaded the plug-in
# from <path> (as the engine's log names it: a bare file name is one it found
# through its library path) and that the script got every result right.
compare() {
  local name=$1 where=$2 dir=$work/$1
  local results=$dir/saves/results.txt
  local loaded
  loaded=$(sed -n "s/.*Plugin 'agsdialwork' loaded from '\(.*\)', resolving imports.*/\1/p" \
    "$dir/engine.log" | head -n 1)
  if [[ -z $loaded ]]; then
    echo "FAILED ($name): the engine did not load the plug-in; the end of its log:"
    tail -n 20 "$dir/engine.log"
    failures=$((failures + 1))
    return
  fi
  if [[ $loaded != "$where" ]]; then
    echo "FAILED ($name): the engine loaded the plug-in from $loaded, not $where"
    failures=$((failures + 1))
  fi
  if ! ags_results_complete "$dir" "$results"; then
    failures=$((failures + 1))
    return
  fi
  ags_compare_results "$expected" "$results" "$name" || failures=$((failures + 1))
}

# The layout the editor's Linux build target makes: the engines in data/ags32
# and data/ags64, each plug-in's libraries in data/lib32 and data/lib64, and a
# launcher that links the plug-in of the machine's kind into the current folder
# and starts the engine on data/.
lib_dir=lib64
engine_name=ags64
if (($(od -An -tu1 -j4 -N1 "$engine_bin/ags") == 1)); then # a 32-bit ELF file
  lib_dir=lib32
  engine_name=ags32
fi
editor=$work/linux
mkdir -p "$editor/data/$lib_dir"
cp "$engine_bin/ags" "$editor/data/$engine_name"
cp "$work/dialtest.ags" "$editor/data/"
cp "$plugin" "$editor/data/$lib_dir/libagsdialwork.so"
cat >"$editor/dialtest" <<'LAUNCHER'
#!/bin/sh
scriptpath=$(readlink -f "$0")
scriptdir=$(dirname "$scriptpath")

export LIBGL_DRI3_DISABLE=true

if [ "$(uname -m)" = "x86_64" ]; then
    ln -f -s "$scriptdir/data/lib64/libagsdialwork.so" "libagsdialwork.so"
    "$scriptdir/data/ags64" "$@" "$scriptdir/data/"
else
    ln -f -s "$scriptdir/data/lib32/libagsdialwork.so" "libagsdialwork.so"
    "$scriptdir/data/ags32" "$@" "$scriptdir/data/"
fi
LAUNCHER
chmod +x "$editor/dialtest"

run_game editor-launcher "$work/editor-launcher/cwd" "$editor/dialtest"
compare editor-launcher libagsdialwork.so

# The same layout with the engine started directly, without the launcher's
# link: the engine finds the plug-in in its own lib folder.
run_game editor-engine "$work/editor-engine/cwd" "$editor/data/$engine_name" "$editor/data/"
compare editor-engine libagsdialwork.so

# Beside the game, the engine elsewhere.
beside_game=$work/beside-game
mkdir -p "$beside_game/game"
cp "$work/dialtest.ags" "$beside_game/game/"
cp "$plugin" "$beside_game/game/libagsdialwork.so"
run_game beside-game "$beside_game/cwd" "$engine_bin/ags" "$beside_game/game/"
compare beside-game "$beside_game/game/libagsdialwork.so"

# Beside the engine, the game elsewhere.
beside_engine=$work/beside-engine
mkdir -p "$beside_engine/engine" "$beside_engine/game"
cp "$engine_bin/ags" "$beside_engine/engine/ags"
cp "$plugin" "$beside_engine/engine/libagsdialwork.so"
cp "$work/dialtest.ags" "$beside_engine/game/"
run_game beside-engine "$beside_engine/cwd" "$beside_engine/engine/ags" "$beside_engine/game/"
compare beside-engine "$beside_engine/engine/libagsdialwork.so"

# The interface version the engine passes, seen by a stand-in that then hands
# everything on to the plug-in.
version_spy=$work/version-spy
mkdir -p "$version_spy/game"
cp "$work/dialtest.ags" "$version_spy/game/"
cp "$spy" "$version_spy/game/libagsdialwork.so"
DIALWORK_SPY_PLUGIN=$plugin DIALWORK_SPY_VERSION_FILE=$version_spy/version.txt \
  run_game version-spy "$version_spy/cwd" "$engine_bin/ags" "$version_spy/game/"
compare version-spy "$version_spy/game/libagsdialwork.so"
passed=$(cat "$version_spy/version.txt" 2>/dev/null || echo none)
if [[ $passed == "$interface_version" ]]; then
  echo "version-spy: the engine passed interface version $passed and the plug-in ran at it"
else
  echo "FAILED (version-spy): the engine passed interface version $passed, its source says $interface_version"
  failures=$((failures + 1))
fi

# Without the plug-in the game must not start: the imports stay unresolved.
missing=$work/missing
mkdir -p "$missing/game"
cp "$work/dialtest.ags" "$missing/game/"
run_game missing "$missing/cwd" "$engine_bin/ags" "$missing/game/"
unresolved=$(ags_unresolved_imports "$missing/engine.log")
if [[ -f $missing/saves/results.txt ]]; then
  echo "FAILED (missing): without the plug-in the game still wrote results"
  failures=$((failures + 1))
elif ((unresolved != 8)); then
  echo "FAILED (missing): the engine reported $unresolved of the 8 imports unresolved; the end of its log:"
  tail -n 20 "$missing/engine.log"
  failures=$((failures + 1))
else
  echo "missing: without the plug-in the engine stops on the 8 unresolved imports"
fi

if ((failures > 0)); then
  echo "FAILED: $failures checks failed (logs in $work)"
  exit 1
fi
echo "passed: Dialwork in AGS $engine_version"
