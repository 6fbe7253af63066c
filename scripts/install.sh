#!/usr/bin/env bash
# Installs the dependencies, builds Postlark in Release mode, packages it as a .deb with CPack
# (scripts/package.sh, the same path scripts/check-package.sh checks in CI) and installs that package
# with apt-get, which brings in what the program needs at run time.
set -euo pipefail
cd "$(dirname "$0")/.."
package="$(bash scripts/package.sh)"
if [ "$(id -u)" -ne 0 ]; then
  sudo=sudo
else
  sudo=
fi
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "$package"
