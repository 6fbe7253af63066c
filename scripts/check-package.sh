#!/usr/bin/env bash
# Makes the package exactly as scripts/install.sh does (scripts/package.sh: dependencies, the
# Release build in build/release, CPack), then checks it against Debian policy with lintian instead
# of installing it: any error fails; warnings and notes are printed.
set -euo pipefail
cd "$(dirname "$0")/.."
package="$(bash scripts/package.sh)"
# Lintian refuses to run as root unless told that it may.
lintian --allow-root --fail-on error --no-tag-display-limit "$package"
echo "lintian: no errors in $package"
