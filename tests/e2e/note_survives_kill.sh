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
e2e_point 560 100
sleep 0.5
xdotool type --delay 60 S
sleep 0.3
xdotool type --delay 60 study
xdotool key Return
for _ in $(seq 100); do
  [[ -f "$E2E_WORK/study.GAM" ]] && break
  sleep 0.1
done
[[ -f "$E2E_WORK/study.GAM" ]] || e2e_fail "the study was not saved"
sleep 0.5

# The right button over the board opens the note of the position after 1. e2-e4.
e2e_point 200 100
sleep 0.3
xdotool click 3
sleep 0.5
e2e_shot "$E2E_TMP/w.png" "$E2E_TMP/empty.png"
xdotool type --delay 80 word
xdotool key Down        # the cursor off row 1, so the picture of the row is the text alone
sleep 0.5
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
e2e_point 560 100
sleep 0.5
xdotool type --delay 60 G
sleep 0.3
xdotool type --delay 60 study
xdotool key Return
sleep 1
e2e_point 200 100
sleep 0.5
e2e_shot "$E2E_TMP/w.png" "$E2E_TMP/panel.png"
xdotool click 3
sleep 0.5
xdotool key Down
sleep 0.5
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
