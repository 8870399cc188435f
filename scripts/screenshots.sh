#!/usr/bin/env bash
# Makes the README's pictures of the real exe under Wine, on a private display, in a Wine
# prefix of its own that holds Wine's fonts and the demo target of scripts/run.sh --demo:
#   docs/window.png            the window at start-up
#   docs/install-message.png   the message box after a click on Install
#   docs/window-144dpi.png     the window at start-up on a display set to 144 DPI (150 %)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

scripts/install-deps.sh
cmake --preset win32-app >/dev/null
cmake --build --preset win32-app -j"$(nproc)" >/dev/null

. scripts/wine-env.sh
. scripts/demo.sh
work=$(mktemp -d /tmp/timedisplay-pictures.XXXXXX)
unset DISPLAY WINEPREFIX # a private display, and never the caller's prefix
trap 'stop_wine; rm -rf "$work"' EXIT
start_xvfb
make_demo_prefix "$work/prefix"
target="$WINEPREFIX/drive_c/Games/ZEVUREDE6DO/QV6.exe"

# Wine's own desktop in one window, which Wine draws whole: caption, buttons and frame. The
# installer's window opens at its top left, and the message box in its middle.
desktop_width=480
desktop_height=240
(cd "$work" && wine explorer /desktop=TimeDisplayPictures,${desktop_width}x${desktop_height} \
    "$here/build/win32-app/TimeDisplayInstaller.exe" >/dev/null 2>&1 &)

# The design's outer size of the window, and the centre of Install in its client area, which
# Wine's frame (3 pixels) and caption (19 more) move down and right.
window_width=430
window_height=130
install_x=$((3 + 280 + 66 / 2))
install_y=$((3 + 19 + 72 + 20 / 2))

# Saves the top left WIDTHxHEIGHT of the display as FILE once it shows more than the desktop
# and has stopped changing: Wine paints a new window in steps.
picture() {
    local width=$1 height=$2 file=$3 last="" now
    for _ in $(seq 100); do
        import -window root -crop "${width}x${height}+0+0" +repage \
            -define png:exclude-chunks=date,time "$work/now.png"
        now=$(sha256sum <"$work/now.png")
        if [ "$now" = "$last" ] && [ "$(identify -format %k "$work/now.png")" -gt 16 ]; then
            cp "$work/now.png" "$file"
            return
        fi
        last=$now
        sleep 0.5
    done
    echo "screenshots: the display did not settle" >&2
    exit 1
}

# Unpatched bytes at the first place: the click has not reached Install yet.
still_unpatched() {
    [ "$(od -An -tx1 -j $((0xAEE60)) -N8 "$target" | tr -d ' \n')" = 0fbf3cb508ed2402 ]
}

picture $window_width $window_height docs/window.png
xdotool mousemove $install_x $install_y click 1
for _ in $(seq 50); do
    still_unpatched || break
    sleep 0.2
done
if still_unpatched; then
    echo "screenshots: the click on Install did not reach the window" >&2
    exit 1
fi
picture $desktop_width $desktop_height docs/install-message.png

# The same window on a display set to 144 DPI: Wine reads LogPixels when its server starts.
wineserver -k
(cd "$work" && wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 \
    /f >/dev/null 2>&1)
wineserver -w
make_demo_target "$target"
large_width=720
large_height=300
(cd "$work" && wine explorer /desktop=TimeDisplayPictures,${large_width}x${large_height} \
    "$here/build/win32-app/TimeDisplayInstaller.exe" >/dev/null 2>&1 &)
# The window's size now follows from the DPI and Wine's frame at that DPI: the picture is the
# desktop less its plain background.
picture $large_width $large_height "$work/large.png"
background=$(convert "$work/large.png" -format "%[pixel:p{$((large_width - 1)),$((large_height - 1))}]" info:)
convert "$work/large.png" -bordercolor "$background" -border 1 -trim +repage \
    -define png:exclude-chunks=date,time docs/window-144dpi.png
echo "Saved docs/window.png, docs/install-message.png and docs/window-144dpi.png" \
    "($(identify -format %wx%h docs/window-144dpi.png))"
