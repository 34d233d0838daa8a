#!/usr/bin/env bash
# Installs what is missing, builds Крамбель in Release (build-pkg) and makes its Debian package there;
# prints the package's path. Install it with: apt-get install ./build-pkg/crumbel_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh
cmake -S . -B build-pkg -G Ninja -DCMAKE_BUILD_TYPE=Release -DCRUMBEL_BUILD_TESTS=OFF >/dev/null
cmake --build build-pkg --target Crumbel
rm -f build-pkg/crumbel_*.deb
(cd build-pkg && cpack -G DEB -D CPACK_STRIP_FILES=ON >/dev/null)
ls "$PWD"/build-pkg/crumbel_*.deb
