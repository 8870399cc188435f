#!/usr/bin/env bash
# The Windows console program under Wine, killed or failed by strace at each call that changes
# the file, as the native one is in cli_safety_test.cpp: the other side of the target file's
# platform code (wide calls, share modes, _commit) goes through the same table. Under Wine the
# program's own process writes and syncs the file (fsync from FlushFileBuffers), so strace
# -f -P on the file's Unix path reaches every call. A second table fails a call first and then
# fails or kills the program at a later write or sync.
# Usage: crash_table.sh TIMEDISPLAY_EXE   (WINEPREFIX and a display as for the other tests)
set -uo pipefail
exe=$1
export WINEDEBUG=-all
work=$(mktemp -d /tmp/timedisplay-wine-crash.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work" # never a reg.exe or a program of ours in the current folder
target=$work/QV6.exe
windows_target="Z:${target//\//\\}"

unpatched_1='\x0f\xbf\x3c\xb5\x08\xed\x24\x02'
patched_1='\xe9\x9b\x70\x4f\x00\x90\x90\x90'
routine='\x0f\xbf\x3c\xb5\x08\xed\x24\x02\x83\xfe\x00\x75\x1a\x66\xa1\x10\xed\x24\x02\x66\x3d\x01\x00\x74\x0b\x66\x3d\x03\x00\x75\x08\x83\xc7\x0f\xeb\x03\x83\xc7\x2d\x0f\xbf\x04\xb5\x0a\xed\x24\x02\xe9\x3c\x8f\xb0\xff'

# make_target unpatched|patched|halfway: a sparse file of the target's size.
make_target() {
    rm -f "$target"
    truncate -s $((0x5A6000)) "$target"
    local first=$unpatched_1 second=""
    case $1 in
    patched) first=$patched_1 second=$routine ;;
    halfway) second=$routine ;;
    esac
    printf "$first" | dd of="$target" bs=1 seek=$((0xAEE60)) conv=notrunc status=none
    [ -n "$second" ] && printf "$second" | dd of="$target" bs=1 seek=$((0x5A5F00)) conv=notrunc status=none
    return 0
}

# state_of: unpatched, patched, halfway, or broken (a jump without its routine, or other bytes).
state_of() {
    local first second zeros
    first=$(od -An -v -tx1 -j $((0xAEE60)) -N 8 "$target" | tr -d ' \n')
    second=$(od -An -v -tx1 -j $((0x5A5F00)) -N 52 "$target" | tr -d ' \n')
    zeros=$(printf '%0104d' 0)
    local u1 p1 r
    u1=$(printf "$unpatched_1" | od -An -v -tx1 | tr -d ' \n')
    p1=$(printf "$patched_1" | od -An -v -tx1 | tr -d ' \n')
    r=$(printf "$routine" | od -An -v -tx1 | tr -d ' \n')
    if [ "$first" = "$u1" ] && [ "$second" = "$zeros" ]; then echo unpatched
    elif [ "$first" = "$p1" ] && [ "$second" = "$r" ]; then echo patched
    elif [ "$first" = "$u1" ] && [ "$second" = "$r" ]; then echo halfway
    else echo broken; fi
}

# run COMMAND INJECTION...: the program under strace; sets out and code.
run() {
    local command=$1
    shift
    local injections=()
    for injection in "$@"; do injections+=(-e "inject=$injection"); done
    out=$(timeout 120 strace -f -qq -o /dev/null -P "$target" "${injections[@]}" \
        wine "$exe" "$command" "$windows_target" 2>/dev/null | tr -d '\r')
    code=${PIPESTATUS[0]}
}

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

status_line_of() {
    case $1 in
    patched) echo "Time-Display patch: INSTALLED" ;;
    *) echo "Time-Display patch: NOT INSTALLED" ;;
    esac
}

# name command start injection expected-exit expected-state
single_faults=(
    "KillInstallAtWrite1 install unpatched write:signal=SIGKILL:when=1 137 unpatched"
    "KillInstallAtSync1 install unpatched fsync:signal=SIGKILL:when=1 137 halfway"
    "KillInstallAtWrite2 install unpatched write:signal=SIGKILL:when=2 137 halfway"
    "KillInstallAtSync2 install unpatched fsync:signal=SIGKILL:when=2 137 patched"
    "KillRemoveAtWrite1 remove patched write:signal=SIGKILL:when=1 137 patched"
    "KillRemoveAtSync1 remove patched fsync:signal=SIGKILL:when=1 137 halfway"
    "KillRemoveAtWrite2 remove patched write:signal=SIGKILL:when=2 137 halfway"
    "KillRemoveAtSync2 remove patched fsync:signal=SIGKILL:when=2 137 unpatched"
    "FailInstallWrite1 install unpatched write:error=EIO:when=1 2 unpatched"
    "FailInstallSync1 install unpatched fsync:error=EIO:when=1 2 unpatched"
    "FailInstallWrite2 install unpatched write:error=EIO:when=2 2 unpatched"
    "FailInstallSync2 install unpatched fsync:error=EIO:when=2 2 unpatched"
    "FailRemoveWrite1 remove patched write:error=EIO:when=1 2 patched"
    "FailRemoveSync1 remove patched fsync:error=EIO:when=1 2 patched"
    "FailRemoveWrite2 remove patched write:error=EIO:when=2 2 patched"
    "FailRemoveSync2 remove patched fsync:error=EIO:when=2 2 patched"
    "InstallNoSpace install unpatched write:error=ENOSPC:when=1 2 unpatched"
    "InstallHalfWay install halfway write,fsync:error=EIO:when=3 0 patched"
    "RemoveHalfWay remove halfway write,fsync:error=EIO:when=3 0 unpatched"
)

for row in "${single_faults[@]}"; do
    read -r name command start injection want_code want_state <<<"$row"
    make_target "$start"
    cp "$target" "$work/before"
    run "$command" "$injection"
    state=$(state_of)
    [ "$code" = "$want_code" ] || fail "$name: exit $code, not $want_code: $out"
    [ "$state" = "$want_state" ] || fail "$name: the file is $state, not $want_state"
    if [ "$want_code" = 2 ]; then
        cmp -s "$target" "$work/before" || fail "$name: the file was not put back byte for byte"
        case $out in
        *"unable to find and(or) modify this file:"*) ;;
        *) fail "$name: no third message: $out" ;;
        esac
        [ "$(tail -n1 <<<"$out")" = "$(status_line_of "$want_state")" ] ||
            fail "$name: the last line is not the file's state: $out"
    fi
done
echo "single faults: ${#single_faults[@]} runs"

# Double faults: an I/O error at write or sync i, then an error or a kill at each later write or
# sync j. Each run must leave the old file, the new one or the half-way one; a success must
# leave the new one, and a failure's last line must tell what the file is.
double=0
for command in install remove; do
    start=unpatched wanted=patched
    [ $command = remove ] && start=patched wanted=unpatched
    for first in write:1 fsync:1 write:2 fsync:2; do
        for second in write:2 write:3 write:4 fsync:2 fsync:3 fsync:4; do
            [ "${first%%:*}" = "${second%%:*}" ] && [ "${second##*:}" -le "${first##*:}" ] && continue
            for what in error=EIO signal=SIGKILL; do
                name=${first%%:*}
                when=${first##*:}
                second_name=${second%%:*}
                second_when=${second##*:}
                if [ "$name" = "$second_name" ]; then
                    # strace takes one rule per call name: both errors go in one; a kill at the
                    # same name is left to the native table, which finds a neighbouring call.
                    [ "$what" = error=EIO ] || continue
                    injections=("$name:error=EIO:when=$when..$second_when+$((second_when - when))")
                else
                    injections=("$name:error=EIO:when=$when" "$second_name:$what:when=$second_when")
                fi
                make_target "$start"
                run "$command" "${injections[@]}"
                double=$((double + 1))
                state=$(state_of)
                where="$command ${injections[*]}"
                case $state in
                unpatched | patched | halfway) ;;
                *) fail "$where: the file is $state" ;;
                esac
                case $code in
                0) [ "$state" = "$wanted" ] || fail "$where: success, but the file is $state" ;;
                2) last=$(tail -n1 <<<"$out")
                    [ "$last" = "$(status_line_of "$state")" ] || [ "$last" = "Unable to read" ] ||
                        fail "$where: the last line '$last' is not the file ($state)" ;;
                137) ;;
                *) fail "$where: exit $code: $out" ;;
                esac
            done
        done
    done
done
echo "double faults: $double runs"

# Two copies: the first stalled at its first sync (holding the file), the second refused at once
# with the third message, writing nothing; the first then finishes.
make_target unpatched
(timeout 120 strace -f -qq -o /dev/null -P "$target" -e inject=fsync:delay_enter=4000000:when=1 \
    wine "$exe" install "$windows_target" >"$work/first.out" 2>/dev/null) &
first=$!
for _ in $(seq 100); do
    [ "$(state_of)" = halfway ] && break
    sleep 0.1
done
[ "$(state_of)" = halfway ] || fail "two copies: the first never wrote the routine"
started=$(date +%s%N)
run remove
took=$((($(date +%s%N) - started) / 1000000))
[ "$code" = 2 ] || fail "two copies: the second exited $code: $out"
case $out in
*"unable to find and(or) modify this file:"*) ;;
*) fail "two copies: the second did not give the third message: $out" ;;
esac
[ $took -lt 3000 ] || fail "two copies: the second waited ${took} ms"
wait $first || fail "two copies: the first failed: $(cat "$work/first.out")"
[ "$(state_of)" = patched ] || fail "two copies: the file is $(state_of) after the first finished"
echo "two copies: the second refused in ${took} ms"

[ $failures -eq 0 ] || { echo "$failures failed" >&2; exit 1; }
echo "all passed"
