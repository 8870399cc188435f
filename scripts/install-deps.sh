#!/usr/bin/env bash
# Installs what building and testing need on Debian: the native compiler and GoogleTest's
# sources, the mingw-w64 cross compiler for 32-bit Windows, and Wine with Xvfb to run it;
# strace to interrupt the command line's writes for real, and clang with its sanitizer and
# fuzzer runtimes; fakeroot to pack the release, and Wine's fonts and xdotool for the pictures;
# man and bash-completion, which the Linux command line's page and completion are tested with;
# yaml-cpp and nlohmann-json, which read the Linux launchers' game files.
# Does nothing when everything is there already.
set -euo pipefail

packages=(cmake make g++ googletest g++-mingw-w64-i686 binutils-mingw-w64-i686
          wine wine32:i386 wine64 fonts-wine xvfb imagemagick xdotool passwd fakeroot
          strace clang libclang-rt-14-dev man-db bash-completion
          libyaml-cpp-dev nlohmann-json3-dev)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" ||
        missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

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
