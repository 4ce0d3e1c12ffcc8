#!/usr/bin/env bash
# No move is lost when the program is killed. 31 moves are dragged in the
# window, one of them taken back (T), 30 staying, and a new line (Up arrow):
#   1. by a program that saves them as "ref" and ends (the reference pair);
#   2. by a program killed with SIGKILL: started again, the side panel offers
#      the journal, Y brings back the board as it was, and the study saved
#      then is byte for byte the reference pair;
#   3. the same journal answered with N: set aside, kept whole, the study new;
#   4. the journal with its last record cut in half: all but the last change
#      come back (the pair equals the reference saved one move earlier);
#   5. by a program ended with SIGTERM: recovered like the killed one;
#   6. two moves, then SIGHUP: the board comes back as it was.
# 1, 2 (up to the kill), 5 and 6 run at once, each in a server and folder of
# its own; after the kill, the recoveries of its journal (Y, N, torn) at once.
#
#   journal_recovery.sh PROGRAM [PART]
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

program=$1
journal="$E2E_WORK/linewise.journal"
panel="152x192+488+0"
boardregion="480x200+0+0"

size() { if [[ -f "$1" ]]; then stat -c %s "$1"; else echo 0; fi; }
grown() { [[ $(size "$1") -gt $2 ]]; }

# Waits (up to 5 s) for the file $1 to grow beyond $2 bytes.
wait_grows() {
  e2e_wait_until 5 grown "$1" "$2" || e2e_fail "$(basename "$1") did not grow past $2 bytes"
}

ended() { e2e_wait_ended 5 || e2e_fail "the program did not end"; }

# Screen pixel of the middle of a square such as e2.
sqx() { echo $(( ($(printf '%d' "'${1:0:1}") - 97) * 60 + 30 )); }
sqy() { echo $(( (8 - ${1:1:1}) * 25 + 12 )); }

# A piece carried from one square to another, and the journal written after it.
move() {
  local was
  was=$(size "$journal")
  e2e_point "$(sqx "$1")" "$(sqy "$1")"
  xdotool mousedown 1
  e2e_point $(( ($(sqx "$1") + $(sqx "$2")) / 2 )) $(( ($(sqy "$1") + $(sqy "$2")) / 2 ))
  e2e_point "$(sqx "$2")" "$(sqy "$2")"
  xdotool mouseup 1
  wait_grows "$journal" "$was"
}

# A command key over the side panel, and the journal written after it.
panel_key() {
  local was
  was=$(size "$journal")
  e2e_point 560 100
  xdotool key "$1"
  wait_grows "$journal" "$was"
}

save_as() {
  e2e_point 560 100
  xdotool type --delay 30 S
  xdotool type --delay 30 "$1"
  xdotool key Return
  e2e_wait_file "$E2E_WORK/$1.HBD" || e2e_fail "no file $1.HBD"
  # The save ends by starting the study's own journal.
  e2e_wait_until 5 test -f "$E2E_WORK/$1.journal" || e2e_fail "no journal $1.journal after the save"
}

line0=(e2 e4 e7 e5 g1 f3 b8 c6 f1 c4 g8 f6 d2 d3 f8 c5 c2 c3 d7 d6 b2 b4 c5 b6 a2 a4 a7 a6 h2 h3 h7 h6)
line1=(b1 d2 c8 d7 c1 b2 d8 e7 d1 e2 a8 b8 a1 c1 h8 h7 h1 g1 h7 h8 g1 h1 b8 a8 c1 a1)

# The moves: 16 in line 0, h7-h6 taken back and h7-h5 played, then a new
# line of 14 moves; $1 (if given) is saved just before the last move.
play_all() {
  local i
  for ((i = 0; i < ${#line0[@]}; i += 2)); do move "${line0[i]}" "${line0[i + 1]}"; done
  panel_key T
  move h7 h5
  panel_key Up
  for ((i = 0; i < ${#line1[@]}; i += 2)); do move "${line1[i]}" "${line1[i + 1]}"; done
  if [[ -n "${1:-}" ]]; then
    save_as "$1"
    journal="$E2E_WORK/$1.journal"   # a saved study's journal is named after it
  fi
  move e7 f8
  journal="$E2E_WORK/linewise.journal"
}

start() {
  e2e_start_program "$program"
  e2e_ready
}

# Started with a journal left behind: the offer shows, answered with $1.
start_offered() {
  e2e_point_away      # the pointer drawn nowhere on the panel: only the offer changes it
  e2e_start_program "$program"
  e2e_wait_board
  e2e_wait_change "$fresh" "$panel" 10 || e2e_fail "the side panel did not change"
  e2e_focus
  e2e_shot "$E2E_TMP/window.png" "$E2E_TMP/offer-$1.png"
  e2e_point 560 100
  xdotool key "$1"
}

# The picture of a new study: a part's own, or the kill part's for y, n and torn.
fresh="$E2E_TMP/fresh.png"
case ${2:-} in y | n | torn) fresh="$E2E_SHARED/fresh.png" ;; esac

# A fresh start: the picture of a new study (for the offer and for N).
start_fresh() {
  e2e_start_x
  start
  e2e_shot "$E2E_TMP/window.png" "$fresh"
  e2e_wait_until 5 test -f "$journal" || e2e_fail "no file $(basename "$journal")"
}

# Each part runs in a server and folder of its own, its files handed on in
# E2E_SHARED: the reference, the kill, SIGTERM and SIGHUP at once; after the
# kill, y, n and torn at once, each from the journal it left.
E2E_PART_COMMAND=(bash "${BASH_SOURCE[0]}" "$program")
case ${2:-} in
"")
  e2e_parts ref kill term hup
  s="$E2E_SHARED"
  cmp "$s/ref.GAM" "$s/rec.GAM" || e2e_fail "the recovered game file differs from the reference"
  cmp "$s/ref.HBD" "$s/rec.HBD" || e2e_fail "the recovered line file differs from the reference"
  echo "recovered after SIGKILL: the saved pair is the reference, byte for byte"
  cmp "$s/ref29.GAM" "$s/torn.GAM" || e2e_fail "the torn journal did not give all but the last move"
  cmp "$s/ref29.HBD" "$s/torn.HBD" || e2e_fail "the torn journal's line file differs"
  echo "a torn last record: every change but the last came back"
  cmp "$s/ref.GAM" "$s/term.GAM" || e2e_fail "the game file recovered after SIGTERM differs"
  cmp "$s/ref.HBD" "$s/term.HBD" || e2e_fail "the line file recovered after SIGTERM differs"
  echo "recovered after SIGTERM: the saved pair is the reference"
  echo "PASS"
  exit 0
  ;;

# 1. The reference: never killed, saved, ended with SIGTERM with nothing unsaved.
ref)
  start_fresh
  play_all ref29
  save_as ref
  kill -TERM "$E2E_PID"
  ended
  compgen -G "$E2E_WORK/*.journal" >/dev/null && e2e_fail "a journal stayed after an end with everything saved"
  cp "$E2E_WORK"/ref.GAM "$E2E_WORK"/ref.HBD "$E2E_WORK"/ref29.GAM "$E2E_WORK"/ref29.HBD "$E2E_SHARED"/
  echo "reference saved; with nothing unsaved the journal went at SIGTERM"
  ;;

# 2. Killed after all the moves: the journal left and the board before the kill.
kill)
  start_fresh
  play_all
  e2e_point 560 100   # the pointer off the board for the picture
  e2e_wait_still 0.3 || e2e_fail "the screen did not settle"
  e2e_shot "$E2E_TMP/window.png" "$E2E_SHARED/before-kill.png"
  kill -KILL "$E2E_PID"
  ended
  cp "$journal" "$E2E_SHARED/left.journal"
  cp "$fresh" "$E2E_SHARED/fresh.png"
  echo "killed after 31 moves, one taken back; journal of $(size "$journal") bytes"
  e2e_parts y n torn
  ;;

# 2. (continued) The killed program's journal, recovered with Y.
y)
  e2e_start_x
  cp "$E2E_SHARED/left.journal" "$journal"
  start_offered y
  e2e_wait_screen "$E2E_SHARED/before-kill.png" "$boardregion" 5 || e2e_fail "the board is not as it was before the kill"
  save_as rec
  cp "$E2E_WORK"/rec.GAM "$E2E_WORK"/rec.HBD "$E2E_SHARED"/
  kill -TERM "$E2E_PID"
  ended
  compgen -G "$E2E_WORK/*.journal" >/dev/null && e2e_fail "journals stayed: $(ls "$E2E_WORK")"
  echo "recovered with Y and saved; no journal stayed"
  ;;

# 3. The same journal answered with N: set aside whole, a new study.
n)
  e2e_start_x
  cp "$E2E_SHARED/left.journal" "$journal"
  start_offered n
  e2e_wait_screen "$fresh" "$boardregion" 5 || e2e_fail "N did not leave a new study"
  cmp "$E2E_SHARED/left.journal" "$journal.aside" || e2e_fail "the journal was not set aside whole"
  kill -TERM "$E2E_PID"
  ended
  [[ ! -e "$journal" ]] || e2e_fail "a journal stayed after N and an end with nothing unsaved"
  echo "N set the journal aside as linewise.journal.aside"
  ;;

# 4. The last record cut in half: all but the last change.
torn)
  e2e_start_x
  head -c $(( $(size "$E2E_SHARED/left.journal") - 128 )) "$E2E_SHARED/left.journal" >"$journal"
  start_offered y
  save_as torn
  cp "$E2E_WORK"/torn.GAM "$E2E_WORK"/torn.HBD "$E2E_SHARED"/
  kill -TERM "$E2E_PID"
  ended
  echo "a torn last record, recovered and saved"
  ;;

# 5. Ended with SIGTERM, recovered with Y.
term)
  start_fresh
  play_all
  kill -TERM "$E2E_PID"
  ended
  [[ -s "$journal" ]] || e2e_fail "no journal after SIGTERM"
  start_offered y
  save_as term
  cp "$E2E_WORK"/term.GAM "$E2E_WORK"/term.HBD "$E2E_SHARED"/
  kill -TERM "$E2E_PID"
  ended
  echo "recovered after SIGTERM and saved"
  ;;

# 6. A hang-up (the terminal or session gone) too leaves the journal for the next start.
hup)
  start_fresh
  move e2 e4
  move e7 e5
  e2e_point 560 100
  e2e_wait_still 0.3 || e2e_fail "the screen did not settle"
  e2e_shot "$E2E_TMP/window.png" "$E2E_TMP/before-hup.png"
  kill -HUP "$E2E_PID"
  ended
  start_offered y
  e2e_wait_screen "$E2E_TMP/before-hup.png" "$boardregion" 5 || e2e_fail "the board is not as it was before SIGHUP"
  echo "recovered after SIGHUP"
  kill -TERM "$E2E_PID"
  ended
  ;;
*) e2e_fail "no part $2" ;;
esac
e2e_check_log
echo "PASS"
