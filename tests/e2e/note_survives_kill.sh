#!/usr/bin/env bash
# A note typed in the real window is on disk at once: 1. e2-e4 dragged, the
# study saved as "study", the right button pressed, a word typed, and the
# program killed with SIGKILL before Ctrl-Q. The note file holds the word.
# Started again, the study loaded, the note opened: the panel shows the word.
#
#   note_survives_kill.sh PROGRAM
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

program=$1
note="$E2E_WORK/study/TXT00001.DAT"
# Row 1 of the note, columns 62 to 77, on the 640x200 screen.
noterow="128x8+488+0"

e2e_start_x
e2e_start_program "$program"
e2e_ready

e2e_drag 270 162 112   # e2-e4
# Commands are taken while the pointer rests over the side panel; each answer
# is typed once the panel asks for it.
panel="152x192+488+0"
command() {  # $1: the command key
  e2e_point 560 100
  e2e_wait_still 0.3 || e2e_fail "the screen did not settle"
  e2e_shot "$E2E_TMP/w.png" "$E2E_TMP/panel-before.png"
  xdotool type --delay 60 "$1"
  e2e_wait_change "$E2E_TMP/panel-before.png" "$panel" 3 || e2e_fail "$1 did not ask for a name"
}
command S
xdotool type --delay 60 study
xdotool key Return
e2e_wait_file "$E2E_WORK/study.HBD" 10 || e2e_fail "the study was not saved"
e2e_wait_still 0.3 || e2e_fail "the screen did not settle"

# The right button over the board opens the note of the position after 1. e2-e4.
e2e_point 200 100
e2e_wait_still 0.3 || e2e_fail "the screen did not settle"
e2e_shot "$E2E_TMP/w.png" "$E2E_TMP/board.png"
xdotool click 3
e2e_wait_change "$E2E_TMP/board.png" "$panel" 3 || e2e_fail "the note editor did not open"
e2e_wait_still 0.3 || e2e_fail "the screen did not settle"
e2e_shot "$E2E_TMP/w.png" "$E2E_TMP/empty.png"
xdotool type --delay 80 word
xdotool key Down        # the cursor off row 1, so the picture of the row is the text alone
note_has_word() { [[ "$(cat "$note" 2>/dev/null)" == "word"* ]]; }
e2e_wait_until 5 note_has_word || true
e2e_wait_still 0.3 || e2e_fail "the screen did not settle"
e2e_shot "$E2E_TMP/w.png" "$E2E_TMP/typed.png"
kill -KILL "$E2E_PID"
wait "$E2E_PID" 2>/dev/null || true
E2E_PID=""
echo "killed before Ctrl-Q"

[[ -f "$note" ]] || e2e_fail "no note file $note: $(ls -R "$E2E_WORK")"
content=$(cat "$note")
[[ "$content" == "word************" ]] || e2e_fail "the note file holds '$content'"
echo "the note file holds the word: $content"
[[ $(e2e_diff "$E2E_TMP/empty.png" "$E2E_TMP/typed.png" "$noterow") -gt 0 ]] ||
  e2e_fail "the typed word did not show in the panel"

# Again: load the study and open the same note.
e2e_start_program "$program"
e2e_ready
command G
xdotool type --delay 60 study
xdotool key Return
e2e_wait_still 0.5 || e2e_fail "the screen did not settle after the load"
e2e_point 200 100
e2e_wait_still 0.3 || e2e_fail "the screen did not settle"
e2e_shot "$E2E_TMP/w.png" "$E2E_TMP/panel.png"
xdotool click 3
e2e_wait_change "$E2E_TMP/panel.png" "$panel" 3 || e2e_fail "the note editor did not open after the load"
e2e_wait_still 0.3 || e2e_fail "the screen did not settle"
xdotool key Down
e2e_wait_change "$E2E_TMP/panel.png" "$noterow" 3 || true
e2e_wait_still 0.3 || e2e_fail "the screen did not settle"
e2e_shot "$E2E_TMP/w.png" "$E2E_TMP/reopened.png"
d=$(e2e_diff "$E2E_TMP/typed.png" "$E2E_TMP/reopened.png" "$noterow")
[[ "$d" -eq 0 ]] || e2e_fail "the reopened note's first row differs from the typed one in $d pixels"
echo "the reopened note shows the word"
# Ctrl-Q closes the note: the side panel is as it was before.
xdotool key ctrl+q
e2e_wait_screen "$E2E_TMP/panel.png" "152x200+488+0" 5 || e2e_fail "the side panel did not come back after Ctrl-Q"
echo "Ctrl-Q brought the side panel back"
e2e_check_log
echo "PASS"
