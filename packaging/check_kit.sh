#!/usr/bin/env bash
# Opens a kit and checks what a user will find in it:
#   check_kit.sh dialwork <kit.zip> <check_exports.cmake> <example script>
#   check_kit.sh rosterly <kit.tar.gz> <linux_baseline.txt> <linux_loaded.txt>
#   check_kit.sh rosterly-windows <kit.zip> <windows_imports.txt>
#   check_kit.sh dialwork-web <kit.zip>
# Fails, saying why, on a missing or extra file, a kit without its top folder
# or licence, a library of the wrong kind or with debug information, other
# exported names than the eight entry points, a runtime library that cannot
# be found, checksums that do not match, or a guide that does not say what
# the files are; a text of a Windows zip without CR LF line ends; a Windows
# program importing a function newer than the oldest Windows it declares; a
# Linux kit needing a library that is neither in it nor in the baseline, or
# missing one that its Qt opens at run time, or asking any library of the
# baseline for a symbol version, or a symbol, newer than the oldest system
# it runs on has (the baseline's limits). The Web engine's kit is made only
# where that engine is built: without it, the check is skipped (exit 77) with
# the reason scripts/package.sh left beside where the kit would be.
set -euo pipefail

kind=$1
kit=$(realpath -m "$2")
# The version, from the kit's name: agsdialwork-1.2.3.zip, rosterly-1.2.3-....
version=$(basename "$kit" | sed -E 's/^[a-z-]+-([0-9][0-9.]*[0-9])[-.].*/\1/')
problems=0
fail() {
  echo "FAIL: $*" >&2
  problems=$((problems + 1))
}

if [[ $kind == dialwork-web && ! -f $kit && -f $kit.skipped ]]; then
  echo "SKIPPED: no Web engine kit: $(cat "$kit.skipped")"
  exit 77
fi
[[ -f $kit ]] || { echo "FAIL: no kit at $kit (scripts/package.sh makes it)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake -E chdir "$work" cmake -E tar xf "$kit"

# expect_files <file>...: the kit holds exactly these files.
expect_files() {
  local expected actual
  expected=$(printf '%s\n' "$@" | sort)
  actual=$(cd "$work" && find . -type f -printf '%P\n' | sort)
  if [[ $actual != "$expected" ]]; then
    fail "$(basename "$kit") holds"$'\n'"$actual"$'\n'"expected"$'\n'"$expected"
  fi
}

# expect_format <file> <objdump format>, e.g. pei-i386 or elf64-x86-64.
expect_format() {
  local format
  format=$(objdump -f "$work/$1" 2>/dev/null | sed -n 's/.*file format //p')
  [[ $format == "$2" ]] || fail "$1 is '${format:-not a library}', expected $2"
}

# expect_libraries_found <file>: ldd finds every library the file needs.
expect_libraries_found() {
  local missing
  missing=$(ldd "$work/$1" 2>&1 | grep -E 'not found|not a dynamic' || true)
  [[ -z $missing ]] || fail "$1 needs libraries that cannot be found:"$'\n'"$missing"
}

# expect_32bit_libraries_found <file>: every library the 32-bit file needs is
# among this machine's 32-bit libraries (read from the file, not by running
# the loader, which may not run here).
expect_32bit_libraries_found() {
  local library
  for library in $(objdump -p "$work/$1" | sed -n 's/^ *NEEDED *//p'); do
    [[ -e /lib32/$library || -e /usr/lib32/$library || -e /usr/lib/i386-linux-gnu/$library ||
       -e /lib/i386-linux-gnu/$library ]] || fail "$1 needs $library, which is not among the 32-bit libraries"
  done
}

# expect_exports <file> <nm|objdump>: exactly the eight entry points, and
# for a DLL only system DLLs imported.
expect_exports() {
  local tool=nm
  [[ $2 == objdump ]] && tool=objdump
  cmake -DTOOL="$tool" -DMODE="$2" -DFILE="$work/$1" -DVERSION="$version" -P "$check_exports" >/dev/null ||
    fail "$1: wrong exports or imports (see above)"
}

# expect_mentions <file> <word>...: the text names each word.
expect_mentions() {
  local file=$1 word
  shift
  for word in "$@"; do
    grep -qF -- "$word" "$work/$file" || fail "$file does not mention $word"
  done
}

# expect_guide <file>: a guide that names its version and has no placeholder
# left from the build.
expect_guide() {
  grep -qF "Version $version." "$work/$1" || fail "$1 does not say \"Version $version.\""
  if grep -n '@[A-Z_]*@' "$work/$1"; then
    fail "$1 has placeholders left (above)"
  fi
}

# expect_license <file>: the project's licence (with either line end).
expect_license() {
  cmp -s <(tr -d '\r' <"$work/$1") "$license" || fail "$1 is not the repository's LICENSE"
}

# expect_crlf <file>...: every line ends in CR LF, as every Notepad shows it.
expect_crlf() {
  local file
  for file in "$@"; do
    if grep -q $'[^\r]$\|^$' "$work/$file" || [[ -n $(tail -c 1 "$work/$file") ]]; then
      fail "$file has lines that do not end in CR LF"
    fi
  done
}

# expect_checksums <top folder>: SHA256SUMS lists every other file, each
# once, and each as packed.
expect_checksums() {
  local listed present
  listed=$(sed -E 's/^[0-9a-f]{64}  //' "$work/$1/SHA256SUMS" | sort)
  present=$(cd "$work/$1" && find . -type f ! -name SHA256SUMS -printf '%P\n' | sort)
  [[ $listed == "$present" ]] || fail "SHA256SUMS lists"$'\n'"$listed"$'\n'"but the kit holds"$'\n'"$present"
  (cd "$work/$1" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the files (above)"
}

# expect_stripped <file>: no debug information in what we ship.
expect_stripped() {
  if objdump -h "$work/$1" | grep -q ' \.debug_'; then
    fail "$1 carries debug information (not stripped)"
  fi
}

# expect_newest_glibc <file> <version>: the newest GLIBC_ symbol version the
# library asks for, which the guide states.
expect_newest_glibc() {
  local newest
  newest=$(objdump -T "$work/$1" | { grep -o 'GLIBC_[0-9.]*' || true; } | sort -uV | tail -1)
  [[ $newest == "$2" ]] || fail "$1 needs ${newest:-no glibc}, the guide says $2"
}

# expect_runpath <file> <runpath>: where the loader looks first for what the
# file needs.
expect_runpath() {
  local runpath
  runpath=$(objdump -p "$work/$1" | sed -n 's/^ *RUNPATH *//p')
  [[ $runpath == "$2" ]] || fail "$1 has RUNPATH '${runpath}', expected '$2'"
}

# upstream_versions: of each line's first word, a Debian version, the
# release, without the epoch, the Debian revision or the repacking mark
# (1:1.2.13.dfsg-1 is 1.2.13).
upstream_versions() {
  sed -E 's/^[0-9]+://; s/^([^ ]*)-[^ -]*( |$)/\1\2/; s/^([^ ]*)[.+~]dfsg[^ ]*/\1/'
}

# version_references <file>: "library node" for each symbol version the file
# asks for.
version_references() {
  objdump -p "$1" | awk '/^Version References:/ { on = 1; next }
    on && /required from/ { library = $3; sub(/:$/, "", library); next }
    on && NF == 4 { print library, $4; next }
    on { on = 0 }'
}

# packages_of <library file>...: "file package" for each file, by the Debian
# package that installed it, asking dpkg once (each question reads every
# package's list of files).
packages_of() {
  local file path
  local -A file_of=()
  for file in "$@"; do
    path=$(realpath "$file")
    # Debian's packages may give the file under /lib or under /usr/lib.
    file_of[$path]=$file file_of[${path#/usr}]=$file
  done
  { dpkg -S "${!file_of[@]}" 2>/dev/null || true; } | while IFS= read -r line; do
    echo "${file_of[${line#*: }]} ${line%%: *}"
  done
}

# symbol_releases <package> <soname>: "symbol release" for each symbol of
# the library, by the release that brought it, from its Debian package's
# symbols file; prints nothing where the package has none.
symbol_releases() {
  local package=$1 symbols
  [[ -n $package ]] || return 0
  symbols=$(dpkg-query --control-path "$package" symbols 2>/dev/null || true)
  [[ -n $symbols ]] || return 0
  awk -v soname="$2" '/^[^ |*#]/ { on = ($1 == soname); next }
    on && /^ / { symbol = $1; sub(/^(\([^)]*\))+/, "", symbol); sub(/@.*/, "", symbol); print symbol, $2 }' "$symbols"
}

# newest_release: of "release symbol" lines (one a release: a dpkg call
# each), the one whose release is the newest, as dpkg orders releases.
newest_release() {
  local newest='' newest_symbol='' release symbol
  while read -r release symbol; do
    if [[ -z $newest ]] || dpkg --compare-versions "$release" gt "$newest"; then
      newest=$release newest_symbol=$symbol
    fi
  done
  [[ -z $newest ]] || echo "$newest $newest_symbol"
}

# expect_baseline_versions: what the Linux kit's files (kit_files, under
# $work/$top) ask of each library of the baseline is no newer than what the
# oldest system the guide names has (limits_of, from linux_baseline.txt).
# Prints what the kit asks of each, beside the limit. For a library with
# symbol versions, the newest version node per name (GLIBC_, GLIBCXX_, ...);
# for one without, the newest release among those that brought each symbol
# the kit takes from it; where Debian gives no symbols file, the symbols the
# baseline names after the limit, or else the library as a whole.
expect_baseline_versions() {
  local references library name newest limit file system_file symbols releases line package
  local -A release_of system_file_of package_of
  echo "what the kit asks of the baseline (newest; the limit):"
  references=$(for file in "${kit_files[@]}"; do version_references "$work/$top/$file"; done | sort -u)
  while read -r library name; do
    [[ -n ${limits_of[$library]+set} ]] || continue
    newest=$(awk -v library="$library" '$1 == library { print $2 }' <<<"$references" |
      grep -x "${name}_[0-9.]*" | sort -V | tail -1 || true)
    limit=$(tr ' ' '\n' <<<"${limits_of[$library]}" | grep -x "${name}_[0-9.]*" || true)
    printf '  %-22s %-18s %s\n' "$library" "${newest:-$name}" "${limit:-none}"
    if [[ -z $newest || -z $limit ]]; then
      fail "the kit asks $library for $name, for which $(basename "$baseline") gives no limit"
    elif [[ $(printf '%s\n' "$newest" "$limit" | sort -V | tail -1) != "$limit" ]]; then
      fail "the kit asks $library for $newest, newer than $limit (the oldest system's)"
    fi
  done < <(awk '{ sub(/_[0-9.]*$/, "", $2); print $1, $2 }' <<<"$references" | sort -u)

  # Libraries without symbol versions: each symbol the kit imports from one
  # (an unversioned name that the library, as this system has it, exports).
  local unversioned=()
  for library in "${in_baseline[@]}"; do
    limit=${limits_of[$library]}
    [[ ${limit%% *} != *_* && -n ${needed_by[$library]:-} ]] || continue
    system_file=$(ldconfig -p | awk -v name="$library" '$1 == name && /x86-64/ && !found { print $NF; found = 1 }')
    if [[ -z $system_file ]]; then
      fail "$library is not on this system, so what the kit asks of it cannot be checked"
    else
      unversioned+=("$library")
      system_file_of[$library]=$system_file
    fi
  done
  while read -r system_file package; do
    package_of[$system_file]=$package
  done < <(packages_of "${system_file_of[@]}")
  for library in "${unversioned[@]}"; do
    limit=${limits_of[$library]}
    system_file=${system_file_of[$library]}
    package=${package_of[$system_file]:-}
    # shellcheck disable=SC2086 # needed_by holds file names, one word each
    # (readelf, many times quicker than nm on Qt's libraries)
    symbols=$(comm -12 <(for file in ${needed_by[$library]}; do
        readelf --dyn-syms -W "$work/$top/$file" | awk '$7 == "UND" && $8 != "" && $8 !~ /@/ { print $8 }'
      done | sort -u) <(readelf --dyn-syms -W "$system_file" |
        awk '$7 ~ /^[0-9]+$/ && $8 != "" { sub(/@.*/, "", $8); print $8 }' | sort -u))
    releases=$(symbol_releases "$package" "$library")
    newest='' line=''
    if [[ -n $releases ]]; then
      release_of=()
      while read -r name release; do
        release_of[$name]=$release
      done <<<"$releases"
      for name in $symbols; do
        [[ -n ${release_of[$name]:-} ]] ||
          fail "$library's symbols file does not say which release brought $name"
      done
      line=$(for name in $symbols; do
        [[ -z ${release_of[$name]:-} ]] || echo "${release_of[$name]} $name"
      done | upstream_versions | sort -u | awk '!seen[$1]++' | newest_release)
      newest=${line%% *}
      [[ -z $line ]] || line="$newest (${line#* })"
    elif [[ $limit == *' '* ]]; then
      # No symbols file, but the baseline names what the limit release
      # exports: the kit may take only those.
      line="${limit%% *} (the symbols the baseline names)"
      for name in $symbols; do
        [[ " ${limit#* } " == *" $name "* ]] ||
          fail "the kit takes $name from $library, which $(basename "$baseline") does not name among ${limit%% *}'s"
      done
    else
      newest=$(dpkg-query -W -f '${Version}' "$package" | upstream_versions)
      line="$newest (the library as a whole: no symbols file)"
    fi
    limit=${limit%% *}
    printf '  %-22s %-36s %s\n' "$library" "${line:-nothing}" "$limit"
    if [[ -n $newest ]] && ! dpkg --compare-versions "$newest" le "$limit"; then
      fail "the kit asks $library for what came in $newest, newer than $limit (the oldest system's): ${line#* }"
    fi
  done
}

functions=(HourX HourY MinX MinY HourXs HourYs MinXs MinYs)
license=$(dirname "$(realpath "$0")")/../LICENSE

case $kind in
  dialwork)
    check_exports=$(realpath "$3")
    example=$(realpath "$4")
    top=$(basename "$kit" .zip)
    expect_files "$top/agsdialwork.dll" "$top/Windows/x64/agsdialwork.dll" "$top/Linux/lib64/libagsdialwork.so" \
                 "$top/Linux/lib32/libagsdialwork.so" "$top/agsdialwork.ash" "$top/agsdialwork-guide.txt" \
                 "$top/LICENSE.txt" "$top/SHA256SUMS" "$top/dialwork-script-module.txt" \
                 "$top"/script/Dialwork.{ash,asc,scm} \
                 "$top"/builtin/{dialwork-builtin.cmake,dialwork_builtin.cpp,plugin.cpp,plugin.h,ags_host.h} \
                 "$top"/builtin/{dialwork_export.h,clock_hands.cpp,clock_hands.h,clock_angles.h,exact_trig.cpp} \
                 "$top"/builtin/{exact_trig.h,half_pi_pieces.h,x87_precision.cpp,x87_precision.h} \
                 "$top"/builtin/{properties_notice.h,properties_notice_stderr.cpp}
    expect_checksums "$top"
    expect_format "$top/agsdialwork.dll" pei-i386
    expect_format "$top/Windows/x64/agsdialwork.dll" pei-x86-64
    expect_format "$top/Linux/lib64/libagsdialwork.so" elf64-x86-64
    expect_format "$top/Linux/lib32/libagsdialwork.so" elf32-i386
    for library in agsdialwork.dll Windows/x64/agsdialwork.dll Linux/lib64/libagsdialwork.so \
                   Linux/lib32/libagsdialwork.so; do
      expect_stripped "$top/$library"
    done
    expect_exports "$top/agsdialwork.dll" objdump
    expect_exports "$top/Windows/x64/agsdialwork.dll" objdump
    expect_exports "$top/Linux/lib64/libagsdialwork.so" nm
    expect_libraries_found "$top/Linux/lib64/libagsdialwork.so"
    expect_exports "$top/Linux/lib32/libagsdialwork.so" nm
    expect_32bit_libraries_found "$top/Linux/lib32/libagsdialwork.so"
    # The header exactly as the plug-in hands it to the editor.
    header=$work/$top/agsdialwork.ash
    [[ $(wc -c <"$header") == 264 ]] || fail "agsdialwork.ash is $(wc -c <"$header") bytes, not 264"
    [[ $(grep -c $'\r$' "$header") == 8 && $(wc -l <"$header") == 8 ]] ||
      fail "agsdialwork.ash is not eight lines, each ending in CR LF"
    for f in "${functions[@]}"; do
      grep -q "^import int $f (" "$header" || fail "agsdialwork.ash does not import $f"
    done
    guide=$top/agsdialwork-guide.txt
    expect_crlf "$guide" "$top/LICENSE.txt" "$top/dialwork-script-module.txt" "$top"/script/Dialwork.{ash,asc}
    expect_guide "$guide"
    expect_license "$top/LICENSE.txt"
    expect_mentions "$guide" "${functions[@]}" '"Use this plugin"' "Brackwater Analog Clock DLL (agsdialwork.dll)" \
      '"Plugin properties..."' "Proprio io." "Realizzata da Tobrin." 'Linux\lib32' 'Linux\lib64' \
      'Compiled\Linux\data\lib32' 'Compiled\Linux\data\lib64' 'Compiled\Linux\data\ags64' Windows/x64 \
      agsdialwork.ash SHA256SUMS LICENSE.txt '"Repeatedly execute"' DynamicSprite room_RepExec \
      '"Linux: plugin libagsdialwork.so is missing' '"Linux: plugin libagsdialwork.so not found for any arch."' \
      '"Engine interface is too old, need newer version of AGS."' "unresolved import" Unblock
    expect_newest_glibc "$top/Linux/lib64/libagsdialwork.so" \
      "$(sed -n 's|^ *Linux/lib64/libagsdialwork.so *\(GLIBC_[0-9.]*\).*|\1|p' "$work/$guide")"
    expect_newest_glibc "$top/Linux/lib32/libagsdialwork.so" \
      "$(sed -n 's|^ *Linux/lib32/libagsdialwork.so *\(GLIBC_[0-9.]*\).*|\1|p' "$work/$guide")"
    # The example in the guide is the example script file, which compiles.
    indented=$(sed 's/^./  &/' "$example")
    [[ $(tr -d '\r' <"$work/$guide") == *"$indented"* ]] || fail "the guide's example differs from $(basename "$example")"
    ;;
  rosterly)
    baseline=$(realpath "$3")
    loaded=$(realpath "$4")
    # The baseline's libraries, each with its limits (linux_baseline.txt).
    declare -A limits_of=()
    while read -r name limits; do
      limits_of[$name]=$limits
    done < <(sed 's/#.*//' "$baseline" | awk 'NF')
    # The oldest glibc among the systems the kit runs on, which the guide names.
    newest_glibc_allowed=${limits_of[libc.so.6]}
    top=$(basename "$kit" .tar.gz)
    plugins=(platforms/libqxcb.so imageformats/libqjpeg.so platforminputcontexts/libcomposeplatforminputcontextplugin.so)
    mapfile -t bundled < <(cd "$work/$top/lib" 2>/dev/null && ls)
    ((${#bundled[@]} > 0)) || fail "$top/lib holds no libraries"
    expect_files "$top/rosterly" "$top/README.txt" "$top/LICENSE" "$top/qt.conf" "${plugins[@]/#/$top/plugins/}" \
                 "${bundled[@]/#/$top/lib/}"
    expect_license "$top/LICENSE"
    expect_guide "$top/README.txt"
    expect_format "$top/rosterly" elf64-x86-64
    [[ -x $work/$top/rosterly ]] || fail "rosterly is not executable"
    expect_libraries_found "$top/rosterly"
    expect_mentions "$top/README.txt" "game's folder" "Save current names." "Revert to original names." \
      dat/names.bak '"File not found."' '"The names were not saved to dat/names.dat: File access denied."' \
      "Ubuntu 22.04" "SteamOS 3.5" "Fedora 39" "Debian 12" XWayland "$newest_glibc_allowed"
    grep -qx 'Plugins = plugins' "$work/$top/qt.conf" || fail "qt.conf does not point Qt at plugins/"
    # Every library a file needs is in lib/ or in the baseline, which the
    # guide lists; lib/ holds nothing from the baseline and nothing unused.
    mapfile -t in_baseline < <(printf '%s\n' "${!limits_of[@]}" | sort)
    expect_mentions "$top/README.txt" "${in_baseline[@]}"
    declare -A is_baseline=()
    for name in "${in_baseline[@]}"; do
      is_baseline[$name]=1
    done
    kit_files=(rosterly "${plugins[@]/#/plugins/}" "${bundled[@]/#/lib/}")
    declare -A needed_by=()
    for file in "${kit_files[@]}"; do
      expect_stripped "$top/$file"
      for name in $(objdump -p "$work/$top/$file" | sed -n 's/^ *NEEDED *//p'); do
        needed_by[$name]+="$file "
        [[ -f $work/$top/lib/$name || -n ${is_baseline[$name]:-} ]] ||
          fail "$file needs $name, which is neither in lib/ nor in the baseline"
      done
    done
    # The libraries Qt opens by name at run time: each in lib/ with what it
    # needs, and each still named by the file that opens it (an entry that
    # Qt's code has outgrown fails here).
    declare -A opened=()
    while read -r name opener by; do
      opened[$name]=1
      if [[ -f $work/$top/lib/$name ]]; then
        expect_libraries_found "$top/lib/$name"
      else
        fail "lib/$name, which $opener opens at run time, is not in the kit"
      fi
      # Whole, as a string of its own: the name Qt passes to dlopen.
      if [[ ! -f $work/$top/$opener ]] || ! strings -a "$work/$top/$opener" | grep -xF -- "$by" >/dev/null; then
        fail "$opener does not name \"$by\", by which $(basename "$loaded") says it opens $name"
      fi
    done < <(sed 's/#.*//' "$loaded" | awk 'NF')
    for name in "${bundled[@]}"; do
      [[ -n ${needed_by[$name]:-} || -n ${opened[$name]:-} ]] || fail "lib/$name is needed by no file of the kit"
      [[ -z ${is_baseline[$name]:-} ]] || fail "lib/$name is in the baseline"
      soname=$(objdump -p "$work/$top/lib/$name" | sed -n 's/^ *SONAME *//p')
      [[ $soname == "$name" ]] || fail "lib/$name is named ${soname:-nothing} inside"
    done
    # Found relative to each file, wherever the folder is unpacked.
    expect_runpath "$top/rosterly" "\$ORIGIN/lib"
    for file in "${plugins[@]}"; do
      expect_runpath "$top/plugins/$file" "\$ORIGIN/../../lib"
    done
    for name in "${bundled[@]}"; do
      expect_runpath "$top/lib/$name" "\$ORIGIN"
    done
    expect_baseline_versions
    echo "size unpacked: $(du -sk "$work/$top" | cut -f1) KiB; the largest files:"
    (cd "$work/$top" && find . -type f -printf '%s %P\n' | sort -rn | head -5)
    ;;
  rosterly-windows)
    imports_table=$(realpath "$3")
    top=$(basename "$kit" .zip)
    exe=$work/$top/rosterly.exe
    expect_files "$top/rosterly.exe" "$top/README.txt" "$top/LICENSE.txt"
    expect_crlf "$top/README.txt" "$top/LICENSE.txt"
    expect_license "$top/LICENSE.txt"
    expect_guide "$top/README.txt"
    expect_format "$top/rosterly.exe" pei-i386
    # Only Windows' own DLLs: the runtime is built in.
    imports=$(objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr '[:lower:]' '[:upper:]' | sort | tr '\n' ' ')
    for dll in $imports; do
      case $dll in
        KERNEL32.DLL | USER32.DLL | GDI32.DLL | COMCTL32.DLL | MSVCRT.DLL) ;;
        *) fail "rosterly.exe needs $dll, which Windows does not have" ;;
      esac
    done
    [[ $imports == *USER32.DLL* ]] || fail "rosterly.exe imports no USER32.DLL: $imports"
    # No imported function newer than the oldest Windows the manifest
    # declares, by the table of every import's oldest Windows.
    windows_order=(xp vista 7 8 8.1 10)
    declare -A windows_rank=() oldest_windows_of=()
    for i in "${!windows_order[@]}"; do
      windows_rank[${windows_order[$i]}]=$i
    done
    declare -A manifest_windows=([e2011457-1546-43c5-a5fe-008deee3d3f0]=vista
      [35138b9a-5d96-4fbd-8e2d-a2440225f93a]=7 [4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38]=8
      [1f676c76-80e1-4239-95bb-83d0f6d0da78]=8.1 [8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a]=10)
    oldest=
    while read -r id; do
      windows=${manifest_windows[$id]:-}
      [[ -n $windows ]] || { fail "rosterly.exe's manifest declares an unknown Windows {$id}"; continue; }
      [[ -n $oldest && ${windows_rank[$windows]} -ge ${windows_rank[$oldest]} ]] || oldest=$windows
    done < <(grep -ao 'supportedOS Id="{[^}]*}"' "$exe" | sed 's/.*{\(.*\)}.*/\1/')
    [[ -n $oldest ]] || fail "rosterly.exe's manifest declares no supportedOS"
    while read -r dll function windows; do
      oldest_windows_of["$dll $function"]=$windows
    done < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$imports_table")
    while read -r dll function; do
      windows=${oldest_windows_of["$dll $function"]:-}
      if [[ -z $windows || -z ${windows_rank[$windows]:-} ]]; then
        fail "rosterly.exe imports $function from $dll, which $(basename "$imports_table") does not list"
      elif [[ -n $oldest ]] && ((windows_rank[$windows] > windows_rank[$oldest])); then
        fail "rosterly.exe imports $function from $dll, which needs Windows $windows; the oldest Windows its manifest declares is $oldest"
      fi
    done < <(objdump -p "$exe" | sed -n '/The Import Tables/,/^PE File Base\|^The Export\|^The Function/p' |
      awk '/DLL Name:/ { dll = toupper($3); next } dll && NF == 3 && $1 ~ /^[0-9a-f]+$/ { print dll, $3 }')
    oldest_name=${oldest^}
    expect_mentions "$top/README.txt" "game's folder" "Save current names." "Revert to original names." \
      'dat\names.bak' '"File not found."' '"The names were not saved to dat\names.dat: File access denied."' \
      '"Read-only"' "Windows $oldest_name" '"Windows protected your PC"' '"More info"' '"Run anyway"' Unblock
    ;;
  dialwork-web)
    top=$(basename "$kit" .zip)
    texts=(README.txt LICENSE.txt AGS-LICENSE.txt AGS-COPYRIGHT.txt SOURCES.txt BUILD.txt NOTICES.txt LINKED.txt)
    # The notices: the ones NOTICES.txt names, which must include those of
    # the parts every engine of AGS's links, and only files it names.
    listed=$(sed -n 's/\r$//; s|^    licences/\([^ ]*\) .*|\1|p' "$work/$top/NOTICES.txt" 2>/dev/null | sort -u)
    for notice in Dialwork AGS AGSBlend AlFont FreeType FreeType-autohint FreeType-BDF FreeType-PCF aastr Allegro \
      miniz stb GLM SDL_sound TiMidity SDL2 libogg libvorbis libtheora Emscripten; do
      grep -qx "$notice.txt" <<<"$listed" || fail "NOTICES.txt names no notice $notice.txt for a part linked into every engine"
    done
    grep -qx tinyxml2.txt <<<"$listed" && fail "NOTICES.txt names tinyxml2, which AGS links only into its tools"
    while read -r notice; do
      [[ -n $notice ]] && texts+=("licences/$notice")
    done <<<"$listed"
    sdl_sound_archive=$(cd "$work/$top" && find sources -name 'sdl_sound-*.tar.*' 2>/dev/null | head -n 1)
    [[ -n $sdl_sound_archive ]] || fail "no SDL_sound source archive in sources/ (TiMidity's LGPL)"
    expect_files "$top"/{ags.js,ags.wasm,index.html,ags-changes.diff,web-clock.png,SHA256SUMS} \
      "${sdl_sound_archive:+$top/$sdl_sound_archive}" "${texts[@]/#/$top/}"
    expect_checksums "$top"
    expect_crlf "${texts[@]/#/$top/}"
    expect_license "$top/LICENSE.txt"
    expect_mentions "$top/AGS-LICENSE.txt" "Artistic License 2.0"
    expect_mentions "$top/licences/FreeType.txt" "Portions of this software are copyright" "The FreeType Project"
    expect_mentions "$top/licences/FreeType-autohint.txt" "Catharon"
    expect_mentions "$top/licences/TiMidity.txt" "takes it under" "GNU LESSER GENERAL PUBLIC LICENSE"
    # Nothing of the building machine in what the kit says it was made from.
    for file in ags-changes.diff BUILD.txt LINKED.txt SOURCES.txt NOTICES.txt; do
      ! grep -qE '/root/|/home/|\.cache/' "$work/$top/$file" || fail "$file names a folder of the machine that built it"
    done
    # The engine: WebAssembly with Dialwork registered in it, AGS's built-in
    # plug-ins in it, marked as this build, and the page and loader that the
    # editor's Web build copies beside the game.
    [[ $(head -c 4 "$work/$top/ags.wasm" | od -An -tx1 | tr -d ' ') == 0061736d ]] ||
      fail "ags.wasm is not WebAssembly"
    for name in agsdialwork "${functions[@]}"; do
      grep -qaF "$name" "$work/$top/ags.wasm" || fail "ags.wasm does not hold $name: Dialwork is not built in"
    done
    for name in pxDrawSprite "AGSSpriteFont: SetSpacing" "PALInternal::GetColor565^3" halvercourt-web; do
      grep -qaF "$name" "$work/$top/ags.wasm" || fail "ags.wasm does not hold \"$name\": AGS's built-in plug-ins or the build's mark are missing"
    done
    # The engine yields to the browser from deep in its loops, and a full
    # Asyncify buffer stops the game: it is kept well above what was measured.
    expect_mentions "$top/ags.js" ags.wasm StackSize:65536
    expect_mentions "$top/index.html" ags.js my_game_files.js
    # shellcheck disable=SC2016 # the CMake variable, as the diff writes it
    expect_mentions "$top/ags-changes.diff" 'dialwork_add_builtin(ags)' '${DIALWORK_BUILTIN_DIR}/dialwork-builtin.cmake' \
      'unset(LINUX)' -sASYNCIFY_STACK_SIZE=65536
    expect_mentions "$top/BUILD.txt" -DCMAKE_BUILD_TYPE=Release -DAGS_BUILTIN_PLUGINS=ON -DAGS_BUILD_STR=halvercourt-web \
      Emscripten/build.sh "The wrapper's CMakeLists.txt"
    [[ $(head -c 8 "$work/$top/web-clock.png" | od -An -tx1 | tr -d ' ') == 89504e470d0a1a0a ]] ||
      fail "web-clock.png is not a PNG picture"
    expect_mentions "$top/SOURCES.txt" ags-3.6.3.13 sdl_sound libsdl2_ libogg_ libvorbis_ libtheora_ \
      "Debian's emscripten 3.1.6" "clang version"
    expect_guide "$top/README.txt"
    expect_mentions "$top/README.txt" "agsdialwork-web-$version" "agsdialwork-$version.zip" 3.6.3.13 \
      "Artistic License 2.0" "Modified Version" ags-changes.diff BUILD.txt NOTICES.txt Web-original 'Compiled\Web' \
      "Built-in plugin 'agsdialwork' found and being used." "Script link failed" "dialwork_add_builtin(ags)" \
      https://github.com/adventuregamestudio/ags web-clock.png ASYNCIFY_STACK_SIZE "The FreeType Project" \
      halvercourt-web agsblend agsflashlight ags_snowrain ags_parallax agspalrender AGSSpriteFont
    ;;
  *)
    echo "usage: check_kit.sh dialwork|rosterly|rosterly-windows|dialwork-web <kit> [check_exports.cmake example.asc | baseline loaded | imports]" >&2
    exit 2
    ;;
esac

if ((problems > 0)); then
  exit 1
fi
echo "$(basename "$kit"): contents, exports and runtime libraries as expected"
