#!/usr/bin/env bash
# Runs every fuzz target (or those named after the options) for a bounded time, one at
# a time, each from its writer-made seeds plus the corpus kept from earlier runs.
#   scripts/fuzz.sh [-t seconds] [-b build dir] [target...]
# Any finding (crash, leak, timeout, absurd allocation) stops the run with status 1; the
# input is left in <build dir>/fuzz-findings/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=20
build=build-fuzz
while getopts "t:b:" opt; do
  case "$opt" in
    t) seconds="$OPTARG" ;;
    b) build="$OPTARG" ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))

work="$build/fuzz-work"
"$build/fuzz/fuzz_repro" --seeds "$work/seeds"
targets=("$@")
[ ${#targets[@]} -gt 0 ] || mapfile -t targets < <("$build/fuzz/fuzz_repro" --list)

for t in "${targets[@]}"; do
  corpus="$work/corpus/$t"
  findings="$build/fuzz-findings/$t"
  mkdir -p "$corpus" "$findings"
  echo "== fuzz_$t for ${seconds}s"
  if ! "$build/fuzz/fuzz_$t" "$corpus" "$work/seeds/$t" \
      -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=10 \
      -max_len=8192 -print_final_stats=1 -artifact_prefix="$findings/" \
      > "$work/$t.log" 2>&1; then
    tail -n 60 "$work/$t.log"
    echo "fuzz_$t: FINDING, input in $findings/" >&2
    exit 1
  fi
  grep -E "^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)|^#[0-9]+.*DONE" \
    "$work/$t.log" || true
done
