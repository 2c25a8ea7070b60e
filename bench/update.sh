#!/usr/bin/env bash
# --update after a map edit: the whole generated 768 x 512-block map (the world of bench/run.sh
# case m) as a web map at DETAIL 2, rendered once with --update; then one block's land is
# changed through a diff file and --update is timed; then the edit is undone and --update
# timed again.
#
# Usage: bench/update.sh [-b BUILD] [-w WORKDIR] [-c] [-k]
#   -b BUILD    build directory holding varnel and varnel-worldgen (default: build)
#   -w WORKDIR  the world and the map (default /tmp/varnel-bench); the world is shared with
#               bench/run.sh, and edited only in a linked copy of its own
#   -c          also render the edited map fresh and compare the folders (one more whole
#               render)
#   -k          keep the map folders (default: deleted at the end)
#
# Prints each run's wall time, processor time (user + system), peak resident memory (from
# /usr/bin/time -v) and its "Update:" line, and the load average before and after. On a
# shared machine the wall time follows the load; the processor time does not.
set -euo pipefail

repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
build=$repo/build
work=/tmp/varnel-bench
compare=0
keep=0
while getopts "b:w:ck" opt; do
  case $opt in
    b) build=$(cd "$OPTARG" && pwd) ;;
    w) work=$OPTARG ;;
    c) compare=1 ;;
    k) keep=1 ;;
    *) sed -n '2,17p' "$0" >&2; exit 2 ;;
  esac
done
[ -x "$build/varnel" ] || { echo "no $build/varnel: build first" >&2; exit 1; }
mkdir -p "$work"
# A copy of the program, so that a build meanwhile (whose version differs, which makes
# --update draw the whole map) does not change it.
varnel=$work/update-varnel
cp "$build/varnel" "$varnel"

# The sample world of bench/run.sh, made once.
world=$work/world-full-seed1-hues
if [ ! -f "$world/done" ]; then
  mkdir -p "$world"
  "$build/varnel-worldgen" --out "$world" --seed 1 --full >/dev/null
  touch "$world/done"
fi
# Its files linked into a folder of the update's own, where the diff files are written.
edited=$work/update-world
rm -rf "$edited" && mkdir -p "$edited"
ln "$world"/*.mul "$world"/*.idx "$edited"/

run=$work/update-run
rm -rf "$run" && mkdir -p "$run"
config() {
  cat >"$run/config.xml" <<XML
<CONFIG><UO>
  <MINX>0</MINX><MINY>0</MINY><MAXX>6143</MAXX><MAXY>4095</MAXY>
  <MULPATH>$edited/</MULPATH><OUTPUT>$1</OUTPUT><DETAIL>2</DETAIL>
</UO></CONFIG>
XML
}

# Runs varnel --update into $1 and prints its figures under the label $2.
timed() {
  config "$1"
  sync
  (cd "$run" && /usr/bin/time -v -o time.txt "$varnel" --update >stdout.txt 2>stderr.txt)
  local wall cpu rss line
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, p, ":"); s = 0;
    for (k = 1; k <= n; ++k) s = s * 60 + p[k]; print s}' "$run/time.txt")
  cpu=$(awk -F': ' '/User time|System time/ {s += $2} END {printf "%.2f", s}' "$run/time.txt")
  rss=$(awk -F': ' '/Maximum resident set size/ {printf "%.0f", $2 / 1024}' "$run/time.txt")
  line=$(grep '^Update:' "$run/stdout.txt" || true)
  printf '  %-22s wall %8.2f s  cpu %8.2f s  peak %6s MiB\n      %s\n' "$2" "$wall" "$cpu" \
    "$rss" "$line"
}

# One block's land changed: block (300, 200), in the middle of the map, its first row of
# cells raised by 10 altitude steps, written as the facet's land diff files.
block=$((300 * 512 + 200))
edit() {
  printf "$(printf '\\x%02x' $((block & 255)) $((block >> 8 & 255)) $((block >> 16 & 255)) \
    $((block >> 24)))" >"$edited/mapdifl0.mul"
  dd if="$world/map0.mul" of="$edited/mapdif0.mul" bs=196 skip="$block" count=1 status=none
  local cell z
  for cell in 0 1 2 3 4 5 6 7; do
    z=$(od -An -tu1 -j $((4 + 3 * cell + 2)) -N1 "$edited/mapdif0.mul" | tr -d ' ')
    printf "$(printf '\\%03o' $(((z + 10) % 256)))" |
      dd of="$edited/mapdif0.mul" bs=1 seek=$((4 + 3 * cell + 2)) conv=notrunc status=none
  done
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
timed map/ "whole map"
edit
timed map/ "one block changed"
if [ "$compare" = 1 ]; then
  timed fresh/ "fresh render (edited)"
  if diff -r "$run/map" "$run/fresh" >/dev/null; then
    echo "  the updated folder is the fresh render's, byte for byte"
  else
    echo "  the updated folder DIFFERS from the fresh render's" >&2
    exit 1
  fi
fi
rm -f "$edited/mapdifl0.mul" "$edited/mapdif0.mul"
timed map/ "edit undone"
timed map/ "nothing changed"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
[ "$keep" = 1 ] || rm -rf "$run/map" "$run/fresh"
