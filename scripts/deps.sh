#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
set -euo pipefail
want=(cmake g++ make pkg-config clang-format clang libclang-rt-14-dev libsdl1.2-dev libspng-dev libdeflate-dev libwebp-dev libisal-dev libxxhash-dev zlib1g-dev libjs-leaflet chromium libgtest-dev libbenchmark-dev libcli11-dev parallel man-db xvfb xauth time bc)
missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing missing packages: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
# The media library must be the real SDL 1.2, not the SDL 2 based compatibility wrapper.
ver=$(pkg-config --modversion sdl)
case "$ver" in
  1.2.1[5-9]*) ;;
  *) echo "warning: SDL reports version $ver; Varnel is built for SDL 1.2.15" >&2 ;;
esac
