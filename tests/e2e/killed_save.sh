#!/usr/bin/env bash
# A save killed at each of its steps leaves one save's pair, whole. A study
# of one move is saved as "s"; a program loads it, plays a second move, opens
# a new line and saves it again while strace holds one of the save's fsyncs (the game file's
# temporary, the line file's temporary, the folder after the first rename,
# the folder after the second) and the program is killed there. Started
# again, the program finishes or rolls back what the killed save left: the
# pair is the older one (killed before the first rename) or the new one
# (after it), and no temporary is left. The four kills run at once, each in a
# server and folder of its own.
#
#   killed_save.sh PROGRAM [PART]
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

program=$1
e2e_need strace
ref="$E2E_SHARED/ref"

size() { if [[ -f "$1" ]]; then stat -c %s "$1"; else echo 0; fi; }

# Waits up to 30 s (a loaded machine) for a condition (a command line); the test fails without it.
wait_for() {
  local what=$1
  shift
  e2e_wait_until 30 "$@" || e2e_fail "$what did not happen"
}

ended() { ! kill -0 "$1" 2>/dev/null; }


journal_grew() { [[ $(size "$E2E_WORK/$1") -gt $2 ]]; }

# e7-e5 dragged and a new line (Up), the journal written after each: the
# new pair's line file differs from the older one's too.
second_move() {
  local was
  was=$(size "$E2E_WORK/s.journal")
  e2e_drag 270 37 87
  wait_for "the journal after e7-e5" journal_grew s.journal "$was"
  was=$(size "$E2E_WORK/s.journal")
  e2e_point 560 100
  sleep 0.05
  xdotool key Up
  wait_for "the journal after the new line" journal_grew s.journal "$was"
}

# The program under strace, which holds its fsync number $1 for a minute;
# E2E_PID is the program itself.
start_traced() {
  (cd "$E2E_WORK" && exec strace -f --seccomp-bpf -o "$E2E_TMP/strace.log" -e trace=fsync \
    -e inject=fsync:delay_enter=60000000:when="$1" env SDL_VIDEODRIVER=x11 "$program") >/dev/null 2>&1 &
  TRACER=$!
  e2e_wait_child_window "$TRACER" 60
}

temp_written() { local f; for f in "$E2E_WORK"/$1.*-*.tmp; do [[ -f "$f" && $(size "$f") -eq $2 ]] && return 0; done; return 1; }
renamed() { cmp -s "$E2E_WORK/$1" "$ref/$2"; }

# fsync number (1 the journal at start; 2 and 3 the load's journal taking
# its name and the first journal's removal), the step it is, what shows the
# save has reached it, the line file at the kill, and the pair afterwards.
steps=(
  "4|the game file's temporary|temp_written s.GAM 16016|s|s"
  "5|the line file's temporary|temp_written s.HBD $(size "$ref/n.HBD")|s|s"
  "6|the folder after the game file's rename|renamed s.GAM n.GAM|s|n"
  "7|the folder after the line file's rename|renamed s.HBD n.HBD|n|n"
)

# The reference pair first; then the four kills at once, each in a server
# and folder of its own.
case ${2:-} in
"")
  E2E_PART_COMMAND=(bash "${BASH_SOURCE[0]}" "$program")
  e2e_parts ref
  e2e_parts 4 5 6 7
  echo "PASS"
  exit 0
  ;;
ref)
  mkdir -p "$ref"
  e2e_start_x

  # The older pair (one move) and the new one (two moves, saved after a load
  # as the killed programs do), from a program that is not held anywhere.
  e2e_start_program "$program"
  e2e_ready
  e2e_drag 270 162 112   # e2-e4
  e2e_panel_keys S s
  wait_for "the first save" test -f "$E2E_WORK/s.journal"
  saved=$(stat -c %i "$E2E_WORK/s.journal")
  e2e_panel_keys G s
  # The load starts the journal afresh: a new file under the same name.
  renewed() { [[ -f "$E2E_WORK/s.journal" && $(stat -c %i "$E2E_WORK/s.journal") != "$saved" ]]; }
  wait_for "the load's journal" renewed
  e2e_wait_still 0.3 || e2e_fail "the screen did not settle after the load"
  second_move
  e2e_panel_keys S n
  wait_for "the second save" test -f "$E2E_WORK/n.HBD"
  wait_for "the second save's journal" test -f "$E2E_WORK/n.journal"
  kill -TERM "$E2E_PID"
  wait_for "the end after SIGTERM" ended "$E2E_PID"
  E2E_PID=""
  cp "$E2E_WORK"/s.GAM "$E2E_WORK"/s.HBD "$E2E_WORK"/n.GAM "$E2E_WORK"/n.HBD "$ref"/
  ! cmp -s "$ref/s.GAM" "$ref/n.GAM" && ! cmp -s "$ref/s.HBD" "$ref/n.HBD" ||
    e2e_fail "the older and the new pair share a file: a kill between them could not be told"
  echo "the older pair (one move) and the new one (two, and a second line) saved"
  ;;
[4-7])
  e2e_start_x
  for entry in "${steps[@]}"; do [[ ${entry%%|*} == "$2" ]] && break; done
  IFS='|' read -r number step reached atkill expect <<<"$entry"
  rm -rf "${E2E_WORK:?}"/*
  cp "$ref/s.GAM" "$ref/s.HBD" "$E2E_WORK"/
  start_traced "$number"
  e2e_ready
  e2e_panel_keys G s
  wait_for "the load's journal" test -f "$E2E_WORK/s.journal"
  e2e_wait_still 0.3 || e2e_fail "the screen did not settle after the load"
  second_move
  e2e_panel_keys S
  # shellcheck disable=SC2086
  wait_for "the save reaching $step" $reached
  # A killed process runs nothing more, even while strace, still in its
  # delay, has not yet seen it go; then strace goes too.
  kill -KILL "$E2E_PID"
  kill -KILL "$TRACER" 2>/dev/null || true
  wait "$TRACER" 2>/dev/null || true
  wait_for "the end after SIGKILL" ended "$E2E_PID"
  E2E_PID=""
  # Killed between the renames (6), the line file is still the older pair's:
  # the next start has a save to finish, not one already done.
  cmp -s "$E2E_WORK/s.HBD" "$ref/$atkill.HBD" ||
    e2e_fail "killed at $step: the line file is not the $atkill pair's"
  left=$(cd "$E2E_WORK" && ls)
  e2e_start_program "$program"
  e2e_wait_board
  no_temporaries() { ! compgen -G "$E2E_WORK/*.tmp*" >/dev/null; }
  wait_for "the leftovers settled" no_temporaries
  cmp -s "$E2E_WORK/s.GAM" "$ref/$expect.GAM" && cmp -s "$E2E_WORK/s.HBD" "$ref/$expect.HBD" ||
    e2e_fail "killed at $step (left: $(echo $left)): the pair is not the $expect pair"
  echo "killed at $step (left: $(echo $left)): the pair is the $( [[ $expect == s ]] && echo older || echo new ) one, whole"
  kill -KILL "$E2E_PID"
  wait "$E2E_PID" 2>/dev/null || true
  E2E_PID=""
  ;;
*) e2e_fail "no part $2" ;;
esac
e2e_check_log
echo "PASS"
