#!/usr/bin/env bash
# 1. e2-e4 e7-e5 dragged in the window, then saved with the keyboard as
# "study" and the program left with X and N: it ends with status 0 and the
# study files in its current directory hold the two moves.
#
#   save_study.sh PROGRAM
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

program=$1

# One 16-byte move record as hex: number, line, from, to, material, special,
# next index, previous index (16-bit little-endian numbers, 2-character texts).
le16() { printf '%02x%02x' $(($1 & 255)) $((($1 >> 8) & 255)); }
text2() { printf '%s' "$1" | od -An -v -tx1 | tr -d ' \n'; }
record() { echo "$(le16 "$1")$(le16 "$2")$(le16 "$3")$(le16 "$4")$(text2 "$5")$(text2 "$6")$(le16 "$7")$(le16 "$8")"; }
filerecord() { od -An -v -j $((16 * $2)) -N 16 -tx1 "$1" | tr -d ' \n'; }
describe() {
  local ints chars
  ints=$(od -An -v -j $((16 * $2)) -N 16 -td2 "$1" | xargs)
  chars=$(dd if="$1" bs=1 skip=$((16 * $2 + 8)) count=4 status=none | od -An -c | xargs)
  echo "numbers (number line from to . . next prev): $ints; texts: $chars"
}

e2e_start_x
e2e_start_program "$program"
e2e_ready

e2e_drag 270 162 112   # e2-e4
e2e_drag 270 37 87     # e7-e5

# Commands are taken while the pointer is over the side panel.
panel="152x192+488+0"   # the side panel, rows 1 to 24
e2e_point 560 100
e2e_wait_still 0.3 || e2e_fail "the screen did not settle"
e2e_shot "$E2E_TMP/w.png" "$E2E_TMP/panel.png"
xdotool type --delay 60 S
e2e_wait_change "$E2E_TMP/panel.png" "$panel" 3 || e2e_fail "S did not ask for a name"
xdotool type --delay 60 study
xdotool key Return
both() { [[ -s "$E2E_WORK/study.GAM" && -s "$E2E_WORK/study.HBD" ]]; }
e2e_wait_until 10 both || e2e_fail "the study files were not written"
e2e_wait_still 0.3 || e2e_fail "the screen did not settle"
e2e_shot "$E2E_TMP/w.png" "$E2E_TMP/panel.png"
xdotool type --delay 60 X
e2e_wait_change "$E2E_TMP/panel.png" "$panel" 3 || e2e_fail "X did not ask"
xdotool type --delay 60 N

e2e_wait_ended 10 || e2e_fail "the program did not end after X and N"
status=$E2E_STATUS
[[ "$status" -eq 0 ]] || e2e_fail "the program ended with status $status"
echo "program ended with status 0"
e2e_check_log

ls -l "$E2E_WORK"
gam="$E2E_WORK/study.GAM" hbd="$E2E_WORK/study.HBD"
[[ -f "$gam" ]] || e2e_fail "study.GAM was not written"
[[ -f "$hbd" ]] || e2e_fail "study.HBD was not written"
[[ $(stat -c %s "$gam") -eq 16016 ]] || e2e_fail "study.GAM has $(stat -c %s "$gam") bytes, not 16016"
[[ $(stat -c %s "$hbd") -eq 156 ]] || e2e_fail "study.HBD has $(stat -c %s "$hbd") bytes, not 156"

want0=$(record 1 0 25 45 MT RM 1 -1)      # e2-e4, first move of line 0
want1=$(record 2 0 75 55 MT RM 1000 0)    # e7-e5, the end of the line
[[ "$(filerecord "$gam" 0)" == "$want0" ]] || e2e_fail "record 0 is not 1. e2-e4: $(describe "$gam" 0)"
[[ "$(filerecord "$gam" 1)" == "$want1" ]] || e2e_fail "record 1 is not 1... e7-e5: $(describe "$gam" 1)"
echo "study.GAM holds e2-e4 and e7-e5"

# The line starts from the start position: cells 11 to 88, rank after rank,
# with the two frame cells between ranks.
row() { printf '%s' "$@"; }
start=$(row WR WN WB WQ WK WB WN WR KO KO WP WP WP WP WP WP WP WP KO KO)
for _ in 3 4 5 6; do start+=$(row MT MT MT MT MT MT MT MT KO KO); done
start+=$(row BP BP BP BP BP BP BP BP KO KO BR BN BB BQ BK BB BN BR)
[[ "$(cat "$hbd")" == "$start" ]] || e2e_fail "study.HBD is not the start position: $(cat "$hbd")"
echo "study.HBD holds the start position"
echo "PASS"
