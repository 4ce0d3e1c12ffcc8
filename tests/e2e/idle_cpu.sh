#!/usr/bin/env bash
# CPU use of the program while it waits for the user: during the title, and
# for 10 seconds each on the board screen with the pointer resting over the
# board and over the side panel. Waiting on the board screen must stay below
# 1% of one core.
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
limit=1.00   # percent of one core on the board screen

now() { date +%s%N; }
# CPU time ($1 ns) over wall time ($2 ns) as a percentage of one core.
percent() { awk -v c="$1" -v w="$2" 'BEGIN { printf "%.2f", 100 * c / w }'; }
# Measure for $1 seconds; sets used (ns of CPU), wall (ns) and pct.
measure() {
  local c0 t0 c1 t1
  c0=$(e2e_cputime) t0=$(now)
  sleep "$1"
  c1=$(e2e_cputime) t1=$(now)
  used=$((c1 - c0)) wall=$((t1 - t0))
  pct=$(percent "$used" "$wall")
}
report() { printf '%-34s %6.3f s CPU in %5.2f s = %5s%% of one core\n' "$1" "$(awk -v n="$used" 'BEGIN { print n / 1e9 }')" "$(awk -v n="$wall" 'BEGIN { print n / 1e9 }')" "$pct"; }

e2e_start_x
e2e_start_program "$program"

# The title lasts at least a second once the window shows: measure most of it,
# leaving out the window's first moments.
sleep 0.1
measure 0.8
if e2e_board_shown; then
  echo "title: the board showed before the measurement ended; figure not taken"
else
  report "title screen"
  echo "  (scaled to 10 s: $(awk -v n="$used" -v w="$wall" 'BEGIN { printf "%.3f", 10 * n / w }') s of CPU)"
fi

shown=""
for _ in $(seq 100); do e2e_board_shown && shown=1 && break; sleep 0.1; done
[[ -n "$shown" ]] || e2e_fail "the board did not show"

failed=""
e2e_point 150 100
sleep 1.5
measure 10
report "board, pointer over the board"
awk -v p="$pct" -v l="$limit" 'BEGIN { exit !(p <= l) }' || failed+=" over-the-board"

e2e_point 560 100
sleep 1.5
measure 10
report "board, pointer over the side panel"
awk -v p="$pct" -v l="$limit" 'BEGIN { exit !(p <= l) }' || failed+=" over-the-side-panel"

e2e_check_log
[[ -z "$failed" ]] || e2e_fail "waiting on the board screen takes more than ${limit}% of one core (pointer$failed)"
echo "PASS"
