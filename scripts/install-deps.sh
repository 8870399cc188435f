#!/usr/bin/env bash
# Installs what building and testing need on Debian: the native compiler and GoogleTest's
# sources, the mingw-w64 cross compiler for 32-bit Windows, and Wine with Xvfb to run it;
# strace to interrupt the command line's writes for real, and clang with its sanitizer and
# fuzzer runtimes; fakeroot to pack the release, and Wine's fonts and xdotool for the pictures;
# man and bash-completion, which the Linux command line's page and completion are tested with;
# yaml-cpp and nlohmann-json, which read the Linux launchers' game files; and a Russian and a
# Japanese locale, under which the Windows console program is tested.
# Does nothing when everything is there already.
set -euo pipefail

packages=(cmake make g++ googletest g++-mingw-w64-i686 binutils-mingw-w64-i686
          wine wine32:i386 wine64 fonts-wine xvfb imagemagick xdotool passwd fakeroot
          strace clang libclang-rt-14-dev man-db bash-completion
          libyaml-cpp-dev nlohmann-json3-dev locales)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" ||
        missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    if ! command -v apt-get >/dev/null; then
        echo "Missing: ${missing[*]}. Install them with your system's package manager." >&2
        exit 1
    fi
    sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "Missing: ${missing[*]}; run as root to install." >&2; exit 1; }
        sudo=(sudo)
    fi
    echo "Installing: ${missing[*]}"
    if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
        "${sudo[@]}" dpkg --add-architecture i386
    fi
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q \
        "${missing[@]}"
fi

# The console test runs Wine under a Russian and a Japanese locale, which give Wine its code
# pages: both must exist.
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
generate=()
for wanted in ru_RU ja_JP; do
    locale -a | grep -qix "$wanted.utf-\?8" || generate+=("$wanted.UTF-8")
done
if [ ${#generate[@]} -gt 0 ]; then
    echo "Generating locales: ${generate[*]}"
    for wanted in "${generate[@]}"; do
        "${sudo[@]}" sed -i "s/^# *\($wanted UTF-8\)/\1/" /etc/locale.gen
        grep -q "^$wanted UTF-8" /etc/locale.gen ||
            echo "$wanted UTF-8" | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
    done
    "${sudo[@]}" locale-gen >/dev/null
fi
