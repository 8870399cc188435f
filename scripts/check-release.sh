#!/usr/bin/env bash
# Builds the release twice, from two copies of this tree in folders of different path lengths,
# one after the other and the second from another time zone and with another umask, and fails
# unless both give the same bytes: the two exes, the Linux program, the Windows archive, the tarball and
# SHA256SUMS. Then checks what the Windows archive holds: the five files at its top, in order, the exes the
# very ones that were built, and the sums that match; and the tarball as a player uses it
# (tests/linux/tarball_test.sh), its program the very one that was built.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

work=$(mktemp -d /tmp/timedisplay-release.XXXXXX)
trap 'rm -rf "$work"' EXIT
first=$work/a
second=$work/a-folder-with-a-much-longer-name/b
for copy in "$first" "$second"; do
    mkdir -p "$copy"
    # The copies keep the files' times, from which a tree without git takes its time stamp.
    tar -C "$here" --exclude=./build --exclude=./dist --exclude=./.git -cf - . |
        tar -C "$copy" -xf -
done
(cd "$first" && scripts/release.sh >/dev/null)
(cd "$second" && umask 002 && TZ=Pacific/Kiritimati scripts/release.sh >/dev/null)

failed=0
windows_zip=$(cd "$first/dist" && ls TimeDisplayInstaller-*-win32.zip)
tarball=$(cd "$first/dist" && ls timedisplay-*-linux-x86_64.tar.gz)
cp "$first/build/rel-linux/timedisplay" "$first/dist/timedisplay-linux"
cp "$second/build/rel-linux/timedisplay" "$second/dist/timedisplay-linux"
for file in TimeDisplayInstaller.exe timedisplay.exe timedisplay-linux "$windows_zip" "$tarball" \
    SHA256SUMS; do
    if cmp -s "$first/dist/$file" "$second/dist/$file"; then
        echo "same bytes: $file $(sha256sum <"$first/dist/$file" | cut -d' ' -f1)"
    else
        echo "DIFFERENT: $file" >&2
        failed=1
    fi
done

(cd "$first/dist" && sha256sum --quiet -c SHA256SUMS) || failed=1
[ "$(cut -d' ' -f3 "$first/dist/SHA256SUMS" | paste -sd' ')" = "$windows_zip $tarball" ] ||
    { echo "SHA256SUMS lists: $(cat "$first/dist/SHA256SUMS")" >&2; failed=1; }

expected="CHANGELOG.md LICENSE README.txt TimeDisplayInstaller.exe timedisplay.exe"
listed=$(cd "$first/dist" && cmake -E tar tf "$windows_zip" | tr '\n' ' ' | sed 's/ $//')
if [ "$listed" != "$expected" ]; then
    echo "the Windows archive holds: $listed; expected: $expected" >&2
    failed=1
fi
mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$first/dist/$windows_zip")
for program in TimeDisplayInstaller.exe timedisplay.exe; do
    cmp -s "$work/unpacked/$program" "$first/dist/$program" ||
        { echo "the Windows archive's $program is not the one built" >&2; failed=1; }
done

bash "$here/tests/linux/tarball_test.sh" "$first/dist/$tarball" >/dev/null || failed=1
tar -C "$work/unpacked" -xzf "$first/dist/$tarball"
cmp -s "$work/unpacked/${tarball%.tar.gz}/bin/timedisplay" "$first/dist/timedisplay-linux" ||
    { echo "the tarball's timedisplay is not the one built" >&2; failed=1; }
echo "$tarball: $(stat -c %s "$first/dist/$tarball") bytes," \
    "its program $(stat -c %s "$first/dist/timedisplay-linux") bytes"
exit $failed
