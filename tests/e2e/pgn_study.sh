#!/usr/bin/env bash
# A game imported with linewise-pgn is loaded in the window with G and played
# to the end of its line with L: the board shows the position after its moves,
# as the headless machine draws 1. e4 e5.
#
#   pgn_study.sh PROGRAM PGN-PROGRAM EXPECTED-HELPER DATAFOLDER
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

program=$1 pgntool=$2 helper=$3 data=$4

(cd "$E2E_WORK" && "$helper" "$data" "$E2E_TMP") || e2e_fail "the expected pictures could not be made"
printf '[Event "Open"]\n[Result "*"]\n\n1. e4 {the note of e4} e5 (1... c5) *\n' >"$E2E_WORK/open.pgn"
(cd "$E2E_WORK" && "$pgntool" import open.pgn study) || e2e_fail "the import failed"

e2e_start_x
e2e_start_program "$program"
e2e_wait_screen "$E2E_TMP/start.png" "" 10 || e2e_fail "the start position did not show"
e2e_focus

# Commands are taken while the pointer is over the side panel.
e2e_point 560 100
sleep 0.5
xdotool type --delay 60 G
sleep 0.5
xdotool type --delay 60 study
xdotool key Return
sleep 1
xdotool type --delay 60 L
e2e_wait_screen "$E2E_TMP/moves.png" "480x200+0+0" 5 || e2e_fail "the board does not show 1. e4 e5 after the load and L"
[[ -z "$E2E_KEEP" ]] || cp "$E2E_TMP/window.png" "$E2E_TMP/loaded.png"
echo "the imported study loads and steps to 1. e4 e5"

e2e_check_log
echo "PASS"
