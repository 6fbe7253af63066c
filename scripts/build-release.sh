#!/usr/bin/env bash
# Installs the dependencies and builds the postlark program in Release mode in build/release, as a
# user's or a packager's build: no tests, no benchmarks, warnings not errors.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# Every option is given, so options cached in the tree by an earlier configure change nothing.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPOSTLARK_TESTS=OFF \
  -DPOSTLARK_BENCH=OFF -DPOSTLARK_WERROR=OFF -DPOSTLARK_SANITIZE=OFF -DPOSTLARK_TSAN=OFF
cmake --build build/release --parallel "$(nproc)" --target postlark
