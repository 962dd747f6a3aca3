#!/usr/bin/env bash
# Builds the Debian package in a release build of its own, checks it with lintian,
# installs it with dpkg, runs the installed program's --version and an --analyze of a
# generated recording, then removes the package, leaving the system as it was.
# Usage: package_test.sh SOURCE_DIR BUILD_DIR VERSION CMAKE CPACK DEMO_WAV_TOOL
# Exits 77 (skipped) where it cannot run: not root, a tool missing, or the package or one
# of its files already on the system.
set -euo pipefail
src=$1 build=$2 version=$3 cmake=$4 cpack=$5 makewav=$6

skip() {
    echo "SKIPPED: $*"
    exit 77
}
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

[[ $(id -u) -eq 0 ]] || skip "installing a package needs root (CI runs as root)"
for tool in dpkg dpkg-deb dpkg-query dpkg-shlibdeps dpkg-buildflags lintian; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/setup.sh --tests installs it)"
done

# One run at a time on this machine, whichever build folder it comes from: each would
# install and remove the same package. The lock is held on dpkg's program file.
exec 9<"$(command -v dpkg)"
flock 9

if dpkg-query -W -f='${Status}' heart-monitor 2>/dev/null | grep -q ' installed$'; then
    skip "a heart-monitor package is installed already; the test would replace it"
fi

echo "== building the package (release, Debian's hardening flags) in $build"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
"$cmake" -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DHM_BUILD_TESTS=OFF \
    -DHM_SANITIZE= \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
"$cmake" --build "$build" --parallel "$(nproc)" >/dev/null
rm -f "$build"/heart-monitor_*.deb
(cd "$build" && "$cpack" -G DEB >/dev/null)
deb="$build/heart-monitor_${version}_$(dpkg --print-architecture).deb"
[[ -f $deb ]] || fail "cpack made no $deb"

echo "== the package"
dpkg-deb --info "$deb"
[[ $(dpkg-deb --field "$deb" Version) == "$version" ]] || fail "the package's version is not $version"
depends=$(dpkg-deb --field "$deb" Depends)
names=$(tr ',|' '\n\n' <<<"$depends" | awk '{ print $1 }')
for needed in libqt6widgets6 libportaudio2 libsndfile1 libsamplerate0 qt6-qpa-plugins; do
    grep -qx "$needed" <<<"$names" || fail "Depends lacks $needed: $depends"
done
contents=$(dpkg-deb --contents "$deb")
echo "$contents"
for file in usr/bin/heart-monitor usr/libexec/heart-monitor/heart-monitor-biosig \
    usr/share/applications/heart-monitor.desktop \
    usr/share/icons/hicolor/scalable/apps/heart-monitor.svg \
    usr/share/metainfo/heart-monitor.metainfo.xml usr/share/man/man1/heart-monitor.1.gz \
    usr/share/doc/heart-monitor/copyright usr/share/doc/heart-monitor/changelog.gz; do
    grep -q " \./$file\$" <<<"$contents" || fail "the package lacks /$file"
done
# dpkg would silently take over files that some other install left there.
files=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }')
for file in $files; do
    [[ ! -e $file ]] || skip "$file exists already; installing the package would replace it"
done

echo "== lintian"
lintian --fail-on error,warning --display-info "$deb" 2>&1 || fail "lintian reports errors or warnings"
echo "lintian: no errors or warnings"

echo "== installing"
work=$(mktemp -d)
cleanup() {
    if dpkg-query -W -f='${Status}' heart-monitor 2>/dev/null | grep -q 'installed'; then
        dpkg -r heart-monitor >/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
dpkg -i "$deb" || fail "dpkg -i failed (are its dependencies installed? $depends)"
program=$(dpkg -L heart-monitor | grep '/bin/heart-monitor$')

echo "== $program --version"
shown=$("$program" --version)
echo "$shown"
[[ $shown == "heart-monitor $version" ]] || fail "--version shows '$shown', the package is $version"

echo "== $program --analyze (12 s of the demo heart at 60 per minute)"
"$makewav" "$work/demo.wav" 12 60
# No platform given: the program chooses offscreen itself, from the installed plugins.
env -u QT_QPA_PLATFORM -u DISPLAY "$program" --analyze "$work/demo.wav" --notch 50 >"$work/beats.csv"
cat "$work/beats.csv"
head -n1 "$work/beats.csv" | grep -qx 'time_ms,event,column,heart_rate,trigger_level,comment,signal_ms,class' ||
    fail "the beat log has no header"
# After the first sweep (6 s) each beat shows 60 per minute, give or take 2.
awk -F, '$2 == "beat" && $1 > 6500 { n++; if ($4 < 58 || $4 > 62) bad++ }
    END { exit !(n >= 4 && bad == 0) }' "$work/beats.csv" ||
    fail "the analysis does not show the demo's 60 beats per minute"
# A record only libbiosig reads, through the installed child.
gdf=$src/../shared/repro/valid-ok.gdf
if [[ -f $gdf ]]; then
    echo "== $program --analyze $gdf --summary"
    "$program" --analyze "$gdf" --summary || fail "the installed program cannot read a GDF record"
fi
if command -v man >/dev/null; then
    man -w heart-monitor >/dev/null || fail "man does not find the installed manual page"
fi
# The release date, from the changelog's newest entry, in full in both documents.
date_re='[0-9]{4}-[0-9]{2}-[0-9]{2}'
zcat /usr/share/man/man1/heart-monitor.1.gz | head -n1 | grep -Eq "^\.TH HEART-MONITOR 1 \"$date_re\"" ||
    fail "the manual page's date is not a whole date: $(zcat /usr/share/man/man1/heart-monitor.1.gz | head -n1)"
metainfo=/usr/share/metainfo/heart-monitor.metainfo.xml
grep -Eq "<release version=\"$version\" date=\"$date_re\"/>" "$metainfo" ||
    fail "the metadata's release has no whole date: $(grep '<release ' "$metainfo")"
# AppStream's checks, but for the component's id: it is the desktop entry's name, not a
# reversed domain, and stays so for the menus that know it.
if command -v appstreamcli >/dev/null; then
    faults=$(appstreamcli validate --no-net "$metainfo" | grep -E '^[EW]:' |
        grep -v 'cid-desktopapp-is-not-rdns' || true)
    [[ -z $faults ]] || fail "appstreamcli finds fault with $metainfo: $faults"
fi

echo "== removing"
dpkg -r heart-monitor
! dpkg-query -W -f='${Status}' heart-monitor 2>/dev/null | grep -q ' installed$' ||
    fail "the package is still installed"
for file in $files; do
    [[ ! -e $file ]] || fail "$file is left behind"
done
echo "package test passed"
