#!/usr/bin/env bash
# Dialwork built into AGS's Web engine, in a real browser: the games laid out
# as the editor's Web build lays out Compiled/Web/ (ags.js, ags.wasm,
# index.html, the game's files, acsetup.cfg and my_game_files.js naming them),
# served from 127.0.0.1 and run in Debian's headless Chromium:
#     run_web_engine_test.sh <ags-engine script> <generated folder> <script folder>
#                            <module_game.asc> <Game.agf> <work folder>
# The engine comes from `HALVERCOURT_AGS_PLATFORM=web scripts/ags-engine`, the
# games are made with the Linux build's tools. A page cannot write files the
# test could read, so the games' result lines go to the engine's log
# (System.Log), which acsetup.cfg sends to standard output, which the page
# prints on the browser's console, which Chromium writes to its standard error.
# Runs, each one page:
# - plugin: the probe game (our known-time and wide-range tables), every
#   result compared with the table's;
# - module: the script module beside the built-in Dialwork in one game, over
#   every clock time, no difference allowed;
# - builtins: a game naming each of AGS's built-in plug-ins beside Dialwork
#   and calling one function of each: the engine must say it uses each one
#   built in, and each call must give the plug-in's own answer, not a stub's
#   (without them ags_parallax and agspalrender stop the game at its start);
# - missing: the probe game in AGS's Web engine without Dialwork (plain/ of
#   the engine's folder): the engine must stop on the 8 unresolved imports,
#   saying so, before the game logs anything;
# - room: the Dialwork guide's example room (scripts/web-clock-screenshot),
#   which the probe games never reach: the engine enters it, fades it in,
#   draws the hands and waits in a Wait, never aborting, and the page's
#   picture is saved.
# Each page must log its closing "end" line within its time limit; the
# browser is then stopped. Exits 77, with a line starting "SKIPPED:", where
# no engine can be built or there is no browser.
set -euo pipefail

if (($# != 6)); then
  echo "usage: $0 <ags-engine> <generated dir> <script dir> <module_game.asc> <Game.agf> <work dir>" >&2
  exit 2
fi
ags_engine=$1
generated=$(realpath "$2")
script_dir=$(realpath "$3")
module_game=$(realpath "$4")
agf=$(realpath "$5")
work=$6

# shellcheck source=SCRIPTDIR/../../../scripts/lib/ags-game.sh
source "$(dirname "$ags_engine")/lib/ags-game.sh"
# shellcheck source=SCRIPTDIR/../../../scripts/lib/web-page.sh
source "$(dirname "$ags_engine")/lib/web-page.sh"
web_page_check_browser

# Only the game tools of the Linux build.
HALVERCOURT_AGS_PLATFORM=linux HALVERCOURT_AGS_TARGETS="agscc agf2dta crmpak agspak" ags_build
tools=$ags_bin
HALVERCOURT_AGS_PLATFORM=web ags_build
engine=$ags_bin
echo "engine: $engine"

rm -rf "$work"
mkdir -p "$work/src"
work=$(realpath "$work")
failures=0

# to_log <script>: the script with each line it writes to its results file
# logged instead, after a mark the test finds them by.
to_log() {
  sed -E 's/^(\s*)(f|mg_out)\.WriteRawLine\((.*)\);\s*$/\1System.Log(eLogInfo, "dialwork-result %s", \3);/' "$1"
}

# The games, made with the Linux tools.
web_page_dialwork_header "$work/src/agsdialwork.ash"
to_log "$generated/GlobalScript.asc" >"$work/src/dialtest.asc"
ags_make_game "$tools" "$agf" "$work/src/dialtest.asc" "$work/dialtest.ags" "$work/src/agsdialwork.ash"
ags_module_game_sources "$script_dir" "$module_game" "$work/src"
to_log "$work/src/module.asc" >"$work/src/module.logged.asc"
mv "$work/src/module.logged.asc" "$work/src/module.asc"
ags_make_game "$tools" "$agf" "$work/src/module.asc" "$work/module.ags" "$work/src/agsdialwork.ash" \
  "$work/src/DialworkModule.ash"
for game in dialtest module; do
  if ! grep -q 'dialwork-result' "$work/src/$game.asc"; then
    echo "FAILED: the $game game's script logs no results"
    exit 1
  fi
done

# run <name> <game> [<engine folder> [<pattern>]]: the game's Compiled/Web/
# folder in $work/<name>, opened in the browser until its log has a line
# matching the pattern, by default the closing result (web_page_run); the
# result lines in $work/<name>/<name>.txt.
run() {
  local name=$1 game=$2 folder=$work/$1/Compiled/Web start=$SECONDS
  web_page_layout "${3:-$engine}" "$folder" "$work/$game.ags"
  web_page_run "$folder" "$work/$name" "${4:-dialwork-result end}" || true
  echo "$name: the page ran for $((SECONDS - start)) s"
  sed -n 's/.*dialwork-result \(.*\)", source: .*/\1/p' "$work/$name/engine.log" >"$work/$name/$name.txt"
}

# builtin <name>: whether the engine used the Dialwork built into it.
builtin() {
  if grep -q "Built-in plugin 'agsdialwork' found and being used" "$work/$1/engine.log"; then
    return 0
  fi
  echo "FAILED ($1): the engine did not use the built-in Dialwork; the end of its log:"
  tail -n 20 "$work/$1/engine.log"
  return 1
}

run plugin dialtest
if builtin plugin && ags_results_complete "$work/plugin" "$work/plugin/plugin.txt"; then
  ags_compare_results "$generated/expected.txt" "$work/plugin/plugin.txt" plugin || failures=$((failures + 1))
else
  failures=$((failures + 1))
fi

run module module
if builtin module && ags_results_complete "$work/module" "$work/module/module.txt"; then
  ags_module_results module "$work/module/module.txt" || failures=$((failures + 1))
else
  failures=$((failures + 1))
fi

# AGS's built-in plug-ins beside Dialwork (agstouch is built in on iOS only):
# the name a game gives each (its
# file's name without .dll), the call that uses it, and the pattern its result
# must match. Blend's alpha and Flashlight's tint are read back, which their
# do-nothing stubs would not.
builtin_plugins=(
  "agsblend|DynamicSprite *sprite = DynamicSprite.Create(4, 4, true); PutAlpha(sprite.Graphic, 1, 1, 77); result = GetAlpha(sprite.Graphic, 1, 1); sprite.Delete();|77"
  "agsflashlight|SetFlashlightTint(12, 0, 0); result = GetFlashlightTintRed();|12"
  "ags_snowrain|srSetSnowAmount(0);|0"
  "ags_parallax|pxDeleteSprite(0);|0"
  "agspalrender|result = PALInternal.GetColor565(0, 0, 0);|[0-9]+"
  "AGSSpriteFont|SetSpacing(9, 1);|0"
  "agsdialwork|result = HourX(3, 0, 100);|-?[0-9]+"
)
cat >"$work/src/builtins.ash" <<'ASH'
import int DrawAlpha(int destination, int sprite, int x, int y, int transparency);
import int GetAlpha(int sprite, int x, int y);
import int PutAlpha(int sprite, int x, int y, int alpha);
import void SetFlashlightTint(int RedTint, int GreenTint, int BlueTint);
import int GetFlashlightTintRed();
import void srSetSnowAmount(int);
import void pxDeleteSprite(int ID);
struct PALInternal {
  import static char GetColor565(char r, char g, char b);
};
import void SetSpacing(int fontNum, int spacing);
ASH
plugin_entries=
{
  echo "function game_start()"
  echo "{"
  echo "  int result;"
  for entry in "${builtin_plugins[@]}"; do
    IFS='|' read -r name call _ <<<"$entry"
    plugin_entries+="<Plugin><FileName>$name.dll</FileName><Data></Data></Plugin>"
    echo "  result = 0;"
    echo "  $call"
    echo "  System.Log(eLogInfo, \"dialwork-result $name %d\", result);"
  done
  echo "  System.Log(eLogInfo, \"dialwork-result end\");"
  echo "}"
} >"$work/src/builtins.asc"
sed "/<Plugins>/,/<\/Plugins>/c\\    <Plugins>$plugin_entries</Plugins>" "$agf" >"$work/src/builtins.agf"
ags_make_game "$tools" "$work/src/builtins.agf" "$work/src/builtins.asc" "$work/builtins.ags" \
  "$work/src/agsdialwork.ash" "$work/src/builtins.ash"
run builtins builtins
if ags_results_complete "$work/builtins" "$work/builtins/builtins.txt"; then
  echo "builtins: AGS's built-in plug-ins beside Dialwork, as the engine logs them:"
  for entry in "${builtin_plugins[@]}"; do
    IFS='|' read -r name _ expected <<<"$entry"
    line="Built-in plugin '$name' found and being used."
    result=$(sed -n "s/^$name \(.*\)$/\1/p" "$work/builtins/builtins.txt")
    if ! grep -qF "$line" "$work/builtins/engine.log"; then
      echo "FAILED (builtins): the engine did not log \"$line\""
      failures=$((failures + 1))
    elif ! [[ $result =~ ^($expected)$ ]]; then
      echo "FAILED (builtins): $name gave \"$result\", not /$expected/"
      failures=$((failures + 1))
    else
      printf '    %-14s %s  result %s\n' "$name" "$line" "$result"
    fi
  done
else
  failures=$((failures + 1))
fi

# Without Dialwork in the engine the game must not start.
run missing dialtest "$engine/plain" 'Script link failed'
log=$work/missing/engine.log
unresolved=$({ grep -oE "unresolved import '(HourX|HourY|MinX|MinY|HourXs|HourYs|MinXs|MinYs)(\^[0-9]+)?'" "$log" ||
  true; } | sort -u | wc -l)
if [[ -s $work/missing/missing.txt ]]; then
  echo "FAILED (missing): without Dialwork in the engine, the game still logged results"
  failures=$((failures + 1))
elif ((unresolved != 8)) || ! grep -q 'Script link failed' "$log"; then
  echo "FAILED (missing): the engine reported $unresolved of the 8 imports unresolved; the end of its log:"
  tail -n 20 "$log"
  failures=$((failures + 1))
else
  echo "missing: without Dialwork in the engine, it stops on the 8 unresolved imports:"
  grep -E "agsdialwork|Script link failed|unresolved import" "$log" | sed 's/.*CONSOLE[^"]*"//; s/", source: .*//' |
    sort -u | sed 's/^/    /'
fi

# A room entered, faded in and drawn on: the engine yields to the browser
# from deeper in its loops than in the probe games.
start=$SECONDS
if HALVERCOURT_WEB_ENGINE_DIR=$engine "$(dirname "$ags_engine")/web-clock-screenshot" "$work/room/web-clock.png" \
  >"$work/room.log" 2>&1 &&
  grep -q '^clock drawn at [0-9]' "$work/room.log" && [[ -s $work/room/web-clock.png ]]; then
  echo "room: $(grep -m1 '^clock drawn at' "$work/room.log"); the page ran for $((SECONDS - start)) s"
else
  echo "FAILED (room): the example room did not run in the Web engine; the end of its log:"
  tail -n 20 "$work/room.log"
  failures=$((failures + 1))
fi

if ((failures > 0)); then
  echo "FAILED: $failures checks failed (logs in $work)"
  exit 1
fi
echo "passed: Dialwork in AGS's Web engine, in Chromium"
