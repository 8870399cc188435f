#!/usr/bin/env bash
# Runs the window tests in a Wine prefix of their own, set to a display scale and a frame:
#   window_dpi.sh make PREFIX             boots the prefix, with Wine's own fonts
#   window_dpi.sh run PREFIX DPI CAPTION WINDOW_TESTS.exe
#       LogPixels DPI, and WindowMetrics' CaptionHeight CAPTION (-450 for a 30 px caption;
#       "default" for Wine's own)
#   window_dpi.sh clean PREFIX
# One prefix serves every setting: booting one takes about 20 s, while a setting needs only a
# registry change and a new wineserver, which reads it when it starts.
set -euo pipefail
command=$1
export WINEPREFIX=$2
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
# Wine links the prefix's user folders to the home's: give it one of its own.
export HOME="$WINEPREFIX.home"
mkdir -p "$(dirname "$WINEPREFIX")"
# Wine runs programs from the current folder first: this one holds none of ours.
cd "$(dirname "$WINEPREFIX")"

case $command in
make)
    WINEPREFIX="$WINEPREFIX" wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX" "$HOME"
    mkdir -p "$WINEPREFIX" "$HOME"
    if ! wineboot -i >"$WINEPREFIX.log" 2>&1 </dev/null; then
        tail -n 20 "$WINEPREFIX.log" >&2
        exit 1
    fi
    # Debian's Wine does not find the fonts of fonts-wine by itself; players' Wines do.
    mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
    cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
    wineserver -w
    ;;
run)
    dpi=$3 caption=$4 tests=$5
    caption_line='"CaptionHeight"=-'
    [ "$caption" = default ] || caption_line="\"CaptionHeight\"=\"$caption\""
    printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"LogPixels"=dword:%08x\n\n[HKEY_CURRENT_USER\\Control Panel\\Desktop\\WindowMetrics]\n%s\n' \
        "$dpi" "$caption_line" >"$WINEPREFIX/drive_c/display.reg"
    wine regedit /S 'C:\display.reg' </dev/null
    wineserver -w
    status=0
    TIMEDISPLAY_EXPECTED_DPI=$dpi wine "$tests" --gtest_filter='Window.*' </dev/null || status=$?
    wineserver -w
    exit $status
    ;;
clean)
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX" "$HOME" "$WINEPREFIX.log"
    ;;
*)
    echo "usage: window_dpi.sh make|run|clean PREFIX ..." >&2
    exit 64
    ;;
esac
