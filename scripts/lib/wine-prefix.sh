# shellcheck shell=bash
# When scripts/wine-run and scripts/wine32-run may delete a Wine prefix: only
# one they made themselves. They mark a folder when they start making a
# prefix in it, and the prefix as finished (.complete) when it is; a folder
# without the mark is never deleted, whatever it holds.

wine_prefix_mark=.halvercourt-wine-prefix

# wine_prefix_ours <folder>: whether these scripts made the prefix in it.
# (Earlier versions marked only the prefixes they finished, with .complete.)
wine_prefix_ours() {
  [[ -f $1/$wine_prefix_mark || -f $1/.complete ]]
}

# wine_prefix_ready <folder>: whether it is a Wine prefix to run in: the
# caller's own, or one of ours that was finished.
wine_prefix_ready() {
  [[ -f $1/system.reg ]] && { [[ ! -f $1/$wine_prefix_mark ]] || [[ -f $1/.complete ]]; }
}

# wine_prefix_clearable <folder>: whether wine_prefix_clear may make a prefix
# there: it is not there yet, empty, or a prefix of ours. If not, says why.
wine_prefix_clearable() {
  local dir=$1
  if [[ -e $dir || -L $dir ]] && ! wine_prefix_ours "$dir" &&
    { [[ ! -d $dir ]] || [[ -n $(find "$dir" -mindepth 1 -maxdepth 1 -print -quit) ]]; }; then
    echo "$(basename "$0"): $dir is neither a Wine prefix ready to use nor one made by this script," \
      "and it is not empty: it is left as it is (name a new or empty folder, or a Wine prefix)" >&2
    return 1
  fi
}

# wine_prefix_clear <folder>: leaves an empty folder, marked as ours, to make
# a prefix in. It deletes a prefix of ours; a folder with anything else in
# it, or a file of that name, it leaves as it is, and fails saying why.
wine_prefix_clear() {
  wine_prefix_clearable "$1" || return 1
  rm -rf "$1"
  mkdir -p "$1"
  touch "$1/$wine_prefix_mark"
}

# wine_prefix_copy <from> <to>: copies a finished prefix into an empty folder,
# leaving out its mark of being finished. Programs may run in the prefix
# meanwhile; Wine writes its registry files whole, under new names, so a file
# that changes as it is read (tar's status 1) still leaves a whole copy.
wine_prefix_copy() {
  local status
  set +e
  tar -C "$1" --exclude=./.complete --warning=no-file-changed -cf - . | tar -C "$2" -xf -
  status=("${PIPESTATUS[@]}")
  set -e
  ((status[0] <= 1 && status[1] == 0))
}

# The Windows program draws in MS Sans Serif, and its boxes are as high as
# that font. Debian's Wine has no font of that name (fonts-wine holds Wine's
# own), so Wine picks a face from what the machine has: Liberation Sans, a
# pixel lower, once fonts-liberation is installed (Chromium and Wine recommend
# it), another face otherwise. Wine also keeps, in a prefix's registry, every
# font it has seen, so a copied prefix brings its source's fonts along. Our
# prefixes name the stand-in: DejaVu Sans, which has Windows' line height for
# MS Sans Serif at 8 points.
wine_prefix_font_substitute='"MS Sans Serif"="DejaVu Sans"'

# wine_prefix_fonts_named <folder>: whether the prefix names that stand-in.
wine_prefix_fonts_named() {
  grep -qxF "$wine_prefix_font_substitute" "$1/system.reg" 2>/dev/null
}

# wine_prefix_name_fonts <wine> <folder>: names the stand-in in the prefix.
wine_prefix_name_fonts() {
  if command -v fc-list >/dev/null && ! fc-list -q 'DejaVu Sans'; then
    echo "$(basename "$0"): DejaVu Sans is not installed (Debian: fonts-dejavu-core), so Wine" \
      "draws MS Sans Serif in another face and window sizes may differ from the tests'" >&2
  fi
  if ! WINEPREFIX=$2 "$1" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
    /v 'MS Sans Serif' /d 'DejaVu Sans' /f >/dev/null 2>&1; then
    echo "$(basename "$0"): could not name DejaVu Sans for MS Sans Serif in the Wine prefix $2" >&2
    return 1
  fi
}
