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

e2e_start_at_start_position "$program"

# Commands are taken while the pointer is over the side panel.
panel="152x192+488+0"   # the side panel, rows 1 to 24
e2e_point 560 100
e2e_wait_still 0.3 || e2e_fail "the screen did not settle"
e2e_shot "$E2E_TMP/w.png" "$E2E_TMP/panel.png"
xdotool type --delay 60 G
e2e_wait_change "$E2E_TMP/panel.png" "$panel" 3 || e2e_fail "G did not ask for a name"
xdotool type --delay 60 study
xdotool key Return
# Loaded: the panel shows the study again, and stays so.
e2e_wait_still 0.5 || e2e_fail "the screen did not settle after the load"
xdotool type --delay 60 L
e2e_wait_screen "$E2E_TMP/moves.png" "480x200+0+0" 5 || e2e_fail "the board does not show 1. e4 e5 after the load and L"
[[ -z "$E2E_KEEP" ]] || cp "$E2E_TMP/window.png" "$E2E_TMP/loaded.png"
echo "the imported study loads and steps to 1. e4 e5"

e2e_check_log
echo "PASS"
