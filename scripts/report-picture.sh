#!/usr/bin/env bash
# Makes docs/report.png, the README's picture of a report: record 208 of the shared ECG
# folder, its WFDB record, analysed with the QRS detector and scored against its own
# annotations, its page drawn by headless Chromium, the top of it.
# Usage: scripts/report-picture.sh [BUILD_DIR]   (default: build, as ./run.sh makes it)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
cd "$root"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# Named as the README names it, relative to the checkout.
"$build/heart-monitor" --analyze ../shared/ecg/wfdb/208.hea --detector qrs --score \
    --report "$dir/208.html" >/dev/null 2>"$dir/errors.txt" || { cat "$dir/errors.txt"; exit 1; }
chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size=860,900 \
    --screenshot="$root/docs/report.png" "file://$dir/208.html" >/dev/null 2>&1
echo "wrote docs/report.png"
