#!/usr/bin/env bash
# Installs what the build and the tests need from Debian; quick when all is present.
set -eu
pkgs=(cmake ninja-build g++ g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
      binutils-mingw-w64 mingw-w64-tools wine wine64 xvfb xauth googletest
      nlohmann-json3-dev fonts-wine
      # skin and help built at build time: icon theme, SVG renderer, logo font, CHM compiler
      papirus-icon-theme librsvg2-bin fonts-dejavu-core fp-utils
      # the tests' fixture setups: NSIS and Windows Installer builders
      nsis msitools wixl)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
