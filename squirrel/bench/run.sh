#!/usr/bin/env bash
# Runs each benchmark program with the given sq runner (default: a Release build in build-sq-rel)
# and, when lua5.4 is installed, its Lua twin: checks that both print the same output, then prints
# the median CPU time (user + system) of RUNS alternating runs (default 11) with its range (min-max),
# the ratio sq / Lua of the medians with the range of the per-pair ratios, and the peak resident
# memory of one run of each (GNU time, when installed). Before each run the runner's file is dropped
# from the page cache and read back: where its code lands in physical memory changes a run's time by
# up to a tenth on some machines, and stays put for as long as the file is cached, so each run gets a
# placement of its own rather than the whole series one. A program whose run is so short that the
# runner's start-up (the time of an empty script) is 10 % of it or more is flagged "short".
# Usage: run.sh [sq [program...]]
# A twin looks names up the same way as its program: a Squirrel global (a root table slot) is a Lua
# global, a Squirrel local a Lua local.
# The native_* programs call C functions: they run in native_bench (the script API's natives) and
# native_bench_lua (the same functions registered with lua_register), found in NATIVE_BENCH (default:
# build-rel/squirrel/bench of a Release build with -DZE_BENCHMARKS=ON); without them they are skipped.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
sq="${1:-$here/../../build-sq-rel/squirrel/sq/sq}"
shift || true
programs=("$@")
if [ ${#programs[@]} -eq 0 ]; then
  programs=(loop methods closures strings keys fib spectral nbody tables sort inmiss native_number native_vector)
fi
native="${NATIVE_BENCH:-$here/../../build-rel/squirrel/bench}"
lua="${LUA:-$(command -v lua5.4 || true)}"
gnutime="$(command -v /usr/bin/time || true)"
runs="${RUNS:-11}"
[ -x "$sq" ] || { echo "no sq runner at $sq (build one in Release)" >&2; exit 1; }
[ -n "$lua" ] || echo "lua5.4 not found (apt-get install lua5.4): timing sq alone" >&2
[ -n "$gnutime" ] || echo "GNU time not found (apt-get install time): no peak memory" >&2
cpu_seconds() {
  local TIMEFORMAT='%U %S' t
  t=$( { time "$@" > /dev/null; } 2>&1 )
  echo "$t" | awk '{ print $1 + $2 }'
}
# Drops the file from the page cache and reads it back into new pages (needs only read access; a
# file not yet written back, such as a fresh build, is written first, as dirty pages stay cached).
new_placement() {
  sync "$1" 2> /dev/null || true
  dd if="$1" iflag=nocache count=0 status=none 2> /dev/null || true
  cat "$1" > /dev/null
}
peak_kb() {
  if [ -n "$gnutime" ]; then "$gnutime" -f %M "$@" 2>&1 > /dev/null | tail -n 1; else echo -; fi
}
# median and range of the numbers on stdin: "median min max"
stats() {
  sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
    print m, v[1], v[NR] }'
}
empty="$(mktemp --suffix=.nut)"
trap 'rm -f "$empty"' EXIT
status=0
startup=$(for _ in $(seq "$runs"); do cpu_seconds "$sq" "$empty"; done | stats | awk '{ print $1 }')
echo "sq start-up (empty script, median): ${startup}s"
printf '%-13s %20s %20s %17s %9s %9s %6s\n' program 'sq median (range)' 'lua median (range)' \
  'ratio (range)' sq-KB lua-KB ratio
for f in "${programs[@]}"; do
  sqrun="$sq" luarun="$lua"
  case "$f" in
    native_*)
      if [ ! -x "$native/native_bench" ] || [ ! -x "$native/native_bench_lua" ]; then
        echo "$f: no native_bench and native_bench_lua in $native: skipped" >&2
        continue
      fi
      sqrun="$native/native_bench" luarun="$native/native_bench_lua" ;;
  esac
  if [ -n "$luarun" ] && ! diff <("$sqrun" "$here/$f.nut") <("$luarun" "$here/$f.lua") > /dev/null; then
    echo "$f: the outputs of $f.nut and $f.lua differ" >&2
    status=1
    continue
  fi
  st=() lt=() rt=()
  for _ in $(seq "$runs"); do
    new_placement "$sqrun"
    a=$(cpu_seconds "$sqrun" "$here/$f.nut")
    st+=("$a")
    if [ -n "$luarun" ]; then
      new_placement "$luarun"
      b=$(cpu_seconds "$luarun" "$here/$f.lua")
      lt+=("$b")
      rt+=("$(echo "$a $b" | awk '{ print ($2 > 0) ? $1 / $2 : 0 }')")
    fi
  done
  read -r s smin smax < <(printf '%s\n' "${st[@]}" | stats)
  short=$(echo "$startup $smin" | awk '{ print ($2 > 0 && $1 >= 0.1 * $2) ? " short" : "" }')
  sm=$(peak_kb "$sqrun" "$here/$f.nut")
  if [ -n "$luarun" ]; then
    read -r l lmin lmax < <(printf '%s\n' "${lt[@]}" | stats)
    read -r _ rmin rmax < <(printf '%s\n' "${rt[@]}" | stats)
    lm=$(peak_kb "$luarun" "$here/$f.lua")
    printf '%-13s %6.3fs (%.3f-%.3f) %6.3fs (%.3f-%.3f) %5.2f (%.2f-%.2f) %9s %9s %6s%s\n' "$f" \
      "$s" "$smin" "$smax" "$l" "$lmin" "$lmax" "$(echo "$s $l" | awk '{ print $1 / $2 }')" "$rmin" "$rmax" \
      "$sm" "$lm" "$(echo "$sm $lm" | awk '$2 > 0 { printf "%.2f", $1 / $2 }')" "$short"
  else
    printf '%-13s %6.3fs (%.3f-%.3f) %20s %17s %9s %9s %6s%s\n' "$f" "$s" "$smin" "$smax" - - "$sm" - - "$short"
  fi
done
exit "$status"
