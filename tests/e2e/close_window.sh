#!/usr/bin/env bash
# The window closed the way a window manager closes it (WM_DELETE_WINDOW):
# with nothing played the program ends at once; with a move not saved the side
# panel asks first: Esc goes back to the study, E ends without saving, and S
# saves under a typed name and then ends. A terminate signal still ends the
# program at once. Every end has status 0.
#
#   close_window.sh PROGRAM CLOSE-HELPER
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

program=$1 closer=$2
panel="152x192+488+0"   # the side panel, rows 1 to 24

start() {
  e2e_start_program "$program"
  e2e_ready
}
# The program ended within $1 seconds; its status in $status.
ended() {
  e2e_wait_ended "$1" || return 1
  status=$E2E_STATUS
}
close() { "$closer" "$E2E_WIN" || e2e_fail "the close request could not be sent"; }
shotpanel() { e2e_shot "$E2E_TMP/w.png" "$1"; }

e2e_start_x

# Nothing played: the close ends the program at once.
start
close
ended 3 || e2e_fail "with nothing to save the program did not end on the close request"
[[ "$status" -eq 0 ]] || e2e_fail "the program ended with status $status"
echo "nothing played: ended at once, status 0"

# A move not saved: the close asks.
start
e2e_drag 270 162 112   # e2-e4
e2e_point 560 190
e2e_wait_still 0.3 || e2e_fail "the screen did not settle"
shotpanel "$E2E_TMP/before.png"
close
e2e_wait_change "$E2E_TMP/before.png" "$panel" 3 || e2e_fail "the side panel does not ask"
e2e_wait_still 0.3 || e2e_fail "the screen did not settle"
kill -0 "$E2E_PID" 2>/dev/null || e2e_fail "the close request ended the program with a move not saved"
shotpanel "$E2E_TMP/asking.png"
[[ $(e2e_diff "$E2E_TMP/asking.png" "$E2E_TMP/before.png" "480x200+0+0") -eq 0 ]] || e2e_fail "the board changed"
echo "a move not saved: the side panel asks"
xdotool key Escape
e2e_wait_screen "$E2E_TMP/before.png" "" 3 || e2e_fail "Esc did not go back to the study"
echo "Esc: back to the study"
close
e2e_wait_change "$E2E_TMP/before.png" "$panel" 3 || e2e_fail "the side panel does not ask again"
xdotool type --delay 60 e
ended 3 || e2e_fail "E did not end the program"
[[ "$status" -eq 0 ]] || e2e_fail "the program ended with status $status"
ls "$E2E_WORK"/*.GAM >/dev/null 2>&1 && e2e_fail "E saved a study"
echo "E: ended without saving, status 0"

# S saves, then ends.
start
e2e_drag 270 162 112
e2e_point 560 190
e2e_wait_still 0.3 || e2e_fail "the screen did not settle"
shotpanel "$E2E_TMP/before.png"
close
e2e_wait_change "$E2E_TMP/before.png" "$panel" 3 || e2e_fail "the side panel does not ask"
e2e_wait_still 0.3 || e2e_fail "the screen did not settle"
shotpanel "$E2E_TMP/asking.png"
xdotool type --delay 60 s
e2e_wait_change "$E2E_TMP/asking.png" "$panel" 3 || e2e_fail "S did not ask for a name"
xdotool type --delay 60 kept
xdotool key Return
ended 5 || e2e_fail "the program did not end after saving"
[[ "$status" -eq 0 ]] || e2e_fail "the program ended with status $status"
[[ -f "$E2E_WORK/kept.GAM" && $(stat -c %s "$E2E_WORK/kept.GAM") -eq 16016 ]] || e2e_fail "kept.GAM was not written"
echo "S: saved kept.GAM and ended, status 0"

# A terminate signal is no close request: it ends the program at once.
start
e2e_drag 270 162 112
kill -TERM "$E2E_PID"
ended 3 || e2e_fail "a terminate signal did not end the program with a move not saved"
[[ "$status" -eq 0 ]] || e2e_fail "the program ended with status $status on a terminate signal"
echo "terminate signal: ended at once, status 0"

e2e_check_log
echo "PASS"
