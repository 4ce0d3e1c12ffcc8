#!/usr/bin/env bash
# What the read ahead costs the real program, in a window under Xvfb: the
# CPU time of its first 4 seconds (the title, the board, the folder index
# and the schedules read while it waits) and of the 10 seconds at rest
# after, and its resident memory then; in an empty folder, and in a folder
# of 100 studies of 1,000 half-moves with no cache yet and with the cache
# the run before wrote. Run by hand or by scripts/bench:
#
#   tests/readaheadspeed.sh [BUILD]     (default: build)
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
tmp=$(mktemp -d)
xvfb="" pid=""
cleanup() {
  [[ -z "$pid" ]] || kill "$pid" 2>/dev/null || true
  [[ -z "$xvfb" ]] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
mkdir "$tmp/rep" "$tmp/empty"
"$build/tests/repertoirespeed" --folder "$tmp/rep" >/dev/null
display=":$((100 + RANDOM % 800))"
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1

cputime() { cat /proc/"$1"/task/*/schedstat | awk '{ s += $1 } END { printf "%d\n", s }'; }
run() {  # folder, what
  (cd "$1" && exec env -u LINEWISE_REPERTOIRE -u LINEWISE_DATA DISPLAY="$display" XDG_CACHE_HOME="$tmp/cache" \
    XDG_CONFIG_HOME="$tmp/config" SDL_AUDIODRIVER=dummy LINEWISE_ENGINE=/nonexistent "$build/linewise") \
    >/dev/null 2>&1 &
  pid=$!
  sleep 4
  local c0 c1 rss
  c0=$(cputime "$pid")
  sleep 10
  c1=$(cputime "$pid")
  rss=$(awk '$1 == "VmRSS:" { print $2 }' /proc/"$pid"/status)
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
  awk -v what="$2" -v a="$c0" -v b="$c1" -v rss="$rss" 'BEGIN {
    printf "%s: the first 4 s %.1f ms of CPU; at rest, the next 10 s %.3f ms; resident %.1f MB\n",
      what, a / 1e6, (b - a) / 1e6, rss / 1024 }'
}
run "$tmp/empty" "an empty folder"
run "$tmp/rep" "100 studies, no cache yet"
run "$tmp/rep" "100 studies, the cache the run before wrote"
