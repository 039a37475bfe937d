#!/usr/bin/env bash
# Makes the kit of AGS's Web engine with Dialwork built in, for AGS game
# developers to put in place of the editor's Web folder files:
#     make_web_kit.sh <engine folder> <guide> <kit.zip> <version>
# The engine folder is what `HALVERCOURT_AGS_PLATFORM=web scripts/ags-engine`
# made (ags.js, ags.wasm, index.html, ags-changes.diff, sources.txt); AGS's
# licence and the libraries' notices come from the sources it was built from,
# beside it in the cache; the guide's picture (docs/web-clock.png) from the
# repository. The texts a user opens get CR LF line ends, as in
# the other zips; SHA256SUMS lists every other file.
set -euo pipefail

if (($# != 4)); then
  echo "usage: $0 <engine folder> <guide> <kit.zip> <version>" >&2
  exit 2
fi
engine=$(realpath "$1")
guide=$(realpath "$2")
kit=$(realpath -m "$3")
version=$4
root=$(cd "$(dirname "$0")/.." && pwd)
sources=$(dirname "$engine")
top=$(basename "$kit" .zip)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dir=$work/$top
mkdir -p "$dir/licences"

# text <file> <name in the kit>: with CR LF line ends.
text() {
  sed 's/\r$//; s/$/\r/' "$1" >"$dir/$2"
}

cp "$engine/ags.js" "$engine/ags.wasm" "$engine/index.html" "$engine/ags-changes.diff" "$root/docs/web-clock.png" "$dir/"
sed "s/@PROJECT_VERSION@/$version/g" "$guide" | sed 's/\r$//; s/$/\r/' >"$dir/README.txt"
text "$root/LICENSE" LICENSE.txt
text "$sources/source/License.txt" AGS-LICENSE.txt
text "$sources/source/Copyright.txt" AGS-COPYRIGHT.txt
text "$engine/sources.txt" SOURCES.txt
# The notices of the libraries linked into the engine, each from its source.
notices=(
  "SDL2:$sources/libsdl2/LICENSE.txt"
  "SDL_sound:$sources/sdl_sound/LICENSE.txt"
  "libogg:$sources/libogg/COPYING"
  "libvorbis:$sources/libvorbis/COPYING"
  "libtheora:$sources/libtheora/COPYING"
  "glm:$sources/source/libsrc/glm/copying.txt"
  "stb:$sources/source/libsrc/stb/LICENSE"
  "tinyxml2:$sources/source/libsrc/tinyxml2/LICENSE.txt"
  "emscripten:/usr/share/doc/emscripten/copyright"
)
for notice in "${notices[@]}"; do
  [[ -f ${notice#*:} ]] || {
    echo "$0: no licence notice at ${notice#*:}" >&2
    exit 1
  }
  text "${notice#*:}" "licences/${notice%%:*}.txt"
done

(cd "$dir" && find . -type f -printf '%P\n' | LC_ALL=C sort | xargs sha256sum) >"$work/SHA256SUMS"
mv "$work/SHA256SUMS" "$dir/"
mkdir -p "$(dirname "$kit")"
rm -f "$kit"
(cd "$work" && cmake -E tar cf "$kit" --format=zip "$top")
echo "$kit"
