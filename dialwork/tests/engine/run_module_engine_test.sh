#!/usr/bin/env bash
# The script module Dialwork.asc in the real AGS engine, beside the plug-in:
#     run_module_engine_test.sh <ags-engine script> <plugin.so> <script folder>
#                               <module_game.asc> <Game.agf> <work folder>
#                               [<plug-in game's generated folder>]
# Makes a game whose global script holds the module (its functions renamed
# Module*, since a game cannot hold both under one name) and module_game.asc,
# which calls both over every clock time at several lengths and centres and
# counts the differences, and, with HALVERCOURT_MODULE_TIMING=1, times both.
# Runs it with the plug-in beside the game. Where the engine build has
# `ags-dialwork` (the engine with Dialwork built in), runs the same game with
# no plug-in file anywhere, and, given the plug-in game's generated folder,
# that game too against its expected results.
# DIALWORK_BUILTIN_ENGINE names another engine with Dialwork built in.
# Exits 77, with a line starting "SKIPPED:", where no engine can be built.
set -euo pipefail

if (($# != 6 && $# != 7)); then
  echo "usage: $0 <ags-engine> <plugin.so> <script dir> <module_game.asc> <Game.agf> <work dir> [<generated dir>]" >&2
  exit 2
fi
ags_engine=$1
plugin=$(realpath "$2")
script_dir=$(realpath "$3")
module_game=$(realpath "$4")
agf=$(realpath "$5")
work=$6
plugin_game=${7:+$(realpath "$7")}

# shellcheck source=SCRIPTDIR/../../../scripts/lib/ags-game.sh
source "$(dirname "$ags_engine")/lib/ags-game.sh"
ags_build
bin=$ags_bin

rm -rf "$work"
mkdir -p "$work/src"
work=$(realpath "$work")
failures=0

# make_game <name> <global script> <header>...: packs $work/<name>.ags.
make_game() {
  local name=$1 script=$2
  shift 2
  ags_make_game "$bin" "$agf" "$script" "$work/$name.ags" "$@"
}

# run_game <name> <engine> <game folder>: runs the engine on the game in
# $work/<name> (ags_run_game), started in $work/<name>/cwd.
run_game() {
  local name=$1 engine=$2 game=$3
  ags_run_game "$work/$name" "$work/$name/cwd" "$engine" "$game"
}

# check_module <name>: the module game's results of run <name>.
check_module() {
  local name=$1 results=$work/$1/saves/module.txt
  if ! ags_results_complete "$work/$name" "$results"; then
    failures=$((failures + 1))
    return
  fi
  ags_module_results "$name" "$results" || failures=$((failures + 1))
}

# The module game, with the plug-in beside it.
ags_module_game_sources "$script_dir" "$module_game" "$work/src"
printf '%s\r\n' "import int HourX (int,int,int);" "import int HourY (int,int,int);" \
  "import int MinX (int,int);" "import int MinY (int,int);" \
  "import int HourXs (int,int,int,int);" "import int HourYs (int,int,int,int);" \
  "import int MinXs (int,int,int);" "import int MinYs (int,int,int);" >"$work/src/agsdialwork.ash"
make_game module "$work/src/module.asc" "$work/src/agsdialwork.ash" "$work/src/DialworkModule.ash"

mkdir -p "$work/plugin/game"
cp "$work/module.ags" "$work/plugin/game/"
cp "$plugin" "$work/plugin/game/libagsdialwork.so"
run_game plugin "$bin/ags" "$work/plugin/game/"
if ! grep -q "Plugin 'agsdialwork' loaded from" "$work/plugin/engine.log"; then
  echo "FAILED (plugin): the engine did not load the plug-in; the end of its log:"
  tail -n 20 "$work/plugin/engine.log"
  failures=$((failures + 1))
fi
check_module plugin

# The engine with Dialwork built in, and no plug-in file anywhere it looks.
builtin_engine=${DIALWORK_BUILTIN_ENGINE:-$bin/ags-dialwork}
if [[ -x $builtin_engine ]]; then
  mkdir -p "$work/builtin/game" "$work/builtin/engine"
  cp "$builtin_engine" "$work/builtin/engine/ags"
  cp "$work/module.ags" "$work/builtin/game/"
  found=$(find "$work/builtin" "$(dirname "$bin")/build" -name '*agsdialwork*.so' -print -quit)
  if [[ -n $found ]]; then
    echo "FAILED (builtin): a plug-in file is where the engine may look: $found"
    failures=$((failures + 1))
  fi
  run_game builtin "$work/builtin/engine/ags" "$work/builtin/game/"
  if ! grep -q "Built-in plugin 'agsdialwork' found and being used" "$work/builtin/engine.log"; then
    echo "FAILED (builtin): the engine did not use the built-in Dialwork; the end of its log:"
    tail -n 20 "$work/builtin/engine.log"
    failures=$((failures + 1))
  fi
  check_module builtin

  if [[ -n $plugin_game ]]; then
    make_game plugin-game "$plugin_game/GlobalScript.asc" "$plugin_game/agsdialwork.ash"
    mkdir -p "$work/builtin-plugin-game/game"
    cp "$work/plugin-game.ags" "$work/builtin-plugin-game/game/"
    run_game builtin-plugin-game "$work/builtin/engine/ags" "$work/builtin-plugin-game/game/"
    results=$work/builtin-plugin-game/saves/results.txt
    if ! ags_results_complete "$work/builtin-plugin-game" "$results" ||
      ! ags_compare_results "$plugin_game/expected.txt" "$results" builtin-plugin-game; then
      failures=$((failures + 1))
    fi
  fi
else
  echo "builtin: no $builtin_engine in this engine build; the built-in route was not run"
fi

if ((failures > 0)); then
  echo "FAILED: $failures checks failed (logs in $work)"
  exit 1
fi
echo "passed: the script module in the real engine"
