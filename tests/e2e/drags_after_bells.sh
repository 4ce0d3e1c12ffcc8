#!/usr/bin/env bash
# Drags begun from a few milliseconds to a fifth of a second after the bell
# of the drop before, as a quick hand plays: every one is recorded, with
# each way the bell can sound (SDL's dummy driver, ALSA's null device, a
# sound server of the test's own), none waiting for the sound device.
# Eighteen knight moves each, begun 5, 30, 60, 100, 150 and 200 ms after the
# frame that shows the drop before; the side panel's node number counts
# them, and each drop must show without further input. The three ways run
# at once, each in a server of its own.
#
#   drags_after_bells.sh PROGRAM DRAGTIMER SCREENTEXT [PART]
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

program=$1 dragtimer=$2 screentext=$3
drags=18 gaps=5,30,60,100,150,200

case ${4:-} in
"")
  E2E_PART_COMMAND=(bash "${BASH_SOURCE[0]}" "$program" "$dragtimer" "$screentext")
  e2e_parts dummy card server
  echo "PASS"
  exit 0
  ;;
dummy) E2E_ENV=(SDL_AUDIODRIVER=dummy) ;;
card) E2E_ENV=(SDL_AUDIODRIVER=alsa AUDIODEV=null) ;;
server)
  if ! e2e_start_soundserver; then
    echo "skipped: no sound server (pulseaudio is not installed, or did not start)"
    exit 0
  fi
  E2E_ENV=("${E2E_SOUNDENV[@]}")
  ;;
esac

e2e_start_x
e2e_start_program "$program"
e2e_ready
"$dragtimer" "$E2E_WIN" "$drags" "$gaps" >"$E2E_TMP/drags.txt" || true
e2e_point 560 196
e2e_wait_still 0.3 || e2e_fail "the screen did not settle"
e2e_shot "$E2E_TMP/w.png" "$E2E_TMP/s.png"
node=$(convert "$E2E_TMP/s.png" -threshold 50% pgm:- | "$screentext" | sed -n 3p | cut -c62-80)
shown=$(grep -c '^shown' "$E2E_TMP/drags.txt" || true)
times=$(awk '/^shown/ { print $2 }' "$E2E_TMP/drags.txt" | sort -n)
echo "${4}: $node; $shown of $drags drops shown, release to frame $(head -n1 <<<"$times") to $(tail -n1 <<<"$times") ms"
[[ "$node" =~ ^Curr\ NodeNum:\ +${drags}\ *$ ]] || e2e_fail "$drags drags begun $gaps ms after a bell: the panel says \"$node\""
# Each drop is shown by itself, without further input (within 3 s).
[[ "$shown" -eq "$drags" ]] || e2e_fail "only $shown of $drags drops were shown before the next input"
e2e_check_log
echo "PASS"
