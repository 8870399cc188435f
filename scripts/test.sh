#!/usr/bin/env bash
# Builds everything from scratch and runs every test, in these stages, each timed:
#   1. the native build and tests (preset native, build/native);
#   2. the same native tests under AddressSanitizer and UndefinedBehaviorSanitizer, built by
#      g++ and by clang++ (presets sanitize-gcc and sanitize-clang, build/sanitize-*);
#   3. fuzzing: a short run of each fuzz target of the clang build (build/fuzz);
#   4. the Windows build (preset win32, build/win32);
#   5. the release check: the release built twice in two folders and compared byte for byte,
#      and its packages unpacked and tried (scripts/check-release.sh);
#   6. the Windows tests under Wine: the same tests built for Windows, the import and size
#      check, the console program in a real console, and the end-to-end driver of the window.
# Each build's output and each ctest's output are kept in build/logs, the fuzzers' logs and
# any input that made one fail in build/fuzz.
# As root it installs what is missing, then runs the tests as an unprivileged user on a copy
# of the tree: root may write read-only files, which would hide the read-only checks. When
# that run fails, its build/logs, ctest's logs and build/fuzz are copied into test-evidence/
# of this checkout before the copy is deleted.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

if [ "$(id -u)" -eq 0 ]; then
    scripts/install-deps.sh
    user=timedisplay-test
    id "$user" >/dev/null 2>&1 || useradd --create-home --shell /bin/bash "$user"
    work=$(mktemp -d /tmp/timedisplay-test.XXXXXX)
    trap 'rm -rf "$work"' EXIT
    tar --exclude=./build --exclude=./dist --exclude=./.git --exclude=./test-evidence \
        -cf - . | tar -C "$work" -xf -
    chown -R "$user:" "$work"
    status=0
    runuser -u "$user" -- env -i PATH="$PATH" HOME="/home/$user" LANG=C.UTF-8 \
        bash "$work/scripts/test.sh" || status=$?
    if [ $status -ne 0 ] && [ -d "$work/build" ]; then
        evidence=$here/test-evidence/$(date -u +%Y%m%dT%H%M%SZ)
        mkdir -p "$evidence"
        (cd "$work/build" &&
            find . -path ./wine-prefixes -prune -o -type f \( -path './logs/*' -o \
                -path './fuzz/*' -not -path './fuzz/*/*' -o -path '*/Testing/Temporary/*' \) \
                -print0 | xargs -0 -r cp --parents -t "$evidence")
        echo "The failed run's logs, ctest's output and fuzz inputs are in $evidence" >&2
    fi
    exit $status
fi

scripts/install-deps.sh
jobs=$(nproc)
# The real Wine prefixes of the native tests: made by the first build's ctest, shared by the rest.
export TIME_DISPLAY_WINE_PREFIXES="$here/build/wine-prefixes"
logs=build/logs
mkdir -p "$logs"

# Each stage says when it starts and how long it took, also when it fails.
stage_name=""
stage_start=$SECONDS
end_stage() {
    if [ -n "$stage_name" ]; then
        echo "-- $stage_name: $1 after $((SECONDS - stage_start)) s"
    fi
    stage_name=""
}
stage() {
    end_stage done
    stage_name=$1
    stage_start=$SECONDS
    echo "== $stage_name"
}
cleanup=()
on_exit() {
    local status=$?
    end_stage "$([ $status -eq 0 ] && echo done || echo FAILED)"
    for command in "${cleanup[@]}"; do eval "$command"; done
    [ $status -eq 0 ] || echo "The logs are in $here/$logs" >&2
}
trap on_exit EXIT

# Configures and builds a preset, its output in build/logs; on failure shows the end of it.
build_preset() {
    local preset=$1
    if ! { cmake --preset "$preset" && cmake --build --preset "$preset" -j"$jobs"; } \
        >"$logs/$preset-build.log" 2>&1; then
        tail -n 60 "$logs/$preset-build.log"
        return 1
    fi
}
test_preset() {
    ctest --preset "$1" -j"$jobs" "${@:2}" 2>&1 | tee "$logs/$1-ctest.log"
}

stage "native build and tests"
build_preset native
test_preset native

for preset in sanitize-gcc sanitize-clang; do
    stage "native tests with the sanitizers ($preset)"
    build_preset "$preset"
    test_preset "$preset"
done

stage "fuzzing detection and the registry lookup"
mkdir -p build/fuzz
for target in detect_fuzz lookup_fuzz; do
    mkdir -p "build/fuzz/$target"
    if ! "build/sanitize-clang++/tests/$target" -max_total_time=30 -max_len=8192 \
        -artifact_prefix="build/fuzz/$target-" "build/fuzz/$target" >"build/fuzz/$target.log" 2>&1; then
        tail -n 40 "build/fuzz/$target.log"
        echo "$target found a fault: the input is in build/fuzz" >&2
        exit 1
    fi
    echo "$target: $(grep -E '^#[0-9]+[[:space:]]+DONE' "build/fuzz/$target.log")"
done

stage "Windows build (32-bit, mingw-w64)"
build_preset win32

stage "release check: built twice in two folders, compared byte for byte"
scripts/check-release.sh 2>&1 | tee "$logs/release-check.log"

stage "Windows tests under Wine"
. scripts/wine-env.sh
prefix_root=$(mktemp -d /tmp/timedisplay-wine.XXXXXX)
cleanup+=('stop_wine; rm -rf "$prefix_root"')
unset DISPLAY # a private display: no windows pop up on the desktop
start_wine "$prefix_root/prefix"
test_preset win32
