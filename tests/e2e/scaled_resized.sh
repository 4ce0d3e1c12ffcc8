#!/usr/bin/env bash
# LINEWISE_SCALE=3x3: the window opens at (640+16)*3 by (200+8)*3; resized to
# 1500x700 it shows the screen at 2x2, the largest whole multiple that leaves
# room for the border, centred at (110,150) with the border colour all round;
# and e2-e4 dragged there with the host pointer is made.
#
#   scaled_resized.sh PROGRAM EXPECTED-HELPER DATAFOLDER
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

program=$1 helper=$2 data=$3

(cd "$E2E_WORK" && "$helper" "$data" "$E2E_TMP") || e2e_fail "the expected pictures could not be made"

E2E_ENV=(LINEWISE_SCALE=3x3)
e2e_start_x
e2e_start_program "$program"
size=$(xwininfo -id "$E2E_WIN" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
[[ "$size" == 1968x624 ]] || e2e_fail "the window opened at $size, not 1968x624"

# Wholly on the server's 1600x1000 screen, where screenshots see all of it.
xdotool windowsize "$E2E_WIN" 1500 700 windowmove "$E2E_WIN" 40 40
e2e_screen_at 110 150 2 2
e2e_wait_screen "$E2E_TMP/start.png" "" 5 || e2e_fail "the start position is not at 2x2 in the middle of the resized window"
convert "$E2E_TMP/start.png" -scale 200% -background black -gravity center -extent 1500x700 "$E2E_TMP/want-window.png"
d=$(e2e_diff "$E2E_TMP/window.png" "$E2E_TMP/want-window.png")
[[ "$d" == 0 ]] || e2e_fail "the resized window differs from the centred screen in its border in $d pixels"
echo "resized to 1500x700: the screen at 2x2, centred, the border all round"

e2e_focus
e2e_drag 270 162 112   # e2-e4
e2e_point_away
e2e_wait_squares "$E2E_TMP/moves.png" "e 2" "e 4"
echo "e2-e4 dragged in the resized window was made"

e2e_check_log
echo "PASS"
