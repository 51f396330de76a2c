#!/usr/bin/env bash
# Sets up, builds and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default
cmake --build --preset default
if [ -x build/bin/live-recorder ]; then
    exec build/bin/live-recorder
fi
echo "Built the libraries; the application itself is not part of this build yet."
