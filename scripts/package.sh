#!/usr/bin/env bash
# Builds what the kits need and makes them in build/kits/:
#   agsdialwork-<version>.zip                  Dialwork for AGS game developers
#   rosterly-<version>-linux-<cpu>.tar.gz      Rosterly for players on Linux, with its Qt
#   rosterly-<version>-windows.zip             Rosterly for players on Windows (32-bit)
#   agsdialwork-web-<version>.zip              AGS's Web engine with Dialwork built in, for
#                                              AGS game developers (where that engine is built)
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

# The Web engine's kit, from scripts/ags-engine's cache: made only where the
# engine of these sources is built there (HALVERCOURT_AGS_PLATFORM=web
# scripts/ags-engine --build, or HALVERCOURT_WEB_ENGINE=1 scripts/test.sh),
# as packaging never waits for that build; otherwise the reason is left
# beside where the kit would be, for its check to say it was skipped.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/default/CMakeCache.txt)
web_kit=build/kits/agsdialwork-web-$version.zip
rm -f build/kits/agsdialwork-web-*
status=0
web_engine=$(HALVERCOURT_AGS_PLATFORM=web HALVERCOURT_AGS_CACHED_ONLY=1 scripts/ags-engine --bin 2>"$web_kit.log") ||
  status=$?
if ((status == 0)); then
  packaging/make_web_kit.sh "$web_engine" docs/agsdialwork-web-guide.txt "$web_kit" "$version" >/dev/null
elif ((status == 77)); then
  sed -n 's/^SKIPPED: //p' "$web_kit.log" >"$web_kit.skipped"
  echo "No Web engine kit: $(cat "$web_kit.skipped")"
else
  cat "$web_kit.log" >&2
  echo "package.sh: scripts/ags-engine failed for the Web engine" >&2
  exit 1
fi
rm -f "$web_kit.log"
echo "Kits in build/kits/:"
ls -1 build/kits
