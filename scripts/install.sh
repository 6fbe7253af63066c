#!/usr/bin/env bash
# Installs the dependencies, builds Postlark in Release mode, packages it as a .deb with CPack and
# installs that package with apt-get, which brings in what the program needs at run time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build-release.sh
build=build/release
(cd "$build" && cpack -G DEB)
version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")"
package="$PWD/$build/postlark_${version}_$(dpkg --print-architecture).deb"
if [ "$(id -u)" -ne 0 ]; then
  sudo=sudo
else
  sudo=
fi
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "$package"
