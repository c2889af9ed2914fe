#!/usr/bin/env bash
# Proves the README's Build from source on a fresh, minimal Debian 12: bootstraps one with
# debootstrap from the mirror that this machine's apt sources name, copies the tree's tracked
# files into it, and runs there exactly that section's apt-get line and its two commands;
# then checks the demo's six missions and that the test run passed. Needs root, debootstrap
# and a network path to that mirror.
#
#     tools/fresh_debian.sh [ROOT]     (an empty directory to build the system in, made when
#                                       missing; a new one under /var/tmp unless given;
#                                       removed at the end)
set -euo pipefail
cd "$(dirname "$0")/.."
command -v debootstrap >/dev/null || { echo "fresh_debian.sh needs debootstrap (apt-get install debootstrap)" >&2; exit 1; }
[ "$(id -u)" = 0 ] || { echo "fresh_debian.sh needs root, for debootstrap and chroot" >&2; exit 1; }

# The mirror of the main archive, as this machine's own sources name it (deb822 or one-line).
mirror=$(
    {
        cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '
            /^URIs:/ { uri = $2 } /^Suites:/ { suites = $0 }
            /^$/ { if (suites ~ /[ ]bookworm([ ]|$)/) print uri; uri = suites = "" }
            END { if (suites ~ /[ ]bookworm([ ]|$)/) print uri }' || true
        awk '$1 == "deb" && $3 == "bookworm" { print $2 }' /etc/apt/sources.list 2>/dev/null || true
    } | head -n 1
)
[ -n "$mirror" ] || { echo "no Debian 12 (bookworm) mirror in this machine's apt sources" >&2; exit 1; }

root=${1:-$(mktemp -d /var/tmp/tavrelin-debian.XXXXXX)}
mkdir -p "$root"
# The system's root directory: every user of it (apt's _apt, nobody in the tests) reaches it.
chmod 0755 "$root"
mounts=(proc sys dev/pts dev)
cleanup() {
    for mount in "${mounts[@]}"; do
        umount "$root/$mount" 2>/dev/null || true
    done
    # Only once nothing of the host is mounted inside.
    if ! findmnt -rn -o TARGET | grep -q "^$root/"; then
        rm -rf --one-file-system "$root"
    fi
}
trap cleanup EXIT

echo "== debootstrap --variant=minbase bookworm from this machine's mirror"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.log" 2>&1 || { cat "$root.log"; rm -f "$root.log"; exit 1; }
rm -f "$root.log"
# The machine's own apt settings and name resolution; the README's apt-get line as it
# is written there, answered yes.
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp -r /etc/apt/apt.conf.d/. "$root/etc/apt/apt.conf.d/"
echo 'APT::Get::Assume-Yes "true";' >"$root/etc/apt/apt.conf.d/90tavrelin-yes"
mount -t proc proc "$root/proc"
mount -t sysfs sys "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mkdir -p "$root/src/tavrelin"
git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$root/src/tavrelin"

# Build from source: its apt-get line, then the two commands of its first code block.
quick_start=$(sed -n '/^## Build from source/,/^## /p' README.md)
install=$(grep -o 'apt-get install [^`]*' <<<"$quick_start" | head -n 1)
commands=$(awk '/^```sh/ { inside = 1; next } /^```/ { if (inside) exit } inside' <<<"$quick_start")
if [ -z "$install" ] || [ "$(wc -l <<<"$commands")" != 2 ]; then
    echo "README's Build from source is not an apt-get line and two commands" >&2
    exit 1
fi
in_debian() {
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive /bin/sh -c "$1"
}
echo "== $install"
in_debian "apt-get update -q >/dev/null && $install >/dev/null"
log=$root/quick-start.log
while IFS= read -r command; do
    echo "== $command"
    in_debian "cd /src/tavrelin && $command" >>"$log" 2>&1 || { cat "$log"; exit 1; }
done <<<"$commands"

missions=$(find "$root/src/tavrelin/build/demo/MISSIONS" -name 'almap*.alm' | wc -l)
[ "$missions" = 6 ] || { cat "$log"; echo "the demo wrote $missions missions, not 6" >&2; exit 1; }
grep -E "^100% tests passed, 0 tests failed out of [0-9]+" "$log" || { cat "$log"; exit 1; }
echo "the README's Build from source works on a fresh Debian 12: 6 missions in build/demo/MISSIONS"
