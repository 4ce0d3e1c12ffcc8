#!/usr/bin/env bash
# The board from Black's side in the real window. At the start the frame is
# the start position's picture from before the board could turn. A line of
# four moves (1. e4 e5 2. d4 d6): O turns the board and O turns it back, the
# frame as it was. Then a drill for Black: the board turns by itself, the
# notebook plays e4; a drop the rules refuse marks the squares the pawn may
# go to where the turned board shows them; H marks the pawn to move; the
# drags as Black go to the turned squares; after the line and Esc the frame
# is the one from before P, pixel for pixel.
#
#   drill_black.sh PROGRAM EXPECTED-HELPER DATAFOLDER GOLDEN-START
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# shellcheck source=drill_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/drill_lib.sh"

program=$1 helper=$2 data=$3 golden=$4

(cd "$E2E_WORK" && "$helper" "$data" "$E2E_TMP") || e2e_fail "the expected pictures could not be made"

board="480x200+0+0"

# The board of picture $1 seen from Black's side, as $2: each square's 60x25
# picture at the place of the square opposite it (the side panel as it is).
turned_board() {
  local args=() f r
  for f in 0 1 2 3 4 5 6 7; do
    for r in 0 1 2 3 4 5 6 7; do
      args+=(\( "$1" -crop "60x25+$((f * 60))+$((r * 25))" +repage \)
             -geometry "+$(((7 - f) * 60))+$(((7 - r) * 25))" -composite)
    done
  done
  convert "$1" "${args[@]}" "$2"
}

# Picture $1 with the squares named after $3 ("e 7" "e 5") as picture $2
# shows them, written to $3.
with_squares() {
  local base=$1 from=$2 out=$3 args=() sq region
  shift 3
  for sq in "$@"; do
    # shellcheck disable=SC2086
    region=$(e2e_square $sq)
    args+=(\( "$from" -crop "$region" +repage \) -geometry "+${region#*+}" -composite)
  done
  convert "$base" "${args[@]}" "$out"
}

# The region of a square where the turned board shows it.
turned_square() {
  local file=$1 rank=$2 f
  f=$(( $(printf '%d' "'$file") - 97 ))
  echo "60x25+$(((7 - f) * 60))+$(((rank - 1) * 25))"
}

# The screen differs from picture $1 on the board in the turned squares named
# after it, each of them, and nowhere else on the board but under the
# pointer, which a refused drop leaves where it was let go while the marks
# show: square $2 ("" for none).
marked_only() {
  local picture=$1 pointer=$2 sq inside=0 d
  shift 2
  e2e_shot "$E2E_TMP/window.png" "$E2E_TMP/screen.png"
  for sq in "$@"; do
    # shellcheck disable=SC2086
    d=$(e2e_diff "$E2E_TMP/screen.png" "$picture" "$(turned_square $sq)")
    [[ $d -gt 0 ]] || return 1
    inside=$((inside + d))
  done
  # shellcheck disable=SC2086
  [[ -z "$pointer" ]] || inside=$((inside + $(e2e_diff "$E2E_TMP/screen.png" "$picture" "$(turned_square $pointer)")))
  [[ $(e2e_diff "$E2E_TMP/screen.png" "$picture" "$board") -eq $inside ]]
}

# The screen's board is picture $1's but for the pointer, on square $2 (a
# pointer's worth of pixels at most): the pointer stays where a piece was let
# go while the drill waits.
pointer_only() {
  local d
  e2e_shot "$E2E_TMP/window.png" "$E2E_TMP/screen.png"
  # shellcheck disable=SC2086
  d=$(e2e_diff "$E2E_TMP/screen.png" "$1" "$(turned_square $2)")
  [[ $d -le 66 && $(e2e_diff "$E2E_TMP/screen.png" "$1" "$board") -eq $d ]]
}

e2e_start_at_start_position "$program"
# The pointer still outside the window, where it draws nothing.
e2e_wait_screen "$golden" "" 5 || e2e_fail "the start frame is not the picture from before the board could turn"

# The screen before the drill: the line played.
drill_play_line

# The positions of the line, not turned: after 1. e4, after 2. d4, after 2... d6.
with_squares "$E2E_TMP/moves.png" "$E2E_TMP/start.png" "$E2E_TMP/e4.png" "e 7" "e 5"
with_squares "$E2E_TMP/before.png" "$E2E_TMP/moves.png" "$E2E_TMP/d4.png" "d 7" "d 6"
for p in e4 moves d4 before; do turned_board "$E2E_TMP/$p.png" "$E2E_TMP/turned-$p.png"; done

# O outside a drill, and O again: the frame before.
xdotool key o
e2e_wait_screen "$E2E_TMP/turned-before.png" "$board" 5 || e2e_fail "O did not turn the board"
xdotool key o
e2e_wait_screen "$E2E_TMP/before.png" "" 5 || e2e_fail "the frame after O twice is not the frame before"

xdotool key p
xdotool key b
xdotool key Return   # every line
xdotool key Return   # every move deep
# The board turns by itself, and the notebook plays 1. e4.
e2e_wait_screen "$E2E_TMP/turned-e4.png" "$board" 5 || e2e_fail "the drill for Black did not show 1. e4 on the turned board"

# e7-e4, which the rules refuse: the pawn goes back, and e6 and e5 are marked
# for three seconds where the turned board shows them.
e2e_drag 210 162 87
e2e_point 560 190
e2e_wait_until 2.5 marked_only "$E2E_TMP/turned-e4.png" "e 4" "e 6" "e 5" ||
  e2e_fail "the squares the pawn may go to were not marked on the turned board"
e2e_wait_screen "$E2E_TMP/turned-e4.png" "$board" 5 || e2e_fail "the marks did not go after three seconds"

# H: the pawn to move is marked, on e7 of the turned board.
xdotool key h
e2e_wait_until 5 marked_only "$E2E_TMP/turned-e4.png" "" "e 7" || e2e_fail "the hint did not mark e7 on the turned board"
e2e_wait_still 0.3 || e2e_fail "the screen did not settle after the hint"
e2e_shot "$E2E_TMP/drill-black-window.png" "$E2E_TMP/drill-black.png"

e2e_drag 210 162 112   # e7-e5 as Black: right, and the notebook plays 2. d4
e2e_point 560 190
e2e_wait_screen "$E2E_TMP/turned-d4.png" "$board" 5 || e2e_fail "the notebook did not answer 1... e5 with 2. d4"
e2e_drag 270 162 137   # d7-d6: right, the line's end
e2e_point 560 190
# The position hinted comes back at the line's end: after 1. e4 again.
e2e_wait_screen "$E2E_TMP/turned-e4.png" "$board" 5 || e2e_fail "the position hinted did not come back"
e2e_drag 210 162 112   # e7-e5 again: right, the line is done, and nothing else is due
e2e_point 560 190
e2e_wait_until 5 pointer_only "$E2E_TMP/turned-moves.png" "e 5" || e2e_fail "1... e5 did not show on the turned board"
e2e_wait_still 2.5 || e2e_fail "the screen did not settle after the line"

xdotool key q          # "Nothing due today": a key ends the drill
xdotool key Escape     # the miss (the hint) is offered: not looked at
e2e_point 560 190
e2e_wait_screen "$E2E_TMP/before.png" "" 10 || e2e_fail "the frame after the drill is not the frame before P"
echo "the board turned back, the frame after the drill is the frame before P, pixel for pixel"

e2e_check_log
echo "PASS"
