#!/usr/bin/env bash
# Runs varnel on the bad inputs listed in the README, each in its own temporary
# directory, and prints what the user sees: exit status, standard output, the log, and
# the files the run left behind.
# Usage: bash scripts/bad_inputs.sh [build dir]
set -uo pipefail
build=$(cd "${1:-build}" && pwd)
varnel="$build/varnel"
top=$(mktemp -d /tmp/varnel-bad-XXXXXX)
trap 'chmod -R u+w "$top"; rm -rf "$top"' EXIT
"$build/varnel-worldgen" --out "$top/world" --seed 1 --region 0 0 4 4 >/dev/null ||
  { echo "bad_inputs: varnel-worldgen could not write the sample world" >&2; exit 1; }

# config.xml for the sample world: $1 extra UO keys, default area 0..31.
config() {
  printf '<CONFIG><UO><MULPATH>%s</MULPATH>%s</UO></CONFIG>\n' "${3:-$top/world}" \
    "${1:-<MINX>0</MINX><MINY>0</MINY><MAXX>31</MAXX><MAXY>31</MAXY>}" > "$2/config.xml"
}
# A copy of the world with one file cut to $2 bytes.
truncated() {
  local dir="$top/cut-$1-$2"
  cp -r "$top/world" "$dir"
  truncate -s "$2" "$dir/$1"
  echo "$dir"
}
case_dir() {
  local dir="$top/case-$1"
  mkdir -p "$dir"
  echo "$dir"
}
run() {
  local name="$1" dir="$2"
  echo "==== $name"
  (cd "$dir" && timeout 300 "$varnel" > stdout.txt 2> stderr.txt; echo "exit status: $?")
  echo "-- stdout:"; cat "$dir/stdout.txt"; echo
  echo "-- log:"; grep -v '^SYS' "$dir/stderr.txt"
  echo "-- files left: $(cd "$dir" && ls | grep -v -e stdout.txt -e stderr.txt -e config.xml | tr '\n' ' ')"
}

d=$(case_dir ok); config "" "$d"; run "sample world (for comparison)" "$d"
d=$(case_dir empty); run "no config.xml, no client files" "$d"
d=$(case_dir etc); config "" "$d" /etc; run "MULPATH is the wrong folder (/etc)" "$d"
d=$(case_dir nodir); config "" "$d" /nonexistent/uo; run "MULPATH does not exist" "$d"
for f in map0.mul:1000 staidx0.mul:100 statics0.mul:10 art.mul:5000 artidx.mul:100 \
         texmaps.mul:100 tiledata.mul:0 anim.mul:10 gumpart.mul:10 skills.idx:5 hues.mul:3; do
  w=$(truncated "${f%%:*}" "${f##*:}")
  d=$(case_dir "cut-${f%%:*}"); config "" "$d" "$w"; run "truncated ${f%%:*} (${f##*:} bytes)" "$d"
done
d=$(case_dir malformed); printf '<CONFIG><UO><MINX>5</UO>' > "$d/config.xml"
run "malformed config.xml (unclosed element)" "$d"
d=$(case_dir binary); head -c 300 /dev/urandom > "$d/config.xml"; run "config.xml of random bytes" "$d"
d=$(case_dir emptyconfig); : > "$d/config.xml"; run "empty config.xml" "$d"
d=$(case_dir noout); config "<MINX>0</MINX><MINY>0</MINY><MAXX>31</MAXX><MAXY>31</MAXY><OUTPUT>/nonexistent/out.bmp</OUTPUT>" "$d"
run "OUTPUT in a folder that does not exist" "$d"
d=$(case_dir outdir); mkdir -p "$d/adir"; config "<MINX>0</MINX><MINY>0</MINY><MAXX>31</MAXX><MAXY>31</MAXY><OUTPUT>adir</OUTPUT>" "$d"
run "OUTPUT names a folder" "$d"
d=$(case_dir full); config "<MINX>0</MINX><MINY>0</MINY><MAXX>31</MAXX><MAXY>31</MAXY><OUTPUT>/dev/full</OUTPUT>" "$d"
run "OUTPUT on a full disk (/dev/full)" "$d"
d=$(case_dir huge); config "<MINX>0</MINX><MINY>0</MINY><MAXX>6143</MAXX><MAXY>4095</MAXY>" "$d"
run "the whole map at DETAIL 0" "$d"
d=$(case_dir overflow); config "<MINX>0</MINX><MINY>0</MINY><MAXX>99999999999</MAXX><MAXY>31</MAXY>" "$d"
run "MAXX 99999999999" "$d"
d=$(case_dir negative); config "<MINX>-100</MINX><MINY>-50</MINY><MAXX>7</MAXX><MAXY>7</MAXY>" "$d"
run "negative MINX/MINY" "$d"
d=$(case_dir swapped); config "<MINX>31</MINX><MINY>31</MINY><MAXX>0</MAXX><MAXY>0</MAXY>" "$d"
run "MINX > MAXX" "$d"
d=$(case_dir detail); config "<MINX>0</MINX><MINY>0</MINY><MAXX>31</MAXX><MAXY>31</MAXY><DETAIL>99</DETAIL>" "$d"
run "DETAIL 99" "$d"
d=$(case_dir negdetail); config "<MINX>0</MINX><MINY>0</MINY><MAXX>31</MAXX><MAXY>31</MAXY><DETAIL>-3</DETAIL>" "$d"
run "DETAIL -3" "$d"
d=$(case_dir text); config "<MINX>abc</MINX><MINY>0</MINY><MAXX>31</MAXX><MAXY>31</MAXY>" "$d"
run "MINX is not a number" "$d"
# Every block of the area points at one record of 65536 statics (the most a block may
# hold), all on one cell: the blocks kept between passes stay within their budget.
w="$top/huge-statics"; cp -r "$top/world" "$w"
printf '%.0s\x3b\x0d\x00\x00\x00\x00\x00' $(seq 65536) > "$w/statics0.mul"
for bx in 0 1 2 3; do  # blocks (bx, 0..3): offset 0, length 65536 x 7, extra 0
  printf '%.0s\x00\x00\x00\x00\x00\x00\x07\x00\x00\x00\x00\x00' $(seq 4) |
    dd of="$w/staidx0.mul" bs=12 seek=$((bx * 512)) conv=notrunc status=none
done
d=$(case_dir hugestatics); config "" "$d" "$w"; run "every block's statics index points at one record of 65536 statics" "$d"
# A modern folder: map, art and gumps in containers with compressed entries.
m="$top/modern"; mkdir -p "$m"
"$build/varnel-worldgen" --out "$m" --seed 1 --region 0 0 4 4 --modern --entries zlib >/dev/null
# Runs each case "name:what:how" on its own copy of folder $1, damaged by running `how` in
# it; $2 names the cases' folders, $3 begins their titles.
damaged_copies() {
  local from="$1" kind="$2" title="$3" c name what how w d
  shift 3
  for c in "$@"; do
    IFS=: read -r name what how <<< "$c"
    w="$top/$kind-$name"
    cp -r "$from" "$w"
    (cd "$w" && eval "$how")
    d=$(case_dir "$kind-$name"); config "" "$d" "$w"
    run "$title: ${what:-sample world (for comparison)}" "$d"
  done
}
# The first table starts at 0x28; its next-table offset is at 0x2C, its entries at 0x34,
# the first payload after its 100 entries at 0xD7C.
damaged_copies "$m" modern "modern folder" "ok::" \
         "cut-map:truncated map0LegacyMUL.uop (half):truncate -s \$((\$(stat -c %s map0LegacyMUL.uop) / 2)) map0LegacyMUL.uop" \
         "cut-art:truncated artLegacyMUL.uop (half):truncate -s \$((\$(stat -c %s artLegacyMUL.uop) / 2)) artLegacyMUL.uop" \
         "loop:table chain of artLegacyMUL.uop loops:printf '\\x28\\0\\0\\0\\0\\0\\0\\0' | dd of=artLegacyMUL.uop bs=1 seek=44 conv=notrunc status=none" \
         "zlib:garbage in the first compressed map entry:printf '%.0s\\xff' \$(seq 64) | dd of=map0LegacyMUL.uop bs=1 seek=3456 conv=notrunc status=none" \
         "magic:map0LegacyMUL.uop with the wrong magic:printf 'X' | dd of=map0LegacyMUL.uop bs=1 conv=notrunc status=none"
# The radar map (STYLE radar) and its settings.
radar="<MINX>0</MINX><MINY>0</MINY><MAXX>31</MAXX><MAXY>31</MAXY><STYLE>radar</STYLE>"
d=$(case_dir radar); config "$radar" "$d"; run "STYLE radar (for comparison)" "$d"
w="$top/no-radarcol"; cp -r "$top/world" "$w"; rm "$w/radarcol.mul"
d=$(case_dir radar-missing); config "$radar" "$d" "$w"; run "STYLE radar without radarcol.mul" "$d"
w=$(truncated radarcol.mul 100)
d=$(case_dir radar-cut); config "$radar" "$d" "$w"; run "STYLE radar, radarcol.mul cut to 100 bytes" "$d"
d=$(case_dir radar-huge); config "<MINX>0</MINX><MINY>0</MINY><MAXX>99999999999</MAXX><MAXY>4095</MAXY><STYLE>radar</STYLE>" "$d"
run "STYLE radar, MAXX 99999999999" "$d"
d=$(case_dir radar-negative); config "<MINX>-100</MINX><MINY>-50</MINY><MAXX>7</MAXX><MAXY>7</MAXY><STYLE>radar</STYLE>" "$d"
run "STYLE radar, negative MINX/MINY" "$d"
d=$(case_dir style); config "<MINX>0</MINX><MINY>0</MINY><MAXX>31</MAXX><MAXY>31</MAXY><STYLE>flat</STYLE>" "$d"
run "STYLE flat" "$d"
d=$(case_dir shade); config "$radar<RADARSHADE>2</RADARSHADE>" "$d"; run "RADARSHADE 2" "$d"
d=$(case_dir tiles); config "<MINX>0</MINX><MINY>0</MINY><MAXX>31</MAXX><MAXY>31</MAXY><OUTPUT>map/</OUTPUT><TILEFORMAT>jpeg</TILEFORMAT><TILEQUALITY>101</TILEQUALITY>" "$d"
run "TILEFORMAT jpeg, TILEQUALITY 101, a web map" "$d"
# Diff files of an older client, then damaged one way at a time.
p="$top/diffs"; mkdir -p "$p"
"$build/varnel-worldgen" --out "$p" --seed 1 --region 0 0 4 4 --diffs >/dev/null
damaged_copies "$p" diffs "diff files" "ok::" \
         "outside:mapdifl0.mul names block 393216 (outside the facet):printf '\\x00\\x00\\x06\\x00' >> mapdifl0.mul" \
         "no-mapdif:mapdif0.mul missing:rm mapdif0.mul" \
         "cut-stadifi:stadifi0.mul cut by one byte:truncate -s -1 stadifi0.mul" \
         "cut-stadif:stadif0.mul cut to 10 bytes:truncate -s 10 stadif0.mul"
d=$(case_dir diffs-bad); config "<MINX>0</MINX><MINY>0</MINY><MAXX>31</MAXX><MAXY>31</MAXY><DIFFS>2</DIFFS>" "$d" "$p"; run "DIFFS 2" "$d"
