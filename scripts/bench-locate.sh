#!/usr/bin/env bash
# How `timedisplay locate` compares with the floor of reading the same files: `cat` of every
# prefix's system.reg. Makes 1, 50 and 200 Proton prefixes in Steam's folder of a home of its
# own, each with a system.reg of about the size Proton makes (2.9 MB, some 20,000 keys) that
# records the game, and prints locate's time as a multiple of cat's, with the page cache warm
# and, as root, cold (dropped before each run). A benchmark to read, not a test: nothing fails.
#
#   scripts/bench-locate.sh [PROGRAM]
#
# PROGRAM defaults to the release's build of timedisplay (static; the release-linux preset),
# made in build/rel-linux.
set -euo pipefail
cd "$(dirname "$0")/.."

program=${1:-}
if [ -z "$program" ]; then
    cmake --preset release-linux >/dev/null
    cmake --build --preset release-linux -j"$(nproc)" --target timedisplay >/dev/null
    program=$PWD/build/rel-linux/timedisplay
fi
program=$(realpath "$program")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A 64-bit prefix's system.reg in the shape Wine writes it, keys in Wine's order: the classes,
# the 32-bit view with the game's key, then the system's keys.
make_system_reg() {
    awk 'BEGIN {
        print "WINE REGISTRY Version 2"
        print ";; All keys relative to \\\\Machine"
        print ""
        print "#arch=win64"
        for (i = 0; i < 9000; i++) {
            printf "\n[Software\\\\Classes\\\\CLSID\\\\{%08X-1A2B-3C4D-5E6F-%012X}\\\\InprocServer32] 1700000000\n", i * 7919, i
            printf "#time=1da1b2c3d4e5f60\n@=\"C:\\\\windows\\\\system32\\\\module%d.dll\"\n\"ThreadingModel\"=\"Both\"\n", i
        }
        for (i = 0; i < 2200; i++) {
            printf "\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Component%d] 1700000000\n", i
            printf "#time=1da1b2c3d4e5f60\n\"Version\"=dword:%08x\n\"Data\"=hex:00,11,22,33,44,55,66,77,88,99,aa,bb,cc,dd,ee,ff,\\\n  00,11,22,33,44,55,66,77\n", i
        }
        for (i = 0; i < 2200; i++) {
            printf "\n[Software\\\\Wow6432Node\\\\Classes\\\\.ext%d] 1700000000\n", i
            printf "#time=1da1b2c3d4e5f60\n@=\"file%d\"\n\"Content Type\"=\"application/x-type-%d\"\n", i, i
        }
        print "\n[Software\\\\Wow6432Node\\\\ZEVUREDE6DO\\\\DE6ZE] 1700000000"
        print "#time=1da1b2c3d4e5f60\n\"installdir\"=\"C:\\\\Games\\\\ZEVUREDE6DO\\\\\""
        for (i = 0; i < 3300; i++) {
            printf "\n[System\\\\CurrentControlSet\\\\Services\\\\Service%d] 1700000000\n", i
            printf "#time=1da1b2c3d4e5f60\n\"ImagePath\"=str(2):\"%%SystemRoot%%\\\\system32\\\\svc%d.exe\"\n\"Start\"=dword:00000003\n", i
        }
    }'
}

make_system_reg >"$work/system.reg"
size=$(stat -c %s "$work/system.reg")

# The home for count prefixes, made once and added to as count grows.
home=$work/home
compatdata=$home/.local/share/Steam/steamapps/compatdata
made=0
make_prefixes() {
    while [ "$made" -lt "$1" ]; do
        local prefix=$compatdata/$((1000 + made))/pfx
        mkdir -p "$prefix/drive_c/Games/ZEVUREDE6DO" "$prefix/dosdevices"
        ln -s ../drive_c "$prefix/dosdevices/c:"
        cp "$work/system.reg" "$prefix/system.reg"
        made=$((made + 1))
    done
}

now() { date +%s%N; }

# Nanoseconds for runs of the command, all of them together.
time_runs() {
    local runs=$1
    shift
    local start
    start=$(now)
    for ((run = 0; run < runs; run++)); do
        "$@" >/dev/null 2>&1 || true
    done
    echo $(($(now) - start))
}

can_drop_caches() {
    [ "$(id -u)" -eq 0 ] && [ -w /proc/sys/vm/drop_caches ]
}

drop_caches() {
    sync
    echo 3 >/proc/sys/vm/drop_caches
}

# The best of three single runs, each after the page cache was dropped.
time_cold() {
    local best=
    for _ in 1 2 3; do
        drop_caches
        local took
        took=$(time_runs 1 "$@")
        if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
    done
    echo "$best"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
ms() { awk -v n="$1" -v runs="$2" 'BEGIN { printf "%.1f", n / runs / 1e6 }'; }

locate() { HOME=$home WINEPREFIX= "$program" locate; }
cat_all() { cat "$compatdata"/*/pfx/system.reg; }

echo "timedisplay locate against cat of the same system.reg files ($size bytes each)"
echo "program: $program"
can_drop_caches || echo "cold: skipped, dropping the page cache needs root"
printf '%-9s %-6s %10s %12s %8s\n' prefixes cache "cat ms" "locate ms" ratio
for count in 1 50 200; do
    make_prefixes "$count"
    # About two seconds of cat at each size, so that one run's noise does not decide.
    runs=$((400 / count))
    cat_all >/dev/null
    locate >/dev/null 2>&1 || true
    catWarm=$(time_runs "$runs" cat_all)
    locateWarm=$(time_runs "$runs" locate)
    printf '%-9s %-6s %10s %12s %8s\n' "$count" warm "$(ms "$catWarm" "$runs")" \
        "$(ms "$locateWarm" "$runs")" "$(ratio "$locateWarm" "$catWarm")"
    if can_drop_caches; then
        catCold=$(time_cold cat_all)
        locateCold=$(time_cold locate)
        printf '%-9s %-6s %10s %12s %8s\n' "$count" cold "$(ms "$catCold" 1)" \
            "$(ms "$locateCold" 1)" "$(ratio "$locateCold" "$catCold")"
    fi
done
