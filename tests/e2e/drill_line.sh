#!/usr/bin/env bash
# A line of four moves (1. e4 e5 2. d4 d6) drilled for White in the real
# window: P, W, Enter, Enter, e4, a move the study does not hold, d4, the
# missed position asked again at the line's end, d4, then Q and Esc at the
# offer of the misses. The notebook's replies show on the board, and after
# Esc the screen is the one from before P, pixel for pixel.
#
#   drill_line.sh PROGRAM EXPECTED-HELPER DATAFOLDER
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# shellcheck source=drill_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/drill_lib.sh"

program=$1 helper=$2 data=$3

(cd "$E2E_WORK" && "$helper" "$data" "$E2E_TMP") || e2e_fail "the expected pictures could not be made"

e2e_start_at_start_position "$program"

board="480x200+0+0"
# The screen before the drill: the line played.
drill_play_line
# The line's end is on the board.
for sq in "e 4" "e 5" "d 4" "d 6"; do
  # shellcheck disable=SC2086
  [[ $(e2e_diff "$E2E_TMP/before.png" "$E2E_TMP/start.png" "$(e2e_square $sq)") -gt 0 ]] ||
    e2e_fail "square $sq shows no move before the drill"
done

xdotool key p
xdotool key w
xdotool key Return   # every line
xdotool key Return   # every move deep
# The drill begins at the line's start.
e2e_wait_screen "$E2E_TMP/start.png" "$board" 5 || e2e_fail "the drill did not show the start position"

e2e_drag 270 162 112   # e2-e4: right, and the notebook answers e7-e5
e2e_point 560 190      # the pointer off the board for the pictures
e2e_wait_screen "$E2E_TMP/moves.png" "$board" 5 || e2e_fail "the notebook did not answer 1. e4 with e5"

e2e_drag 30 162 137    # a2-a3: not in the study, the pawn goes back
e2e_point 560 190
e2e_wait_screen "$E2E_TMP/moves.png" "$board" 5 || e2e_fail "the missed move did not go back"
e2e_shot "$E2E_TMP/drill-window.png" "$E2E_TMP/drill.png"

e2e_drag 210 162 112   # d2-d4: right, and the notebook answers d7-d6
e2e_point 560 190
# The position missed comes back at the line's end: 1. e4 e5 again.
e2e_wait_screen "$E2E_TMP/moves.png" "$board" 10 || e2e_fail "the missed position did not come back"
e2e_drag 210 162 112   # d2-d4 again: right, the line is done, and nothing else is due
e2e_point 560 190
e2e_wait_still 2.5 || e2e_fail "the screen did not settle after the line"

xdotool key q          # "Nothing due today": a key ends the drill
xdotool key Escape     # the misses are offered: not looked at
e2e_point 560 190
e2e_wait_screen "$E2E_TMP/before.png" "" 10 || e2e_fail "the screen after the drill is not the screen before P"
echo "the screen after the drill is the screen before P, pixel for pixel"

# The schedule of the three White positions answered stays for the next drill
# only where the study has a name; this one has none, so no file was written.
[[ -z "$(find "$E2E_WORK" -name 'DRILL.*')" ]] || e2e_fail "a drill file was written for a study without a name"

e2e_check_log
echo "PASS"
