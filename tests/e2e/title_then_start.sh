#!/usr/bin/env bash
# The title on the text screen, then the start position on the graphics
# screen, pixel for pixel as the headless machine draws them, with the border
# around the screen in the border colour.
#
#   title_then_start.sh PROGRAM EXPECTED-HELPER DATAFOLDER
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

program=$1 helper=$2 data=$3

(cd "$E2E_WORK" && "$helper" "$data" "$E2E_TMP") || e2e_fail "the expected pictures could not be made"

e2e_start_x
e2e_start_program "$program"
shown=$(date +%s.%N)

# The title stays for at least a second after the window shows.
e2e_wait_screen "$E2E_TMP/title.png" "" 0.9 || e2e_fail "the title screen did not show"
cp "$E2E_TMP/window.png" "$E2E_TMP/title-window.png"
border=$(e2e_pixel "$E2E_TMP/title-window.png" 4 4)
[[ "$border" == 000000 ]] || e2e_fail "title screen border is #$border, not black"
echo "title screen shown"

# The board follows within a few seconds.
e2e_wait_screen "$E2E_TMP/start.png" "" 8 || e2e_fail "the start position did not show"
echo "start position shown $(awk -v s="$shown" -v n="$(date +%s.%N)" 'BEGIN { printf "%.1f", n - s }') s after the window"

w="$E2E_TMP/window.png"
geometry=$(identify -format '%wx%h' "$w")
[[ "$geometry" == 1312x832 ]] || e2e_fail "window is $geometry, not 1312x832"
for xy in "4 4" "1307 4" "4 827" "1307 827" "656 8" "8 416" "1303 416" "656 823"; do
  # shellcheck disable=SC2086
  colour=$(e2e_pixel "$w" $xy)
  [[ "$colour" == 000000 ]] || e2e_fail "border pixel ($xy) is #$colour, not black"
done
e2e_check_log
echo "PASS"
