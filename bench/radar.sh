#!/usr/bin/env bash
# Radar map benchmark: the generated sample world's whole map (768 x 512 blocks) as one
# radar BMP at DETAIL 0, and an area as wide as the widest facets (7168 x 4096 cells; its
# cells east of the map read as land tile 0), each with and without altitude shading.
#
# Usage: bench/radar.sh [-b BUILD] [-r N] [-w WORKDIR]
#   -b BUILD    build directory holding varnel and varnel-worldgen (default: build)
#   -r N        renders per case (default 3); the median wall time follows
#   -w WORKDIR  the world and the renders (default /tmp/varnel-bench; the world is shared
#               with bench/run.sh)
#
# Each render prints wall time, processor time (user + system), peak resident memory (from
# /usr/bin/time -v) and the SHA-256 of the image. Dirty pages are flushed before each
# render. On a shared machine the wall time follows the load; the processor time does not.
set -euo pipefail

repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
build=$repo/build
repeats=3
work=/tmp/varnel-bench
while getopts "b:r:w:" opt; do
  case $opt in
    b) build=$(cd "$OPTARG" && pwd) ;;
    r) repeats=$OPTARG ;;
    w) work=$OPTARG ;;
    *) sed -n '2,14p' "$0" >&2; exit 2 ;;
  esac
done

world="$work/world-full-seed1"
if [ ! -f "$world/done" ] || [ ! -f "$world/radarcol.mul" ]; then
  mkdir -p "$world"
  "$build/varnel-worldgen" --out "$world" --seed 1 --full >/dev/null
  touch "$world/done"
fi

# One case: label, cells maxx maxy, shade.
render_case() {
  local label=$1 maxx=$2 maxy=$3 shade=$4 run="$work/radar-$1" walls=()
  rm -rf "$run" && mkdir -p "$run"
  cat >"$run/config.xml" <<XML
<CONFIG><UO>
  <MULPATH>$world/</MULPATH>
  <MINX>0</MINX><MINY>0</MINY><MAXX>$maxx</MAXX><MAXY>$maxy</MAXY>
  <OUTPUT>radar.bmp</OUTPUT><STYLE>radar</STYLE><RADARSHADE>$shade</RADARSHADE>
</UO></CONFIG>
XML
  for _ in $(seq "$repeats"); do
    rm -f "$run/radar.bmp"
    sync
    (cd "$run" && /usr/bin/time -v -o time.txt "$build/varnel" >stdout.txt 2>stderr.txt)
    local wall cpu rss sha
    cpu=$(awk -F': ' '/(User|System) time/ {s += $2} END {printf "%.2f", s}' "$run/time.txt")
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, p, ":"); s = 0;
      for (k = 1; k <= n; ++k) s = s * 60 + p[k]; print s}' "$run/time.txt")
    rss=$(awk -F': ' '/Maximum resident set size/ {printf "%.0f", $2 / 1024}' "$run/time.txt")
    sha=$(sha256sum "$run/radar.bmp" | cut -c1-16)
    walls+=("$wall")
    printf '  %-14s wall %6.2f s  cpu %5s s  peak %4s MiB  %s  sha256 %s...\n' "$label" "$wall" \
      "$cpu" "$rss" \
      "$(sed -n 's/^Bitmap Size: \([0-9]*\) \([0-9]*\)$/\1 x \2/p' "$run/stdout.txt")" "$sha"
  done
  printf '  %-14s median wall %s s\n' "$label" \
    "$(printf '%s\n' "${walls[@]}" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}')"
  rm -f "$run/radar.bmp"
}

echo "varnel: $build/varnel"
render_case map 6143 4095 0
render_case map-shaded 6143 4095 1
render_case wide 7167 4095 0
