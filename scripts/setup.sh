#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, if any is missing.
# Usage: scripts/setup.sh [--tests]
set -euo pipefail

packages=(cmake g++ make pkg-config qt6-base-dev portaudio19-dev libasound2-dev libasound2-plugins
    libsndfile1-dev libsamplerate0-dev)
if [[ "${1:-}" == "--tests" ]]; then
    packages+=(libgtest-dev xvfb xauth pulseaudio pulseaudio-utils)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
    sudo=(sudo)
fi
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
