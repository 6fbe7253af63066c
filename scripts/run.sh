#!/usr/bin/env bash
# Installs the dependencies, builds Postlark in Release mode and starts it on its saved settings
# (SMTP on 127.0.0.1:1025 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPOSTLARK_TESTS=OFF
cmake --build "$build" --parallel "$(nproc)" --target postlark
exec "$build/postlark" "$@"
