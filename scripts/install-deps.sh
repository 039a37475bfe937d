#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need:
#     install-deps.sh          everything the tests need
#     install-deps.sh --run    only what building and showing Rosterly needs
# Installs only what is missing, so a second run does nothing and is quick.
set -euo pipefail

# Building Rosterly and showing it, on a virtual display if there is none.
packages=(
  cmake ninja-build g++
  qt6-base-dev qt6-base-dev-tools
  xvfb xauth xdotool imagemagick fontconfig fonts-dejavu-core fonts-dejavu-extra
)
if [[ ${1:-} != --run ]]; then
  packages+=(
    clang clang-format clang-tidy libclang-rt-14-dev
    libgtest-dev libbenchmark-dev
    g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
    wine64
    x11-utils libjpeg-turbo-progs libx11-dev
  )
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=()
((EUID == 0)) || sudo=(sudo)
log=$(mktemp)
if ! { "${sudo[@]}" apt-get update -qq &&
       DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "install-deps: apt-get failed; full log in $log" >&2
  exit 1
fi
rm -f "$log"
