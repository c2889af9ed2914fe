#!/usr/bin/env bash
# Builds what users download into dist/: the Windows ZIPs (x86-64, x86), the static Linux
# tarballs (x86-64, arm64, 32-bit ARM from ARMv6 on), the Debian package, the offline page and
# SHA256SUMS, the same bytes from the same commit wherever the checkout lies.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
dist=$src/dist

missing=()
for tool in cmake git python3 gzip tar strip sha256sum x86_64-w64-mingw32-g++-win32 \
    x86_64-w64-mingw32-strip i686-w64-mingw32-g++-win32 i686-w64-mingw32-strip \
    dpkg-buildpackage dpkg-parsechangelog dh emcc node \
    aarch64-linux-gnu-g++ aarch64-linux-gnu-strip arm-linux-gnueabi-g++ arm-linux-gnueabi-strip \
    readelf objdump aarch64-linux-gnu-objdump arm-linux-gnueabi-objdump x86_64-w64-mingw32-objdump \
    i686-w64-mingw32-objdump; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
if ((${#missing[@]})); then
    echo "release.sh needs ${missing[*]}" >&2
    echo "(Debian: apt-get install cmake git python3 g++-mingw-w64-x86-64-win32 g++-mingw-w64-i686-win32 dpkg-dev" \
        "debhelper emscripten nodejs g++-aarch64-linux-gnu g++-arm-linux-gnueabi)" >&2
    exit 1
fi
# What is released is a commit: a change not committed would go out under its name and time.
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "release.sh builds commits only; commit or stash these first:" >&2
    git status --short --untracked-files=no >&2
    exit 1
fi
if [ ! -d web/node_modules/acorn ]; then
    echo "release.sh needs the page's npm packages: npm ci --prefix web" >&2
    exit 1
fi

# Every timestamp in every archive is the commit's; nothing depends on the clock, the time
# zone, the locale, the user or the directory.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export TZ=UTC LC_ALL=C
umask 022
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Each binary is built by its preset of CMakePresets.json (the release-* ones), which holds
# every flag it is built with, hardening included, in build-release/PRESET, made anew.
builds=$src/build-release
rm -rf "$builds"
release_build() {
    cmake --preset "$1" >/dev/null
    cmake --build --preset "$1" >/dev/null
}

echo "== Linux, static"
release_build release-linux-x86_64
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$builds/release-linux-x86_64/CMakeCache.txt")

# The package's own version, with its Debian revision (1.1-2 for a packaging fix); only its
# upstream part must be the project's.
package_version=$(dpkg-parsechangelog -S Version)
if [ "${package_version%-*}" != "$version" ]; then
    echo "debian/changelog is at $package_version, CMakeLists.txt at $version: add a changelog entry" >&2
    exit 1
fi
# One release date: CHANGELOG.md's entry for the version, which dates the manual page in the
# tarball and in the package, and debian/changelog's first entry for it.
release_date=$(sed -n "s/^## \[${version//./\\.}\] - \([0-9-]*\)$/\1/p" CHANGELOG.md)
debian_date=$(date -u -d "@$(dpkg-parsechangelog -S Timestamp --from "$version-1" --to "$version-1")" +%F)
if [ -z "$release_date" ] || [ "$release_date" != "$debian_date" ]; then
    echo "CHANGELOG.md dates $version ${release_date:-nowhere}, debian/changelog's $version-1 $debian_date: give both one date" >&2
    exit 1
fi

# Linux on ARM, static: arm64, and 32-bit ARM from ARMv6 on (armel code, which ARMv6 runs).
echo "== Linux on ARM, static"
release_build release-linux-arm64
release_build release-linux-armv6

echo "== Windows"
release_build release-windows-x86_64

# The 32-bit Windows exe: 32-bit Windows, and Windows 10 on ARM, which emulates only x86.
echo "== Windows, 32-bit"
release_build release-windows-x86

echo "== the offline page"
release_build release-web

# What each binary is hardened with, read before strip takes the symbols that show its
# canaries and fortified calls.
tools/check_hardening.py --static "$builds"/release-linux-*/tavrelin
tools/check_hardening.py "$builds"/release-windows-*/tavrelin.exe

rm -rf "$dist"
mkdir -p "$dist"
cp "$builds/release-web/tavrelin.html" "$dist/tavrelin-$version.html"
stage=$work/stage
mkdir -p "$stage"

# Fixed times, owners and order for whatever goes into an archive.
settle() {
    find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# zip_windows BUILD STRIP NAME: BUILD's exe, read-me and licence into dist/NAME.
zip_windows() {
    local win=$stage/$3
    mkdir -p "$win"
    "$2" -o "$win/tavrelin.exe" "$1/tavrelin.exe"
    cp "$1/READ-ME.txt" "$win/READ-ME.txt"
    cp "$1/LICENSE.txt" "$win/LICENSE.txt"
    python3 - "$win" "$dist/$3" <<'PY'
import os, sys, time, zipfile
folder, out = sys.argv[1], sys.argv[2]
stamp = time.gmtime(max(int(os.environ["SOURCE_DATE_EPOCH"]), 315532800))[:6]
with zipfile.ZipFile(out, "w") as archive:
    for name in sorted(os.listdir(folder)):
        info = zipfile.ZipInfo(name, date_time=stamp)
        info.compress_type = zipfile.ZIP_DEFLATED
        info.create_system = 3
        info.external_attr = (0o100755 if name.endswith(".exe") else 0o100644) << 16
        with open(os.path.join(folder, name), "rb") as f:
            archive.writestr(info, f.read(), compresslevel=9)
PY
}

echo "== tavrelin-$version-windows-x86_64.zip"
zip_windows "$builds/release-windows-x86_64" x86_64-w64-mingw32-strip "tavrelin-$version-windows-x86_64.zip"

echo "== tavrelin-$version-windows-x86.zip"
zip_windows "$builds/release-windows-x86" i686-w64-mingw32-strip "tavrelin-$version-windows-x86.zip"

# Each static build in a tarball: its name's machine, its build, its strip.
for linux in "x86_64 strip" "arm64 aarch64-linux-gnu-strip" "armv6 arm-linux-gnueabi-strip"; do
    read -r machine strip_tool <<<"$linux"
    build=$builds/release-linux-$machine
    top=tavrelin-$version-linux-$machine
    echo "== $top.tar.gz"
    lin=$stage/$top
    mkdir -p "$lin"
    "$strip_tool" -o "$lin/tavrelin" "$build/tavrelin"
    cp "$build/tavrelin.1" "$build/README.txt" LICENSE "$lin/"
    chmod 0755 "$lin/tavrelin"
    settle "$lin"
    tar --sort=name --owner=0 --group=0 --numeric-owner --format=gnu -C "$stage" -cf - "$top" |
        gzip -9n >"$dist/$top.tar.gz"
done

echo "== tavrelin_${package_version}_amd64.deb"
# Built the Debian way, by dpkg-buildpackage and debhelper from debian/, in a copy of the
# tree's tracked files; its tests are CI's. Its timestamps are debian/changelog's, the files
# copied from the tree's included, whenever they were checked out.
package=$work/package
mkdir -p "$package/tavrelin-$version"
git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$package/tavrelin-$version"
find "$package/tavrelin-$version" -exec touch -h -d "@$(dpkg-parsechangelog -S Timestamp)" {} +
(cd "$package/tavrelin-$version" &&
    env -u SOURCE_DATE_EPOCH DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -us -uc -b >"$package/build.log" 2>&1) ||
    { cat "$package/build.log"; exit 1; }
cp "$package/tavrelin_${package_version}_amd64.deb" "$dist/"

(cd "$dist" && sha256sum -- *.zip *.tar.gz *.deb *.html >SHA256SUMS)
echo "== dist/"
cat "$dist/SHA256SUMS"
