#!/usr/bin/env bash
# The x87 control word a game's script runs with, in the real AGS engine:
#     run_control_word_test.sh <ags-engine script> <spy .so> <plugin.so>
#                              <control_word_game.asc> <Game.agf> <work folder>
# The spy is a plug-in that is not Dialwork and gives the script the word.
# A game without Dialwork (only the spy among its plug-ins) must get the same
# word in the engine with Dialwork built in (`ags-dialwork`) as in the plain
# engine: Dialwork sets nothing for a game that does not use it. A game using
# Dialwork gets the engine's word with double precision, both from the engine
# with Dialwork built in and from the plain engine with the plug-in file.
# DIALWORK_BUILTIN_ENGINE names another engine with Dialwork built in.
# Exits 77, with a line starting "SKIPPED:", where no engine with Dialwork
# built in can be built or the machine has no x87 control word.
set -euo pipefail

if (($# != 6)); then
  echo "usage: $0 <ags-engine> <spy.so> <plugin.so> <control_word_game.asc> <Game.agf> <work dir>" >&2
  exit 2
fi
ags_engine=$1
spy=$(realpath "$2")
plugin=$(realpath "$3")
game_script=$(realpath "$4")
agf=$(realpath "$5")
work=$6

# shellcheck source=SCRIPTDIR/../../../scripts/lib/ags-game.sh
source "$(dirname "$ags_engine")/lib/ags-game.sh"
ags_build
bin=$ags_bin
builtin_engine=${DIALWORK_BUILTIN_ENGINE:-$bin/ags-dialwork}
if [[ ! -x $builtin_engine ]]; then
  echo "SKIPPED: no engine with Dialwork built in at $builtin_engine"
  exit 77
fi

rm -rf "$work"
mkdir -p "$work/src"
work=$(realpath "$work")
failures=0

# The games' plug-in lists: the spy in place of Dialwork, or both.
spy_entry='<FileName>agscontrolword.dll</FileName><Data></Data></Plugin><Plugin>'
sed 's|<FileName>agsdialwork\.dll</FileName>|<FileName>agscontrolword.dll</FileName>|' "$agf" >"$work/src/without.agf"
sed "s|<FileName>agsdialwork\.dll</FileName>|$spy_entry&|" "$agf" >"$work/src/with.agf"
if grep -q agsdialwork "$work/src/without.agf" || ! grep -q agscontrolword "$work/src/with.agf"; then
  echo "FAILED: $agf does not list the plug-in agsdialwork.dll as this test expects"
  exit 1
fi
{
  echo "#define DIALWORK_GAME"
  cat "$game_script"
} >"$work/src/with.asc"
ags_make_game "$bin" "$work/src/without.agf" "$game_script" "$work/without.ags"
ags_make_game "$bin" "$work/src/with.agf" "$work/src/with.asc" "$work/with.ags"

# run <name> <engine> <game> [<plug-in file>]: runs the game in the engine,
# each from a folder of its own with the spy (and the plug-in file given)
# beside the game, and sets $word to the control word it got (empty if none).
run() {
  local name=$1 engine=$2 game=$3 plugin_file=${4:-}
  local dir=$work/$name
  mkdir -p "$dir/engine" "$dir/game"
  cp "$engine" "$dir/engine/ags"
  cp "$work/$game.ags" "$dir/game/"
  cp "$spy" "$dir/game/libagscontrolword.so"
  [[ -z $plugin_file ]] || cp "$plugin_file" "$dir/game/libagsdialwork.so"
  ags_run_game "$dir" "$dir/cwd" "$dir/engine/ags" "$dir/game/"
  word=
  hour_x=
  local results=$dir/saves/control_word.txt
  if ! grep -q "Plugin 'agscontrolword' loaded from" "$dir/engine.log"; then
    echo "FAILED ($name): the engine did not load the spy; the end of its log:"
    tail -n 20 "$dir/engine.log"
    failures=$((failures + 1))
  elif ags_results_complete "$dir" "$results"; then
    word=$(tr -d '\r' <"$results" | sed -n 's/^control-word \(-\{0,1\}[0-9]*\)$/\1/p')
    hour_x=$(tr -d '\r' <"$results" | sed -n 's/^HourX(3, 0, 100) //p')
    if [[ -z $word ]]; then
      echo "FAILED ($name): the game's results hold no control word"
      failures=$((failures + 1))
    fi
  else
    failures=$((failures + 1))
  fi
}

# expect <name> <word> <what it should be>: compares the run's word (a run
# that gave none has already failed).
expect() {
  local name=$1 want=$2 what=$3
  if [[ -z $word ]]; then
    return
  fi
  if ((word == want)); then
    printf '%s: control word 0x%x, %s\n' "$name" "$word" "$what"
  else
    printf 'FAILED (%s): control word 0x%x, not 0x%x (%s)\n' "$name" "$word" "$want" "$what"
    failures=$((failures + 1))
  fi
}

run engine "$bin/ags" without
engine_word=$word
if [[ -z $engine_word ]]; then
  echo "FAILED: the plain engine's game gave no control word (logs in $work)"
  exit 1
fi
if ((engine_word < 0)); then
  echo "SKIPPED: no x87 control word on $(uname -m)"
  exit 77
fi
printf 'engine: a game without Dialwork in the plain engine: control word 0x%x\n' "$engine_word"
ags_double_precision "$engine_word" || exit 1
double_word=$ags_double_word

run builtin-without "$builtin_engine" without
if grep -qi agsdialwork "$work/builtin-without/engine.log"; then
  echo "FAILED (builtin-without): the engine started Dialwork for a game without it"
  failures=$((failures + 1))
fi
expect builtin-without "$engine_word" "a game without Dialwork in the engine with Dialwork built in keeps the engine's"

run builtin-with "$builtin_engine" with
if ! grep -q "Built-in plugin 'agsdialwork' found and being used" "$work/builtin-with/engine.log"; then
  echo "FAILED (builtin-with): the engine did not use the built-in Dialwork; the end of its log:"
  tail -n 20 "$work/builtin-with/engine.log"
  failures=$((failures + 1))
fi
expect builtin-with "$double_word" "a game using the built-in Dialwork runs at double precision"
builtin_hour_x=$hour_x

run plugin-with "$bin/ags" with "$plugin"
if ! grep -q "Plugin 'agsdialwork' loaded from" "$work/plugin-with/engine.log"; then
  echo "FAILED (plugin-with): the engine did not load the plug-in file; the end of its log:"
  tail -n 20 "$work/plugin-with/engine.log"
  failures=$((failures + 1))
fi
expect plugin-with "$double_word" "a game using the plug-in file runs at double precision"
if [[ -z $builtin_hour_x || $builtin_hour_x != "$hour_x" ]]; then
  echo "FAILED: HourX(3, 0, 100) gave '$builtin_hour_x' built in and '$hour_x' from the plug-in file"
  failures=$((failures + 1))
fi

if ((failures > 0)); then
  echo "FAILED: $failures checks failed (logs in $work)"
  exit 1
fi
echo "passed: Dialwork sets the x87 control word only for games that use it"
