# Sourced by the scripts that run the Windows programs: a private X display and Wine prefix.
# start_wine PREFIX starts Xvfb (unless a display is given) and boots the prefix; stop_wine
# stops only this prefix's wineserver and this display; add_wine_fonts gives the prefix Wine's
# own fonts.

export WINEDEBUG=-all
# No Mono or Gecko downloads, and no debugger: a crash fails its test at once.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
xvfb_pid=""

start_xvfb() {
    local fd_file
    fd_file=$(mktemp)
    Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp >"$fd_file" 2>/dev/null &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$fd_file" ] && break
        sleep 0.1
    done
    export DISPLAY=":$(head -n1 "$fd_file")"
    rm -f "$fd_file"
}

start_wine() {
    export WINEPREFIX="$1"
    [ -n "${DISPLAY:-}" ] || start_xvfb
    # wine reg and wineboot run programs from the current folder first: run them from one
    # that holds none of ours.
    # A persistent server first, so that the helper processes the boot starts stay up for the
    # whole run with their output on /dev/null: started later by a test, they would inherit
    # its output pipe and keep ctest waiting for it to close.
    mkdir -p "$WINEPREFIX"
    wineserver -p
    (cd "$(dirname "$WINEPREFIX")" && wineboot -i >/dev/null 2>&1 </dev/null)
    # Wine closes its desktop process a while after the last window goes, and bringing it
    # back costs seconds on every later start: a minimised window keeps it up.
    (cd "$(dirname "$WINEPREFIX")" && wine start /min notepad >/dev/null 2>&1 </dev/null)
}

# Debian's Wine does not find Wine's own fonts where fonts-wine puts them, so a prefix draws
# its caption buttons as the plain letters that stand for them in Marlett. Copied into the
# prefix's Fonts folder, they are found.
add_wine_fonts() {
    local fonts="$WINEPREFIX/drive_c/windows/Fonts"
    mkdir -p "$fonts"
    cp /usr/share/wine/fonts/* "$fonts/"
}

stop_wine() {
    [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
