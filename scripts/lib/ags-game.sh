# shellcheck shell=bash
# What the real-engine tests share: the engine and game tools from
# scripts/ags-engine, a test game made and packed as the editor would, the
# engine run without a display, the check that a game wrote all its results
# and the comparisons of the probe game's and the module game's results.
# Sourced by dialwork/tests/engine/run_engine_test.sh,
# run_windows_engine_test.sh, run_module_engine_test.sh,
# run_control_word_test.sh and packaging/compile_example.sh.

ags_game_scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# How long one run of a test game may take: ten times the slowest game's (the
# module's, about a minute with the unoptimised engine on two busy cores).
# Every run of a test can then hang and be stopped within CTest's limit for
# the test (5400 s, with the engine's first build), so that the test still
# says which runs failed.
ags_game_timeout=600

# ags_build: builds (or reuses) the engine and tools, with the settings in the
# environment (HALVERCOURT_AGS_SOURCE, HALVERCOURT_AGS_TARGETS), and sets
# $ags_bin to their folder, which is never changed once made, and $ags_source
# to the AGS source they were built from. Where there is no AGS source (77,
# skipped) or the build fails, exits with ags-engine's status: it has said why.
# The folder is held (a shared lock on its made-from file, until the test
# ends) so that a build of another checkout does not prune it meanwhile.
# HALVERCOURT_AGS_PLATFORM=windows-x86 (or windows-x64) gives the Windows
# engine's folder instead.
ags_build() {
  ags_bin=$("$ags_game_scripts/ags-engine" --bin) || exit
  local lock
  exec {lock}<"$ags_bin/made-from"
  flock -s "$lock"
  # shellcheck disable=SC2034 # for the scripts that source this
  ags_source=$(dirname "$ags_bin")/source
}

# ags_editor_files <tools folder>: the editor's files in the AGS source those
# tools were built from (the script declarations, default sprites and font).
ags_editor_files() {
  echo "$(dirname "$1")/source/Editor/AGS.Editor"
}

# ags_make_game <tools folder> <Game.agf> <global script> <game.ags>
#               [<script header>...]:
# compiles the global script against the editor's declarations and the
# headers, makes the main data and one room, adds the editor's default sprites
# and font, and packs them into <game.ags>; its files stay in <game>-data.
# Where a step fails, shows the log and exits 1.
ags_make_game() {
  local tools=$1 agf=$2 script=$3 pack=$4
  shift 4
  local editor data=${pack%.ags}-data log=${pack%.ags}-build.log headers header
  editor=$(ags_editor_files "$tools")
  headers=$editor/Resources/agsdefns.sh
  for header in "$@"; do headers=$headers:$header; done
  rm -rf "$data"
  mkdir -p "$data"
  if ! {
    "$tools/agscc" -H "$headers" -o "$data/GlobalScript.o" "$script" &&
      "$tools/agf2dta" "$agf" "$data/game28.dta" &&
      "$tools/crmpak" -c "$data/room1.crm" &&
      cp "$editor/acsprset.spr" "$data/acsprset.spr" &&
      cp "$editor/Resources/AGSFNT0.WFN" "$data/agsfnt0.wfn" &&
      "$tools/agspak" -c "$pack" "$data"
  } >"$log" 2>&1; then
    cat "$log"
    echo "FAILED: the game $(basename "$pack") could not be made"
    exit 1
  fi
}

# ags_run_game <run folder> <folder to start in> <program> [<argument>...]:
# runs the engine (or a launcher) without a display or sound, the engine's
# options after the arguments given; its saved-games folder (where the test
# games write their results) is <run folder>/saves, its home <run
# folder>/home and its output <run folder>/engine.log. The engine finds its
# libraries and plug-ins as a player's would: not through the caller's
# LD_LIBRARY_PATH, which could hold a plug-in of another build.
ags_run_game() {
  local dir=$1 start=$2 status=0
  shift 2
  mkdir -p "$dir/saves" "$dir/home" "$start"
  (cd "$start" && unset LD_LIBRARY_PATH &&
    HOME=$dir/home XDG_CONFIG_HOME=$dir/home/.config XDG_DATA_HOME=$dir/home/.local/share \
      SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
      timeout "$ags_game_timeout" "$@" --gfxdriver software --user-data-dir "$dir/saves" --log-stdout=all:all \
      </dev/null >"$dir/engine.log" 2>&1) || status=$?
  if ((status == 124)); then
    echo "(stopped after $ags_game_timeout s, the time a test game may take)" >>"$dir/engine.log"
  fi
}

# ags_results_complete <run folder> <results file>: whether the run's game
# wrote its results to their closing "end" line; where not, says so, with the
# end of the engine's log.
ags_results_complete() {
  local dir=$1 results=$2
  if [[ -f $results && $(tail -n 1 "$results" | tr -d '\r') == end ]]; then
    return 0
  fi
  echo "FAILED ($(basename "$dir")): the game did not write all its results; the end of the engine's log:"
  tail -n 20 "$dir/engine.log"
  return 1
}

# ags_stop_skipped <failures> <"SKIPPED: ..." line>: ends a test that cannot
# go on: skipped (77) with the line, or failed (1) where a check has already
# failed, so that a later skip never hides an earlier failure.
ags_stop_skipped() {
  if (($1 > 0)); then
    echo "not run: ${2#SKIPPED: }"
    echo "FAILED: $1 checks failed before the test had to stop"
    exit 1
  fi
  echo "$2"
  exit 77
}

# ags_unresolved_imports <engine log>: prints how many of Dialwork's eight
# functions the engine's log names as unresolved imports (0 where it names
# none).
ags_unresolved_imports() {
  { grep -oE "unresolved import '(HourX|HourY|MinX|MinY|HourXs|HourYs|MinXs|MinYs)(\^[0-9]+)?'" "$1" ||
    true; } | sed 's/\^[0-9]*//' | sort -u | wc -l
}

# ags_double_precision <control word>: sets $ags_double_word to the x87
# control word with its precision control (bits 8 and 9) set to double and
# every other bit kept. Fails, saying so, where the word already has double
# precision: Dialwork's effect on it could not be seen.
ags_double_precision() {
  ags_double_word=$((($1 & ~0x300) | 0x200))
  if ((ags_double_word == $1)); then
    printf 'FAILED: the engine already runs games at double precision (0x%x): this test cannot tell\n' "$1"
    return 1
  fi
}

# ags_compare_results <expected> <results> <name>: compares the probe game's
# results (value and sign per line, then "end") with the expected lines
# (value, sign, call); prints one line of counts, and the first differences.
# Passes only where there is at least one expected line, as many results as
# expected lines, and none differs.
ags_compare_results() {
  local expected=$1 results=$2 name=$3 report status=0
  report=$(head -n -1 "$results" | tr -d '\r' | paste -d '|' "$expected" - | awk -F'|' '
    $1 == "" {
      extra++
      if (extra <= 8) printf "  a result with no call to expect: \"%s\"\n", $2
      next
    }
    {
      total++
      split($1, want, " ")
      call = $1
      sub(/^[^ ]+ [^ ]+ /, "", call)
      if (want[1] < 0) negative++
      if (want[1] == 0) zero++
      if ($2 == want[1] " " want[2]) {
        matched++
      } else {
        differ++
        if (differ <= 8) printf "  %s: the script got \"%s\" (value, sign), expected \"%s %s\"\n", call, $2, want[1], want[2]
      }
    }
    END {
      if (extra) printf "  %d results for %d calls\n", total + extra, total
      if (!total) print "  no calls to expect"
      printf "%d of %d results match, %d differ, %d extra (of the results, %d are negative and %d zero)\n", matched, total, differ, extra, negative, zero
      exit !(total > 0 && matched == total && !extra)
    }') || status=$?
  echo "$name: ${report##*$'\n'}"
  if ((status != 0)); then
    grep -v "results match" <<<"$report" || true
    return 1
  fi
}

# ags_module_game_sources <script folder> <module_game.asc> <folder>: the
# module game's sources in <folder>: DialworkModule.ash and module.asc, the
# module with its functions renamed Module* (a game cannot hold them and the
# plug-in's under one name) and the game's script after it. The game's
# timing loops (about 30 s a run) are left out unless HALVERCOURT_MODULE_TIMING
# is 1.
ags_module_game_sources() {
  local script_dir=$1 module_game=$2 folder=$3
  local rename='s/\b(Hour[XY]s?|Min[XY]s?)\b/Module\1/g'
  sed -E "$rename" "$script_dir/Dialwork.ash" >"$folder/DialworkModule.ash"
  {
    [[ ${HALVERCOURT_MODULE_TIMING:-0} != 1 ]] || echo "#define DIALWORK_TIMING"
    sed -E "$rename" "$script_dir/Dialwork.asc"
    cat "$module_game"
  } >"$folder/module.asc"
}

# ags_module_results <name> <module.txt>: the script module game's results:
# prints how many calls it compared between the plug-in and the module, the
# differences, and, where the game timed them, each one's cost per call.
# Fails on any difference, or if it compared none; the costs are shown, never
# judged.
ags_module_results() {
  local name=$1 results=$2 line checked differences timed per_plugin per_module ratio net_ratio
  tr -d '\r' <"$results" | grep '^difference:' | head -n 20 || true
  line=$(tr -d '\r' <"$results" | awk '
    $1 == "checked" { checked = $2 }
    $1 == "differences" { differences = $2 }
    $1 == "rounds-none" { none = $2 }
    $1 == "rounds-plugin" { plugin = $2 }
    $1 == "rounds-module" { module = $2 }
    END {
      printf "%d %d", checked, differences
      if (none > 0 && plugin > 0 && module > 0) {
        # Each round is eight calls in 2 s; the loop costs what a round of
        # kind 0 (no calls) costs, taken off both.
        perNone = 2e9 / (8 * none); perPlugin = 2e9 / (8 * plugin); perModule = 2e9 / (8 * module)
        printf " 1 %.0f %.0f %.1f %.1f", perPlugin, perModule, perModule / perPlugin,
          (perModule - perNone) / (perPlugin - perNone)
      } else {
        printf " 0"
      }
      printf "\n"
    }')
  read -r checked differences timed per_plugin per_module ratio net_ratio <<<"$line"
  echo "$name: $checked calls compared between the plug-in and the module, $differences differences"
  if ((timed)); then
    echo "$name: ns per call with the loop's share: plug-in $per_plugin, module $per_module (ratio $ratio);" \
      "the calls alone: module/plug-in = $net_ratio"
  else
    echo "$name: the calls were not timed (HALVERCOURT_MODULE_TIMING=1 times them)"
  fi
  ((checked != 0 && differences == 0))
}
