#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, if any is missing.
# Usage: scripts/setup.sh [--tests]
set -euo pipefail

packages=(cmake g++ make pkg-config qt6-base-dev portaudio19-dev libasound2-dev libasound2-plugins
    libsndfile1-dev libsamplerate0-dev libqcustomplot-dev qt6-svg-dev libbiosig-dev libedf-dev
    libflac-dev)
if [[ "${1:-}" == "--tests" ]]; then
    packages+=(libgtest-dev xvfb xauth pulseaudio pulseaudio-utils libbenchmark-dev sox alsa-utils
        xdotool)
    # EDF+ recordings read back as other programs read them.
    packages+=(libbiosig-dev)
    # The package test: cpack's dependency list (dpkg-shlibdeps, file) and lintian.
    packages+=(dpkg-dev file lintian appstream)
    # The desktop test (and xdotool): a window manager for the close request,
    # screenshots, the clipboard, and OCR to read message boxes.
    packages+=(openbox wmctrl imagemagick xclip tesseract-ocr)
    # The report as a browser draws it, and as a PDF reader renders it.
    packages+=(chromium poppler-utils)
    # The fuzz targets (tests/fuzz/run.sh): clang and its libFuzzer runtime.
    packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}" >&2
sudo=()
if [[ $(id -u) -ne 0 ]]; then
    sudo=(sudo)
fi
# apt-get's progress on standard error too: run.sh's standard output is the program's.
"${sudo[@]}" apt-get update -qq >&2
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
