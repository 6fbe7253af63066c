#!/usr/bin/env bash
# Installs the dependencies, builds Postlark with AddressSanitizer and UndefinedBehaviorSanitizer
# and warnings as errors, compiles the tests once more in Release so that warnings only the
# optimiser finds are seen too, then runs every test (the sanitizer build).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=build/sanitize
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPOSTLARK_SANITIZE=ON -DPOSTLARK_TESTS=ON \
  -DPOSTLARK_WERROR=ON
cmake --build "$build" --parallel "$(nproc)"

release=build/release-tests
cmake -S . -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPOSTLARK_TESTS=ON -DPOSTLARK_WERROR=ON
cmake --build "$release" --parallel "$(nproc)"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 900
