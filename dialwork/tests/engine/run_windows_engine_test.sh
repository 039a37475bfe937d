#!/usr/bin/env bash
# Dialwork in AGS's Windows engine, laid out as the editor's Windows build
# lays out Compiled\Windows\ (the engine named after the game, the game and
# the plug-in DLLs in one folder, started from there), under Wine:
#     run_windows_engine_test.sh <ags-engine script> <Wine runner> <agsdialwork.dll>
#                                <agscontrolword.dll> <generated folder>
#                                <script folder> <module_game.asc>
#                                <control_word_game.asc> <Game.agf> <work folder>
# HALVERCOURT_AGS_PLATFORM (windows-x86 or windows-x64) says which engine
# scripts/ags-engine builds (or reuses); the games are made with the Linux
# build's tools. Runs, each one engine start:
# - plugin: the probe game (our known-time and wide-range tables), every
#   result compared with the table's, which the DLL's own tests hold it to;
# - module: the script module beside the plug-in in one game, over every
#   clock time, no difference allowed;
# - missing, wrong-bitness: no DLL, and a DLL of the other bitness: the engine
#   must say why it could not load it and stop on the 8 unresolved imports
#   (its exit status is 0 either way: only its log tells);
# - control word (32-bit only): a game without Dialwork and one with it, the
#   word shown by a spy plug-in: with Dialwork, double precision and every
#   other bit as without; an engine already at double precision fails, as
#   Dialwork's effect cannot be seen there.
# Exits 77, with a line starting "SKIPPED:", where no engine can be built or
# Wine cannot run the engine's bitness.
set -euo pipefail

if (($# != 10)); then
  echo "usage: $0 <ags-engine> <wine runner> <agsdialwork.dll> <agscontrolword.dll> <generated dir>" \
    "<script dir> <module_game.asc> <control_word_game.asc> <Game.agf> <work dir>" >&2
  exit 2
fi
ags_engine=$1
wine_runner=$(realpath "$2")
plugin=$(realpath "$3")
spy=$(realpath "$4")
generated=$(realpath "$5")
script_dir=$(realpath "$6")
module_game=$(realpath "$7")
control_word_game=$(realpath "$8")
agf=$(realpath "$9")
work=${10}
platform=${HALVERCOURT_AGS_PLATFORM:?names the Windows engine: windows-x86 or windows-x64}

# shellcheck source=SCRIPTDIR/../../../scripts/lib/ags-game.sh
source "$(dirname "$ags_engine")/lib/ags-game.sh"
# The Wine prefix stays the caller's, though each run gets a home of its own.
export XDG_CACHE_HOME=${XDG_CACHE_HOME:-$HOME/.cache}
# Under qemu a game takes many times as long as natively.
ags_game_timeout=1800

# Only the game tools of the Linux build.
HALVERCOURT_AGS_PLATFORM=linux HALVERCOURT_AGS_TARGETS="agscc agf2dta crmpak agspak" ags_build
tools=$ags_bin
ags_build
engine=$ags_bin/ags.exe
echo "engine: $engine"

rm -rf "$work"
mkdir -p "$work/src"
work=$(realpath "$work")
failures=0

# The header the editor gets from the DLL (which the DLL's own tests check).
printf '%s\r\n' "import int HourX (int,int,int);" "import int HourY (int,int,int);" \
  "import int MinX (int,int);" "import int MinY (int,int);" \
  "import int HourXs (int,int,int,int);" "import int HourYs (int,int,int,int);" \
  "import int MinXs (int,int,int);" "import int MinYs (int,int,int);" >"$work/src/agsdialwork.ash"

# The games, made with the Linux tools.
ags_make_game "$tools" "$agf" "$generated/GlobalScript.asc" "$work/dialtest.ags" "$work/src/agsdialwork.ash"
ags_module_game_sources "$script_dir" "$module_game" "$work/src"
ags_make_game "$tools" "$agf" "$work/src/module.asc" "$work/module.ags" "$work/src/agsdialwork.ash" \
  "$work/src/DialworkModule.ash"

# run <name> <game> [<DLL>...]: the editor's Compiled\Windows\ folder in
# $work/<name>: the engine as dialtest.exe, the game as dialtest.ags, the DLLs;
# the engine started there with no game named, as Explorer starts it, under
# Wine; its log in $work/<name>/engine.log (ags_run_game), with how long the
# run took.
run() {
  local name=$1 game=$2 folder=$work/$1/Compiled/Windows
  shift 2
  mkdir -p "$folder"
  cp "$engine" "$folder/dialtest.exe"
  cp "$work/$game.ags" "$folder/dialtest.ags"
  (($# == 0)) || cp "$@" "$folder/"
  local start=$SECONDS
  # Without --no-message-box, an engine that cannot start the game waits in
  # a message box.
  ags_run_game "$work/$name" "$folder" "$wine_runner" "$folder/dialtest.exe" --no-message-box
  echo "$name: the engine ran for $((SECONDS - start)) s"
  if grep -q '^SKIPPED: ' "$work/$name/engine.log"; then
    ags_stop_skipped "$failures" "$(grep -m1 '^SKIPPED: ' "$work/$name/engine.log")"
  fi
}

# loaded <name> <plug-in>: whether the run's engine says it loaded the plug-in
# from the DLL beside it; if not, says so.
loaded() {
  if grep -q "Plugin '$2' loaded from '$2.dll'" "$work/$1/engine.log"; then
    return 0
  fi
  echo "FAILED ($1): the engine did not load $2.dll; the end of its log:"
  tail -n 20 "$work/$1/engine.log"
  return 1
}

run plugin dialtest "$plugin"
if loaded plugin agsdialwork && ags_results_complete "$work/plugin" "$work/plugin/saves/results.txt"; then
  ags_compare_results "$generated/expected.txt" "$work/plugin/saves/results.txt" plugin || failures=$((failures + 1))
else
  failures=$((failures + 1))
fi

run module module "$plugin"
if loaded module agsdialwork && ags_results_complete "$work/module" "$work/module/saves/module.txt"; then
  ags_module_results module "$work/module/saves/module.txt" || failures=$((failures + 1))
else
  failures=$((failures + 1))
fi

# refused <name> <what>: the run's engine could not load the DLL, said why,
# and stopped on the 8 unresolved imports before the game wrote anything.
refused() {
  local name=$1 what=$2 log=$work/$1/engine.log unresolved why
  unresolved=$(ags_unresolved_imports "$log")
  why=$(grep -m1 -E "LoadLibrary error|Plugin 'agsdialwork' could not be loaded" "$log" | tr -d '\r' || true)
  if [[ -f $work/$name/saves/results.txt ]]; then
    echo "FAILED ($name): $what, the game still wrote results"
    failures=$((failures + 1))
  elif ((unresolved != 8)) || [[ -z $why ]]; then
    echo "FAILED ($name): $what, the engine reported $unresolved of the 8 imports unresolved" \
      "${why:+and \"$why\"}; the end of its log:"
    tail -n 20 "$log"
    failures=$((failures + 1))
  else
    echo "$name: $what, the engine logs \"${why#*: }\" and stops on the 8 unresolved imports:"
    grep -E "LoadLibrary error|Script link failed|unresolved imports" "$log" | tr -d '\r' | sort -u | sed 's/^/    /'
  fi
}

run missing dialtest
refused missing "without the DLL"

# A DLL of the other bitness, named as Dialwork's: the loader refuses it for
# its machine type alone, whatever it holds.
other=x86_64-w64-mingw32
[[ $platform == windows-x86 ]] || other=i686-w64-mingw32
mkdir -p "$work/other"
echo 'int dialworkOtherBitness;' >"$work/other/stub.c"
"$other-gcc-posix" -shared -o "$work/other/agsdialwork.dll" "$work/other/stub.c"
run wrong-bitness dialtest "$work/other/agsdialwork.dll"
refused wrong-bitness "with a DLL of the other bitness"

# The x87 control word the script runs with, in the 32-bit engine.
if [[ $platform == windows-x86 ]]; then
  spy_entry='<FileName>agscontrolword.dll</FileName><Data></Data></Plugin><Plugin>'
  sed 's|<FileName>agsdialwork\.dll</FileName>|<FileName>agscontrolword.dll</FileName>|' "$agf" >"$work/src/without.agf"
  sed "s|<FileName>agsdialwork\.dll</FileName>|$spy_entry&|" "$agf" >"$work/src/with.agf"
  {
    echo "#define DIALWORK_GAME"
    cat "$control_word_game"
  } >"$work/src/with.asc"
  ags_make_game "$tools" "$work/src/without.agf" "$control_word_game" "$work/without.ags"
  ags_make_game "$tools" "$work/src/with.agf" "$work/src/with.asc" "$work/with.ags"

  # word <name>: sets $word to the control word the run's game got, or to
  # nothing.
  word() {
    local results=$work/$1/saves/control_word.txt
    word=
    if loaded "$1" agscontrolword && ags_results_complete "$work/$1" "$results"; then
      word=$(tr -d '\r' <"$results" | sed -n 's/^control-word \([0-9]*\)$/\1/p')
    fi
  }
  run without without "$spy"
  word without
  without=$word
  run with with "$spy" "$plugin"
  loaded with agsdialwork || failures=$((failures + 1))
  word with
  with=$word
  if [[ -z $without || -z $with ]]; then
    echo "FAILED (control word): a game gave no control word"
    failures=$((failures + 1))
  else
    printf 'control word: a game without Dialwork 0x%x, with Dialwork 0x%x\n' "$without" "$with"
    if ! ags_double_precision "$without"; then
      failures=$((failures + 1))
    elif ((with != ags_double_word)); then
      printf 'FAILED (control word): with Dialwork 0x%x, not double precision with every other bit as 0x%x\n' \
        "$with" "$without"
      failures=$((failures + 1))
    fi
  fi
fi

if ((failures > 0)); then
  echo "FAILED: $failures checks failed (logs in $work)"
  exit 1
fi
echo "passed: Dialwork in AGS's Windows engine ($platform)"
