#!/usr/bin/env bash
# The analysis panel with Debian's engine in a real window: after 1. e4 e5
# and a step back, A shows a depth of at least 10, a score and a best move
# that is legal in the position shown; F and B bring the evaluation of the
# new position; X ends the program and leaves no engine behind. Then, with
# three lines asked for in the settings file, A shows three lines.
#
#   analysis.sh PROGRAM SCREENTEXT [--measure]
# With --measure it prints the figures of docs/measurements.md and holds A
# to depth 10 within 2 s; as a test it allows a loaded or instrumented
# machine 15 s for each evaluation, so only a missing one fails.
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

program=$1 screentext=$2 measure=${3:-}
limit=15
[[ -n "$measure" ]] && limit=2
engine=$(command -v stockfish || echo /usr/games/stockfish)
[[ -x "$engine" ]] || e2e_fail "stockfish is not installed (scripts/packages installs it)"
pgnextract=$(command -v pgn-extract || echo /usr/games/pgn-extract)
[[ -x "$pgnextract" ]] || e2e_fail "pgn-extract is not installed (scripts/packages installs it)"

# Rows 1 to 24 of the side panel, as text.
panel() {
  e2e_shot "$E2E_TMP/w.png" "$E2E_TMP/s.png"
  convert "$E2E_TMP/s.png" -threshold 50% pgm:- | "$screentext" | cut -c62-80 | head -n 24
}
row() { sed -n "${1}p" <<<"$2"; }
# The opening's name, over rows 5 to 8.
opening() { sed -n '5,8p' <<<"$1" | tr -s ' \n' '  ' | sed 's/ *$//'; }
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.0f\n", (b - a) * 1000 }'; }

# Screenshots until row 15 shows a depth of at least $1 and row 16 a line
# starting with $2, within $3 seconds; the panel's text is left in $shown.
shown=""
wait_evaluation() {
  local depth=$1 start=$2 limit=$3 t0 d
  t0=$(now)
  for (( ; ; )); do
    shown=$(panel)
    d=$(row 15 "$shown" | sed -n 's/^Depth \([0-9]*\) .*/\1/p')
    if [[ -n "$d" && "$d" -ge "$depth" && "$(row 16 "$shown")" == "$start"* ]]; then return 0; fi
    if [[ $(since "$t0") -gt $((limit * 1000)) ]]; then
      echo "panel after ${limit} s:" >&2
      echo "$shown" >&2
      return 1
    fi
  done
}

# The score stands at the end of row 15, from White's side.
check_score() {
  local score
  score=$(row 15 "$shown" | awk '{ print $NF }')
  [[ "$score" =~ ^[+-][0-9]+\.[0-9][0-9]$ || "$score" =~ ^-?#[0-9]+$ ]] || e2e_fail "no score on row 15: $(row 15 "$shown")"
}

# The best move, the first of row 16, played after the moves given: pgn-extract keeps the game only when it is legal.
check_legal() {
  local moves=$1 best
  best=$(row 16 "$shown" | awk '{ print $1 }')
  printf '%s %s *\n' "$moves" "$best" >"$E2E_TMP/best.pgn"
  "$pgnextract" -s "$E2E_TMP/best.pgn" -o "$E2E_TMP/checked.pgn" 2>/dev/null || true
  grep -qF -- "${best##*.}" "$E2E_TMP/checked.pgn" 2>/dev/null || e2e_fail "best move $best is not legal after $moves"
  echo "best move $best is legal after $moves"
}

e2e_start_x
e2e_start_program "$program"
e2e_ready
e2e_drag 270 162 112   # e2-e4
e2e_drag 270 37 87     # e7-e5
e2e_point 600 196      # over the panel, below its text
e2e_wait_still 0.3 || e2e_fail "the screen did not settle"
xdotool key b          # back to 1. e4: Black to move
at_first_move() { [[ "$(row 3 "$(panel)")" == "Curr NodeNum:   1"* ]]; }
e2e_wait_until 3 at_first_move || e2e_fail "B did not go back to 1. e4"
e2e_wait_still 0.3 || e2e_fail "the screen did not settle"

cpu() { awk '{ print $14 + $15 }' /proc/"$1"/stat; }
rss() { awk '/^VmRSS/ { print $2 }' /proc/"$1"/status; }
hz=$(getconf CLK_TCK)
if [[ -n "$measure" ]]; then
  # The reference: idle before the panel was ever shown.
  sleep 1
  a=$(cpu "$E2E_PID"); sleep 10
  ref_cpu=$(awk -v a="$a" -v b="$(cpu "$E2E_PID")" -v hz="$hz" 'BEGIN { printf "%.2f", (b - a) / hz / 10 * 100 }')
  ref_rss=$(rss "$E2E_PID")
fi

t0=$(now)
xdotool key a
wait_evaluation 1 "1..." "$limit" || e2e_fail "A: no evaluation"
first_ms=$(since "$t0")
wait_evaluation 10 "1..." $((limit - first_ms / 1000)) || e2e_fail "A: no evaluation of depth 10 within $limit s"
deep_ms=$(since "$t0")
check_score
check_legal "1. e4"
[[ "$(opening "$shown")" == "B00 King's pawn opening" ]] || e2e_fail "the opening is not named: $(opening "$shown")"
echo "A: a first evaluation after $first_ms ms, depth $(row 15 "$shown" | awk '{ print $2 }') after $deep_ms ms"

# The engine: under its keeper, the program's only child.
keeperpid=$(pgrep -P "$E2E_PID" | head -n1)
enginepid=$(pgrep -P "${keeperpid:-0}" | head -n1)
[[ -n "$enginepid" ]] || e2e_fail "no engine process under the program"
[[ "$(readlink /proc/"$enginepid"/exe)" == *stockfish* ]] || e2e_fail "the program's child is not the engine"
# It has its pipes and standard error, and none of the program's other files (the display's connection).
if find /proc/"$enginepid"/fd -mindepth 1 -lname 'socket:*' | grep -q .; then
  e2e_fail "the engine has the program's sockets: $(ls -l /proc/"$enginepid"/fd)"
fi

t0=$(now)
xdotool key f
wait_evaluation 1 "2." "$limit" || e2e_fail "F: no evaluation of the new position"
f_ms=$(since "$t0")
check_score
check_legal "1. e4 e5"
[[ "$(opening "$shown")" == "C20 King's pawn game" ]] || e2e_fail "F: the opening is not updated: $(opening "$shown")"
wait_evaluation 10 "2." $((limit + 1)) || e2e_fail "F: the evaluation does not deepen"

xdotool key b
wait_evaluation 1 "1..." "$limit" || e2e_fail "B: no evaluation of the position before"
check_legal "1. e4"

if [[ -n "$measure" ]]; then
  # The program's own CPU and memory while the engine searches, then with the panel off.
  xdotool key f        # a fresh search of 1. e4 e5, measured while it lasts
  sleep 0.5
  a=$(cpu "$E2E_PID"); e=$(cpu "$enginepid"); sleep 5
  on_cpu=$(awk -v a="$a" -v b="$(cpu "$E2E_PID")" -v hz="$hz" 'BEGIN { printf "%.2f", (b - a) / hz / 5 * 100 }')
  engine_cpu=$(awk -v a="$e" -v b="$(cpu "$enginepid")" -v hz="$hz" 'BEGIN { printf "%.0f", (b - a) / hz / 5 * 100 }')
  on_rss=$(rss "$E2E_PID")
  xdotool key a
  sleep 1
  a=$(cpu "$E2E_PID"); sleep 10
  off_cpu=$(awk -v a="$a" -v b="$(cpu "$E2E_PID")" -v hz="$hz" 'BEGIN { printf "%.2f", (b - a) / hz / 10 * 100 }')
  off_rss=$(rss "$E2E_PID")
  t=$(now); for _ in 1 2 3 4 5; do panel >/dev/null; done
  echo "one look at the panel (screenshot and reading) takes $(( $(since "$t") / 5 )) ms"
  echo "A to first evaluation: $first_ms ms, to depth 10: $deep_ms ms; F to the new evaluation: $f_ms ms"
  echo "analysis on, engine searching: program $on_cpu% of a core, $((on_rss / 1024)) MB resident (engine $engine_cpu%)"
  echo "analysis off, idle: program $off_cpu% of a core, $((off_rss / 1024)) MB resident"
  echo "before the first A, idle: program $ref_cpu% of a core, $((ref_rss / 1024)) MB resident"
fi

# X, then N: the program ends, and the engine with it.
e2e_shot "$E2E_TMP/w.png" "$E2E_TMP/before-x.png"
xdotool key x
e2e_wait_change "$E2E_TMP/before-x.png" "152x192+488+0" 3 || e2e_fail "X did not ask"
e2e_wait_still 0.2 || e2e_fail "the screen did not settle"
xdotool key n
e2e_wait_ended 5 || e2e_fail "the program did not end after X and N"
engine_gone() { [[ ! -e /proc/$enginepid ]]; }
e2e_wait_until 2 engine_gone || e2e_fail "the engine ($enginepid) is still there after the program ended"
echo "the engine ended with the program"
e2e_check_log

# Three lines, as a settings file asks: after 1. e4, A shows three lines, the
# best first, each with its score and a first move legal in the position.
mkdir -p "$E2E_TMP/config/linewise"
echo "LINEWISE_ENGINE_LINES = 3" >"$E2E_TMP/config/linewise/settings"
rm -f "$E2E_WORK"/*.journal*   # the first program's unsaved moves: not offered to this one
e2e_start_program "$program"
e2e_ready
e2e_drag 270 162 112   # e2-e4
e2e_point 600 196
e2e_wait_still 0.3 || e2e_fail "the screen did not settle"
# The engine's lines, one a text line: a row that starts with a score begins one.
scored='^[+-][0-9]+\.[0-9][0-9] |^-?#[0-9]+ '
enginelines() { sed -n '16,20p' <<<"$1" | sed 's/ *$//' | awk -v s="$scored" '$0 ~ s { if (l != "") print l; l = $0; next } $0 != "" { l = l " " $0 } END { if (l != "") print l }'; }
lines_shown() {
  shown=$(panel)
  [[ "$(row 15 "$shown")" == "Depth "*" 3 lines"* && $(enginelines "$shown" | wc -l) -ge "$1" ]]
}
t0=$(now)
xdotool key a
e2e_wait_until "$limit" lines_shown 1 || e2e_fail "A with three lines: no line shown: $shown"
three_first_ms=$(since "$t0")
e2e_wait_until "$limit" lines_shown 3 || e2e_fail "A with three lines: not three lines: $shown"
three_ms=$(since "$t0")
while read -r score line; do
  best=${line%% *}
  printf '1. e4 %s *\n' "$best" >"$E2E_TMP/best.pgn"
  "$pgnextract" -s "$E2E_TMP/best.pgn" -o "$E2E_TMP/checked.pgn" 2>/dev/null || true
  grep -qF -- "${best##*.}" "$E2E_TMP/checked.pgn" 2>/dev/null || e2e_fail "line $score $line: $best is not legal after 1. e4"
  echo "line $score $line"
done < <(enginelines "$shown")
[[ -n "$measure" ]] && echo "A with three lines: the first line after $three_first_ms ms, all three after $three_ms ms"
xdotool key x
sleep 0.3
xdotool key n
e2e_wait_ended 5 || e2e_fail "the program did not end after X and N"
e2e_check_log
echo "PASS"
