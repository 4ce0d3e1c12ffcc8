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

save() {  # $1: the name typed ("" keeps the current one)
  e2e_point 560 100
  sleep 0.4
  xdotool type --delay 60 S
  sleep 0.4
  [[ -z "$1" ]] || xdotool type --delay 60 "$1"
  xdotool key Return
}

e2e_drag 270 162 112   # e2-e4
save study
for _ in $(seq 50); do [[ -f "$E2E_WORK/study.HBD" ]] && break; sleep 0.1; done
sleep 1
[[ $(stat -c %s "$E2E_WORK/study.GAM") -eq 16016 ]] || e2e_fail "the first save did not write study.GAM"
cp "$E2E_WORK/study.GAM" "$E2E_TMP/old.GAM"
cp "$E2E_WORK/study.HBD" "$E2E_TMP/old.HBD"
echo "first save: $(df -k --output=used,avail "$E2E_WORK" | tail -n1 | xargs) KiB used/free"

# The rest of the space taken.
dd if=/dev/zero of="$E2E_WORK/filler" bs=1k 2>/dev/null || true
echo "filled: $(df -k --output=avail "$E2E_WORK" | tail -n1 | xargs) KiB free"

e2e_drag 270 37 87     # e7-e5
save ""
sleep 2
e2e_shot "$E2E_TMP/full-window.png" "$E2E_TMP/full.png"
# The message screen: light grey text background, red border.
[[ "$(e2e_pixel "$E2E_TMP/full-window.png" 4 4)" == AA0000 ]] ||
  e2e_fail "no message screen while the disk is full (border $(e2e_pixel "$E2E_TMP/full-window.png" 4 4))"
sleep 7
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
for _ in $(seq 50); do cmp -s "$E2E_WORK/study.GAM" "$E2E_TMP/old.GAM" || break; sleep 0.1; done
sleep 1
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
