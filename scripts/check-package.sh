#!/usr/bin/env bash
# Packages the program of a configured build tree (argument: the tree, default build/release) as the
# .deb that scripts/install.sh installs, and checks it against Debian policy with lintian: any error
# fails; warnings and notes are printed.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
# Everything the package installs, the compressed changelog included.
cmake --build "$build" --parallel "${POSTLARK_JOBS:-$(nproc)}" >/dev/null
(cd "$build" && cpack -G DEB >/dev/null)
version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")"
package="$build/postlark_${version}_$(dpkg --print-architecture).deb"
# Lintian refuses to run as root unless told that it may.
lintian --allow-root --fail-on error --no-tag-display-limit "$package"
echo "lintian: no errors in $package"
