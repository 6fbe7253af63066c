#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing Postlark needs.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  # The sanitizer build (scripts/test.sh): clang, its sanitizer runtimes (only recommended by clang,
  # so named) and lld.
  clang-14 libclang-rt-14-dev lld-14
  libasio-dev node-llhttp libgmime-3.0-dev libglib2.0-dev libicu-dev
  nlohmann-json3-dev libssl-dev libcurl4-openssl-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  python3 curl swaks
  # The desktop application: Qt 6 (Widgets, D-Bus, sound, SVG icons, the web view, PDF preview),
  # coroutines resumed on the Qt event loop, the MP3 decoder for the new-mail sound.
  qt6-base-dev qt6-svg-dev qt6-webengine-dev qt6-webchannel-dev qt6-pdf-dev qt6-multimedia-dev
  qt6-qpa-plugins qcoro-qt6-dev libgl-dev gstreamer1.0-plugins-good
  # Window tests: a virtual display, a private session bus, fonts.
  xvfb xauth dbus fonts-dejavu-core desktop-file-utils
  # The package's check against Debian policy (scripts/check-package.sh).
  lintian
)

if [ "$(id -u)" -ne 0 ]; then
  sudo=sudo
else
  sudo=
fi

export DEBIAN_FRONTEND=noninteractive
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# Node runs the official MCP client test. A Node installed from elsewhere brings its own npm, and
# Debian's npm package would conflict with it, so only missing commands are installed.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)
if [ "${#missing[@]}" -gt 0 ]; then
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The MCP client test's packages, exactly as pinned by its lockfile.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
(cd "$root/tests/mcp-client" && npm ci --no-audit --no-fund --loglevel=error)
