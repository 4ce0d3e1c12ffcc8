#!/usr/bin/env bash
# Two programs in one folder, one study. Window A saves "s"; window B loads
# it, plays a move and a new line and saves it: A's next save of "s" asks
# first (Esc keeps B's pair, Y saves over it). That save of A's is held by
# strace between its two renames while B saves (B is asked too, and says Y):
# B's save waits for A's to end, and the pair is B's whole, never one
# program's game file with the other's line file.
#
#   two_windows.sh PROGRAM
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

program=$1
e2e_need strace

size() { if [[ -f "$1" ]]; then stat -c %s "$1"; else echo 0; fi; }

wait_for() {
  local what=$1
  shift
  e2e_wait_until 30 "$@" || e2e_fail "$what did not happen"
}
settled() { e2e_wait_still 0.3 || e2e_fail "the screen did not settle"; }
panel="152x192+488+0"

# A command key typed with the pointer over the side panel, and the panel's
# answer drawn.
asked() {
  e2e_panel_keys "$@"
  settled
}

# Make window $1 (A or B) the one driven.
use() {
  if [[ $1 == A ]]; then E2E_PID=$PIDA E2E_WIN=$WINA; else E2E_PID=$PIDB E2E_WIN=$WINB; fi
  xdotool windowraise "$E2E_WIN"   # both windows lie at one place: the pointer goes to the one on top
  e2e_wait_until 5 under_pointer || e2e_fail "window $1 did not come on top"
  e2e_focus
}
# The driven window is the one under the pointer, over its side panel.
under_pointer() {
  e2e_point 560 100
  [[ "$(xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p')" == "$E2E_WIN" ]]
}

grew() { [[ $(size "$1") -gt $2 ]]; }
same() { cmp -s "$1" "$2"; }
differs() { ! cmp -s "$1" "$2"; }

e2e_start_x
w="$E2E_WORK"

# A under strace: its fsync number 10 (the folder after its last save's
# first rename, counted below) is held for 6 seconds, long enough for B to ask and answer on a loaded machine.
(cd "$w" && exec strace -f --seccomp-bpf -o "$E2E_TMP/strace.log" -e trace=fsync \
  -e inject=fsync:delay_enter=6000000:when=10 env SDL_VIDEODRIVER=x11 "$program") >/dev/null 2>&1 &
TRACER=$!
e2e_wait_child_window "$TRACER"
PIDA=$E2E_PID WINA=$E2E_WIN
e2e_ready
e2e_drag 270 162 112                      # A: e2-e4
e2e_panel_keys S s                            # fsyncs 2 to 7: temporaries, folder twice, journals
wait_for "A's first save" test -f "$w/s.HBD"
wait_for "A's first save's journal" test -f "$w/s.journal"

e2e_start_program "$program"
PIDB=$E2E_PID WINB=$E2E_WIN
e2e_ready
e2e_panel_keys G s
settled
e2e_drag 270 37 87                        # B: e7-e5
e2e_point 560 100
xdotool key Up                            # B: a new line, so its line file is longer
settled
e2e_panel_keys S
size_is() { [[ $(size "$1") -eq $2 ]]; }
wait_for "B's save" size_is "$w/s.HBD" 312
cp "$w/s.GAM" "$E2E_TMP/b.GAM"
cp "$w/s.HBD" "$E2E_TMP/b.HBD"
echo "B saved over s"

use A
e2e_drag 270 37 62                        # A: e7-e6
asked S                                   # Enter keeps the name: the pair changed on disk
e2e_shot "$E2E_TMP/window.png" "$E2E_TMP/asked.png"  # the question in the side panel
xdotool key Escape
settled
e2e_shot "$E2E_TMP/window.png" "$E2E_TMP/back.png"
[[ $(e2e_diff "$E2E_TMP/asked.png" "$E2E_TMP/back.png" "$panel") -gt 0 ]] ||
  e2e_fail "no question showed in the side panel"
same "$w/s.GAM" "$E2E_TMP/b.GAM" || e2e_fail "A saved over B's pair without asking"
[[ -z $(find "$w" -name '*.tmp*') ]] || e2e_fail "a temporary after Esc"
echo "A's save over B's pair asked; Esc kept B's pair"
asked S
xdotool type y                            # fsyncs 8 and 9 its temporaries, 10 the folder after the first rename
wait_for "A's save taking its first name" differs "$w/s.GAM" "$E2E_TMP/b.GAM"
cp "$w/s.GAM" "$E2E_TMP/a.GAM"
# A is held between its renames now, its game file in place, its line file not.
use B
asked S                                   # B too finds the pair changed (A's game file is in place)
xdotool type y
# B waits for the folder's lock (a blocked request of B's in /proc/locks).
waits_for_lock() { grep -q -- "-> FLOCK .* $1 " /proc/locks; }
wait_for "B's save waiting for the folder" waits_for_lock "$PIDB"
[[ -z $(find "$w" -name "s.GAM.$PIDB-*") ]] || e2e_fail "B's save began while A's held the folder"
same "$w/s.GAM" "$E2E_TMP/a.GAM" || e2e_fail "B's save went ahead of A's"
echo "B's save waits while A's is between its renames"
wait_for "B's save after A's" same "$w/s.GAM" "$E2E_TMP/b.GAM"
wait_for "B's line file" same "$w/s.HBD" "$E2E_TMP/b.HBD"
# A's save has ended too (its temporaries are gone), so nothing of it can come after B's.
a_saved() { [[ -z $(find "$w" -name "s.*.$PIDA-*") ]]; }
wait_for "A's save ended" a_saved
same "$w/s.GAM" "$E2E_TMP/b.GAM" && same "$w/s.HBD" "$E2E_TMP/b.HBD" || e2e_fail "the pair is not B's, whole"
[[ -z $(find "$w" -name '*.tmp*') ]] || e2e_fail "temporaries left: $(ls "$w")"
echo "the pair is B's whole: the renames did not mix"
kill -KILL "$PIDB" "$PIDA" "$TRACER" 2>/dev/null || true
wait "$PIDB" "$TRACER" 2>/dev/null || true
E2E_PID=""
e2e_check_log
echo "PASS"
