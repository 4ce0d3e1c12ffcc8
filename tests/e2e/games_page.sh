#!/usr/bin/env bash
# The Games page in a real window: Tab shows what a small games database and
# a book made by hand give for the position shown, with the study's own moves
# marked; it follows the moves dragged on the board; Enter lists the games
# through the position and Enter again takes the first into the study as a
# new line. The program's threads are the same with the page shown and shut.
#
#   games_page.sh PROGRAM PGN-PROGRAM SCREENTEXT [SHOT.png]
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

program=$1 pgntool=$2 screentext=$3 keep=${4:-}

cat >"$E2E_WORK/few.pgn" <<'PGN'
[White "Abel"][Black "Baker"][Date "2001.05.01"][Result "1-0"][WhiteElo "2400"][BlackElo "2200"]
1. e4 e5 2. Nf3 Nc6 1-0
[White "Costa"][Black "Dahl"][Date "2019.01.01"][Result "1/2-1/2"][WhiteElo "2500"][BlackElo "2500"]
1. e4 e5 2. Bc4 Nf6 1/2-1/2
[White "Ellis"][Black "Gallo"][Date "2010.01.01"][Result "0-1"]
1. e4 c5 2. Nf3 d6 0-1
[White "Haas"][Black "Irving"][Date "2011.01.01"][Result "1-0"]
1. d4 d5 1-0
PGN
(cd "$E2E_WORK" && "$pgntool" games add games.db few.pgn 2>/dev/null) || e2e_fail "the database could not be made"
# The book: the initial position's key, e2e4 with weight 3 and d2d4 with weight 1.
printf '\x46\x3b\x96\x18\x16\x91\xfc\x9c\x03\x1c\x00\x03\x00\x00\x00\x00\x46\x3b\x96\x18\x16\x91\xfc\x9c\x02\xdb\x00\x01\x00\x00\x00\x00' \
  >"$E2E_WORK/book.bin"
E2E_ENV=(LINEWISE_GAMES="$E2E_WORK/games.db" LINEWISE_BOOK="$E2E_WORK/book.bin" LINEWISE_ENGINE=/nonexistent/engine)

screentext() {
  e2e_shot "$E2E_TMP/w.png" "$E2E_TMP/s.png"
  convert "$E2E_TMP/s.png" -threshold 50% pgm:- | "$screentext" | head -n 24
}
panel() { screentext | cut -c62-80 | sed 's/ *$//'; }
# Column 80 of the panel's rows, which the other views of the panel leave as
# it is when they blank it: nothing of the page may stay there.
column80_blank() { [[ -z "$(screentext | cut -c80 | tr -d ' \n')" ]]; }
row() { sed -n "${1}p" <<<"$2"; }
shown=""
# Screenshots until row $1 reads $2, within 5 s; the panel's text is left in $shown.
wait_row() {
  local t
  for t in $(seq 50); do
    shown=$(panel)
    [[ "$(row "$1" "$shown")" == "$2" ]] && return 0
    sleep 0.1
  done
  echo "$shown" >&2
  return 1
}
threads() { ls /proc/"$E2E_PID"/task | wc -l; }
# A move's first row: the mark, the move, the games.
moverow() { printf '%-8s%10s' "$1" "$2"; }

e2e_start_x
e2e_start_program "$program"
e2e_ready
e2e_point 600 196   # over the panel, below its text
e2e_wait_still 0.3 || e2e_fail "the screen did not settle"
before=$(threads)

xdotool key Tab
wait_row 5 "Games: 4" || e2e_fail "Tab did not show the Games page"
[[ "$(row 6 "$shown")" == "$(moverow " e4" 3)" ]] || e2e_fail "row 6: $(row 6 "$shown")"
[[ "$(row 7 "$shown")" == "  W 50% D 33% 2400" ]] || e2e_fail "row 7: $(row 7 "$shown")"
[[ "$(row 8 "$shown")" == "$(moverow " d4" 1)" ]] || e2e_fail "row 8: $(row 8 "$shown")"
[[ "$(row 10 "$shown")" == "Book:" ]] || e2e_fail "row 10: $(row 10 "$shown")"
[[ "$(row 11 "$shown")" == "$(moverow " e4" 75%)" ]] || e2e_fail "row 11: $(row 11 "$shown")"
column80_blank || e2e_fail "the page writes into column 80"
[[ -z "$keep" ]] || cp "$E2E_TMP/w.png" "$keep"
sleep 0.5
open=$(threads)
[[ "$open" == "$before" ]] || e2e_fail "threads: $before before the page, $open with it shown"

e2e_drag 270 162 112   # e2-e4
e2e_point 600 196
wait_row 5 "Games: 3" || e2e_fail "the page did not follow 1. e4"
[[ "$(row 6 "$shown")" == "$(moverow " e5" 2)" ]] || e2e_fail "after 1. e4, row 6: $(row 6 "$shown")"
[[ "$(row 8 "$shown")" == "$(moverow " c5" 1)" ]] || e2e_fail "after 1. e4, row 8: $(row 8 "$shown")"
e2e_drag 270 37 87     # e7-e5
e2e_point 600 196
wait_row 5 "Games: 2" || e2e_fail "the page did not follow 1... e5"
e2e_wait_still 0.3 || e2e_fail "the screen did not settle"
xdotool key b          # back to 1. e4, from which the study plays e5
wait_row 6 "$(moverow "*e5" 2)" || e2e_fail "the study's own move is not marked"
xdotool key Return
wait_row 5 "Games from here:" || e2e_fail "Enter did not list the games"
[[ "$(row 6 "$shown")" == ">Costa - Dahl" ]] || e2e_fail "the most recent game is not first: $(row 6 "$shown")"
[[ "$(row 7 "$shown")" == " 1/2-1/2 2019 2500" ]] || e2e_fail "row 7: $(row 7 "$shown")"
xdotool key period
wait_row 8 ">Ellis - Gallo" || e2e_fail ". did not choose the next game"
xdotool key comma
wait_row 6 ">Costa - Dahl" || e2e_fail ", did not choose the game before"
xdotool key Tab
wait_row 5 "Games: 3" || e2e_fail "Tab did not go back from the games to the moves"
xdotool key Return
wait_row 6 ">Costa - Dahl" || e2e_fail "Enter did not list the games again"
xdotool key Return
wait_row 21 "Line 1: 3 moves" || e2e_fail "Enter did not take the game into the study"
[[ "$(row 1 "$shown")" == "Curr Linenum:   1" ]] || e2e_fail "not on the new line: $(row 1 "$shown")"
xdotool key l
wait_row 3 "Curr NodeNum:   4" || e2e_fail "the new line does not hold the game's moves"
wait_row 5 "Games: 0" || e2e_fail "the game's last position has games after it"

# Games added while the page is shown come in by themselves, with no input.
cat >"$E2E_WORK/more.pgn" <<'PGN'
[White "Jones"][Black "Kahn"][Date "2020.01.01"][Result "1-0"]
1. e4 e5 2. Bc4 Nf6 3. d3 1-0
PGN
(cd "$E2E_WORK" && "$pgntool" games add games.db more.pgn 2>/dev/null) || e2e_fail "the game could not be added"
wait_row 5 "Games: 1" || e2e_fail "the page did not take in the game added while it was shown"
[[ "$(row 6 "$shown")" == "$(moverow " d3" 1)" ]] || e2e_fail "the added game's move: $(row 6 "$shown")"

xdotool key Tab
wait_row 9 "Also in: none" || e2e_fail "Tab did not bring back the engine page"
column80_blank || e2e_fail "the page left text in column 80 under the engine page"
sleep 0.5
shut=$(threads)
[[ "$shut" == "$before" ]] || e2e_fail "threads: $before before the page, $shut after it"
echo "the Games page showed the database, the book and the games; threads $before, $open, $shut"
