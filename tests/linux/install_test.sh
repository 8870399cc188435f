#!/usr/bin/env bash
# `cmake --install BUILD --prefix ~/.local` in a home of the test's own, then what a user of
# that home gets: timedisplay on the PATH, `man timedisplay` finding the page through the
# PATH as man-db does, and bash-completion loading the completion when Tab is first pressed
# after timedisplay. The player's documents of the tarball stay out of the prefix.
# Usage: install_test.sh CMAKE BUILD
set -uo pipefail
cmake=$1
build=$2
failed=0
fail() {
    echo "FAILED: $*" >&2
    failed=1
}

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
prefix=$home/.local
if ! "$cmake" --install "$build" --prefix "$prefix" >"$home/install.log" 2>&1; then
    cat "$home/install.log" >&2
    fail "cmake --install failed"
    exit 1
fi

installed=$(cd "$prefix" && find . -type f | sort | paste -sd' ')
expected="./bin/timedisplay ./share/bash-completion/completions/timedisplay"
expected+=" ./share/man/man1/timedisplay.1"
[ "$installed" = "$expected" ] || fail "installed [$installed], expected [$expected]"
[ -x "$prefix/bin/timedisplay" ] || fail "bin/timedisplay is not executable"

# A login's environment: the PATH with ~/.local/bin first, as Debian's ~/.profile sets it,
# and neither MANPATH nor XDG_DATA_HOME.
user=(env -i HOME="$home" PATH="$prefix/bin:/usr/local/bin:/usr/bin:/bin" LC_ALL=C.UTF-8)

found=$("${user[@]}" bash -c 'command -v timedisplay')
[ "$found" = "$prefix/bin/timedisplay" ] || fail "the PATH finds [$found]"
version=$("${user[@]}" timedisplay --version) || fail "timedisplay --version failed"

page=$("${user[@]}" man -w timedisplay 2>&1)
[ "$page" = "$prefix/share/man/man1/timedisplay.1" ] || fail "man -w timedisplay: [$page]"
"${user[@]}" MANWIDTH=80 man timedisplay 2>&1 | tail -n1 | grep -q "^$version " ||
    fail "man timedisplay does not show the page of $version"

# What bash-completion does on the first Tab after a command it has no completion for yet.
loaded=$("${user[@]}" bash -c '
    source /usr/share/bash-completion/bash_completion || exit 1
    _completion_loader timedisplay
    complete -p timedisplay' 2>&1)
[ "$loaded" = "complete -F _timedisplay timedisplay" ] ||
    fail "bash-completion loads [$loaded]"

[ $failed -eq 0 ] && echo "Installed into a ~/.local: the program, its page and its completion"
exit $failed
