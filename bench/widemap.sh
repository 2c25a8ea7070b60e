#!/usr/bin/env bash
# Full-detail web map of a whole wide facet: the generated world of `varnel-worldgen --full
# --wide` (896 x 512 blocks, 7168 x 4096 cells) as a web map at DETAIL 0, every zoom.
#
# Usage: bench/widemap.sh [-b BUILD] [-v] [-f png|webp] [-q N] [-a "MINX MINY MAXX MAXY"]
#                         [-w WORKDIR] [-k] [-d]
#   -b BUILD    build directory holding varnel and varnel-worldgen (default: build)
#   -v          the variety world (`--variety --full --wide`) in place of the sample world
#   -f FORMAT   TILEFORMAT of the tiles (default png)
#   -q N        TILEQUALITY of WebP tiles (default 100: lossless)
#   -a AREA     render only these cells, inclusive (default: the whole facet), for a trial
#               on a busy machine; the figures then scale with the cells
#   -w WORKDIR  the world and the map (default /tmp/varnel-bench); the whole facet's
#               map takes tens of GiB
#   -k          keep the map folder (default: deleted after measuring)
#   -d          also count the tiles that repeat another byte for byte, and what writing
#               each such content once (hard links) would save
#
# Prints wall time, processor time (user + system), peak resident memory (from
# /usr/bin/time -v), the number of tiles, the folder's size on disk and in bytes, and the
# load average before and after. Dirty pages are flushed before the render. On a shared
# machine the wall time follows the load; the processor time does not.
set -euo pipefail

repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
build=$repo/build
work=/tmp/varnel-bench
variety=0
format=png
quality=100
area="0 0 7167 4095"
keep=0
duplicates=0
while getopts "b:vf:q:a:w:kd" opt; do
  case $opt in
    b) build=$(cd "$OPTARG" && pwd) ;;
    v) variety=1 ;;
    f) format=$OPTARG ;;
    q) quality=$OPTARG ;;
    a) area=$OPTARG ;;
    w) work=$OPTARG ;;
    k) keep=1 ;;
    d) duplicates=1 ;;
    *) sed -n '2,22p' "$0" >&2; exit 2 ;;
  esac
done

name=full-wide-seed1
options=(--full --wide)
if [ "$variety" = 1 ]; then
  name=variety-full-wide-seed1
  options=(--variety --full --wide)
fi
world="$work/world-$name"
if [ ! -f "$world/done" ]; then
  mkdir -p "$world"
  "$build/varnel-worldgen" --out "$world" --seed 1 "${options[@]}" >/dev/null
  touch "$world/done"
fi

read -r minx miny maxx maxy <<<"$area"
run="$work/widemap-$name"
rm -rf "$run" && mkdir -p "$run"
cat >"$run/config.xml" <<XML
<CONFIG><UO>
  <MULPATH>$world/</MULPATH>
  <MINX>$minx</MINX><MINY>$miny</MINY><MAXX>$maxx</MAXX><MAXY>$maxy</MAXY>
  <OUTPUT>map/</OUTPUT><DETAIL>0</DETAIL>
  <TILEFORMAT>$format</TILEFORMAT><TILEQUALITY>$quality</TILEQUALITY>
</UO></CONFIG>
XML

echo "varnel: $build/varnel ($("$build/varnel" --version))"
echo "world: $world; cells $minx $miny $maxx $maxy; tiles $format, quality $quality"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
sync
status=0
(cd "$run" && /usr/bin/time -v -o time.txt "$build/varnel" --quiet 2>stderr.txt) || status=$?
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"
if [ "$status" != 0 ]; then
  echo "varnel failed (exit $status):" >&2
  cat "$run/stderr.txt" >&2
  exit 1
fi
cpu=$(awk -F': ' '/(User|System) time/ {s += $2} END {printf "%.1f", s}' "$run/time.txt")
wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, p, ":"); s = 0;
  for (k = 1; k <= n; ++k) s = s * 60 + p[k]; print s}' "$run/time.txt")
rss=$(awk -F': ' '/Maximum resident set size/ {printf "%.0f", $2 / 1024}' "$run/time.txt")
tiles=$(find "$run/map/tiles" -type f | wc -l)
disk=$(du -sm "$run/map" | cut -f1)
bytes=$(du -sb "$run/map/tiles" | cut -f1)
image=$(sed -n 's/.*"image": {"width": \([0-9]*\), "height": \([0-9]*\)}.*/\1 x \2/p' \
  "$run/map/map.json")
zooms=$(sed -n 's/.*"zoom": {"min": 0, "max": \([0-9]*\).*/0..\1/p' "$run/map/map.json")
printf 'wall %.1f s  cpu %s s  peak %s MiB  image %s, zooms %s\n' "$wall" "$cpu" "$rss" \
  "$image" "$zooms"
printf 'tiles %s  folder %s MiB on disk, tiles %s bytes\n' "$tiles" "$disk" "$bytes"

# Tiles whose bytes another tile already has: how many, the bytes they hold, and the disk
# blocks they take (du's measure), all of which hard links to the first would save.
if [ "$duplicates" = 1 ]; then
  (cd "$run/map/tiles" && find . -type f -printf '%s %b %p\n') | sort -k3 >"$run/sizes.txt"
  (cd "$run/map/tiles" && find . -type f -print0 | xargs -0 -P 2 -n 500 sha1sum) | sort -k2 \
    >"$run/sums.txt"
  join -1 3 -2 2 -o 1.1,1.2,2.1 "$run/sizes.txt" "$run/sums.txt" | sort -k3 |
    awk '{ if ($3 == last) { n++; b += $1; k += $2 * 512 } last = $3 }
         END { printf "repeats %d tiles (%.1f %%), %.1f MiB of tile bytes, %.1f MiB on disk\n",
               n, 100 * n / NR, b / 1048576, k / 1048576 }'
fi
[ "$keep" = 1 ] || rm -rf "$run/map"
