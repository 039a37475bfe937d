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
# Changes only what is missing, so a second run does nothing and is quick.
# Says each change to the system on a line of its own before making it, and
# ends with one line of all it changed. Never changes anything under
# /etc/apt: the source packages are fetched with apt files of our own, in
# ~/.cache/halvercourt/apt. HALVERCOURT_WINDOWS_ENGINE=0 leaves them out of
# the full install. Where the kernel cannot start 32-bit programs, qemu 10 is
# fetched the same way into ~/.cache/halvercourt/qemu and registered for
# them. Fails where no emulator can be registered; under CI=true also where
# 32-bit programs cannot run or the Windows engine's sources cannot be had,
# rather than leave their tests to be skipped.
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
# AGS's Web engine, built with Emscripten, the browser its test runs in and
# what draws its clock room's background (left out with
# HALVERCOURT_WEB_ENGINE=0).
ags_engine_web=(cmake ninja-build xz-utils emscripten chromium python3 imagemagick fonts-dejavu-core)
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
    # The apt sources test signs stand-in releases.
    gpg gpg-agent
    g++-multilib wine32:i386
    # Dialwork on the oldest compilers it supports, and its built-in route
    # compiled for the Web engine (Debian's Emscripten, run with Node.js).
    g++-11 clang-13 emscripten
    "${ags_engine[@]}"
    "${ags_engine_windows[@]}"
  )
  [[ ${HALVERCOURT_WEB_ENGINE:-1} == 0 ]] || packages+=("${ags_engine_web[@]}")
fi

sudo=()
((EUID == 0)) || sudo=(sudo)
changes=()

# change <what>: says a change to the system before it is made, and notes it
# for the last line.
change() {
  echo "install-deps: $1"
  changes+=("$1")
}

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
# update_once <log>: reads the package lists, once a run; on failure shows the
# end of the log and exits.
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
  change "installing $* (usually a few minutes)"
  update_once "$log"
  if ! { DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
           --no-install-recommends "$@"; } >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "install-deps: apt-get failed; full log in $log" >&2
    exit 1
  fi
  rm -f "$log"
}

# wine32 comes from Debian's i386 architecture.
if ! $run_only && ! dpkg --print-foreign-architectures | grep -qx i386; then
  change "adding Debian's i386 architecture (dpkg --add-architecture i386)"
  "${sudo[@]}" dpkg --add-architecture i386
fi

mapfile -t absent < <(missing "${packages[@]}")
((${#absent[@]} == 0)) || install "${absent[@]}"

# The sources of the Windows engines' libraries, from Debian's source packages
# of the versions this machine's archive has, fetched once into the cache with
# `apt-get source --download-only`; the engine build unpacks the upstream
# archives (*.orig.tar.*) itself. apt reads a configuration of our own in
# $apt_dir: deb-src entries made from the machine's deb entries for Debian's
# archives (same archives, suites, components and options;
# scripts/lib/apt-sources.sh), and lists and archives of its own, so that the
# machine's sources, lists and every later apt-get update stay as they were.
# Fetches take turns on $apt_dir.lock. Where the archives have no source
# packages, says what is missing and how to provide it, and leaves the reason
# in $apt_dir/unavailable for scripts/ags-engine's skip; any other failure
# stands.
cache=${XDG_CACHE_HOME:-$HOME/.cache}/halvercourt
debian_sources=$cache/debian-source
apt_dir=$cache/apt
session=
trap '[[ -z $session ]] || rm -rf "$session"' EXIT
# shellcheck source=SCRIPTDIR/lib/apt-sources.sh
source "$(dirname "$0")/lib/apt-sources.sh"

# write_apt_conf <folder> <what for>: points apt at the sources in the
# folder, apart from the machine's own; lists and archives go to each
# fetch's folder (apt_session).
write_apt_conf() {
  cat >"$1/apt.conf" <<CONF
// Written by scripts/install-deps.sh: apt's sources for fetching $2,
// apart from the machine's own.
Dir::Etc::sourcelist "$1/sources.list";
Dir::Etc::sourceparts "$1/sources.list.d";
Acquire::Languages "none";
// The machine's update hooks are for its own lists.
#clear APT::Update::Pre-Invoke;
#clear APT::Update::Post-Invoke;
#clear APT::Update::Post-Invoke-Success;
CONF
}

# sources_to_fetch: prints those of the libraries whose source package is not
# in the cache (its .dsc, moved in last, says it is).
sources_to_fetch() {
  local package
  for package in "${ags_engine_sources[@]}"; do
    compgen -G "$debian_sources/${package}_*.dsc" >/dev/null || echo "$package"
  done
}

# sources_unavailable <reason>: says that the sources cannot be had here and
# how to provide them; not a failure.
sources_unavailable() {
  local message
  message="no source packages of ${fetch[*]} (the libraries of AGS's Windows engine) from this machine's Debian archives: $1; put each one's .dsc and the files it lists into $debian_sources (apt-get source --download-only ${fetch[*]}, on a Debian 12 machine whose archive has source packages) or add a Debian archive that has them to the machine's apt sources"
  echo "$message" >"$apt_dir/unavailable"
  if [[ ${CI:-} == true ]]; then
    echo "install-deps: $message; under CI=true AGS's Windows engine and its test must run" >&2
    exit 1
  fi
  echo "install-deps: $message; AGS's Windows engine and its test will be skipped" >&2
}

fetch=()
fetch_ags_engine_sources() {
  local lock list parts lists log reason missing_index
  mapfile -t fetch < <(sources_to_fetch)
  ((${#fetch[@]} > 0)) || return 0
  mkdir -p "$apt_dir" "$debian_sources"
  exec {lock}>"$apt_dir.lock"
  flock "$lock"
  # Another run may have fetched them meanwhile.
  mapfile -t fetch < <(sources_to_fetch)
  if ((${#fetch[@]} == 0)); then
    exec {lock}>&-
    return 0
  fi
  # Left by a fetch cut short: ours only ever exist under the lock, and
  # older versions of this script fetched into the sources' folder.
  rm -rf "$apt_dir"/fetch-*
  find "$debian_sources" -maxdepth 1 -name '.fetch-*' -mmin +60 -exec rm -rf {} +
  rm -f "$apt_dir/unavailable"

  eval "$(apt-config shell list Dir::Etc::sourcelist/f parts Dir::Etc::sourceparts/d lists Dir::State::Lists/d)"
  if ! apt_deb_src_config "$list" "$parts" "$lists" "$apt_dir"; then
    sources_unavailable "none of the machine's apt sources ($list, $parts) is a Debian archive"
    exec {lock}>&-
    return 0
  fi
  write_apt_conf "$apt_dir" "Debian's source packages"
  echo "install-deps: fetching the sources of ${fetch[*]} into $debian_sources (apt files in $apt_dir)..."
  log=$(mktemp)
  session=$(apt_session "$apt_dir/apt.conf")
  # A failed download is only a warning to apt-get update. An archive without
  # a source index may leave the packages to the others: apt-get source says.
  missing_index=
  if ! apt_get "$session" update -qq >"$log" 2>&1 || grep -Eq '^(E|W): Failed to fetch' "$log"; then
    if ! apt_log_lacks_sources "$log"; then
      tail -n 40 "$log" >&2
      echo "install-deps: apt-get update of the deb-src entries in $apt_dir failed; full log in $log" >&2
      exit 1
    fi
    missing_index=$(grep -m1 -E '^(E|W): Failed to fetch' "$log" | sed -E 's/^(E|W): Failed to fetch //' || true)
  fi
  # Into a folder of its own first, so that one cut short leaves nothing
  # another run would take for a package.
  fetch_dir=$session/download
  if ! apt_get "$session" source --download-only -qq "${fetch[@]}" >"$log" 2>&1; then
    if apt_log_lacks_sources "$log"; then
      if [[ -n $missing_index ]]; then
        reason="a source index is not in the archive: $missing_index"
      elif grep -q "^E: You must put some" "$log"; then
        reason="the archives' release files list no source indexes (the entries made from the machine's are in $apt_dir)"
      else
        reason="apt-get source: $(grep -m1 '^E:' "$log" | sed 's/^E: //')"
      fi
      sources_unavailable "$reason"
      exec {lock}>&-
      return 0
    fi
    tail -n 40 "$log" >&2
    echo "install-deps: apt-get source failed; full log in $log" >&2
    exit 1
  fi
  # The .dsc last: it is what says a package is here.
  find "$fetch_dir" -maxdepth 1 -type f ! -name '*.dsc' -exec mv -t "$debian_sources" {} +
  find "$fetch_dir" -maxdepth 1 -type f -name '*.dsc' -exec mv -t "$debian_sources" {} +
  rm -rf "$session" "$log"
  session=
  exec {lock}>&-
  echo "install-deps: fetched the sources of ${fetch[*]}"
}
# An entry an earlier version of this script added to the machine's sources.
old_entry=/etc/apt/sources.list.d/halvercourt-deb-src.sources
if [[ -e $old_entry ]]; then
  echo "install-deps: $old_entry, added by an earlier version of this script, is no longer needed: remove it (then apt-get update)" >&2
fi
if [[ ${1:-} == --ags-engine-windows || ${1:-} == --ags-engine-web ]] || { ! $run_only && [[ ${HALVERCOURT_WINDOWS_ENGINE:-1} != 0 ]]; }; then
  fetch_ags_engine_sources
fi

# Where the kernel cannot start 32-bit x86 programs itself, binfmt_misc hands
# them to qemu's user-mode emulator (Debian's qemu-user-static registers every
# other processor but this one on an x86-64 machine). The fix-binary flag (F)
# keeps the emulator usable inside other mount namespaces and chroots, and
# lets the kernel keep the file it was given.
#
# The emulator is qemu 10, from Debian's backports of the machine's release,
# as apt verifies it: only its static qemu-i386, taken out of the package
# into $qemu_dir (11 MB, where installing the package would bring 370 MB of
# emulators and register those of every other processor), so that neither
# the machine's packages nor dpkg's records change. Debian 12's own qemu 7.2
# hangs 32-bit Wine programs with a second thread: it is installed and used
# only where the backports cannot be had, and the reason is said.
scripts_dir=$(dirname "$0")
binfmt=/proc/sys/fs/binfmt_misc
qemu_dir=$cache/qemu

# fail <reason>: says why this step failed and exits.
fail() {
  echo "install-deps: $1" >&2
  exit 1
}

# newest_qemu: prints the newest qemu-i386-static fetched into the cache.
newest_qemu() {
  compgen -G "$qemu_dir/qemu-i386-static-*" | grep -v '\.tmp' | sort -V | tail -n 1
}

# qemu_version <program>: prints the emulator's version ("10.0.6").
qemu_version() {
  "$1" --version 2>/dev/null | sed -n '1s/^qemu-i386 version \([0-9.]*\).*/\1/p'
}

# qemu_named <program>: "qemu <version>", for messages.
qemu_named() {
  local version
  version=$(qemu_version "$1")
  echo "qemu ${version:-of an unknown version}"
}

# fetch_qemu: fetches qemu-i386-static from the machine's release's backports
# into the cache, or says why it cannot and fails.
fetch_qemu() {
  local codename lock list parts lists log deb program version session_ok=false
  codename=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
  [[ -n $codename ]] || { echo "the release's codename is not in /etc/os-release"; return 1; }
  mkdir -p "$apt_dir/backports" "$qemu_dir"
  exec {lock}>"$apt_dir.lock"
  flock "$lock"
  if [[ -n $(newest_qemu) ]]; then
    exec {lock}>&-
    return 0
  fi
  eval "$(apt-config shell list Dir::Etc::sourcelist/f parts Dir::Etc::sourceparts/d lists Dir::State::Lists/d)"
  if ! apt_entries_config "$list" "$parts" "$lists" "$apt_dir/backports" "$codename"; then
    echo "none of the machine's apt sources ($list, $parts) is a Debian archive of $codename"
    exec {lock}>&-
    return 1
  fi
  write_apt_conf "$apt_dir/backports" "qemu from $codename-backports"
  printf '#clear APT::Architectures;\nAPT::Architectures { "%s"; };\n' "$(dpkg --print-architecture)" >>"$apt_dir/backports/apt.conf"
  log=$(mktemp)
  session=$(apt_session "$apt_dir/backports/apt.conf")
  if apt_get "$session" update -qq >"$log" 2>&1 && ! grep -Eq '^(E|W): ' "$log" &&
    apt_get "$session" download -qq "qemu-user-static/$codename-backports" >>"$log" 2>&1; then
    session_ok=true
  fi
  deb=$(compgen -G "$session/download/qemu-user-static_*.deb" | head -n 1 || true)
  program=./usr/bin/qemu-i386-static
  # From qemu 10 on, qemu-user-static is a transitional package whose
  # emulators are links into qemu-user, which holds them, built static.
  if $session_ok && [[ -n $deb ]] && dpkg-deb -c "$deb" | grep -q " $program -> "; then
    rm -f "$deb"
    deb=
    if apt_get "$session" download -qq "qemu-user/$codename-backports" >>"$log" 2>&1; then
      deb=$(compgen -G "$session/download/qemu-user_*.deb" | head -n 1 || true)
      program=./usr/bin/qemu-i386
    fi
  fi
  if ! $session_ok || [[ -z $deb ]]; then
    grep -E '^(E|W): ' "$log" | head -n 1 | sed 's/^[EW]: /apt: /'
    rm -rf "$session" "$log"
    session=
    exec {lock}>&-
    return 1
  fi
  # A colon would end the emulator's path in binfmt_misc's entry.
  version=$(dpkg-deb -f "$deb" Version)
  version=${version#*:}
  if ! dpkg-deb --fsys-tarfile "$deb" | tar -xO "$program" >"$qemu_dir/qemu-i386-static-$version.tmp" ||
    ! chmod 755 "$qemu_dir/qemu-i386-static-$version.tmp" ||
    [[ -z $(qemu_version "$qemu_dir/qemu-i386-static-$version.tmp") ]]; then
    echo "$program could not be taken out of $(basename "$deb")"
    rm -rf "$session" "$log" "$qemu_dir/qemu-i386-static-$version.tmp"
    exec {lock}>&-
    return 1
  fi
  mv "$qemu_dir/qemu-i386-static-$version.tmp" "$qemu_dir/qemu-i386-static-$version"
  rm -rf "$session" "$log"
  session=
  exec {lock}>&-
}

# register_qemu <emulator>: registers the emulator for 32-bit x86 programs in
# binfmt_misc, in place of an entry for another one; fails the install where
# that cannot be done.
register_qemu() {
  local entry=$binfmt/qemu-i386 current
  current=$(sed -n 's/^interpreter //p' "$entry" 2>/dev/null || true)
  [[ $current != "$1" ]] || ! grep -qsx enabled "$entry" || return 0
  if [[ $current == "$1" ]]; then
    change "enabling the binfmt_misc entry $entry ($1)"
    echo 1 | "${sudo[@]}" tee "$entry" >/dev/null 2>&1 ||
      fail "the binfmt_misc entry $entry could not be enabled; 32-bit programs cannot run here"
    return 0
  elif [[ -e $entry ]]; then
    change "replacing the binfmt_misc entry for 32-bit x86 programs ($current, $(qemu_named "$current")) with $1 ($(qemu_named "$1"))"
    echo -1 | "${sudo[@]}" tee "$entry" >/dev/null ||
      fail "the binfmt_misc entry $entry could not be removed; 32-bit programs cannot run through $(qemu_named "$1")"
  else
    change "registering $1 ($(qemu_named "$1")) with binfmt_misc for 32-bit x86 programs"
  fi
  if ! binfmt_register "$1"; then
    reason="$1 could not be registered with binfmt_misc ($binfmt/register refused the entry)"
    # The emulator that was there goes back, where it can.
    if [[ -n $current ]] && binfmt_register "$current"; then
      reason+="; $current is registered again"
    fi
    fail "$reason"
  fi
  grep -qsx enabled "$entry" ||
    fail "$1 was registered with binfmt_misc, but $entry is not enabled; 32-bit programs cannot run here"
}
binfmt_register() {
  local magic mask
  magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  echo ":qemu-i386:M::$magic:$mask:$1:F" | "${sudo[@]}" tee "$binfmt/register" >/dev/null 2>&1
}

how=$("$scripts_dir/run-32bit" --how 2>/dev/null || true)
if ! $run_only && [[ $how != native ]]; then
  if [[ ! -e $binfmt/register ]]; then
    change "mounting binfmt_misc on $binfmt"
    "${sudo[@]}" mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null ||
      fail "binfmt_misc could not be mounted on $binfmt, so no emulator can be registered for 32-bit programs"
  fi
  qemu=$(newest_qemu || true)
  if [[ -z $qemu ]]; then
    change "fetching qemu-i386-static (qemu 10) from Debian's backports into $qemu_dir (apt files in $apt_dir/backports)"
    if reason=$(fetch_qemu); then
      qemu=$(newest_qemu)
    else
      changes[-1]+=" (not to be had)"
      echo "install-deps: qemu 10 cannot be had from Debian's backports: ${reason:-no reason given}; 32-bit programs run through Debian 12's qemu 7.2, in which 32-bit Wine programs with a second thread can hang" >&2
    fi
  fi
  if [[ -z $qemu ]]; then
    mapfile -t absent < <(missing qemu-user-static)
    ((${#absent[@]} == 0)) || install qemu-user-static
    qemu=/usr/bin/qemu-i386-static
  fi
  register_qemu "$qemu"
fi
if ! $run_only && ! reason=$("$scripts_dir/run-32bit" --check); then
  [[ ${CI:-} != true ]] || fail "${reason#SKIPPED: }; under CI=true the 32-bit tests must run"
  echo "install-deps: ${reason#SKIPPED: }; the 32-bit tests will be skipped"
fi

if ((${#changes[@]} > 0)); then
  summary=$(printf '; %s' "${changes[@]}")
  echo "install-deps: changed: ${summary#; }"
fi
