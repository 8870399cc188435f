#!/usr/bin/env bash
# Builds everything from scratch and runs every test: the native tests, the same tests built
# for Windows under Wine, the import check and the end-to-end driver of the real window.
# As root it installs what is missing, then runs the tests as an unprivileged user on a copy
# of the tree: root may write read-only files, which would hide the read-only checks.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

if [ "$(id -u)" -eq 0 ]; then
    scripts/install-deps.sh
    user=timedisplay-test
    id "$user" >/dev/null 2>&1 || useradd --create-home --shell /bin/bash "$user"
    work=$(mktemp -d /tmp/timedisplay-test.XXXXXX)
    trap 'rm -rf "$work"' EXIT
    tar --exclude=./build --exclude=./dist --exclude=./.git -cf - . | tar -C "$work" -xf -
    chown -R "$user:" "$work"
    status=0
    runuser -u "$user" -- env -i PATH="$PATH" HOME="/home/$user" LANG=C.UTF-8 \
        bash "$work/scripts/test.sh" || status=$?
    exit $status
fi

scripts/install-deps.sh
jobs=$(nproc)
# The real Wine prefixes of the native tests: made by the first build's ctest, shared by the rest.
export TIME_DISPLAY_WINE_PREFIXES="$here/build/wine-prefixes"

echo "== native build and tests"
cmake -S . -B build/native -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/native -j"$jobs" >/dev/null
(cd build/native && ctest --output-on-failure -j"$jobs")

# The same native tests with AddressSanitizer and UndefinedBehaviorSanitizer, built by g++ and
# by clang++; the clang build also has the fuzz targets, each given a short run.
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
for compiler in g++ clang++; do
    echo "== native tests with the sanitizers ($compiler)"
    fuzz=OFF
    [ "$compiler" = clang++ ] && fuzz=ON
    cmake -S . -B "build/sanitize-$compiler" -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_CXX_FLAGS="$sanitize" \
        -DTIME_DISPLAY_FUZZ=$fuzz >/dev/null
    cmake --build "build/sanitize-$compiler" -j"$jobs" >/dev/null
    (cd "build/sanitize-$compiler" && ctest --output-on-failure -j"$jobs")
done
echo "== fuzzing detection and the registry lookup"
mkdir -p build/fuzz
for target in detect_fuzz lookup_fuzz; do
    mkdir -p "build/fuzz/$target"
    if ! "build/sanitize-clang++/tests/$target" -max_total_time=30 -max_len=8192 \
        -artifact_prefix="build/fuzz/$target-" "build/fuzz/$target" >"build/fuzz/$target.log" 2>&1; then
        tail -n 40 "build/fuzz/$target.log"
        echo "$target found a fault: the input is in build/fuzz" >&2
        exit 1
    fi
    echo "$target: $(grep -E '^#[0-9]+[[:space:]]+DONE' "build/fuzz/$target.log")"
done

echo "== Windows build (32-bit, mingw-w64)"
cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/win32 -j"$jobs" >/dev/null

echo "== release: built twice in two folders, compared byte for byte"
scripts/check-release.sh

echo "== Windows tests under Wine"
. scripts/wine-env.sh
prefix_root=$(mktemp -d /tmp/timedisplay-wine.XXXXXX)
trap 'stop_wine; rm -rf "$prefix_root"' EXIT
unset DISPLAY # a private display: no windows pop up on the desktop
start_wine "$prefix_root/prefix"
(cd build/win32 && ctest --output-on-failure -j"$jobs" --timeout 300)
