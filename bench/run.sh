#!/usr/bin/env bash
# Whole-run benchmark: builds a baseline and a current commit side by side and renders
# generated worlds with both, one after the other, in the same run.
#
# Usage: bench/run.sh [-b BASE] [-c CURRENT] [-s CASES] [-r N] [-t SECONDS] [-T SECONDS]
#                     [-w WORKDIR]
#   -b BASE     baseline commit (default: the first correct build, 35f2ec5)
#   -c CURRENT  commit to compare; "worktree" takes the working tree as it is (default)
#   -s CASES    cases to run, any of "a b c d p m" (default "a b c d")
#                 a: a 32 x 32-block area at DETAIL 0
#                 b: the whole 768 x 512-block map at DETAIL 4
#                 c: a 128 x 128-block area at DETAIL 4, which the baseline finishes in
#                    about a minute: the whole map's detail, image bytes compared
#                 d: case (a)'s area of the variety world (varnel-worldgen --variety: 1800
#                    land tiles with their own textures, 6000 static images, sloped
#                    cells, dense towns), DETAIL 0
#                 p: the area of (a) as BMP and as PNG, both by the current build, taking
#                    turns: the PNG's cost (the baseline writes no PNG)
#                 m: the whole map at DETAIL 2 as a web map, by the current build: wall
#                    time, peak memory, the folder's size and its tiles
#                 h: the area of (a) with HUES 0 and HUES 1, by the current build, taking
#                    turns: what drawing the statics in their hues costs
#                 v: the same in (d)'s area of the variety world
#   -r N        renders per build and case, baseline and current taking turns (default 1);
#               with more than one, a median line per build follows
#   -t SECONDS  time limit of one render (default 1200)
#   -T SECONDS  time limit of the baseline's renders (default: as -t)
#   -w WORKDIR  builds, worlds and images (default /tmp/varnel-bench)
#
# Each render prints wall time, full-detail megapixels per second (W0 x H0 / wall time),
# peak resident memory (from /usr/bin/time -v) and the SHA-256 of the image; a last line
# per case says whether both builds wrote the same image and the same standard output.
# Dirty pages of earlier renders are flushed (sync) before each render's clock starts,
# so that one render's write-back does not slow the next.
set -euo pipefail

repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
base=35f2ec55c319347b24733d74a6f793d55ae23cba
current=worktree
cases="a b c d"
limit=1200
repeats=1
base_limit=
work=/tmp/varnel-bench
while getopts "b:c:s:r:t:T:w:" opt; do
  case $opt in
    b) base=$OPTARG ;;
    c) current=$OPTARG ;;
    s) cases=$OPTARG ;;
    r) repeats=$OPTARG ;;
    t) limit=$OPTARG ;;
    T) base_limit=$OPTARG ;;
    w) work=$OPTARG ;;
    *) sed -n '2,30p' "$0" >&2; exit 2 ;;
  esac
done
mkdir -p "$work"
jobs=${JOBS:-2}

# Commit id of a revision; "worktree" becomes a commit of the working tree's tracked files.
resolve() {
  if [ "$1" = worktree ]; then
    local stash
    stash=$(git -C "$repo" stash create)
    [ -n "$stash" ] && echo "$stash" || git -C "$repo" rev-parse HEAD
  else
    git -C "$repo" rev-parse "$1^{commit}"
  fi
}

# Builds varnel and the world generator of one commit into $work/build-<commit>.
build() {
  local rev=$1 dir="$work/build-$1"
  if [ ! -x "$dir/bin/varnel" ]; then
    rm -rf "$dir" && mkdir -p "$dir/src"
    git -C "$repo" archive "$rev" | tar -x -C "$dir/src"
    cmake -S "$dir/src" -B "$dir/bin" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNEL_TESTS=OFF \
      >"$dir/cmake.log"
    cmake --build "$dir/bin" -j"$jobs" --target varnel varnel-worldgen >>"$dir/cmake.log"
  fi
  echo "$dir/bin"
}

# A world made once by the generator of the current build: world BIN NAME OPTIONS...
# (names end in -hues: worlds of generators before the statics had hues are not reused)
world() {
  local bin=$1 dir="$work/world-$2"
  shift 2
  if [ ! -f "$dir/done" ]; then
    mkdir -p "$dir"
    "$bin/varnel-worldgen" --out "$dir" --seed 1 "$@" >/dev/null
    touch "$dir/done"
  fi
  echo "$dir"
}

# config.xml for tiles (minx, miny)-(maxx, maxy) at a detail level, written to $7.
config() {
  cat <<XML
<CONFIG>
  <GFX><WIDTH>640</WIDTH><HEIGHT>480</HEIGHT></GFX>
  <UO>
    <MINX>$1</MINX><MINY>$2</MINY><MAXX>$3</MAXX><MAXY>$4</MAXY>
    <MULPATH>$6/</MULPATH>
    <OUTPUT>$7</OUTPUT>
    <DETAIL>$5</DETAIL>${keys:-}
  </UO>
</CONFIG>
XML
}

# Renders one case with one build to $7 (default output.bmp); prints its line of figures.
# A web map's line gives the folder's size and its number of tiles in place of a SHA-256.
render() {
  local label=$1 bin=$2 run=$3 world=$4 area=$5 seconds=$6 output=${7:-output.bmp}
  rm -rf "$run" && mkdir -p "$run"
  config $area "$world" "$output" >"$run/config.xml"
  sync
  local t0 t1 status=0
  t0=$(date +%s.%N)
  # The time limit kills varnel itself, so that /usr/bin/time still reports its peak memory.
  (cd "$run" && exec /usr/bin/time -v -o time.txt "$bin/varnel" >stdout.txt 2>stderr.txt) &
  local timer=$! child="" waited=0
  while kill -0 "$timer" 2>/dev/null; do
    [ -n "$child" ] || child=$(pgrep -P "$timer" || true)
    if [ "$waited" -ge "$((seconds * 10))" ] && [ -n "$child" ]; then
      kill -KILL "$child" 2>/dev/null || true
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  wait "$timer" || status=$?
  grep -q "terminated by signal 9" "$run/time.txt" && status=137
  t1=$(date +%s.%N)
  local rss size sha wall mpx
  rss=$(awk -F': ' '/Maximum resident set size/ {printf "%.0f", $2 / 1024}' "$run/time.txt" \
    2>/dev/null || true)
  size=$(sed -n 's/^Bitmap Size: \([0-9]*\) \([0-9]*\)$/\1 \2/p' "$run/stdout.txt")
  # Wall time as /usr/bin/time measured it ("h:mm:ss" or "m:ss.ss").
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, p, ":"); s = 0;
    for (k = 1; k <= n; ++k) s = s * 60 + p[k]; print s}' "$run/time.txt" 2>/dev/null)
  [ -n "$wall" ] || wall=$(echo "$t1 - $t0" | bc -l)
  if [ "$status" -eq 0 ] && [ -d "$run/$output" ]; then
    sha="folder $(du -sm "$run/$output" | cut -f1) MiB, $(find "$run/$output/tiles" -type f | wc -l) tiles"
    mpx=$(echo "$size" | awk -v t="$wall" '{printf "%.1f", $1 * $2 / t / 1e6}')
  elif [ "$status" -eq 0 ] && [ -f "$run/$output" ]; then
    sha="$(sha256sum "$run/$output" | cut -c1-64) ($(du -m "$run/$output" | cut -f1) MiB)"
    mpx=$(echo "$size" | awk -v t="$wall" '{printf "%.1f", $1 * $2 / t / 1e6}')
  else
    local passes total
    passes=$(grep -o '\.\.\.[0-9]*' "$run/stdout.txt" | wc -l || true)
    total=$(sed -n 's/^Rendering \([0-9]*\) blocks.*/\1/p' "$run/stdout.txt")
    sha="(no image: exit status $status, 137 is the time limit; $passes of ${total:-?} passes begun)"
    mpx="-"
  fi
  rm -rf "${run:?}/$output"
  [ "$status" -eq 0 ] && echo "$sha" >"$run/sha256"
  echo "$wall $mpx" >"$run/wall"
  printf '  %-8s wall %8.2f s  %8s Mpx/s  peak %6s MiB  W0 x H0 %s\n           sha256 %s\n' \
    "$label" "$wall" "$mpx" "${rss:-?}" "${size// / x }" "$sha"
}

base_rev=$(resolve "$base")
current_rev=$(resolve "$current")
echo "baseline $base_rev"
echo "current  $current_rev ($current)"
# Cases p, m, h and v need no baseline.
base_bin=
[ -z "${cases//[pmhv ]/}" ] || base_bin=$(build "$base_rev")
current_bin=$(build "$current_rev")
sample_world=$(world "$current_bin" full-seed1-hues --full)

# Whether all the given files exist and have the same bytes.
all_same() {
  local f
  for f in "$@"; do
    [ -f "$f" ] && cmp -s "$1" "$f" || return 1
  done
}

# Median wall time and megapixels per second of the renders in the given run folders.
median() {
  cat "${@/%//wall}" | sort -n | awk '{ w[NR] = $1; m[NR] = $2 }
    END { k = int((NR + 1) / 2); printf "%8.2f s  %8s Mpx/s", w[k], m[k] }'
}

# The current build only, HUES 0 and HUES 1 taking turns in the area $1; $2 names the case.
hues_turns() {
  local area=$1 c=$2
  local plain=() hued=()
  for ((r = 1; r <= repeats; ++r)); do
    plain+=("$work/run-$c-hues0-$r")
    keys="<HUES>0</HUES>" render "HUES 0" "$current_bin" "${plain[-1]}" "$world_dir" "$area" "$limit"
    hued+=("$work/run-$c-hues1-$r")
    keys="<HUES>1</HUES>" render "HUES 1" "$current_bin" "${hued[-1]}" "$world_dir" "$area" "$limit"
  done
  if [ "$repeats" -gt 1 ]; then
    echo "  HUES 0 median wall $(median "${plain[@]}")"
    echo "  HUES 1 median wall $(median "${hued[@]}")"
  fi
}

# The current build only: $1 and $2 are the two outputs taking turns (the second may be
# empty), $3 the area, $4 the title.
current_only() {
  local first=$1 second=$2 area=$3 c=$4
  local one=() two=()
  for ((r = 1; r <= repeats; ++r)); do
    one+=("$work/run-$c-${first//\//}-$r")
    render "$first" "$current_bin" "${one[-1]}" "$world_dir" "$area" "$limit" "$first"
    if [ -n "$second" ]; then
      two+=("$work/run-$c-${second//\//}-$r")
      render "$second" "$current_bin" "${two[-1]}" "$world_dir" "$area" "$limit" "$second"
    fi
  done
  if [ "$repeats" -gt 1 ]; then
    echo "  $first median wall $(median "${one[@]}")"
    [ -z "$second" ] || echo "  $second median wall $(median "${two[@]}")"
  fi
}

for c in $cases; do
  world_dir=$sample_world
  case $c in
    p)
      echo "(p) the area of (a) as BMP and as PNG, current build"
      current_only output.bmp output.png "2368 928 2623 1183 0" p
      continue ;;
    m)
      echo "(m) the whole 768 x 512-block map at DETAIL 2 as a web map, current build"
      current_only map/ "" "0 0 6143 4095 2" m
      continue ;;
    h)
      echo "(h) the area of (a) with HUES 0 and with HUES 1, current build"
      hues_turns "2368 928 2623 1183 0" h
      continue ;;
    v)
      echo "(v) the area of (d) in the variety world with HUES 0 and with HUES 1, current build"
      world_dir=$(world "$current_bin" variety-seed1-hues --variety --region 294 114 36 36)
      hues_turns "2368 928 2623 1183 0" v
      continue ;;
    a) area="2368 928 2623 1183 0"; title="(a) 32 x 32 blocks at tiles (2368, 928), DETAIL 0" ;;
    b) area="0 0 6143 4095 4"; title="(b) the whole 768 x 512-block map, DETAIL 4" ;;
    c) area="1024 512 2047 1535 4"; title="(c) 128 x 128 blocks at tiles (1024, 512), DETAIL 4" ;;
    d) area="2368 928 2623 1183 0"; title="(d) 32 x 32 blocks of the variety world, DETAIL 0"
       world_dir=$(world "$current_bin" variety-seed1-hues --variety --region 294 114 36 36) ;;
    *) echo "unknown case $c" >&2; exit 2 ;;
  esac
  echo "$title"
  base_runs=()
  current_runs=()
  for ((r = 1; r <= repeats; ++r)); do
    base_runs+=("$work/run-$c-baseline-$r")
    current_runs+=("$work/run-$c-current-$r")
    render baseline "$base_bin" "${base_runs[-1]}" "$world_dir" "$area" "${base_limit:-$limit}"
    render current "$current_bin" "${current_runs[-1]}" "$world_dir" "$area" "$limit"
  done
  if [ "$repeats" -gt 1 ]; then
    echo "  baseline median wall $(median "${base_runs[@]}")"
    echo "  current  median wall $(median "${current_runs[@]}")"
  fi
  same_image=no
  same_stdout=no
  all_same "${base_runs[@]/%//sha256}" "${current_runs[@]/%//sha256}" && same_image=yes
  all_same "${base_runs[@]/%//stdout.txt}" "${current_runs[@]/%//stdout.txt}" && same_stdout=yes
  echo "  same image: $same_image   same standard output: $same_stdout"
done
