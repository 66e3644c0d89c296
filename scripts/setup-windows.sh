#!/usr/bin/env bash
# Installs what building and testing the Windows DLL needs on Debian, beside
# what scripts/setup.sh installs: the mingw-w64 cross compiler for 32-bit
# Windows, 32-bit Wine to run what it builds, a TrueType font for the labels
# under Wine, and a deb-src entry so that apt-get can fetch libmad's source.
# Safe to run again: it only changes what is missing.
set -euo pipefail

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
update=0

# Wine for 32-bit programs comes from the i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
  update=1
fi

. "$(dirname "$0")/deb_src.sh"
if add_deb_src; then update=1; fi

packages=(g++-mingw-w64-i686-win32 wine wine32:i386 fonts-dejavu-core patch make python3)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || [ "$update" = 1 ]; then
  $sudo apt-get update -q
fi
if [ ${#missing[@]} -gt 0 ]; then
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
