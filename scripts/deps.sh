#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
# Root installs them; anyone else gets the one command to run and a non-zero exit.
# Usage: scripts/deps.sh [extra package ...]
set -euo pipefail
packages=(cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libsdl2-dev libgl1-mesa-dev libosmesa6-dev libpng-dev
          xvfb xdotool x11-utils imagemagick sox desktop-file-utils appstream "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages; run: sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq >/dev/null
apt-get install -y -qq "${missing[@]}" >/dev/null
