#!/usr/bin/env bash
# Builds the installer and starts it: natively on Windows, under Wine elsewhere.
#   scripts/run.sh          the game as recorded in your own Wine prefix ($WINEPREFIX or ~/.wine)
#   scripts/run.sh --demo   a made-up target in a Wine prefix of its own (build/demo-wine): only
#                           the unpatched bytes at the two patched places of a sparse file
# Without a display it runs on a private one, saves build/screenshot.png and closes again.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

demo=0
case "${1:-}" in
--demo) demo=1 ;;
"") ;;
*) echo "usage: scripts/run.sh [--demo]" >&2; exit 64 ;;
esac

. scripts/demo.sh

case "$(uname -s)" in
MINGW* | MSYS* | CYGWIN*)
    cmake -S . -B build/windows -DTIME_DISPLAY_TESTS=OFF
    cmake --build build/windows --config Release
    if [ $demo -eq 1 ]; then
        make_demo_target build/demo/QV6.exe
        echo "Demo target: $(cygpath -w build/demo/QV6.exe 2>/dev/null || echo build/demo/QV6.exe)"
        echo "Type that path into the box; the demo leaves your registry alone."
    fi
    # A multi-configuration generator (Visual Studio) puts it one folder further down.
    for exe in build/windows/TimeDisplayInstaller.exe build/windows/Release/TimeDisplayInstaller.exe; do
        [ -e "$exe" ] && exec "./$exe"
    done
    echo "run: TimeDisplayInstaller.exe not found under build/windows" >&2
    exit 1
    ;;
esac

scripts/install-deps.sh
cmake --preset win32-app >/dev/null
cmake --build --preset win32-app -j"$(nproc)" >/dev/null
echo "Built build/win32-app/TimeDisplayInstaller.exe"

. scripts/wine-env.sh
if [ $demo -eq 1 ]; then
    make_demo_prefix "$here/build/demo-wine"
    echo "Demo target C:\\Games\\ZEVUREDE6DO\\QV6.exe recorded in $WINEPREFIX"
fi

if [ -n "${DISPLAY:-}" ]; then
    exec wine build/win32-app/TimeDisplayInstaller.exe
fi

# No display: show it on a private one for a moment and keep a picture of it.
start_xvfb
trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
wine explorer /desktop=TimeDisplay,440x140 build/win32-app/TimeDisplayInstaller.exe &
app=$!
sleep 6
import -window root -crop 440x140+0+0 build/screenshot.png 2>/dev/null || true
kill $app 2>/dev/null || true
[ $demo -eq 1 ] && wineserver -k 2>/dev/null || true
echo "No display here: saved build/screenshot.png of the running window."
