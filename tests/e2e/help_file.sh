#!/usr/bin/env bash
# The help file the program ships, found from a current directory that holds
# none: "?" over the side panel shows its first page as on the headless
# machine, and nothing is reported missing.
#
#   help_file.sh PROGRAM EXPECTED-HELPER DATAFOLDER
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

program=$1 helper=$2 data=$3

(cd "$E2E_WORK" && "$helper" "$data" "$E2E_TMP") || e2e_fail "the expected pictures could not be made"
[[ -z "$(ls -A "$E2E_WORK")" ]] || e2e_fail "the current directory is not empty: $(ls "$E2E_WORK")"

e2e_start_at_start_position "$program"
e2e_point 560 100
e2e_wait_still 0.3 || e2e_fail "the screen did not settle"
xdotool key question
# Rows 1 to 10 of the text screen, above the pointer.
e2e_wait_screen "$E2E_TMP/help.png" "640x80+0+0" 5 || e2e_fail "the help file did not show after ?"
echo "help file shown"
if grep -q 'is in none of' "$E2E_TMP/program.log"; then
  e2e_fail "the program reported a missing file: $(grep -m1 'is in none of' "$E2E_TMP/program.log")"
fi
e2e_check_log
echo "PASS"
