#!/usr/bin/env bash
# The one packaging path: the Release build of scripts/build-release.sh (dependencies included), then
# everything else the package installs (the compressed changelog among it), then the .deb from CPack.
# scripts/install.sh installs this package and scripts/check-package.sh checks it, so the check in CI
# runs exactly what the install command runs. Progress goes to standard error; the package's
# absolute path is the only line on standard output.
set -euo pipefail
cd "$(dirname "$0")/.."
exec 3>&1 1>&2
bash scripts/build-release.sh
build=build/release
# The whole tree: CPack installs every install rule, not only the program's.
cmake --build "$build" --parallel "$(nproc)"
(cd "$build" && cpack -G DEB)
version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")"
package="$PWD/$build/postlark_${version}_$(dpkg --print-architecture).deb"
test -f "$package"
echo "$package" >&3
