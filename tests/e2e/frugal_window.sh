#!/usr/bin/env bash
# What the window costs next to a bare SDL window (a window that only waits
# for events), both under the same X server with SDL's dummy sound driver
# present: peak resident memory and threads on the board screen (goal: under
# 20 MB and at most 3 threads) and CPU while waiting, as a ratio to the bare
# window measured in the same run. The program polls by design and rests
# 100 ms at a time when nothing happens, so its yardstick is a bare window
# that wakes as often; one that sleeps until an event is shown beside it. The sound device is open only around the
# bell: after a move's bell it closes again.
#
#   frugal_window.sh PROGRAM BARE-WINDOW [--sanitized]
set -euo pipefail

if [[ "${3:-}" == --sanitized ]]; then
  echo "skipped: memory, threads and CPU are measured on the product build, not a sanitizer build"
  exit 77
fi
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

program=$1 bare=$2
memlimit=20480   # kB
threadlimit=3
ratiolimit=2.0   # idle CPU of the program over that of the bare window
export SDL_AUDIODRIVER=dummy

status() { awk -v k="$2:" '$1 == k { print $2 }' /proc/"$1"/status; }
now() { date +%s%N; }
# CPU time of the process $1 over $2 seconds, in nanoseconds.
idlecpu() {
  local c0 c1
  c0=$(cat /proc/"$1"/task/*/schedstat | awk '{ s += $1 } END { printf "%d\n", s }')
  sleep "$2"
  c1=$(cat /proc/"$1"/task/*/schedstat | awk '{ s += $1 } END { printf "%d\n", s }')
  echo $((c1 - c0))
}
pct() { awk -v n="$1" -v s="$2" 'BEGIN { printf "%.3f", 100 * n / (s * 1e9) }'; }

e2e_start_x

# The bare window: $1 wake-up period in ms ("" for none). Sets bare_cpu,
# bare_hwm and bare_threads.
barewindow() {
  (cd "$E2E_WORK" && exec env SDL_VIDEODRIVER=x11 "$bare" $1) >"$E2E_TMP/bare.log" 2>&1 &
  local pid=$!
  for _ in $(seq 100); do
    xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1 && break
    sleep 0.1
  done
  xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1 || e2e_fail "the bare window did not show"
  sleep 2
  bare_cpu=$(idlecpu "$pid" 10)
  bare_hwm=$(status "$pid" VmHWM) bare_threads=$(status "$pid" Threads)
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}
barewindow ""
block_cpu=$bare_cpu block_hwm=$bare_hwm block_threads=$bare_threads
barewindow 100

# The program on the board screen, the pointer resting over the board.
e2e_start_program "$program"
e2e_wait_board
e2e_focus
e2e_drag 270 162 112   # e2-e4: a move and its bell
bell_threads=$(status "$E2E_PID" Threads)
e2e_point 150 100
sleep 3
prog_threads=$(status "$E2E_PID" Threads)
prog_cpu=$(idlecpu "$E2E_PID" 10)
prog_hwm=$(status "$E2E_PID" VmHWM)
after_threads=$(status "$E2E_PID" Threads)

ratio=$(awk -v p="$prog_cpu" -v b="$bare_cpu" 'BEGIN { printf "%.2f", (b > 0 ? p / b : 99) }')
printf '%-34s %8s %8s %10s\n' "" "VmHWM kB" threads "idle CPU %"
printf '%-34s %8s %8s %10s\n' "bare window, sleeping until events" "$block_hwm" "$block_threads" "$(pct "$block_cpu" 10)"
printf '%-34s %8s %8s %10s\n' "bare window, waking every 100 ms" "$bare_hwm" "$bare_threads" "$(pct "$bare_cpu" 10)"
printf '%-34s %8s %8s %10s\n' "program, board screen" "$prog_hwm" "$prog_threads" "$(pct "$prog_cpu" 10)"
echo "idle CPU ratio program / bare window waking every 100 ms: $ratio"
echo "threads right after the bell: $bell_threads; 3 s later: $prog_threads; after the measurement: $after_threads"

failed=""
[[ "$prog_hwm" -lt "$memlimit" ]] || failed+=" peak memory ${prog_hwm} kB;"
[[ "$prog_threads" -le "$threadlimit" && "$after_threads" -le "$threadlimit" ]] ||
  failed+=" ${prog_threads}/${after_threads} threads;"
awk -v r="$ratio" -v l="$ratiolimit" 'BEGIN { exit !(r <= l) }' || failed+=" idle CPU ${ratio}x the bare window;"
[[ "$bell_threads" -gt "$prog_threads" ]] || failed+=" no sound device was open for the bell;"
e2e_check_log
[[ -z "$failed" ]] || e2e_fail "$failed"
echo "PASS"
