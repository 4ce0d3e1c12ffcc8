# shellcheck shell=bash
# Shared by the drill's window tests (after lib.sh).

# The line 1. e4 e5 2. d4 d6 played by dragging, the pointer at rest over the
# side panel (where the command keys are read), and the screen once it has
# settled as $E2E_TMP/before.png.
drill_play_line() {
  e2e_drag 270 162 112   # e2-e4
  e2e_drag 270 37 87     # e7-e5
  e2e_drag 210 162 112   # d2-d4
  e2e_drag 210 37 62     # d7-d6
  e2e_point 560 190
  e2e_wait_still 0.3 || e2e_fail "the screen did not settle after the line was played"
  e2e_shot "$E2E_TMP/w.png" "$E2E_TMP/before.png"
}
