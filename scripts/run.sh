#!/usr/bin/env bash
# Installs what is missing, builds and starts Крамбель.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCRUMBEL_BUILD_TESTS=OFF >/dev/null
cmake --build build --target Crumbel
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Нет графического экрана (DISPLAY не задан): запустите программу в графическом сеансе или через xvfb-run." >&2
  exit 1
fi
exec ./build/Crumbel
