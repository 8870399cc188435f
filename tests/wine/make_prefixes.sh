#!/usr/bin/env bash
# Makes the real Wine prefixes that the native timedisplay is tested against, each with the
# game recorded by Wine itself:
#   win64          64-bit, `wine reg add /reg:32` (a REG_SZ), and a decoy in the 64-bit view
#   win64-expand   a copy of win64, the folder rewritten as REG_EXPAND_SZ by a Win32 program
#   win32          32-bit (WINEARCH=win32), `wine reg add /reg:32`
#   win32-binary   a copy of win32, the folder rewritten as REG_BINARY by the same program
# Usage: make_prefixes.sh OUT SET_INSTALL_DIR_EXE
# Made once: a second run finds them and only makes sure that no wineserver of theirs runs.
set -Eeuo pipefail
out=$1
helper=$2
layout=1 # bumped when the prefixes change, so that old ones are made again

export WINEDEBUG=-all
# No Mono or Gecko downloads, no menu entries, no debugger, no window.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
unset DISPLAY WAYLAND_DISPLAY
# Wine links the prefix's user folders to the home's: give it one of its own.
export HOME="$out/home"

stop_all() {
    for prefix in win64 win64-expand win32 win32-binary; do
        [ -d "$out/$prefix" ] && WINEPREFIX="$out/$prefix" wineserver -w 2>/dev/null || true
    done
}

if [ "$(cat "$out/.layout" 2>/dev/null)" = "$layout" ]; then
    stop_all
    exit 0
fi

rm -rf "$out"
mkdir -p "$HOME"
# To the script's own stderr (fd 3), also when the command that failed had its output in a log.
exec 3>&2
trap 'echo "making the prefixes failed; Wine said:" >&3; tail -n 20 "$out"/*.log >&3' ERR
cd "$out" # wine reg runs a reg.exe from the current folder first: there is none here

# wine and hex of UTF-8 text, for the helper.
in_prefix() {
    local prefix=$1
    shift
    WINEPREFIX="$out/$prefix" "$@"
}
hex() { printf '%s' "$1" | od -An -v -tx1 | tr -d ' \n'; }
key='HKLM\Software\ZEVUREDE6DO\DE6ZE'

boot() {
    local prefix=$1 arch=$2
    in_prefix "$prefix" env WINEARCH="$arch" wineboot -i >"$out/$prefix.log" 2>&1 </dev/null
    in_prefix "$prefix" wineserver -w
}
# Both at once: each takes a while.
boot win64 win64 &
boot64=$!
boot win32 win32 &
boot32=$!
wait $boot64
wait $boot32

# Copies share their files with the original, all but the registry's, which Wine rewrites
# in place.
copy_prefix() {
    cp -al "$out/$1" "$out/$2"
    for file in "$out/$2"/*.reg; do
        cp "$file" "$file.own" && mv "$file.own" "$file"
    done
}
copy_prefix win64 win64-expand
copy_prefix win32 win32-binary

record() {
    local prefix=$1
    shift
    in_prefix "$prefix" "$@" >>"$out/$prefix.log" 2>&1 </dev/null
}
record win64 wine reg add "$key" /v installdir /d 'C:\Games\ZEVUREDE6DO\' /f /reg:32
record win64 wine reg add "$key" /v installdir /d 'C:\Decoy\' /f /reg:64
record win32 wine reg add "$key" /v installdir /d 'C:\Program Files\ZEVUREDE6DO\' /f /reg:32
record win64-expand wine "$helper" expand "$(hex 'C:\Spiele\Zeitanzeige-Ωμέγα-时间\')"
record win32-binary wine "$helper" binary "$(hex 'C:\Games\ZEVUREDE6DO\')00"
# The registry reaches system.reg when the server shuts down; the tests read it after that.
stop_all
echo "$layout" >"$out/.layout"
