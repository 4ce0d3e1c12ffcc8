#!/usr/bin/env bash
# Only regular files are replaced by a save. In a scratch folder of its own
# (as root, with its own mknod): a character device like /dev/full, a link
# to it, a FIFO and a folder, each as the study's game file. Saving under
# each name shows "Cannot write file" with the name in the side panel, and
# the device, link, FIFO and folder are as they were, with nothing renamed
# and no temporary left. Each name is tried in a program of its own, all at once.
#
#   save_refuses_devices.sh PROGRAM [PART]
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

program=$1
if [[ $(id -u) -ne 0 ]]; then
  echo "SKIP: making a device needs root" >&2
  exit 77
fi
w="$E2E_WORK"
mknod "$w/full.GAM" c 1 7
ln -s full.GAM "$w/link.GAM"
mkfifo "$w/fifo.GAM"
mkdir "$w/dir.GAM"
panel="152x192+488+0"

wait_for() {
  local what=$1
  shift
  e2e_wait_until 5 "$@" || e2e_fail "$what did not happen"
}

panel_back() {
  e2e_shot "$E2E_TMP/window.png" "$E2E_TMP/screen.png"
  [[ $(e2e_diff "$E2E_TMP/screen.png" "$1" "$panel") -eq 0 ]]
}

# Each name is saved under in a program, server and folder of its own, all
# four at once (the notice stays 3 seconds); each folder holds all four files.
case ${2:-} in
"")
  E2E_PART_COMMAND=(bash "${BASH_SOURCE[0]}" "$program")
  e2e_parts full link fifo dir
  n="$E2E_SHARED"
  # The notices differ where the name is written (row 7 of the panel).
  [[ $(e2e_diff "$n/notice-full.png" "$n/notice-fifo.png" "152x8+488+48") -gt 0 ]] ||
    e2e_fail "the notices do not name the file"
  [[ $(e2e_diff "$n/notice-full.png" "$n/notice-fifo.png" "152x8+488+40") -eq 0 ]] ||
    e2e_fail "the notices' first rows differ"
  echo "PASS"
  exit 0
  ;;
full | link | fifo | dir) name=$2 ;;
*) e2e_fail "no part $2" ;;
esac

e2e_start_x
e2e_start_program "$program"
e2e_ready
e2e_drag 270 162 112   # e2-e4
e2e_point 560 100
e2e_wait_still 0.3 || e2e_fail "the screen did not settle"
e2e_shot "$E2E_TMP/window.png" "$E2E_TMP/panel.png"

xdotool type --delay 30 S
xdotool type --delay 30 "$name"
e2e_wait_still 0.3 || e2e_fail "the prompt did not settle"
e2e_shot "$E2E_TMP/window.png" "$E2E_TMP/prompt.png"
xdotool key Return
# The notice: "Cannot write file" and the name, for 3 seconds, then the panel
# again. The first screenshot unlike the prompt is the notice, read while it
# lasts however slowly screenshots come on a loaded machine.
notice_shown() {
  e2e_shot "$E2E_TMP/window.png" "$E2E_SHARED/notice-$name.png"
  [[ $(e2e_diff "$E2E_SHARED/notice-$name.png" "$E2E_TMP/prompt.png" "$panel") -gt 0 &&
    $(e2e_diff "$E2E_SHARED/notice-$name.png" "$E2E_TMP/panel.png" "$panel") -gt 0 ]]
}
wait_for "the notice for $name" notice_shown
wait_for "the side panel after the notice for $name" panel_back "$E2E_TMP/panel.png"
[[ -c "$w/full.GAM" && -L "$w/link.GAM" && -p "$w/fifo.GAM" && -d "$w/dir.GAM" ]] ||
  e2e_fail "saving as $name replaced something: $(ls -l "$w")"
[[ -z $(find "$w" -name '*.tmp*') && ! -e "$w/$name.HBD" ]] || e2e_fail "saving as $name left files: $(ls "$w")"
echo "saved as $name: refused, nothing renamed, nothing left"
kill -0 "$E2E_PID" || e2e_fail "the program ended"
e2e_check_log
echo "PASS"
