#!/usr/bin/env bash
# Builds the sample world and renders its showcase area: a stretch of coast with hills,
# terraced cliffs, forest, roads and a few houses, its statics in their hues (--hues).
# Usage: bash scripts/demo.sh <builddir>
set -euo pipefail

build=${1:-build}
if [ ! -d "$build" ]; then
  echo "demo: build directory '$build' not found (run 'make build' first)" >&2
  exit 1
fi
build=$(cd "$build" && pwd)
worldgen="$build/varnel-worldgen"
varnel="$build/varnel"
demo="$build/demo"

# Showcase area in blocks of 8 x 8 cells: 24 x 16 blocks, at DETAIL 1 (half size).
seed=1
bx=304
by=124
bw=24
bh=16

for exe in "$worldgen" "$varnel"; do
  if [ ! -x "$exe" ]; then
    echo "demo: $exe is missing (run 'make build' first)" >&2
    exit 1
  fi
done

mkdir -p "$demo/world"
# One block more on every side, so that the edge blocks' neighbours have land too.
"$worldgen" --out "$demo/world" --seed "$seed" \
  --region $((bx - 1)) $((by - 1)) $((bw + 2)) $((bh + 2))

minx=$((bx * 8))
miny=$((by * 8))
maxx=$(((bx + bw) * 8 - 1))
maxy=$(((by + bh) * 8 - 1))
# config.xml for the showcase area, written to the output named by $1.
write_config() {
cat > "$demo/config.xml" <<XML
<CONFIG>
  <GFX>
    <WIDTH>640</WIDTH>
    <HEIGHT>480</HEIGHT>
  </GFX>
  <UO>
    <MINX>$minx</MINX>
    <MINY>$miny</MINY>
    <MAXX>$maxx</MAXX>
    <MAXY>$maxy</MAXY>
    <MULPATH>world/</MULPATH>
    <OUTPUT>$1</OUTPUT>
    <DETAIL>1</DETAIL>
  </UO>
  <NET>
    <PORT>2593</PORT>
  </NET>
</CONFIG>
XML
}

echo "Rendering tiles ($minx, $miny) to ($maxx, $maxy) with $varnel"
rm -f "$demo/showcase.bmp"
write_config showcase.bmp
status=0
(cd "$demo" && "$varnel" --hues) || status=$?
if [ "$status" -ne 0 ]; then
  echo "demo: varnel exited with status $status" >&2
  exit "$status"
fi
if [ -s "$demo/showcase.bmp" ]; then
  echo "Image: $demo/showcase.bmp"
else
  echo "demo: varnel wrote no image (see the log above); world in $demo/world, settings in $demo/config.xml" >&2
  exit 1
fi

# The same area as a radar map, one pixel per cell, in a folder of its own.
mkdir -p "$demo/radar"
cat > "$demo/radar/config.xml" <<XML
<CONFIG>
  <UO>
    <MINX>$minx</MINX>
    <MINY>$miny</MINY>
    <MAXX>$maxx</MAXX>
    <MAXY>$maxy</MAXY>
    <MULPATH>../world/</MULPATH>
    <OUTPUT>showcase-radar.bmp</OUTPUT>
    <STYLE>radar</STYLE>
  </UO>
</CONFIG>
XML
echo "Rendering the radar map of the same area"
(cd "$demo/radar" && "$varnel" --hues) || status=$?
if [ "$status" -ne 0 ]; then
  echo "demo: varnel exited with status $status (radar map)" >&2
  exit "$status"
fi
echo "Radar map: $demo/radar/showcase-radar.bmp"

# The same area as a zoomable web map: open the page in a browser, from the file system.
write_config map/
(cd "$demo" && "$varnel" --hues >/dev/null) || status=$?
if [ "$status" -ne 0 ]; then
  echo "demo: varnel exited with status $status writing the web map" >&2
  exit "$status"
fi
echo "Web map: $demo/map/index.html"
