#!/usr/bin/env bash
# PGN from the window and the folder as one repertoire, in a real window: G
# with a .pgn name asks which games and the study's name, and makes the
# study linewise-pgn import makes; S with a .pgn name writes what
# linewise-pgn export writes; the analysis panel lists the position's places
# in the folder's other studies, and J loads the first of them. Writes the
# README's screenshots when E2E_SHOTS names a folder.
#
#   repertoire_pgn.sh PROGRAM PGN-PROGRAM SCREENTEXT
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

program=$1 pgntool=$2 screentext=$3

# Rows 1 to 24 of the side panel, as text.
panel() {
  e2e_shot "$E2E_TMP/w.png" "$E2E_TMP/s.png"
  convert "$E2E_TMP/s.png" -threshold 50% pgm:- | "$screentext" | cut -c62-80 | head -n 24
}
shows() { panel | grep -qF -- "$1"; }
wait_shows() { e2e_wait_until "${2:-5}" shows "$1" || { panel >&2; e2e_fail "the panel did not show \"$1\""; }; }
shot() { [[ -z "${E2E_SHOTS:-}" ]] || cp "$E2E_TMP/w.png" "$E2E_SHOTS/$1"; }

# Two studies of the folder reach one position by two orders of moves.
printf '1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 *\n' >"$E2E_WORK/open.pgn"
printf '1. Nf3 Nc6 2. e4 e5 3. Nc3 Nf6 *\n' >"$E2E_WORK/knights.pgn"
(cd "$E2E_WORK" && "$pgntool" import open.pgn OPEN && "$pgntool" import knights.pgn KNIGHTS) >/dev/null ||
  e2e_fail "the folder's studies could not be made"
printf '[White "A"]\n[Black "B"]\n\n1. e4 e5 2. Nf3 Nc6 3. d4 *\n\n[White "C"]\n[Black "D"]\n\n1. d4 d5 *\n\n[White "E"]\n[Black "F"]\n\n1. e4 e5 2. Bc4 *\n' \
  >"$E2E_WORK/club.pgn"

E2E_ENV=(LINEWISE_ENGINE=/nonexistent/engine LINEWISE_ECO=/nonexistent/eco.pgn)
e2e_start_x
e2e_start_program "$program"
e2e_ready
e2e_point 600 196

# G with a PGN file: which games, then the study's name.
xdotool type --delay 40 G
sleep 0.2
xdotool type --delay 40 club.pgn
xdotool key Return
wait_shows "3 games in it:"
wait_shows "all, or as 3,5-7"
xdotool type --delay 40 1,3
xdotool key Return
wait_shows "Study name"
xdotool type --delay 40 club
e2e_shot "$E2E_TMP/w.png"
shot pgn-import.png
xdotool key Return
e2e_wait_file "$E2E_WORK/club.GAM" 5 || e2e_fail "G did not write club.GAM"
wait_shows "Load game file:"
# The converter's study beside it, in a folder of its own (no study of the window's folder).
mkdir "$E2E_TMP/converter"
(cd "$E2E_TMP/converter" && "$pgntool" import "$E2E_WORK/club.pgn" same --games 1,3 >/dev/null) ||
  e2e_fail "the converter refused club.pgn"
cmp -s "$E2E_WORK/club.GAM" "$E2E_TMP/converter/same.GAM" && cmp -s "$E2E_WORK/club.HBD" "$E2E_TMP/converter/same.HBD" ||
  e2e_fail "G made another study than linewise-pgn import --games 1,3"
echo "G club.pgn: games 1 and 3 imported as club, as linewise-pgn import makes it"

# S with a PGN file: the study shown, as linewise-pgn export writes it.
xdotool type --delay 40 S
sleep 0.2
xdotool type --delay 40 out.pgn
xdotool key Return
wait_shows "Written as PGN:"
e2e_wait_file "$E2E_WORK/out.pgn" 5 || e2e_fail "S did not write out.pgn"
(cd "$E2E_WORK" && "$pgntool" export club >"$E2E_TMP/expected.pgn") || e2e_fail "the converter could not export club"
cmp -s "$E2E_WORK/out.pgn" "$E2E_TMP/expected.pgn" || e2e_fail "S wrote another PGN than linewise-pgn export"
wait_shows "Load game file:"
echo "S out.pgn: the study shown, as linewise-pgn export writes it"

# 1. e4 e5 2. Nf3 Nc6: also in the two other studies.
xdotool type --delay 60 FFF
wait_shows "Curr NodeNum:   4"
xdotool type --delay 40 A
wait_shows "KNIGHTS L0 N4"
wait_shows "OPEN L0 N4"
e2e_shot "$E2E_TMP/w.png"
shot repertoire-panel.png
echo "also in: the places of the folder's other studies"
xdotool type --delay 40 J
wait_shows "club L0 N4"
wait_shows "OPEN L0 N4"
xdotool type --delay 40 F
wait_shows "Also in: none"
echo "J: KNIGHTS loaded at its node 4, and its own next move shown"

xdotool type --delay 40 X
sleep 0.2
xdotool type --delay 40 N
e2e_wait_ended 5 || e2e_fail "the program did not end"
e2e_check_log
echo "PASS"
