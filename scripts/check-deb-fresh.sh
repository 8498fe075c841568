#!/usr/bin/env bash
# Checks the Debian package on a fresh Debian 12 in a throw-away root: installs it with
# apt (which must find every dependency), starts the installed program as an ordinary
# user, removes the package and checks that none of its files stayed behind.
#
#   sudo scripts/check-deb-fresh.sh [build/velquist_<version>_<arch>.deb] [ROOT]
#
# Needs root and debootstrap; the root (default /var/tmp/vq-install/bookworm) is made by
# debootstrap from Debian's packages on first use and reused after that.
set -euo pipefail
cd "$(dirname "$0")/.."
deb=${1:-$(ls build/velquist_*.deb | head -n 1)}
root=${2:-/var/tmp/vq-install/bookworm}
[ "$(id -u)" -eq 0 ] || { echo "run as root" >&2; exit 2; }

if [ ! -x "$root/usr/bin/apt-get" ]; then
    mkdir -p "$root"
    debootstrap --variant=minbase bookworm "$root"
fi
# The root's own package lists and the host's name server; /proc for apt and Qt.
cp /etc/resolv.conf "$root/etc/resolv.conf"
mountpoint -q "$root/proc" || mount -t proc proc "$root/proc"
trap 'umount "$root/proc" 2>/dev/null || true' EXIT
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }

echo "== a fresh root: velquist and its libraries are not there"
in_root dpkg-query -W velquist 2>/dev/null && { echo "velquist already installed in $root" >&2; exit 1; }
# Left from an earlier run of this script: gone again, so that apt must find them.
in_root env DEBIAN_FRONTEND=noninteractive apt-get autoremove --purge -y -q >/dev/null
if in_root dpkg-query -W libqt6core6 >/dev/null 2>&1; then echo "Qt is already in $root" >&2; exit 1; fi

# One round: install with apt (options: extra apt-get options), start as a user, remove.
round() {
    echo "== apt install ./$(basename "$deb") $*"
    in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$@" "/tmp/$(basename "$deb")"
    in_root dpkg -L velquist | sort > /tmp/velquist-files.txt
    echo "installed $(wc -l < /tmp/velquist-files.txt) paths"

    echo "== velquist starts for an ordinary user and keeps its data in ~/.local/share/velquist"
    in_root id engineer >/dev/null 2>&1 || in_root useradd -m engineer
    in_root su engineer -s /bin/sh -c 'cd; rm -rf .local/share/velquist
        QT_QPA_PLATFORM=offscreen velquist > /tmp/velquist.log 2>&1 & pid=$!
        for i in $(seq 50); do [ -d .local/share/velquist ] && break; sleep 0.2; done
        sleep 1; kill $pid; wait $pid 2>/dev/null
        cat /tmp/velquist.log
        test -d .local/share/velquist && echo "data folder: $HOME/.local/share/velquist"'
    if in_root sh -c 'ls /usr/bin/Init 2>/dev/null'; then echo "the program wrote into /usr/bin" >&2; exit 1; fi
    if in_root test -x /usr/bin/velquist-cli; then
        in_root velquist-cli --help | head -n 3
        in_root sh -c 'command -v man >/dev/null && man -P cat velquist-cli | head -n 5 || true'
    fi

    echo "== dpkg -r velquist"
    in_root dpkg -r velquist
    left=0
    while read -r path; do
        [ -z "$path" ] && continue
        if in_root test -f "$path" -o -L "$path"; then
            echo "left behind: $path"
            left=1
        fi
    done < /tmp/velquist-files.txt
    [ $left -eq 0 ] || exit 1
    if in_root dpkg-query -W velquist 2>/dev/null; then echo "dpkg still knows velquist" >&2; exit 1; fi
    echo "removed, nothing left behind"
}

cp "$deb" "$root/tmp/"
in_root apt-get update -q
# First with the bare dependencies, then as "apt install" does by default (with the
# recommended packages).
round --no-install-recommends
in_root env DEBIAN_FRONTEND=noninteractive apt-get autoremove --purge -y -q
round
echo "== the package installed, ran and went away cleanly"
