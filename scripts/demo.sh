# Sourced by scripts/run.sh and scripts/screenshots.sh: the made-up game they show the tool on.
# make_demo_target FILE writes a sparse stand-in for QV6.exe; make_demo_prefix PREFIX puts one
# in a Wine prefix of its own, records it there as the game's setup would, and gives the prefix
# Wine's fonts. Needs scripts/wine-env.sh.

# Holds only the unpatched bytes of the first patched place; the second is zeros in the
# unpatched game, as the sparse rest is here. A known build without the patch, then, at the
# game's full size, taking no room on the disk.
make_demo_target() {
    local target=$1
    mkdir -p "$(dirname "$target")"
    rm -f "$target"
    printf '\x0f\xbf\x3c\xb5\x08\xed\x24\x02' |
        dd of="$target" bs=1 seek=$((0xAEE60)) conv=notrunc status=none
    truncate -s $((0x5A6000)) "$target"
}

make_demo_prefix() {
    export WINEPREFIX=$1
    mkdir -p "$WINEPREFIX"
    make_demo_target "$WINEPREFIX/drive_c/Games/ZEVUREDE6DO/QV6.exe"
    # The game's setup is 32-bit, so its entry lives in the 32-bit view of the registry. wine
    # reg runs a reg.exe from the current folder first: run it from one that holds none.
    (cd "$(dirname "$WINEPREFIX")" && wine reg add 'HKLM\Software\ZEVUREDE6DO\DE6ZE' \
        /v installdir /d 'C:\Games\ZEVUREDE6DO\' /f /reg:32 >/dev/null 2>&1)
    add_wine_fonts
}
