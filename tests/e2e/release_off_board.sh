#!/usr/bin/env bash
# The e2 pawn dragged up to e3, along the third rank and on over the side
# panel, and let go there:
# it goes back to e2 at once, the screen is the start picture again (nothing
# recorded, no squares flashing, also when the pointer then rests on e2); the
# same when it is let go outside the window; and the next drag e2-e4 is taken
# as usual.
#
#   release_off_board.sh PROGRAM EXPECTED-HELPER DATAFOLDER
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

program=$1 helper=$2 data=$3

(cd "$E2E_WORK" && "$helper" "$data" "$E2E_TMP") || e2e_fail "the expected pictures could not be made"

e2e_start_at_start_position "$program"

e2e_point 270 162
sleep 0.3
xdotool mousedown 1
sleep 0.06
for y in 157 150 143 137; do e2e_point 270 "$y"; sleep 0.06; done
for x in 300 360 420 470 500 530 560; do e2e_point "$x" 137; sleep 0.06; done
# While it is carried over the panel the pawn stays drawn on h3, the last
# square of the board it was over.
e2e_shot "$E2E_TMP/w.png" "$E2E_TMP/carried.png"
[[ $(e2e_diff "$E2E_TMP/carried.png" "$E2E_TMP/start.png" "$(e2e_square h 3)") -gt 0 ]] ||
  e2e_fail "the pawn was not carried to h3"
xdotool mouseup 1
sleep 0.2
e2e_point_away   # the program's own pointer leaves the picture
e2e_wait_screen "$E2E_TMP/start.png" "" 3 || e2e_fail "the pawn did not go back to e2 when let go over the side panel"
echo "let go over the side panel: the start picture again"

# Resting on e2 afterwards is no drop: nothing flashes.
e2e_point 270 162
sleep 1.2
e2e_point_away
sleep 0.3
e2e_wait_screen "$E2E_TMP/start.png" "" 1 || e2e_fail "resting on e2 after the release changed the screen"
echo "resting on e2: nothing flashed"

# Carried out of the window on its left and let go there: back to e2 as well
# (the pointer left of the window is no pointer on the a-file).
e2e_point 270 162
sleep 0.3
xdotool mousedown 1
sleep 0.06
for x in 250 200 150 100 50 20 5; do e2e_point "$x" 137; sleep 0.06; done
xdotool mousemove --window "$E2E_WIN" -- -40 570
sleep 0.1
xdotool mouseup 1
sleep 0.2
e2e_point_away
e2e_wait_screen "$E2E_TMP/start.png" "" 1 || e2e_fail "the pawn did not go back to e2 at once when let go left of the window"
echo "let go outside the window: the start picture again"

e2e_drag 270 162 112   # e2-e4
e2e_point_away
e2e_wait_squares "$E2E_TMP/moves.png" "e 2" "e 4"
echo "the next drag e2-e4 was taken"

e2e_check_log
echo "PASS"
