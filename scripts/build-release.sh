#!/usr/bin/env bash
# Installs the dependencies and builds the postlark program in Release mode in build/release.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPOSTLARK_TESTS=OFF
cmake --build build/release --parallel "$(nproc)" --target postlark
