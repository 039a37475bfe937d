#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, and
# lets the machine run the 32-bit programs of the 32-bit plug-ins' tests:
#     install-deps.sh          everything the tests need
#     install-deps.sh --run    only what building and showing Rosterly needs
#     install-deps.sh --ags-engine   only what building the AGS engine needs
#     install-deps.sh --ags-engine-windows   only what building AGS's Windows
#                              engines needs: MinGW-w64 and the sources of
#                              their libraries (Debian's source packages,
#                              in ~/.cache/halvercourt/debian-source)
#     install-deps.sh --ags-engine-web   only what building AGS's Web engine
#                              and testing it in a browser needs: Emscripten,
#                              Chromium and the same library sources
# Changes only what is missing, so a second run does nothing and is quick;
# says in one line what it changed.
set -euo pipefail

run_only=false
[[ ${1:-} != --run && ${1:-} != --ags-engine* ]] || run_only=true

# The AGS engine the plug-in's tests run in (scripts/ags-engine).
ags_engine=(cmake ninja-build g++ xz-utils libsdl2-dev libogg-dev libvorbis-dev libtheora-dev)
# Building Rosterly and showing it, on a virtual display if there is none.
packages=(
  cmake ninja-build g++
  qt6-base-dev qt6-base-dev-tools
  xvfb xauth xdotool imagemagick fontconfig fonts-dejavu-core fonts-dejavu-extra
)
# AGS's Windows engines, cross-built with MinGW-w64; the libraries they link
# statically are built from the sources below.
ags_engine_windows=(cmake ninja-build xz-utils g++-mingw-w64-i686 g++-mingw-w64-x86-64
  binutils-mingw-w64-i686 binutils-mingw-w64-x86-64)
ags_engine_sources=(libsdl2 libogg libvorbis libtheora)
# AGS's Web engine, built with Emscripten, and the browser its test runs in
# (only when asked for: HALVERCOURT_WEB_ENGINE=1 scripts/test.sh).
ags_engine_web=(cmake ninja-build xz-utils emscripten chromium python3)
if [[ ${1:-} == --ags-engine ]]; then
  packages=("${ags_engine[@]}")
elif [[ ${1:-} == --ags-engine-windows ]]; then
  packages=("${ags_engine_windows[@]}")
elif [[ ${1:-} == --ags-engine-web ]]; then
  packages=("${ags_engine_web[@]}")
elif ! $run_only; then
  packages+=(
    clang clang-format clang-tidy libclang-rt-14-dev
    libgtest-dev libbenchmark-dev
    g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
    wine64
    x11-utils libjpeg-turbo-progs libx11-dev
    patchelf bubblewrap procps
    g++-multilib wine32:i386
    # Dialwork on the oldest compilers it supports, and its built-in route
    # compiled for the Web engine (Debian's Emscripten, run with Node.js).
    g++-11 clang-13 emscripten
    "${ags_engine[@]}"
    "${ags_engine_windows[@]}"
  )
  [[ ${HALVERCOURT_WEB_ENGINE:-0} != 1 ]] || packages+=("${ags_engine_web[@]}")
fi

sudo=()
((EUID == 0)) || sudo=(sudo)
changes=()

# missing <package>...: prints those of the packages that are not installed.
missing() {
  local p status
  for p in "$@"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ $status == "install ok installed" ]] || echo "$p"
  done
}

# install <package>...: installs the packages quietly, waiting for another
# apt to finish; on failure shows the end of the log and exits.
updated=false
# update_once <log>: reads the package lists, once a run (again after a new
# source of packages is added); on failure shows the end of the log and exits.
update_once() {
  $updated && return 0
  if ! "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 update -qq >"$1" 2>&1; then
    tail -n 40 "$1" >&2
    echo "install-deps: apt-get update failed; full log in $1" >&2
    exit 1
  fi
  updated=true
}
install() {
  local log
  log=$(mktemp)
  update_once "$log"
  if ! { DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
           --no-install-recommends "$@"; } >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "install-deps: apt-get failed; full log in $log" >&2
    exit 1
  fi
  rm -f "$log"
  changes+=("installed $*")
}

# wine32 comes from Debian's i386 architecture.
if ! $run_only && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo[@]}" dpkg --add-architecture i386
  changes+=("added the i386 architecture")
fi

mapfile -t absent < <(missing "${packages[@]}")
if ((${#absent[@]} > 0)); then
  echo "install-deps: installing ${#absent[@]} packages (usually a few minutes)..."
  install "${absent[@]}"
fi

# The sources of the Windows engines' libraries, from Debian's source packages
# of the versions this machine's archive has: a deb-src entry beside the
# machine's own deb entries (same archives, suites and components), then
# `apt-get source --download-only`, once, into the cache. The engine build
# unpacks the upstream archives (*.orig.tar.*) itself.
debian_sources=${XDG_CACHE_HOME:-$HOME/.cache}/halvercourt/debian-source
fetch_ags_engine_sources() {
  local package fetch=() list=/etc/apt/sources.list.d/halvercourt-deb-src.sources log tmp
  for package in "${ags_engine_sources[@]}"; do
    compgen -G "$debian_sources/${package}_*.dsc" >/dev/null || fetch+=("$package")
  done
  ((${#fetch[@]} > 0)) || return 0
  if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/*.sources &&
    ! grep -qs '^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list; then
    sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | "${sudo[@]}" tee "$list" >/dev/null
    changes+=("added $list")
    updated=false
  fi
  log=$(mktemp)
  update_once "$log"
  # Into a folder of its own first, so that one cut short leaves nothing.
  mkdir -p "$debian_sources"
  tmp=$(mktemp -d "$debian_sources/.fetch-XXXXXX")
  if ! (cd "$tmp" && apt-get source --download-only -qq "${fetch[@]}") >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    rm -rf "$tmp"
    echo "install-deps: apt-get source failed; full log in $log" >&2
    exit 1
  fi
  # The .dsc last: it is what says a package is here.
  find "$tmp" -maxdepth 1 -type f ! -name '*.dsc' -exec mv -t "$debian_sources" {} +
  find "$tmp" -maxdepth 1 -type f -name '*.dsc' -exec mv -t "$debian_sources" {} +
  rm -rf "$tmp" "$log"
  changes+=("fetched the sources of ${fetch[*]}")
}
if [[ ${1:-} == --ags-engine-windows || ${1:-} == --ags-engine-web ]] || ! $run_only; then
  fetch_ags_engine_sources
fi

# Where the kernel cannot start 32-bit x86 programs itself, binfmt_misc hands
# them to qemu's user-mode emulator (Debian's qemu-user-static registers every
# other processor but this one on an x86-64 machine). The fix-binary flag (F)
# keeps the emulator usable inside other mount namespaces and chroots.
scripts_dir=$(dirname "$0")
binfmt=/proc/sys/fs/binfmt_misc
if ! $run_only && ! "$scripts_dir/run-32bit" --check >/dev/null; then
  if [[ ! -e $binfmt/register ]] && "${sudo[@]}" mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null; then
    changes+=("mounted binfmt_misc")
  fi
  mapfile -t absent < <(missing qemu-user-static)
  ((${#absent[@]} == 0)) || install qemu-user-static
  if [[ -e $binfmt/register && ! -e $binfmt/qemu-i386 ]]; then
    magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    if echo ":qemu-i386:M::$magic:$mask:/usr/bin/qemu-i386-static:F" | "${sudo[@]}" tee "$binfmt/register" >/dev/null; then
      changes+=("32-bit programs run through qemu-i386-static")
    fi
  fi
  if ! reason=$("$scripts_dir/run-32bit" --check); then
    changes+=("${reason#SKIPPED: }; the 32-bit tests will be skipped")
  fi
fi

if ((${#changes[@]} > 0)); then
  summary=$(printf '; %s' "${changes[@]}")
  echo "install-deps: ${summary#; }"
fi
