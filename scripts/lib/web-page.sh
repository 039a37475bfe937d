# shellcheck shell=bash
# AGS's Web engine in a real browser: a game laid out as the editor's Web
# build lays out Compiled/Web/, served from 127.0.0.1 by a small server of
# our own on a free port and opened in Debian's headless Chromium, whose
# standard error (the page's console among it) is kept. Sourced by
# dialwork/tests/engine/run_web_engine_test.sh and scripts/web-clock-screenshot.

# How long a page may take before it is stopped and counted as hung.
web_page_timeout=${ags_game_timeout:-600}

# web_page_check_browser: sets $web_page_browser, or exits 77 after a line
# "SKIPPED: reason" where there is no Chromium.
web_page_check_browser() {
  web_page_browser=$(command -v chromium) || {
    echo "SKIPPED: no chromium (install-deps.sh --ags-engine-web installs it)"
    exit 77
  }
}

# web_page_dialwork_header <file>: the script header the editor gets from
# Dialwork's plug-in, for games made without the editor.
web_page_dialwork_header() {
  printf '%s\r\n' "import int HourX (int,int,int);" "import int HourY (int,int,int);" \
    "import int MinX (int,int);" "import int MinY (int,int);" \
    "import int HourXs (int,int,int,int);" "import int HourYs (int,int,int,int);" \
    "import int MinXs (int,int,int);" "import int MinYs (int,int,int);" >"$1"
}

# web_page_layout <engine folder> <Compiled/Web folder> <game.ags>
#                 [<acsetup.cfg line>...]:
# the folder as the editor makes it: the engine's three files, the game, an
# acsetup.cfg that sends the engine's whole log to standard output (with any
# further lines given), and my_game_files.js naming the game's files, the
# configuration last.
web_page_layout() {
  local engine=$1 folder=$2 game=$3
  shift 3
  mkdir -p "$folder"
  cp "$engine/ags.js" "$engine/ags.wasm" "$engine/index.html" "$game" "$folder/"
  printf '%s\n' "[log]" "stdout=all:all" "$@" >"$folder/acsetup.cfg"
  printf "var gamefiles = ['%s', 'acsetup.cfg'];" "$(basename "$game")" >"$folder/my_game_files.js"
}

# web_page_run <folder> <run folder> <stop pattern> [<Chromium option>...]:
# serves the folder, opens its index.html in Chromium (through
# web-browser.mjs, which drives it over a pipe, so any Node from 18 on will
# do), and stops both once the browser's log (<run folder>/engine.log) has a
# line matching the extended pattern, or the engine has ended or aborted, or
# after $web_page_timeout seconds (said in the log). With $web_page_screenshot
# set to a file name, the page's canvas is saved there as a PNG once the
# pattern is seen; with $web_page_linger set, the page keeps running that many
# seconds more. Returns 0 when the pattern was seen and the page never
# aborted (not even after the pattern), 1 when not, 2 when only the
# screenshot failed; $web_page_error then says what went wrong.
web_page_screenshot=
web_page_linger=0
web_page_error=
web_page_aborts='Aborted\(|Uncaught |RuntimeError'
# shellcheck disable=SC2034 # web_page_error is read by the callers
web_page_run() {
  local folder=$1 dir=$2 pattern=$3 server port profile temp status=1 waited=0 reply=
  local browser browser_pid to_browser from_browser
  shift 3
  web_page_error=
  mkdir -p "$dir"
  : >"$dir/engine.log"
  profile=$(mktemp -d "$dir/profile-XXXXXX")
  # Chromium's own temporary folder (its profile's single-instance socket),
  # which a stopped browser leaves behind: a short path, as a socket's must
  # be, removed with the profile.
  temp=$(mktemp -d)
  # A port file left by an earlier run must not be read before the server's.
  rm -f "$dir/port"
  python3 -u - "$folder" >"$dir/port" 2>"$dir/server.log" <<'PY' &
import functools, http.server, sys

class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}

    def log_message(self, *args):
        pass

server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=sys.argv[1]))
print(server.server_address[1])
server.serve_forever()
PY
  server=$!
  while [[ ! -s $dir/port ]] && kill -0 "$server" 2>/dev/null; do sleep 0.1; done
  port=$(cat "$dir/port")
  # In a session of its own, so that the browser's helper processes stop with
  # it; its answers come on the coprocess's output, its errors in the log.
  # shellcheck disable=SC2094 # the browser and Node both append to the log
  coproc browser {
    TMPDIR=$temp exec setsid node "$(dirname "${BASH_SOURCE[0]}")/web-browser.mjs" "$dir/engine.log" \
      "$web_page_browser" --headless=new --no-sandbox --use-angle=swiftshader --disable-gpu \
      --disable-quic --no-first-run --disable-background-networking --disable-component-update \
      --disable-sync --enable-logging=stderr --window-size=960,600 --user-data-dir="$profile" "$@" \
      "http://127.0.0.1:$port/index.html" 2>>"$dir/engine.log"
  }
  # Bash forgets a coprocess's names once it ends, and keeps its pipes from
  # subshells: copies of them are kept here.
  # shellcheck disable=SC2154 # set by coproc
  browser_pid=$browser_PID
  exec {to_browser}>&"${browser[1]}" {from_browser}<&"${browser[0]}"
  while ((waited < web_page_timeout * 10)); do
    if grep -qE "$pattern" "$dir/engine.log"; then
      status=0
      if [[ -n $web_page_screenshot ]]; then
        # The frame the game drew reaches the screen on the next refresh.
        sleep 1
        # A browser gone meanwhile must not stop this shell with SIGPIPE.
        (trap '' PIPE && echo "screenshot $web_page_screenshot" >&"$to_browser") 2>/dev/null
        read -r -t 60 reply <&"$from_browser" || reply="failed: the browser gave no answer within 60 s"
        if [[ $reply != saved ]]; then
          status=2
          web_page_error="the page ran, but its screenshot could not be saved (${reply#failed: })"
        fi
      fi
      sleep "$web_page_linger"
      break
    fi
    # The engine has ended, or could not start the game, or its WebAssembly
    # has stopped.
    grep -qE "ENGINE HAS SHUTDOWN|Loading game failed|$web_page_aborts" "$dir/engine.log" && break
    kill -0 "$browser_pid" 2>/dev/null || break
    sleep 0.1
    waited=$((waited + 1))
  done
  if ((waited >= web_page_timeout * 10)); then
    echo "(stopped after $web_page_timeout s, the time a page may take)" >>"$dir/engine.log"
    web_page_error="the page did not log a line matching '$pattern' within $web_page_timeout s"
  elif ((status == 1)); then
    web_page_error="the page stopped before logging a line matching '$pattern'"
  fi
  # An abort counts whenever it came, after the pattern too.
  if grep -qE "$web_page_aborts" "$dir/engine.log"; then
    status=1
    web_page_error="the page aborted: $(grep -m1 -E "$web_page_aborts" "$dir/engine.log" | cut -c1-200)"
  fi
  exec {to_browser}>&- {from_browser}<&-
  kill -- "-$browser_pid" 2>/dev/null || true
  kill "$server" 2>/dev/null || true
  wait "$browser_pid" "$server" 2>/dev/null || true
  # The browser's helpers write to the profile until they have ended.
  for ((waited = 0; waited < 100; waited++)); do
    kill -0 -- "-$browser_pid" 2>/dev/null || break
    sleep 0.1
  done
  rm -rf "$profile" "$temp"
  return "$status"
}
