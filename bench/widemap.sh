#!/usr/bin/env bash
# Full-detail web map of a whole wide facet: the generated world of `varnel-worldgen --full
# --wide` (896 x 512 blocks, 7168 x 4096 cells) as a web map at DETAIL 0, every zoom.
#
# Usage: bench/widemap.sh [-b BUILD] [-v] [-f png|webp] [-q N] [-a "MINX MINY MAXX MAXY"]
#                         [-w WORKDIR] [-k] [-d] [-e N] [-m CELLS] [-p]
#   -b BUILD    build directory holding varnel, varnel-worldgen and varnel-tile-check
#               (default: build)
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
#   -e N        check N deepest-zoom tiles, sampled evenly from those written, and the
#               map's top left tile, against a BMP of the cells around each tile's
#               footprint (PNG and lossless WebP tiles; lossy ones differ by design)
#   -m CELLS    the margin of those BMPs around the footprint, in cells (default 48: the
#               highest land and the tallest statics of these worlds reach less far)
#   -p          run under `perf record` and give the shares of the processor time: drawing,
#               encoding the tiles, the web map's copying, halving and black checks, the
#               kernel (writing files, page faults)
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
samples=0
margin=48
profile=0
while getopts "b:vf:q:a:w:kde:m:p" opt; do
  case $opt in
    b) build=$(cd "$OPTARG" && pwd) ;;
    v) variety=1 ;;
    f) format=$OPTARG ;;
    q) quality=$OPTARG ;;
    a) area=$OPTARG ;;
    w) work=$OPTARG ;;
    k) keep=1 ;;
    d) duplicates=1 ;;
    e) samples=$OPTARG ;;
    m) margin=$OPTARG ;;
    p) profile=1 ;;
    *) sed -n '2,32p' "$0" >&2; exit 2 ;;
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
perf=()
[ "$profile" = 0 ] || perf=(perf record -F 199 -o "$run/perf.data" --)
(cd "$run" && /usr/bin/time -v -o time.txt "${perf[@]}" "$build/varnel" --quiet 2>stderr.txt) ||
  status=$?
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
# Shares of the processor time, by where the samples fell.
if [ "$profile" = 1 ]; then
  perf report -i "$run/perf.data" --no-children --sort dso,sym --stdio 2>/dev/null |
    awk '/^ +[0-9.]+%/ { p = $1 + 0; line = $0
      if (line ~ /libdeflate|libwebp|libsharpyuv|libspng|libisal|libz\.|FilterUp|TileEncoder/)
        share["encoding the tiles"] += p
      else if (line ~ /\[kernel/) share["kernel: writing files, page faults"] += p
      else if (line ~ /Halve|libc\.so|AllZero|WebMapSink/)
        share["copying, halving, black checks"] += p
      else share["drawing (the rest)"] += p }
      END { for (k in share) printf "share %5.1f %%  %s\n", share[k], k }' | sort -k2 -rn
fi

# Sampled tile equality: each tile's footprint in world cells (image pixel (x, y) lies
# over world point X - Y = (x - originX) / 22, X + Y = (y - originY) / 22 at altitude 0),
# with a margin, rendered as a BMP; the BMP's own origin comes from a web map of the same
# cells at DETAIL 6 (the origin is that of full detail at every DETAIL).
json_pair() { sed -n "s/.*\"$1\": {\"$2\": \(-*[0-9]*\), \"$3\": \(-*[0-9]*\)}.*/\1 \2/p"; }
check_tile() {
  local z=$1 tx=$2 ty=$3 dir=$run/sample-$2-$3
  read -r cells <<<"$(awk -v x0=$((256 * tx)) -v y0=$((256 * ty)) -v ox="$ox" -v oy="$oy" \
    -v m="$margin" -v minx="$minx" -v miny="$miny" -v maxx="$maxx" -v maxy="$maxy" '
    function fl(a) { return a < 0 && a != int(a) ? int(a) - 1 : int(a) }
    function lo(a, b) { return a < b ? a : b } function hi(a, b) { return a > b ? a : b }
    BEGIN { u0 = (x0 - ox) / 22; u1 = (x0 + 255 - ox) / 22
            v0 = (y0 - oy) / 22; v1 = (y0 + 255 - oy) / 22
            printf "%d %d %d %d", hi(minx, fl((u0 + v0) / 2) - m), hi(miny, fl((v0 - u1) / 2) - m),
              lo(maxx, fl((u1 + v1) / 2) + 1 + m), lo(maxy, fl((v1 - u0) / 2) + 1 + m) }')"
  local area=($cells)
  local tile="$run/map/tiles/$z/$tx/$ty.$format"
  if [ "${area[0]}" -gt "${area[2]}" ] || [ "${area[1]}" -gt "${area[3]}" ]; then
    # No cell of the area draws there: the tile is black, not written.
    printf 'tile %s/%s/%s (no cells within the margin): ' "$z" "$tx" "$ty"
    [ ! -e "$tile" ] && echo "not written, black" && return 0
    echo "written, but no cell draws there"
    return 1
  fi
  mkdir -p "$dir"
  echo "<CONFIG><UO></UO></CONFIG>" >"$dir/config.xml"
  (cd "$dir" && "$build/varnel" --quiet --mulpath "$world/" --area "${area[@]}" --detail 6 \
    --output small/ && "$build/varnel" --quiet --mulpath "$world/" --area "${area[@]}" \
    --detail 0 --output area.bmp) || { echo "sample $tx $ty: rendering failed"; return 1; }
  local small
  small=$(json_pair origin x y <"$dir/small/map.json")
  read -r sx sy <<<"$small"
  printf 'tile %s/%s/%s (cells %s): ' "$z" "$tx" "$ty" "${area[*]}"
  "$build/varnel-tile-check" "$tile" "$dir/area.bmp" $((256 * tx - ox + sx)) \
    $((256 * ty - oy + sy)) || failed=1
  rm -rf "$dir"
}
if [ "$samples" -gt 0 ] && [ "$format" = webp ] && [ "$quality" != 100 ]; then
  echo "lossy WebP tiles: no tile equality to check"
elif [ "$samples" -gt 0 ]; then
  read -r ox oy <<<"$(json_pair origin x y <"$run/map/map.json")"
  deepest=${zooms#0..}
  failed=0
  (cd "$run/map/tiles/$deepest" && find . -type f -name "*.$format") | sort -t/ -k2,2n -k3,3n |
    awk -v n="$samples" '{ t[NR] = $0 } END { for (k = 1; k <= n && NR > 0; ++k)
      print t[int((k - 0.5) * NR / n) + 1] }' | tr './' '  ' | sed "s/ $format\$//" \
    >"$run/samples.txt"
  echo "0 0" >>"$run/samples.txt"
  while read -r tx ty; do
    check_tile "$deepest" "$tx" "$ty" || failed=1
  done <"$run/samples.txt"
  [ "$failed" = 0 ] && echo "sampled tiles: all equal to the BMPs" ||
    echo "sampled tiles: SOME DIFFER"
fi
[ "$keep" = 1 ] || rm -rf "$run/map"
