#!/usr/bin/env bash
# Installs the dependencies, builds Postlark in Release mode and starts it on its saved settings
# (SMTP on 127.0.0.1:1025 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build-release.sh
exec build/release/postlark "$@"
