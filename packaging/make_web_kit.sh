#!/usr/bin/env bash
# Makes the kit of AGS's Web engine with Dialwork built in, for AGS game
# developers to put in place of the editor's Web folder files:
#     make_web_kit.sh <engine folder> <guide> <kit.zip> <version>
# The engine folder is what `HALVERCOURT_AGS_PLATFORM=web scripts/ags-engine`
# made (ags.js, ags.wasm, index.html, ags-changes.diff, BUILD.txt,
# sources.txt, the lists of what went into the link, SDL_sound's archive);
# AGS's licence and the libraries' notices come from the sources it was built
# from, beside it in the cache; the guide's picture is made with the kit's
# own engine in Chromium (scripts/web-clock-screenshot). The texts a user opens get CR LF line ends, as in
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

cp "$engine/ags.js" "$engine/ags.wasm" "$engine/index.html" "$engine/ags-changes.diff" "$dir/"
text "$engine/BUILD.txt" BUILD.txt
# The guide's picture, made with this kit's own engine.
if ! HALVERCOURT_WEB_ENGINE_DIR=$dir "$root/scripts/web-clock-screenshot" "$dir/web-clock.png" >"$work/picture.log" 2>&1; then
  cat "$work/picture.log" >&2
  echo "$0: the kit's picture could not be made with its engine" >&2
  exit 1
fi
sed "s/@PROJECT_VERSION@/$version/g" "$guide" | sed 's/\r$//; s/$/\r/' >"$dir/README.txt"
text "$root/LICENSE" LICENSE.txt
text "$sources/source/License.txt" AGS-LICENSE.txt
text "$sources/source/Copyright.txt" AGS-COPYRIGHT.txt
text "$engine/sources.txt" SOURCES.txt
# The notices of what is in the engine, chosen from what its build took: the
# files the linker took (link-inputs.txt: objects, and archive members as
# archive(member)) and the header-only libraries compiled in
# (headers-from.txt). Each component: its name, the pattern of the inputs
# that are its own, and its notice file in licences/. An input that no
# component claims stops the kit: its notice would be missing.
components=(
  "Dialwork|dialwork_builtin|Dialwork.txt"
  "Adventure Game Studio|libengine\.a\(|libcommon\.a\(|CMakeFiles/ags(-plain)?\.dir|AGS.txt"
  "AGSBlend plug-in (built into AGS's engine)|libengine\.a\(AGSBlend\.cpp\.o\)|AGSBlend.txt"
  "AlFont|libalfont\.a\(|^Common/libsrc/alfont-|AlFont.txt"
  "FreeType 2.1.3|libfreetype\.a\(|^Common/libsrc/freetype-|FreeType.txt"
  "FreeType's auto-hinter (Catharon Productions)|libfreetype\.a\(autohint\.c\.o\)|FreeType-autohint.txt"
  "FreeType's BDF driver|libfreetype\.a\(bdf\.c\.o\)|FreeType-BDF.txt"
  "FreeType's PCF driver|libfreetype\.a\(pcf\.c\.o\)|FreeType-PCF.txt"
  "AASTR (anti-aliased stretching for Allegro)|libaastr\.a\(|^Common/libsrc/aastr-|aastr.txt"
  "Allegro 4 (AGS's copy)|liballeg(ro)?\.a\(|^libsrc/allegro$|Allegro.txt"
  "miniz|libminiz\.a\(|^libsrc/miniz$|miniz.txt"
  "stb_image|libstb\.a\(|^libsrc/stb$|stb.txt"
  "APEG|libapeg\.a\(|^Engine/libsrc/apeg-|APEG.txt"
  "libcda|libcda\.a\(|^Engine/libsrc/libcda-|libcda.txt"
  "glad and the Khronos headers|libglad(-gles2)?\.a\(|^Engine/libsrc/glad|glad-Khronos.txt"
  "GLM (header-only, compiled into AGS's objects)|^libsrc/glm$|GLM.txt"
  "SDL_sound|libSDL2_sound[^/]*\.a\(|SDL_sound.txt"
  "TiMidity (in SDL_sound), taken under the GNU LGPL 2.1|libSDL2_sound[^/]*\.a\((instrum|playmidi|readmidi|resample|timidity)\.c\.o\)|TiMidity.txt"
  "libmodplug (in SDL_sound)|libSDL2_sound[^/]*\.a\((load_[a-z0-9]+|sndfile|sndmix|fastmix|snd_[a-z]+|mmcmp|modplug)\.c\.o\)|libmodplug.txt"
  "dr_mp3 (in SDL_sound)|libSDL2_sound[^/]*\.a\(SDL_sound_mp3\.c\.o\)|dr_mp3.txt"
  "dr_flac (in SDL_sound)|libSDL2_sound[^/]*\.a\(SDL_sound_flac\.c\.o\)|dr_flac.txt"
  "stb_vorbis (in SDL_sound)|libSDL2_sound[^/]*\.a\(SDL_sound_vorbis\.c\.o\)|stb_vorbis.txt"
  "SDL2|libSDL2\.a\(|SDL2.txt"
  "SDL2's YUV to RGB conversion|libSDL2\.a\(yuv_rgb[a-z_]*\.c\.o\)|SDL2-yuv2rgb.txt"
  "SDL2's maths (from Sun's fdlibm)|libSDL2\.a\((e|k|s)_[a-z0-9_]+\.c\.o\)|SDL2-libm.txt"
  "libogg|libogg\.a\(|libogg.txt"
  "libvorbis|libvorbis[a-z]*\.a\(|libvorbis.txt"
  "libtheora|libtheora[a-z]*\.a\(|libtheora.txt"
  "Emscripten's runtime (musl, libc++, libc++abi, compiler-rt, dlmalloc, its JavaScript)|^emscripten-cache/|Emscripten.txt"
)

# notice_text <notice file>: the notice, from the source it was built from.
src=$sources/source
notice_text() {
  case $1 in
    Dialwork.txt) cat "$root/LICENSE" ;;
    AGS.txt) cat "$src/License.txt" "$src/Copyright.txt" ;;
    AGSBlend.txt) cat "$src/Plugins/agsblend/License.txt" ;;
    AlFont.txt) cat "$src/Common/libsrc/alfont-2.0.9/ALFONT.txt" "$src/Common/libsrc/alfont-2.0.9/FTL.txt" ;;
    FreeType.txt)
      echo "Portions of this software are copyright (C) 2002 The FreeType Project (www.freetype.org). All rights reserved."
      echo
      cat "$src/Common/libsrc/freetype-2.1.3/docs/FTL.txt"
      ;;
    FreeType-autohint.txt) cat "$src/Common/libsrc/freetype-2.1.3/src/autohint/CatharonLicense.txt" ;;
    FreeType-BDF.txt) cat "$src/Common/libsrc/freetype-2.1.3/src/bdf/README" ;;
    FreeType-PCF.txt) cat "$src/Common/libsrc/freetype-2.1.3/src/pcf/readme" ;;
    aastr.txt) sed -n '1,/Michael Bukin/p' "$src/Common/libsrc/aastr-0.1.1/aastr.c" ;;
    Allegro.txt) cat "$root/packaging/notices/allegro.txt" ;;
    miniz.txt) sed -n '1,/\*\//p' "$src/libsrc/miniz/miniz.c" ;;
    stb.txt) cat "$src/libsrc/stb/LICENSE" ;;
    APEG.txt) cat "$src/Engine/libsrc/apeg-1.2.1/apeg.txt" ;;
    libcda.txt) cat "$src/Engine/libsrc/libcda-0.5/COPYING" ;;
    glad-Khronos.txt) sed -n '1,/\*\//p' "$src/Engine/libsrc/glad-gles2/include/KHR/khrplatform.h" ;;
    GLM.txt) cat "$src/libsrc/glm/copying.txt" ;;
    SDL_sound.txt) cat "$sources/sdl_sound/LICENSE.txt" ;;
    TiMidity.txt)
      echo "TiMidity, as SDL_sound carries it, is offered under the GNU Lesser General"
      echo "Public License 2.1 or Perl's Artistic License. This engine takes it under"
      echo "the GNU LGPL 2.1 (below). SDL_sound's source as used is the archive named"
      echo "in SOURCES.txt, unchanged; sources/ in this kit holds a copy."
      echo
      cat "$sources/sdl_sound/src/timidity/COPYING" "$sources/sdl_sound/src/timidity/COPYING.LGPL"
      ;;
    libmodplug.txt) sed -n '1,/\*\//p' "$sources/sdl_sound/src/libmodplug/libmodplug.h" ;;
    dr_mp3.txt) sed -n '/^This software is available as a choice/,$p' "$sources/sdl_sound/src/dr_mp3.h" ;;
    dr_flac.txt) sed -n '/^This software is available as a choice/,$p' "$sources/sdl_sound/src/dr_flac.h" ;;
    stb_vorbis.txt) sed -n '/^This software is available under 2 licenses/,$p' "$sources/sdl_sound/src/stb_vorbis.h" ;;
    SDL2.txt) cat "$sources/libsdl2/LICENSE.txt" ;;
    SDL2-yuv2rgb.txt) cat "$sources/libsdl2/src/video/yuv2rgb/LICENSE" ;;
    SDL2-libm.txt) sed -n '1,/\*\//p' "$sources/libsdl2/src/libm/e_atan2.c" ;;
    libogg.txt) cat "$sources/libogg/COPYING" ;;
    libvorbis.txt) cat "$sources/libvorbis/COPYING" ;;
    libtheora.txt) cat "$sources/libtheora/COPYING" ;;
    Emscripten.txt) cat /usr/share/doc/emscripten/copyright ;;
  esac
}

for list in link-inputs.txt headers-from.txt; do
  [[ -s $engine/$list ]] || {
    echo "$0: no $list in $engine: the engine's notices cannot be chosen" >&2
    exit 1
  }
done
# The lists, without the folders of the machine that built the engine.
sed "s|$sources/|<build tree>/|g" "$engine/link-inputs.txt" >"$work/LINKED.txt"
inputs=$(cat "$work/LINKED.txt" "$engine/headers-from.txt")
unclaimed=$inputs
{
  echo "What is in this kit's engine (ags.wasm, ags.js), each with its notice in"
  echo "licences/. Found from the engine's link: the files the linker took"
  echo "(LINKED.txt) and the header-only libraries compiled in."
  echo
} >"$work/NOTICES.txt"
for component in "${components[@]}"; do
  name=${component%%|*}
  file=${component##*|}
  pattern=${component#*|}
  pattern=${pattern%|*}
  matched=$(grep -cE "$pattern" <<<"$inputs" || true)
  ((matched > 0)) || continue
  unclaimed=$(grep -vE "$pattern" <<<"$unclaimed" || true)
  notice_text "$file" >"$work/notice" || true
  [[ -s $work/notice ]] || {
    echo "$0: the notice of $name ($file) is empty; its source has moved?" >&2
    exit 1
  }
  text "$work/notice" "licences/$file"
  printf '%s\n    licences/%s (%d of the linked files)\n' "$name" "$file" "$matched" >>"$work/NOTICES.txt"
done
if [[ -n $unclaimed ]]; then
  echo "$0: no component's notice claims these files of the engine's link:" >&2
  head -n 20 <<<"$unclaimed" >&2
  exit 1
fi
text "$work/NOTICES.txt" NOTICES.txt
text "$work/LINKED.txt" LINKED.txt
# SDL_sound's source as used, for the LGPL's TiMidity.
mkdir -p "$dir/sources"
sdl_sound_archive=$(find "$engine" -maxdepth 1 -name 'sdl_sound-*.tar.*' | head -n 1)
[[ -n $sdl_sound_archive ]] || {
  echo "$0: no SDL_sound archive in $engine" >&2
  exit 1
}
cp "$sdl_sound_archive" "$dir/sources/"

(cd "$dir" && find . -type f -printf '%P\n' | LC_ALL=C sort | xargs sha256sum) >"$work/SHA256SUMS"
mv "$work/SHA256SUMS" "$dir/"
mkdir -p "$(dirname "$kit")"
rm -f "$kit"
(cd "$work" && cmake -E tar cf "$kit" --format=zip "$top")
echo "$kit"
