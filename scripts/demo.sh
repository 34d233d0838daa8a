#!/usr/bin/env bash
# Starts Крамбель on a demo shop: a year of a small confectionery workshop, made by the program's own posting
# code into a folder of its own. Your own data folder is never read or written.
#   scripts/demo.sh [FOLDER] [--rebuild]
# FOLDER (or CRUMBEL_DEMO_FOLDER) defaults to ~/Крамбель-демо. The shop is made once (about a minute) and
# reused; --rebuild makes it again, ending yesterday. DEMO_NO_START=1 only makes the shop.
set -euo pipefail
rebuild=()
folder="${CRUMBEL_DEMO_FOLDER:-$HOME/Крамбель-демо}"
for a in "$@"; do
  case "$a" in
    --rebuild) rebuild=(--rebuild) ;;
    -h|--help) sed -n '2,6p' "$0"; exit 0 ;;
    *) folder="$a" ;;
  esac
done
case "$folder" in /*) ;; *) folder="$PWD/$folder" ;; esac
cd "$(dirname "$0")/.."
ROOT=$PWD

bash scripts/setup-deps.sh
BUILD="${CRUMBEL_DEMO_BUILD:-build-demo}"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target Crumbel make_demo_shop

# The generator runs with your environment, so that it can tell your data folder and refuse it.
start=$(date +%s)
"$BUILD/bench/make_demo_shop" "$folder" "${rebuild[@]}" >/dev/null
echo "Демо-магазин: $folder ($(( $(date +%s) - start )) с)"
[ "${DEMO_NO_START:-0}" = "1" ] && exit 0

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Нет графического экрана (DISPLAY не задан): запустите в графическом сеансе или через xvfb-run." >&2
  exit 1
fi
# The demo folder stands in for every place the program or Qt keeps settings: PUBLIC for the application
# data folder (settings, window places, database), ProgramData for the older settings folder, XDG for Qt's
# own files.
mkdir -p "$folder/ProgramData" "$folder/xdg/config" "$folder/xdg/data" "$folder/xdg/cache"
cd "$folder"
exec env PUBLIC="$folder" ProgramData="$folder/ProgramData" XDG_CONFIG_HOME="$folder/xdg/config" \
  XDG_DATA_HOME="$folder/xdg/data" XDG_CACHE_HOME="$folder/xdg/cache" "$ROOT/$BUILD/Crumbel"
