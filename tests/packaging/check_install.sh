#!/bin/sh
# Installs the build into a temporary prefix and checks what a desktop and a user get:
# the files in their places, the menu entry, AppStream data and manual page valid, and the
# installed program keeping its data in the user's folder, not in bin/.
#   check_install.sh BUILD_DIR HAS_CLI(0|1) HAS_SIM(0|1)
set -eu
build=$1
has_cli=$2
has_sim=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }
has_file() { [ -f "$prefix/$1" ] || fail "not installed: $1"; }

cmake --install "$build" --prefix "$prefix" >/dev/null

[ -x "$prefix/bin/velquist" ] || fail "bin/velquist missing or not executable"
has_file share/velquist/Inverter/KL850.dat
app=org.velquist.Velquist
desktop=$prefix/share/applications/$app.desktop
metainfo=$prefix/share/metainfo/$app.metainfo.xml
has_file share/applications/$app.desktop
has_file share/metainfo/$app.metainfo.xml
has_file share/icons/hicolor/scalable/apps/$app.svg
for size in 16 24 32 48 64 128 256; do
    png=share/icons/hicolor/${size}x$size/apps/$app.png
    has_file "$png"
    # PNG header: width and height, big-endian, at bytes 16..23.
    dims=$(od -An -tu1 -j16 -N8 "$prefix/$png" | tr -s ' ' | sed 's/^ //')
    side="0 0 $((size / 256)) $((size % 256))"
    [ "$dims" = "$side $side" ] || fail "$png is not ${size}x$size ($dims)"
done
has_file share/doc/velquist/README.md

desktop-file-validate "$desktop" || fail "desktop-file-validate: $desktop"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate: $metainfo"
grep -qx "Icon=$app" "$desktop" || fail "the menu entry names another icon"
exe=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ -x "$prefix/bin/$exe" ] || fail "the menu entry starts $exe, which is not installed"
grep -q "<launchable type=\"desktop-id\">$app.desktop</launchable>" "$metainfo" \
    || fail "the AppStream data names another menu entry"

# The .xls reader, which the programs run as a child, is no command of its own.
[ -x "$prefix/libexec/velquist/velquist-xls-reader" ] || fail "libexec/velquist/velquist-xls-reader missing"

has_file share/doc/velquist/copyright
has_file share/doc/velquist/changelog.gz
grep -q '^License: GPL-3+' "$prefix/share/doc/velquist/copyright" || fail "the copyright file names no GPL-3+ licence"
gzip -t "$prefix/share/doc/velquist/changelog.gz" || fail "changelog.gz is damaged"

# A manual page for every program in bin/, free of warnings in a UTF-8 terminal and in the
# C locale alike (the modify marks fall back to words there).
check_page() {
    page=share/man/man1/$1.1.gz
    has_file "$page"
    for dev in utf8 ascii; do
        warnings=$(gzip -dc "$prefix/$page" | LC_ALL=C groff -man -ww -z -T$dev 2>&1) || fail "groff -T$dev failed on $page"
        [ -z "$warnings" ] || fail "manual page warnings (-T$dev): $warnings"
    done
}
check_page velquist
expected_bin="velquist"
if [ "$has_cli" = 1 ]; then
    [ -x "$prefix/bin/velquist-cli" ] || fail "bin/velquist-cli missing"
    expected_bin="$expected_bin velquist-cli"
    check_page velquist-cli
    QT_QPA_PLATFORM=offscreen "$prefix/bin/velquist-cli" --help >/dev/null \
        || fail "velquist-cli --help failed"
fi
if [ "$has_sim" = 1 ]; then
    [ -x "$prefix/bin/velquist-servo-sim" ] || fail "bin/velquist-servo-sim missing"
    expected_bin="$expected_bin velquist-servo-sim"
    check_page velquist-servo-sim
    "$prefix/bin/velquist-servo-sim" --help >/dev/null || fail "velquist-servo-sim --help failed"
fi
# The installed program, started: its data folder appears in the user's folder (even as
# root, who could write bin/), and bin/ stays as installed.
mkdir "$work/tmp"
XDG_DATA_HOME=$work/xdg TMPDIR=$work/tmp QT_QPA_PLATFORM=offscreen "$prefix/bin/velquist" >"$work/run.log" 2>&1 &
pid=$!
i=0
while [ ! -d "$work/xdg/velquist" ] && [ $i -lt 100 ] && kill -0 $pid 2>/dev/null; do
    sleep 0.1
    i=$((i + 1))
done
kill $pid 2>/dev/null || true
wait $pid 2>/dev/null || true
[ -d "$work/xdg/velquist" ] || fail "the installed program made no data folder: $(cat "$work/run.log")"
[ "$(ls "$prefix/bin" | sort | tr '\n' ' ' | sed 's/ $//')" = "$expected_bin" ] \
    || fail "the installed program wrote into bin/: $(ls "$prefix/bin" | tr '\n' ' ')"
echo "install layout in order"
