#!/usr/bin/env bash
# Opens a kit and checks what a user will find in it:
#   check_kit.sh dialwork <kit.zip> <check_exports.cmake>
#   check_kit.sh rosterly <kit.tar.gz>
#   check_kit.sh rosterly-windows <kit.zip>
# Fails, saying why, on a missing or extra file, a library of the wrong kind,
# other exported names than the eight entry points, or a runtime library that
# cannot be found.
set -euo pipefail

kind=$1
kit=$(realpath -m "$2")
problems=0
fail() {
  echo "FAIL: $*" >&2
  problems=$((problems + 1))
}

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
  cmake -DTOOL="$tool" -DMODE="$2" -DFILE="$work/$1" -P "$check_exports" >/dev/null ||
    fail "$1: wrong exports or imports (see above)"
}

# expect_mentions <file> <word>...: the text names each word.
expect_mentions() {
  local file=$1 word
  shift
  for word in "$@"; do
    grep -q -- "$word" "$work/$file" || fail "$file does not mention $word"
  done
}

functions=(HourX HourY MinX MinY HourXs HourYs MinXs MinYs)

case $kind in
  dialwork)
    check_exports=$(realpath "$3")
    expect_files agsdialwork.dll Windows/x64/agsdialwork.dll Linux/lib64/libagsdialwork.so \
                 Linux/lib32/libagsdialwork.so agsdialwork-header.txt agsdialwork-guide.txt
    expect_format agsdialwork.dll pei-i386
    expect_format Windows/x64/agsdialwork.dll pei-x86-64
    expect_format Linux/lib64/libagsdialwork.so elf64-x86-64
    expect_format Linux/lib32/libagsdialwork.so elf32-i386
    expect_exports agsdialwork.dll objdump
    expect_exports Windows/x64/agsdialwork.dll objdump
    expect_exports Linux/lib64/libagsdialwork.so nm
    expect_libraries_found Linux/lib64/libagsdialwork.so
    expect_exports Linux/lib32/libagsdialwork.so nm
    expect_32bit_libraries_found Linux/lib32/libagsdialwork.so
    for f in "${functions[@]}"; do
      grep -q "^import int $f (" "$work/agsdialwork-header.txt" || fail "the script header does not import $f"
    done
    [[ $(wc -l <"$work/agsdialwork-header.txt") == 8 ]] || fail "the script header is not eight lines"
    expect_mentions agsdialwork-guide.txt "${functions[@]}" "Use plugin" Linux/lib64 Linux/lib32 Windows/x64
    ;;
  rosterly)
    top=$(basename "$kit" .tar.gz)
    expect_files "$top/rosterly" "$top/README.txt"
    expect_format "$top/rosterly" elf64-x86-64
    [[ -x $work/$top/rosterly ]] || fail "rosterly is not executable"
    expect_libraries_found "$top/rosterly"
    expect_mentions "$top/README.txt" "game's folder" "Save current names." "Revert to original names." \
      dat/names.bak
    ;;
  rosterly-windows)
    top=$(basename "$kit" .zip)
    expect_files "$top/rosterly.exe" "$top/README.txt"
    expect_format "$top/rosterly.exe" pei-i386
    # Only Windows' own DLLs: the runtime is built in.
    imports=$(objdump -p "$work/$top/rosterly.exe" | sed -n 's/^\s*DLL Name: //p' | tr 'a-z' 'A-Z' | sort | tr '\n' ' ')
    for dll in $imports; do
      case $dll in
        KERNEL32.DLL | USER32.DLL | GDI32.DLL | COMCTL32.DLL | MSVCRT.DLL) ;;
        *) fail "rosterly.exe needs $dll, which Windows does not have" ;;
      esac
    done
    [[ $imports == *USER32.DLL* ]] || fail "rosterly.exe imports no USER32.DLL: $imports"
    expect_mentions "$top/README.txt" "game's folder" "Save current names." "Revert to original names." \
      'dat\\names.bak'
    ;;
  *)
    echo "usage: check_kit.sh dialwork|rosterly|rosterly-windows <kit> [check_exports.cmake]" >&2
    exit 2
    ;;
esac

if ((problems > 0)); then
  exit 1
fi
echo "$(basename "$kit"): contents, exports and runtime libraries as expected"
