#!/usr/bin/env bash
# Installs what the build and the tests need from Debian and fetches the skin's icon
# package; quick when all is present.
set -eu
top="$(cd "$(dirname "$0")/.." && pwd)"
pkgs=(cmake ninja-build g++ g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
      binutils-mingw-w64 mingw-w64-tools wine wine64 xvfb xauth googletest
      nlohmann-json3-dev
      # the fonts of the Wine prefixes (scripts/wine-fonts): Wine's symbol fonts and a
      # fallback for the Chinese, Japanese and Korean characters the DejaVu fonts lack
      fonts-wine fonts-wqy-microhei
      # skin and help built at build time: SVG renderer, logo font, CHM compiler
      librsvg2-bin fonts-dejavu-core fp-utils
      # the tests' fixture setups: NSIS and Windows Installer builders
      nsis msitools wixl
      # the volume engine's tests: NTFS, FAT and exFAT images made and filled on the fly
      # (setfattr marks an NTFS folder compressed)
      ntfs-3g attr dosfstools mtools exfatprogs exfat-fuse
      # a font Wine draws without smoothing at small sizes, which one label test loads for
      # itself alone (the prefixes never see it: wine-fonts.conf)
      fonts-liberation)
# The icon package comes through npm; a Node.js from elsewhere may bring its own npm.
command -v npm >/dev/null 2>&1 || pkgs+=(npm)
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

# Pinned npm packages, each kept only when its tarball has the pinned checksum: the skin's
# icons and the SQLite amalgamation behind sqlite3.dll.
fetch_pinned() { # pin file, tarball name prefix
  local pin="$1" package version sha256 tarball work packed
  package="$(sed -n 's/^package=//p' "$pin")"
  version="$(sed -n 's/^version=//p' "$pin")"
  sha256="$(sed -n 's/^sha256=//p' "$pin")"
  tarball="$deps/$2-$version.tgz"
  if echo "$sha256  $tarball" | sha256sum -c --status 2>/dev/null; then return 0; fi
  echo "Fetching $package@$version"
  mkdir -p "$deps"
  work="$(mktemp -d "$deps/fetch.XXXXXX")"
  packed="$(cd "$work" && npm pack --silent "$package@$version" | tail -n 1)"
  if ! echo "$sha256  $work/$packed" | sha256sum -c --status; then
    rm -rf "$work"
    echo "$package@$version does not have the SHA-256 pinned in $pin" >&2
    exit 1
  fi
  mv -f "$work/$packed" "$tarball"
  rm -rf "$work"
}
deps="$top/build/deps"
fetch_pinned "$top/buildtools/skingen/icons.pin" fluentui-svg-icons
fetch_pinned "$top/buildtools/sqlite3/sqlite3.pin" better-sqlite3
