#!/usr/bin/env bash
# The manual page against the program it describes: man renders it at 80 columns without a
# warning, it has the usual sections, and each command, option, exit code and place searched
# that `timedisplay --help` names is an entry in the page's section for it (and no entry there
# is missing from --help). Its footer carries the program's version.
# Usage: manual_test.sh TIMEDISPLAY PAGE
set -uo pipefail
export LC_ALL=C
program=$1
page=$2
failed=0
fail() {
    echo "FAILED: $*" >&2
    failed=1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# UTF-8, as players read it: groff then draws \- as the ASCII minus only if the page asks so.
if ! LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" >"$work/page" 2>"$work/warnings"; then
    fail "man could not render $page"
fi
if [ -s "$work/warnings" ]; then
    fail "man warns about $page:"
    cat "$work/warnings" >&2
fi
# Read wide enough that no entry wraps: a long path may break where the page allows it.
LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$page" >"$work/page" 2>/dev/null
"$program" --help >"$work/help" || fail "$program --help failed"

# The text of one section of the rendered page: the lines after its heading, up to the next.
section() {
    awk -v name="$1" '/^[A-Z][A-Z ]*$/ { inside = ($0 == name); next } inside' "$work/page"
}
# Its entries: the first word of each line that starts at the entries' indent of 7 columns.
entries() {
    section "$1" | sed -n 's/^       \([^ ]\+\).*/\1/p' | sort -u
}
# The block of --help under a heading such as "Commands:", up to the next empty line.
help_block() {
    awk -v name="$1" '$0 == name { inside = 1; next } /^$/ { inside = 0 } inside' "$work/help"
}
# The same entries must be on both sides.
same() {
    local what=$1 from_help=$2 from_page=$3
    if [ "$from_help" != "$from_page" ]; then
        fail "$what differ: --help has [$(echo "$from_help" | paste -sd' ')]," \
            "the page [$(echo "$from_page" | paste -sd' ')]"
    fi
}

for heading in NAME SYNOPSIS DESCRIPTION COMMANDS OPTIONS "EXIT STATUS" FILES ENVIRONMENT \
    EXAMPLES "SEE ALSO"; do
    grep -qx "$heading" "$work/page" || fail "the page has no section $heading"
done

commands=$(help_block "Commands:" | sed -n 's/^  \([a-z][a-z]*\).*/\1/p' | sort -u)
[ -n "$commands" ] || fail "found no commands in --help"
same "the commands" "$commands" "$(entries COMMANDS)"

options=$( (help_block "Commands:"; help_block "Options:") |
    sed -n 's/^  \(--[a-z]*\).*/\1/p' | sort -u)
same "the options" "$options" "$(entries OPTIONS)"

codes=$(help_block "Exit codes:" | sed -n 's/^  \([0-9]\+\) .*/\1/p' | sort -u)
[ -n "$codes" ] || fail "found no exit codes in --help"
same "the exit codes" "$codes" "$(entries "EXIT STATUS")"

# The places searched, without the note on who keeps them: "~/Games/* (Lutris)".
places=$(sed -n 's/^  \([$~][^ ]*\).*/\1/p' "$work/help" | sort -u)
[ -n "$places" ] || fail "found no places searched in --help"
same "the places searched" "$places" "$(entries FILES | grep '^[$~]')"

# Every variable that --help names.
variables=$(grep -o '\$[A-Z][A-Z_]*' "$work/help" | tr -d '$' | sort -u)
for variable in $variables HOME; do
    entries ENVIRONMENT | grep -qx "$variable" || fail "ENVIRONMENT does not name $variable"
done

version=$("$program" --version) || fail "$program --version failed"
tail -n1 "$work/page" | grep -q "^$version " ||
    fail "the page's footer is not of $version: $(tail -n1 "$work/page")"

[ $failed -eq 0 ] && echo "The manual page matches --help of $version"
exit $failed
