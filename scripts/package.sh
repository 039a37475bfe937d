#!/usr/bin/env bash
# Builds what the kits need and makes them in build/kits/:
#   agsdialwork-<version>.zip                  Dialwork for AGS game developers
#   rosterly-<version>-linux-<cpu>.tar.gz      Rosterly for players on Linux, with its Qt
#   rosterly-<version>-windows.zip             Rosterly for players on Windows (32-bit)
# The Dialwork kit takes the DLLs from the windows-x86 and windows-x64 builds,
# the 32-bit Linux plug-in from the linux-x86 build and the rest from the
# default build; the Windows Rosterly kit takes the program from the
# windows-x86 build.
set -euo pipefail
cd "$(dirname "$0")/.."

[[ ${1:-} == --no-deps ]] || scripts/install-deps.sh
jobs=$(nproc)

for preset in windows-x86 windows-x64 linux-x86; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs" --target agsdialwork
done
cmake --build --preset windows-x86 -j "$jobs" --target rosterly
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs" --target kit_files

for config in build/default/DialworkKit.cmake build/default/RosterlyKit.cmake build/default/RosterlyWindowsKit.cmake; do
  if [[ -f $config ]]; then
    cpack --config "$config" >/dev/null
  fi
done
rm -rf build/kits/_CPack_Packages
echo "Kits in build/kits/:"
ls -1 build/kits
