#!/usr/bin/env bash
# 1. e2-e4 e7-e5 dragged with the host pointer: both pawns stand on their new
# squares and nothing is left on the old ones, as on the headless machine.
#
#   play_moves.sh PROGRAM EXPECTED-HELPER DATAFOLDER
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

program=$1 helper=$2 data=$3

(cd "$E2E_WORK" && "$helper" "$data" "$E2E_TMP") || e2e_fail "the expected pictures could not be made"
# The pictures differ on the four squares, so a move that is not made is seen.
for sq in "e 2" "e 4" "e 7" "e 5"; do
  # shellcheck disable=SC2086
  [[ $(e2e_diff "$E2E_TMP/start.png" "$E2E_TMP/moves.png" "$(e2e_square $sq)") -gt 0 ]] ||
    e2e_fail "expected pictures: square $sq is the same before and after the moves"
done

e2e_start_at_start_position "$program"

e2e_drag 270 162 112   # e2-e4
e2e_drag 270 37 87     # e7-e5

# Pointer off the board: the program takes its own pointer off the screen.
e2e_point_away
if ! e2e_wait_screen "$E2E_TMP/moves.png" "" 5; then
  for sq in "e 2" "e 4" "e 7" "e 5"; do
    # shellcheck disable=SC2086
    d=$(e2e_diff "$E2E_TMP/screen.png" "$E2E_TMP/moves.png" "$(e2e_square $sq)")
    [[ "$d" -eq 0 ]] || echo "square $sq differs in $d pixels" >&2
  done
  e2e_fail "the screen after 1. e4 e5 is not the expected one"
fi
for sq in "e 2" "e 4" "e 7" "e 5"; do
  # shellcheck disable=SC2086
  d=$(e2e_diff "$E2E_TMP/screen.png" "$E2E_TMP/moves.png" "$(e2e_square $sq)")
  [[ "$d" -eq 0 ]] || e2e_fail "square $sq differs in $d pixels"
done
echo "e2, e4, e7 and e5 as expected after 1. e4 e5"

e2e_check_log
echo "PASS"
