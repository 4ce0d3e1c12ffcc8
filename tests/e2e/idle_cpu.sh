#!/usr/bin/env bash
# CPU use of the program while it waits for the user, as a quick check with
# a margin: a second each of the title, of the board screen with the pointer
# resting over the board and over the side panel, and two seconds of the
# Games page, which looks once a second whether its sources have changed
# (here a book: no database is needed for the page). The program sleeps until
# an event comes and costs next to nothing there; waiting on the board screen
# must stay below 0.02% of one core (0.2 ms of CPU in a second), which a
# program waking ten times a second to look (about 0.1%) already exceeds. The
# figures over ten seconds each are taken by scripts/bench.
#
#   idle_cpu.sh PROGRAM [--sanitized]
set -euo pipefail

if [[ "${2:-}" == --sanitized ]]; then
  echo "skipped: CPU use is measured on the product build, not a sanitizer build"
  exit 77
fi
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

program=$1
limit=0.02   # percent of one core on the board screen
pagelimit=0.04  # on the Games page: its pass once a second (about 0.015%)
span=1       # seconds measured in each state

# CPU time ($1 ns) over wall time ($2 ns) as a percentage of one core.
percent() { awk -v c="$1" -v w="$2" 'BEGIN { printf "%.4f", 100 * c / w }'; }
# Measure for $1 seconds; sets used (ns of CPU), wall (ns) and pct.
measure() {
  local c0 t0 c1 t1
  c0=$(e2e_cputime) t0=$(date +%s%N)
  sleep "$1"
  c1=$(e2e_cputime) t1=$(date +%s%N)
  used=$((c1 - c0)) wall=$((t1 - t0))
  pct=$(percent "$used" "$wall")
}
report() { printf '%-34s %8.6f s CPU in %4.2f s = %6s%% of one core\n' "$1" "$(awk -v n="$used" 'BEGIN { print n / 1e9 }')" "$(awk -v n="$wall" 'BEGIN { print n / 1e9 }')" "$pct"; }

# A book of one entry: the initial position's key, e2e4 with weight 1.
printf '\x46\x3b\x96\x18\x16\x91\xfc\x9c\x03\x1c\x00\x01\x00\x00\x00\x00' >"$E2E_WORK/book.bin"
E2E_ENV=(LINEWISE_BOOK="$E2E_WORK/book.bin" LINEWISE_ENGINE=/nonexistent/engine)
e2e_start_x
e2e_start_program "$program"

# The title lasts two seconds once the window shows: a second of it, leaving
# out the window's first moments.
sleep 0.1
measure "$span"
if e2e_board_shown; then
  echo "title: the board showed before the measurement ended; figure not taken"
else
  report "title screen"
fi

e2e_wait_board
failed=""
# 0.3 s of rest first: right after input the program still polls, 1 ms at a time, for 50 ms.
e2e_point 150 100
sleep 0.3
measure "$span"
report "board, pointer over the board"
awk -v p="$pct" -v l="$limit" 'BEGIN { exit !(p <= l) }' || failed+=" over-the-board"

e2e_point 560 100
sleep 0.3
measure "$span"
report "board, pointer over the side panel"
awk -v p="$pct" -v l="$limit" 'BEGIN { exit !(p <= l) }' || failed+=" over-the-side-panel"

# A look that finds nothing new is one pass, not the short rests that
# follow the user's input.
e2e_focus
xdotool key Tab
sleep 0.5
measure 2
report "Games page, pointer over the panel"
awk -v p="$pct" -v l="$pagelimit" 'BEGIN { exit !(p <= l) }' || failed+=" over-the-Games-page"

e2e_check_log
[[ -z "$failed" ]] || e2e_fail "waiting takes more than ${limit}% (the Games page ${pagelimit}%) of one core (pointer$failed)"
echo "PASS"
