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
# serves the folder, opens its index.html in Chromium, and stops both once
# the browser's log (<run folder>/engine.log) has a line matching the
# extended pattern, or the engine has ended or aborted, or after $web_page_timeout
# seconds (said in the log). Returns whether the pattern was seen. With
# $web_page_screenshot set to a file name, the page's canvas is saved there
# as a PNG once the pattern is seen.
web_page_screenshot=
web_page_run() {
  local folder=$1 dir=$2 pattern=$3 server port profile temp browser seen=1 waited=0 devtools
  shift 3
  [[ -z $web_page_screenshot ]] || set -- "$@" --remote-debugging-port=0 --window-size=960,600
  mkdir -p "$dir"
  profile=$(mktemp -d "$dir/profile-XXXXXX")
  # Chromium's own temporary folder (its profile's single-instance socket),
  # which a stopped browser leaves behind: a short path, as a socket's must
  # be, removed with the profile.
  temp=$(mktemp -d)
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
  # In a session of its own, so that its helper processes stop with it.
  TMPDIR=$temp setsid "$web_page_browser" --headless=new --no-sandbox --use-angle=swiftshader --disable-gpu \
    --disable-quic --no-first-run --disable-background-networking --disable-component-update \
    --disable-sync --enable-logging=stderr --user-data-dir="$profile" "$@" \
    "http://127.0.0.1:$port/index.html" >"$dir/engine.log" 2>&1 </dev/null &
  browser=$!
  while ((waited < web_page_timeout * 10)); do
    if grep -qE "$pattern" "$dir/engine.log"; then
      seen=0
      if [[ -n $web_page_screenshot ]]; then
        # The frame the game drew reaches the screen on the next refresh.
        sleep 1
        devtools=$(sed -n 's/^DevTools listening on \(ws:.*\)$/\1/p' "$dir/engine.log" | head -n 1)
        node --experimental-websocket "$(dirname "${BASH_SOURCE[0]}")/web-screenshot.mjs" "$devtools" \
          "$web_page_screenshot" || seen=1
      fi
      break
    fi
    # The engine has ended, or its WebAssembly has stopped.
    grep -qE 'ENGINE HAS SHUTDOWN|Aborted\(|Uncaught ' "$dir/engine.log" && break
    kill -0 "$browser" 2>/dev/null || break
    sleep 0.1
    waited=$((waited + 1))
  done
  ((waited < web_page_timeout * 10)) || echo "(stopped after $web_page_timeout s, the time a page may take)" >>"$dir/engine.log"
  kill -- "-$browser" 2>/dev/null || true
  kill "$server" 2>/dev/null || true
  wait "$browser" "$server" 2>/dev/null || true
  rm -rf "$profile" "$temp"
  return "$seen"
}
