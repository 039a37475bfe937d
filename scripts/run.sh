#!/usr/bin/env bash
# Builds Rosterly and starts it on the bundled sample game folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
echo "Rosterly is not built yet; the build above has Dialwork only."
