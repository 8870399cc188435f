#!/usr/bin/env bash
# The bash completion of timedisplay, driven as bash drives it: the words of the line and the
# word under the cursor in COMP_WORDS and COMP_CWORD, then the function that `complete`
# registered for timedisplay, whose answer is COMPREPLY. It runs in a folder that holds a
# file, a folder with a space in its name and a folder, so that PATH and --prefix show which
# of them they offer.
# The commands offered first are those that `timedisplay --help` lists.
# Usage: completion_test.sh COMPLETION_FILE TIMEDISPLAY
set -uo pipefail
export LC_ALL=C # the order of sort
completion=$(realpath "$1")
program=$2
failed=0

commands=$("$program" --help | awk '/^Commands:$/ { inside = 1; next } /^$/ { inside = 0 }
    inside && /^  [^ ]/ { print $1 }' | sort | paste -sd'|')
if [ -z "$commands" ]; then
    echo "FAILED: found no commands in $program --help" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/here/a folder" "$work/here/pfx"
: >"$work/here/QV6.exe"
cd "$work/here" || exit 1

# shellcheck source=/dev/null
source "$completion" || exit 1
function=$(complete -p timedisplay 2>/dev/null | sed -n 's/.* -F \([^ ]*\) .*/\1/p')
if [ -z "$function" ]; then
    echo "FAILED: $completion registers no function for timedisplay" >&2
    exit 1
fi

# The words of the line, split by "|", the last one under the cursor (empty after a space);
# then what it must offer, sorted and split by "|". bash splits --prefix=DIR at the "=" into
# three words, as COMP_WORDBREAKS holds it.
cases=(
    "timedisplay| => $commands"
    "timedisplay|in => install"
    "timedisplay|-- => --help|--version"
    "timedisplay|status| => QV6.exe|a folder|pfx"
    "timedisplay|install|Q => QV6.exe"
    "timedisplay|status|-- => --|--prefix"
    "timedisplay|locate|-- => --prefix"
    "timedisplay|locate| => --prefix"
    "timedisplay|status|--prefix| => a folder|pfx"
    "timedisplay|remove|--prefix|p => pfx"
    "timedisplay|status|--prefix|= => a folder|pfx"
    "timedisplay|status|--prefix|=|a => a folder"
    "timedisplay|status|QV6.exe| => "
    "timedisplay|status|--prefix|pfx| => "
    "timedisplay|status|--prefix|=|pfx| => "
    "timedisplay|locate|--prefix|pfx| => "
    "timedisplay|status|--| => QV6.exe|a folder|pfx"
    "timedisplay|status|--|--| => "
    "timedisplay|locate|--| => "
    "timedisplay|unknown| => "
)
run_case() {
    local words=${1%% => *} offers=${1#* => }
    COMP_WORDS=()
    while :; do
        COMP_WORDS+=("${words%%|*}")
        [[ $words == *'|'* ]] || break
        words=${words#*|}
    done
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=${COMP_WORDS[*]}
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    "$function" timedisplay "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | paste -sd'|')
    if [ "$got" != "$offers" ]; then
        echo "FAILED: [${COMP_WORDS[*]}] offers [$got], expected [$offers]" >&2
        failed=1
    fi
}
for line in "${cases[@]}"; do
    run_case "$line"
done

# With "=" taken out of COMP_WORDBREAKS, --prefix=DIR is one word, and so is the answer.
COMP_WORDS=(timedisplay status --prefix=p)
COMP_CWORD=2
COMPREPLY=()
"$function" timedisplay --prefix=p status
if [ "${COMPREPLY[*]}" != "--prefix=pfx" ]; then
    echo "FAILED: [--prefix=p] offers [${COMPREPLY[*]}], expected [--prefix=pfx]" >&2
    failed=1
fi

[ $failed -eq 0 ] && echo "The completion offers what each of ${#cases[@]} lines expects"
exit $failed
