#!/usr/bin/env bash
# Pictures of every window on the demo shop, with the window manager's frame, into docs/screenshots/:
#   scripts/screenshots.sh [name-filter]
# Builds what it needs, makes the demo shop (in build-demo/demo-shop, kept for the next run), starts Xvfb
# and openbox on a display of its own and runs the program's windows on a copy of the shop. The pictures are
# reduced to 256 colours. SHOTS_SIZE (default 1400x900), SHOTS_DISPLAY (default :62) and SHOTS_OUT (default
# docs/screenshots) choose the screen, the display and the folder.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
filter="${1:-}"
size="${SHOTS_SIZE:-1400x900}"
display="${SHOTS_DISPLAY:-:62}"
out="${SHOTS_OUT:-$ROOT/docs/screenshots}"
case "$out" in /*) ;; *) out="$ROOT/$out" ;; esac

bash scripts/setup-deps.sh
if ! command -v pngquant >/dev/null; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends pngquant
fi
BUILD="${CRUMBEL_DEMO_BUILD:-build-demo}"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target Crumbel make_demo_shop demo_shots

shop="$ROOT/$BUILD/demo-shop"
"$BUILD/bench/make_demo_shop" "$shop" >/dev/null

work=$(mktemp -d)
xvfb_pid=""
wm_pid=""
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
  [ -n "${copy:-}" ] && [ -f "$copy/crumbel-demo.txt" ] && rm -rf "$copy"
  return 0
}
trap cleanup EXIT
# The copy the windows open lies at a plain path, since the settings window shows it.
copy="${TMPDIR:-/tmp}/Крамбель-демо"
if [ -e "$copy" ]; then
  [ -f "$copy/crumbel-demo.txt" ] || { echo "$copy exists and is not a demo shop copy; remove it first" >&2; exit 1; }
  rm -rf "$copy"
fi
cp -a "$shop" "$copy"
ln -s "$copy" "$work/shop"
mkdir -p "$copy/ProgramData" "$work/xdg" "$work/raw"
chmod 700 "$work/xdg"

Xvfb "$display" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do
  [ -S "/tmp/.X11-unix/X${display#:}" ] && break
  sleep 0.1
done
DISPLAY="$display" openbox >/dev/null 2>&1 &
wm_pid=$!
sleep 1

env DISPLAY="$display" QT_QPA_PLATFORM=xcb PUBLIC="$copy" ProgramData="$copy/ProgramData" \
  XDG_CONFIG_HOME="$work/xdg" XDG_DATA_HOME="$work/xdg" XDG_CACHE_HOME="$work/xdg" \
  XDG_RUNTIME_DIR="$work/xdg" LANG=C.UTF-8 \
  "$BUILD/tests/demo_shots" "$work/raw" "$filter"

mkdir -p "$out"
for f in "$work"/raw/*.png; do
  pngquant --force --quality=60-90 --speed 1 --output "$out/$(basename "$f")" -- "$f" || cp "$f" "$out/"
done
ls -l "$out" | awk 'NR > 1 { printf "%7d  %s\n", $5, $9 }'
