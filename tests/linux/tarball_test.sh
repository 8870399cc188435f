#!/usr/bin/env bash
# The release's Linux tarball as a player gets it: what it holds, in one folder named for it;
# a program that needs no shared library (ldd and the ELF headers say so) and runs with an
# empty environment, on a made-up QV6.exe and on a Wine prefix made here; its manual page,
# held to the program's --help; its completion, driven as bash drives it.
# Usage: tarball_test.sh TARBALL
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
tarball=$(realpath "$1")
failed=0
fail() {
    echo "FAILED: $*" >&2
    failed=1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
name=$(basename "$tarball" .tar.gz)
version=${name#timedisplay-}
version=${version%-linux-*}

listed=$(tar -tzf "$tarball" | paste -sd' ')
expected=""
for entry in CHANGELOG.md LICENSE README.txt bin/ bin/timedisplay share/ share/bash-completion/ \
    share/bash-completion/completions/ share/bash-completion/completions/timedisplay \
    share/man/ share/man/man1/ share/man/man1/timedisplay.1; do
    expected+=" $name/$entry"
done
[ "$listed" = "${expected# }" ] || fail "the tarball holds [$listed], expected [${expected# }]"
tar -C "$work" -xzf "$tarball" || exit 1
top=$work/$name
program=$top/bin/timedisplay

# No shared library at all, not even the loader: then it runs wherever the kernel does.
libraries=$(ldd "$program" 2>&1)
case $libraries in
*"statically linked"* | *"not a dynamic executable"*) ;;
*) fail "ldd lists shared libraries: $libraries" ;;
esac
if readelf -l -d "$program" | grep -E 'INTERP|NEEDED' >&2; then
    fail "the program asks for the shared libraries above"
fi

# expect WHAT STATUS LAST_LINE COMMAND...: the command's exit status and last line of stdout.
expect() {
    local what=$1 status=$2 last=$3 got_status=0
    shift 3
    "$@" >"$work/out" 2>"$work/err" || got_status=$?
    local got_last
    got_last=$(tail -n1 "$work/out")
    if [ "$got_status" != "$status" ] || [ "$got_last" != "$last" ]; then
        fail "$what: exit $got_status, last line [$got_last]; expected $status, [$last]"
        cat "$work/err" >&2
    fi
}
run=(env -i "$program")
expect "--version" 0 "timedisplay $version" "${run[@]}" --version
expect "--help" 0 "      broken pipe); the command's work on the file was done all the same" "${run[@]}" --help

. "$here/scripts/demo.sh"
make_demo_target "$work/QV6.exe"
expect "status PATH" 0 "Time-Display patch: NOT INSTALLED" "${run[@]}" status "$work/QV6.exe"

# A prefix as Wine leaves it, the game's folders in other case than the recorded path.
prefix=$work/prefix
mkdir -p "$prefix/drive_c/games/zevurede6do" "$prefix/dosdevices"
ln -s ../drive_c "$prefix/dosdevices/c:"
make_demo_target "$prefix/drive_c/games/zevurede6do/QV6.exe"
printf '%s\n' 'WINE REGISTRY Version 2' ';; All keys relative to \\Machine' '' '#arch=win32' '' \
    '[Software\\ZEVUREDE6DO\\DE6ZE] 1797095397' '"installdir"="C:\\Games\\ZEVUREDE6DO\\"' \
    >"$prefix/system.reg"
exe=$prefix/drive_c/games/zevurede6do/QV6.exe
expect "locate in \$WINEPREFIX" 0 \
    "$exe	$prefix	C:\\\\Games\\\\ZEVUREDE6DO\\\\QV6.exe	Time-Display patch: NOT INSTALLED" \
    env -i WINEPREFIX="$prefix" "$program" locate
expect "install from \$WINEPREFIX" 0 "Time-Display patch: INSTALLED" \
    env -i WINEPREFIX="$prefix" "$program" install
expect "remove --prefix" 0 "Time-Display patch: NOT INSTALLED" "${run[@]}" remove --prefix "$prefix"
expect "status with nothing recorded" 64 "" "${run[@]}" status

bash "$here/tests/linux/manual_test.sh" "$program" "$top/share/man/man1/timedisplay.1" ||
    failed=1
bash "$here/tests/linux/completion_test.sh" \
    "$top/share/bash-completion/completions/timedisplay" "$program" || failed=1

[ $failed -eq 0 ] && echo "The tarball's program, page and completion work ($name)"
exit $failed
