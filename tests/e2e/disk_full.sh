#!/usr/bin/env bash
# A save on a small file system that fills up: the program's current
# directory is a tmpfs of 64 KiB. A first save fits; with the rest of the
# space taken, a second save cannot complete: the message shows, the older
# pair stays byte for byte, no temporary is left and the program goes on;
# once space is freed, the same save (Enter keeps the name) succeeds.
#
#   disk_full.sh PROGRAM
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

program=$1

if [[ $(id -u) -ne 0 ]]; then
  echo "SKIP: mounting the small file system needs root" >&2
  exit 77
fi
if ! mount -t tmpfs -o size=64k,mode=0755 linewise-e2e "$E2E_WORK" 2>"$E2E_TMP/mount.log"; then
  echo "SKIP: a tmpfs cannot be mounted here: $(cat "$E2E_TMP/mount.log")" >&2
  exit 77
fi
# Unmounted before the shared cleanup removes the directory.
disk_full_cleanup() {
  local rc=$?
  if [[ -n "$E2E_PID" ]] && kill -0 "$E2E_PID" 2>/dev/null; then
    kill "$E2E_PID" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$E2E_PID" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$E2E_PID" 2>/dev/null || true
  fi
  E2E_PID=""
  umount "$E2E_WORK" 2>/dev/null || umount -l "$E2E_WORK" 2>/dev/null || true
  set +e
  (exit "$rc")
  e2e_cleanup
}
trap disk_full_cleanup EXIT

e2e_start_x
e2e_start_program "$program"
e2e_ready

panel="152x192+488+0"   # the side panel, rows 1 to 24
save() {  # $1: the name typed ("" keeps the current one)
  e2e_point 560 100
  e2e_wait_still 0.3 || e2e_fail "the screen did not settle"
  e2e_shot "$E2E_TMP/w.png" "$E2E_TMP/panel.png"
  xdotool type --delay 60 S
  e2e_wait_change "$E2E_TMP/panel.png" "$panel" 3 || e2e_fail "S did not ask for a name"
  [[ -z "$1" ]] || xdotool type --delay 60 "$1"
  xdotool key Return
}
# Both files of the study complete, record 1 holding the move $1 ("2 0 75 55").
study_written() {
  [[ -f "$E2E_WORK/study.GAM" && -f "$E2E_WORK/study.HBD" ]] &&
    [[ $(stat -c %s "$E2E_WORK/study.GAM") -eq 16016 && $(stat -c %s "$E2E_WORK/study.HBD") -eq 156 ]] &&
    [[ -z "$1" || "$(od -An -v -j 16 -N 8 -td2 "$E2E_WORK/study.GAM" | xargs)" == "$1" ]]
}
# The message screen (red border) is gone and the board is back.
board_back() {
  e2e_shot "$E2E_TMP/w.png" && [[ "$(e2e_pixel "$E2E_TMP/w.png" 4 4)" != AA0000 ]] &&
    [[ "$(e2e_pixel "$E2E_TMP/w.png" 40 40)" == FFFFFF ]]
}

e2e_drag 270 162 112   # e2-e4
save study
e2e_wait_until 5 study_written "" || e2e_fail "the first save did not write study.GAM and study.HBD"
e2e_wait_still 0.3 || e2e_fail "the screen did not settle"
cp "$E2E_WORK/study.GAM" "$E2E_TMP/old.GAM"
cp "$E2E_WORK/study.HBD" "$E2E_TMP/old.HBD"
echo "first save: $(df -k --output=used,avail "$E2E_WORK" | tail -n1 | xargs) KiB used/free"

# The rest of the space taken.
dd if=/dev/zero of="$E2E_WORK/filler" bs=1k 2>/dev/null || true
echo "filled: $(df -k --output=avail "$E2E_WORK" | tail -n1 | xargs) KiB free"

e2e_drag 270 37 87     # e7-e5
save ""
# The message screen: light grey text background, red border.
e2e_wait_pixel 4 4 AA0000 5 ||
  e2e_fail "no message screen while the disk is full (border $(e2e_pixel "$E2E_TMP/w.png" 4 4))"
cp "$E2E_TMP/w.png" "$E2E_TMP/full-window.png"
# The message stays for 5 seconds, then the study goes on.
e2e_wait_until 10 board_back || e2e_fail "the board did not come back after the message"
kill -0 "$E2E_PID" 2>/dev/null || e2e_fail "the program ended on a full disk"
cmp -s "$E2E_WORK/study.GAM" "$E2E_TMP/old.GAM" || e2e_fail "study.GAM changed by the failed save"
cmp -s "$E2E_WORK/study.HBD" "$E2E_TMP/old.HBD" || e2e_fail "study.HBD changed by the failed save"
left=$(cd "$E2E_WORK" && ls -A | grep -v -x -e study.GAM -e study.HBD -e filler -e '.*\.journal' || true)
[[ -z "$left" ]] || e2e_fail "files left behind by the failed save: $left"
e2e_shot "$E2E_TMP/after-window.png"
[[ "$(e2e_pixel "$E2E_TMP/after-window.png" 40 40)" == FFFFFF ]] || e2e_fail "the board did not come back"
echo "failed save: older pair byte for byte, nothing left behind, the board is back"

rm -f "$E2E_WORK/filler"
save ""
e2e_wait_until 5 study_written "2 0 75 55" || true
! cmp -s "$E2E_WORK/study.GAM" "$E2E_TMP/old.GAM" || e2e_fail "the save after freeing space did not write"
[[ $(stat -c %s "$E2E_WORK/study.GAM") -eq 16016 ]] || e2e_fail "study.GAM has the wrong length"
[[ $(stat -c %s "$E2E_WORK/study.HBD") -eq 156 ]] || e2e_fail "study.HBD has the wrong length"
# Record 1 is now e7-e5 (number 2, line 0, from 75 to 55).
[[ "$(od -An -v -j 16 -N 8 -td2 "$E2E_WORK/study.GAM" | xargs)" == "2 0 75 55" ]] ||
  e2e_fail "study.GAM does not hold e7-e5: $(od -An -v -j 16 -N 8 -td2 "$E2E_WORK/study.GAM")"
echo "save after freeing space: both files complete"

[[ -n "${E2E_KEEP:-}" ]] && cp "$E2E_TMP"/*.png "$E2E_TMP/.." 2>/dev/null || true
e2e_check_log
echo "PASS"
