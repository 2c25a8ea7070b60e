#!/usr/bin/env bash
# Where the processor time of one render goes, by phase, from perf's call graphs.
#
# Usage: bench/phases.sh VARNEL RUN_FOLDER [FREQUENCY]
#   VARNEL      the varnel binary to profile
#   RUN_FOLDER  a folder holding config.xml (bench/run.sh leaves one per render)
#   FREQUENCY   samples per second (default 2000)
#
# Prints, for each phase, the share of all samples of the run (every thread) whose call
# chain passes through it, and the run's minor page faults. A sample can belong to two
# phases (a page fault taken while decoding), so the shares need not add up to 100 %; and
# what the compiler inlined into a caller without a frame of its own (the clearing of the
# pass surfaces) is counted with that caller only.
set -euo pipefail
bin=$1 run=$2 freq=${3:-2000}
data=$(mktemp /tmp/varnel-phases.XXXXXX)
trap 'rm -f "$data" "$data.txt"' EXIT
rm -f "$run/output.bmp"
sync
(cd "$run" && perf record -q -F "$freq" --call-graph dwarf,16384 -o "$data" "$bin" >/dev/null 2>&1)
rm -f "$run/output.bmp"
perf report -i "$data" --children --sort sym --stdio -g none 2>/dev/null >"$data.txt"
# The share of the first line naming the symbol, inlined or not (its "children" column).
share() {
  awk -v s="\\] $1( \\(inlined\\))?$" '$0 ~ s { gsub("%", "", $1); print $1; exit }' "$data.txt"
}
phase() {
  local name=$1 total=0 v
  shift
  for sym in "$@"; do
    v=$(share "$sym")
    total=$(echo "$total + ${v:-0}" | bc -l)
  done
  printf '  %-34s %6.1f %%\n' "$name" "$total"
}
echo "$bin"
phase "measuring the area" 'Renderer::RecalcHeight'
# Images read without decoding (static runs, ground textures in place) count here too.
phase "decoding images" 'cArtLoader::LoadStaticArt' 'cArtLoader::LoadGroundArt' \
  'cGroundTextureLoader::LoadTexture' 'cGroundTextureLoader::Load' 'cArtLoader::ViewStaticArt' \
  'cGroundTextureLoader::ViewTexture555'
phase "terrain (blocks' ground)" 'cMapblock::RenderGround'
phase "statics" 'cMapblock::RenderStatics'
phase "generating blocks in passes" 'Renderer::PlaceBlocks'
phase "reduction" 'ReduceImageInto'
phase "placing passes in strips" 'PutPassInStrip'
# Writing: turning rows into the file's order, and the write calls.
phase "writing (BMP rows)" 'RgbToBgr' '__libc_pwrite64'
phase "page faults (kernel)" 'asm_exc_page_fault'
perf stat -e minor-faults -x, -o "$data.txt" -- sh -c "cd '$run' && '$bin' >/dev/null 2>&1"
rm -f "$run/output.bmp"
awk -F, '/minor-faults/ { printf "  minor page faults                  %s\n", $1 }' "$data.txt"
