#!/usr/bin/env bash
# Installs the dependencies, builds Postlark with AddressSanitizer and UndefinedBehaviorSanitizer
# and warnings as errors (clang), compiles the program and the benchmarks once more in Release with
# GCC, as shipped, so that warnings only the optimiser finds in shipped code are seen too, then runs every test
# (the sanitizer build). The package is made exactly as scripts/install.sh makes it and checked with
# lintian.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# The sanitizer and Release builds take about 12 GiB; say so up front rather than fail midway.
free_kib=$(df -Pk . | awk 'NR == 2 { print $4 }')
if (( free_kib < 12 * 1024 * 1024 )); then
  echo "warning: $((free_kib / 1024)) MiB free on this disk; the test builds need about 12 GiB" >&2
fi
build=build/sanitize
# Line tables are all a sanitizer report needs; full debug information made every test file a
# third slower to compile. Clang with lld builds the instrumented tree in half the time GCC takes
# on two cores; GCC still compiles the shipped program below, so both compilers' warnings are seen.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPOSTLARK_SANITIZE=ON -DPOSTLARK_TESTS=ON \
  -DPOSTLARK_WERROR=ON -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld-14
cmake --build "$build" --parallel "$(nproc)"

release=build/release-check
# The benchmarks are compiled here too (never run: their figures mean nothing on a loaded runner), so
# a change that breaks one fails the build; they reuse the program's objects.
cmake -S . -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPOSTLARK_TESTS=OFF -DPOSTLARK_WERROR=ON \
  -DPOSTLARK_BENCH=ON -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++
cmake --build "$release" --parallel "$(nproc)"
# The package scripts/install.sh installs, made by the same script in the same user's Release tree
# (build/release, warnings not errors) and held to Debian policy.
bash scripts/check-package.sh

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 900
