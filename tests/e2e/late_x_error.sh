#!/usr/bin/env bash
# An X error over a window that is gone, arriving after the platform has shut
# SDL down, leaves the program's exit status alone.
#
#   late_x_error.sh PROGRAM LATEERROR
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

lateerror=$2

e2e_start_x
status=0
( cd "$E2E_WORK" && SDL_VIDEODRIVER=x11 "$lateerror" ) >"$E2E_TMP/program.log" 2>&1 || status=$?
cat "$E2E_TMP/program.log"
[[ $status -eq 0 ]] || e2e_fail "the platform's shutdown left the X library's handler in place: status $status"
grep -q "ended normally" "$E2E_TMP/program.log" || e2e_fail "the program did not reach its end"
echo "late X error ignored"
