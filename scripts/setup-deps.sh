#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the screenshots need (Debian 12, as root).
# Qt Charts' CMake package needs Qt's OpenGL module, which qt6-charts-dev does not pull in by itself.
# dpkg-dev (dpkg-shlibdeps) and desktop-file-utils serve the Debian package and its test.
set -euo pipefail
PKGS=(cmake ninja-build g++ pkg-config ccache qt6-base-dev qt6-charts-dev libqt6opengl6-dev libsqlite3-dev
      libxlsxwriter-dev libgtest-dev fonts-noto-core fonts-liberation2 xvfb xauth poppler-utils openbox
      qt6-translations-l10n unzip dpkg-dev desktop-file-utils)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
