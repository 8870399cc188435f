#!/usr/bin/env bash
# Builds the release in fresh build folders and leaves in dist/ the archive of both Windows
# programs with the player's documents, TimeDisplayInstaller-<version>-win32.zip; the tarball
# of the Linux command line, linked statically, with its manual page, its bash completion and
# the player's documents, timedisplay-<version>-linux-x86_64.tar.gz; and SHA256SUMS, which
# lists both. The bytes depend only on the sources and Debian's tools: the same commit built
# anywhere, in any folder and at any time, gives the same programs and the same packages.
#
# The time stamped into the exes and the packages' entries is SOURCE_DATE_EPOCH when it is set,
# else the commit's time, else (sources without git, such as an unpacked archive of them) the
# newest modification time among the files.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

scripts/install-deps.sh

if [ -e .git ]; then
    # An archive made with uncommitted changes would not be the commit's archive.
    if [ -n "$(git status --porcelain)" ]; then
        echo "release: the tree has uncommitted changes; commit them first:" >&2
        git status --short >&2
        exit 1
    fi
    : "${SOURCE_DATE_EPOCH:=$(git log -1 --format=%ct)}"
    echo "Release of commit $(git rev-parse --short HEAD)"
fi
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(find . -path ./build -prune -o -path ./dist -prune -o -type f \
        -printf '%T@\n' | sort -n | tail -n1 | cut -d. -f1)
fi
# ld stamps the exes with it, cpack the packages' entries. A ZIP archive keeps local times, hence UTC;
# and no compiler or flags from the caller's environment may reach the build.
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C
unset CC CXX CFLAGS CXXFLAGS CPPFLAGS LDFLAGS MAKEFLAGS
echo "Time stamp: $SOURCE_DATE_EPOCH ($(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC'))"

# The folders of the presets release-win32 and release-linux (CMakePresets.json).
build=build/rel-win32
linux=build/rel-linux
rm -rf "$build" "$linux" dist/TimeDisplayInstaller-*.zip dist/timedisplay-*.tar.gz dist/SHA256SUMS
cmake --preset release-win32 >/dev/null
cmake --build --preset release-win32 -j"$(nproc)" >/dev/null

# Every build keeps its programs in its own folder; the release's copies go to dist/.
mkdir -p dist
for program in TimeDisplayInstaller.exe timedisplay.exe; do
    cp "$build/$program" dist/
    program=dist/$program
    cmake -DOBJDUMP=i686-w64-mingw32-objdump -DPROGRAM="$program" \
        -P cmake/check_imports.cmake >/dev/null
done

# fakeroot: the archive records each file's owner, which is then 0 whoever packs it.
(cd "$build" && fakeroot cpack -B "$here/$build/package" >/dev/null)
cp "$build"/package/TimeDisplayInstaller-*-win32.zip dist/

# The Linux command line, linked statically (cmake/linux.cmake): it may need no shared library,
# not even the dynamic loader, so that it runs on any x86_64 Linux.
cmake --preset release-linux >/dev/null
cmake --build --preset release-linux -j"$(nproc)" >/dev/null
if readelf -l -d "$linux/timedisplay" | grep -E 'INTERP|NEEDED'; then
    echo "release: $linux/timedisplay needs the shared libraries above" >&2
    exit 1
fi
(cd "$linux" && fakeroot cpack -B "$here/$linux/package" >/dev/null)
cp "$linux"/package/timedisplay-*-linux-*.tar.gz dist/

(cd dist && sha256sum TimeDisplayInstaller-*.zip timedisplay-*.tar.gz >SHA256SUMS)

ls -l dist/TimeDisplayInstaller.exe dist/timedisplay.exe "$linux/timedisplay" \
    dist/TimeDisplayInstaller-*.zip dist/timedisplay-*.tar.gz
cat dist/SHA256SUMS
