# shellcheck shell=bash
# Shared by the real-window tests: a virtual X server of its own, the program
# in a fresh current directory, its window, input as a user gives it, and
# screenshots of the emulated screen.
#
# The default window is 1312x832: the 640x200 screen is drawn 2x across and 4x
# down at (16,16), so screen pixel (x,y) covers window pixels 16+2x..17+2x,
# 16+4y..19+4y; the rest of the window is the border. A test that scales or
# resizes the window says where the screen is now with e2e_screen_at.

E2E_TMP=$(mktemp -d /tmp/linewise-e2e-XXXXXX)
E2E_WORK="$E2E_TMP/work"    # the program's current directory
mkdir -p "$E2E_WORK"
E2E_XVFB=""
E2E_PID=""
E2E_WIN=""
E2E_KEEP=${E2E_KEEP:-}      # set to keep the screenshots for a look
E2E_PARTS=()                # parts of the test running beside it (e2e_parts)
E2E_ENV=()                  # settings (NAME=value) the program starts with

e2e_cleanup() {
  local rc=$? part
  for part in "${E2E_PARTS[@]}"; do kill "$part" 2>/dev/null || true; done
  if [[ -n "$E2E_PID" ]] && kill -0 "$E2E_PID" 2>/dev/null; then
    kill "$E2E_PID" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$E2E_PID" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$E2E_PID" 2>/dev/null || true
  fi
  if [[ -n "$E2E_XVFB" ]]; then
    kill "$E2E_XVFB" 2>/dev/null || true
    wait "$E2E_XVFB" 2>/dev/null || true
  fi
  if [[ $rc -ne 0 && -s "$E2E_TMP/program.log" ]]; then
    echo "---- program output:"
    cat "$E2E_TMP/program.log"
  fi
  if [[ -n "$E2E_KEEP" ]]; then echo "kept $E2E_TMP"; else rm -rf "$E2E_TMP"; fi
  exit "$rc"
}
trap e2e_cleanup EXIT
trap 'exit 130' INT TERM

e2e_fail() {
  echo "FAIL: $*" >&2
  exit 1
}

e2e_need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || e2e_fail "$tool is not installed (scripts/packages installs it)"
  done
}

# A server on a display number it picks itself; the host pointer starts in
# the corner of the root window, away from where the program's window appears.
# Without -noreset the server starts afresh whenever its last client leaves,
# and with it the pointer goes back to the middle of the screen.
e2e_start_x() {
  e2e_need Xvfb xdotool import convert compare xwininfo
  local fdfile="$E2E_TMP/displayfd"
  : >"$fdfile"
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$fdfile" >"$E2E_TMP/xvfb.log" 2>&1 &
  E2E_XVFB=$!
  for _ in $(seq 100); do
    [[ -s "$fdfile" ]] && grep -q '^[0-9][0-9]*$' "$fdfile" && break
    kill -0 "$E2E_XVFB" 2>/dev/null || { cat "$E2E_TMP/xvfb.log"; e2e_fail "Xvfb did not start"; }
    sleep 0.1
  done
  grep -q '^[0-9][0-9]*$' "$fdfile" || e2e_fail "Xvfb gave no display number"
  DISPLAY=":$(head -n1 "$fdfile")"
  export DISPLAY
  xdotool mousemove 0 0
  [[ "$(xdotool getmouselocation)" == "x:0 y:0 "* ]] || e2e_fail "the pointer did not go to the corner"
}

# Start the program ($1) in the fresh current directory and find its window;
# the program's own settings are left at their defaults but for E2E_ENV (its
# settings file is one of the test's own folder, none unless the test writes it).
e2e_start_program() {
  local program=$1
  shift
  (cd "$E2E_WORK" && exec env -u LINEWISE_SCALE -u LINEWISE_DATA -u LINEWISE_PRINTER \
    XDG_CONFIG_HOME="$E2E_TMP/config" XDG_CACHE_HOME="$E2E_TMP/cache" SDL_VIDEODRIVER=x11 "${E2E_ENV[@]}" "$program" "$@") >"$E2E_TMP/program.log" 2>&1 &
  E2E_PID=$!
  e2e_wait_until 10 e2e_running_window_shown || e2e_fail "no window of the program showed within 10 s"
}
# A server, the program on it, and its start position as the picture
# $E2E_TMP/start.png (made by the expected-pictures helper) shows; focused.
e2e_start_at_start_position() {
  e2e_start_x
  e2e_start_program "$@"
  e2e_wait_screen "$E2E_TMP/start.png" "" 10 || e2e_fail "the start position did not show"
  e2e_focus
}
e2e_running_window_shown() {
  kill -0 "$E2E_PID" 2>/dev/null || e2e_fail "the program ended before its window showed"
  e2e_window_shown
}

e2e_focus() {
  for _ in $(seq 50); do
    xdotool windowfocus "$E2E_WIN" 2>/dev/null || true
    [[ "$(xdotool getwindowfocus 2>/dev/null)" == "$E2E_WIN" ]] && return 0
    sleep 0.1
  done
  e2e_fail "the window did not take the keyboard focus"
}

# Where the screen is in the window: its top left corner and the window
# pixels a screen pixel covers across and down.
E2E_LEFT=16 E2E_TOP=16 E2E_ACROSS=2 E2E_DOWN=4
e2e_screen_at() { E2E_LEFT=$1 E2E_TOP=$2 E2E_ACROSS=$3 E2E_DOWN=$4; }

# Window pixel under the middle of screen pixel (x,y).
e2e_wx() { echo $((E2E_LEFT + E2E_ACROSS * $1 + E2E_ACROSS / 2)); }
e2e_wy() { echo $((E2E_TOP + E2E_DOWN * $1 + E2E_DOWN / 2)); }

# Host pointer onto screen pixel (x,y) of the window, or out of the window.
e2e_point() { xdotool mousemove --window "$E2E_WIN" "$(e2e_wx "$1")" "$(e2e_wy "$2")"; }
e2e_point_away() { xdotool mousemove 0 0; }
# Keys typed with the pointer over the side panel: $1, then $2 if given, then Enter.
e2e_panel_keys() {
  e2e_point 560 100
  xdotool type --delay 30 "$1"
  [[ -z "${2:-}" ]] || xdotool type --delay 30 "$2"
  xdotool key Return
}

# Drag down or up a file, as the expected pictures are made: onto the piece,
# press, five screen pixels at a time, release, and rest on the destination.
# No pauses are needed between the steps: the program reads the pointer's
# events one state at a time (its arrival, the press, the motion, the
# release), however late it gets to them, as a hand's pace would show them.
e2e_drag() {
  local x=$1 fromy=$2 toy=$3 step y
  step=$([[ $toy -lt $fromy ]] && echo -5 || echo 5)
  e2e_point "$x" "$fromy"
  xdotool mousedown 1
  for y in $(seq $((fromy + step)) "$step" "$toy"); do
    e2e_point "$x" "$y"
  done
  xdotool mouseup 1
}

# A drag as e2e_drag, then the wait until the side panel's node number has
# changed: the drop has been taken (within $4 seconds, default 10).
e2e_node_region="24x8+616+16"   # row 3, columns 78 to 80: the node number's digits
e2e_drag_recorded() {
  e2e_shot "$E2E_TMP/w.png" "$E2E_TMP/before-drop.png"
  e2e_drag "$1" "$2" "$3"
  e2e_wait_change "$E2E_TMP/before-drop.png" "$e2e_node_region" "${4:-10}" || e2e_fail "the drop was not recorded"
}

# The whole window ($1) and the emulated screen in it at 640x200 ($2).
e2e_shot() {
  import -silent -window "$E2E_WIN" "$1"
  [[ -z "${2:-}" ]] ||
    convert "$1" -crop "$((640 * E2E_ACROSS))x$((200 * E2E_DOWN))+$E2E_LEFT+$E2E_TOP" +repage -sample '640x200!' "$2"
}

# Number of differing pixels between two pictures, optionally in a region
# WxH+X+Y of both.
e2e_diff() {
  local a=$1 b=$2 region=${3:-} out
  if [[ -n "$region" ]]; then
    out=$(convert \( "$a" -crop "$region" +repage \) \( "$b" -crop "$region" +repage \) miff:- |
          compare -metric AE - null: 2>&1) || true
  else
    out=$(compare -metric AE "$a" "$b" null: 2>&1) || true
  fi
  [[ "$out" =~ ^[0-9]+$ ]] || e2e_fail "cannot compare $a and $b: $out"
  echo "$out"
}

# Screenshots until the screen equals the picture $1 (in region $2 if given),
# within $3 seconds (default 5); the last screenshot stays in $E2E_TMP/screen.png.
e2e_wait_screen() {
  local want=$1 region=${2:-} limit=${3:-5} start diff
  start=$(date +%s.%N)
  for (( ; ; )); do
    e2e_shot "$E2E_TMP/window.png" "$E2E_TMP/screen.png"
    diff=$(e2e_diff "$E2E_TMP/screen.png" "$want" "$region") || return 1
    [[ "$diff" == 0 ]] && return 0
    if awk -v s="$start" -v n="$(date +%s.%N)" -v l="$limit" 'BEGIN { exit !(n - s > l) }'; then
      echo "last screenshot differs from $(basename "$want") in $diff pixels${region:+ of $region}" >&2
      return 1
    fi
    sleep 0.1
  done
}

# Colour (RRGGBB) of a pixel of a picture.
e2e_pixel() { convert "$1" -format "%[hex:p{$2,$3}]" info:; }

# The board is up once a8, a light square, shows.
e2e_board_shown() { e2e_shot "$E2E_TMP/w.png" && [[ "$(e2e_pixel "$E2E_TMP/w.png" 40 40)" == FFFFFF ]]; }

# Waits up to 10 s for the board; the test fails without it.
e2e_wait_board() {
  for _ in $(seq 100); do
    e2e_board_shown && return 0
    sleep 0.1
  done
  e2e_fail "the board did not show"
}

# The board shown and the keyboard focus: where a test starts typing and
# dragging.
e2e_ready() {
  e2e_wait_board
  e2e_focus
}

# The region WxH+X+Y of a square (file a..h, rank 1..8) on the 640x200 screen.
e2e_square() {
  local file=$1 rank=$2 f
  f=$(( $(printf '%d' "'$file") - 97 ))
  echo "60x25+$((f * 60))+$(((8 - rank) * 25))"
}

# Screenshots until each square given after picture $1 ("e 2" "e 4") looks
# as in that picture, within 5 s each; the test fails naming the first that does not.
e2e_wait_squares() {
  local picture=$1 sq
  shift
  for sq in "$@"; do
    # shellcheck disable=SC2086
    e2e_wait_screen "$picture" "$(e2e_square $sq)" 5 || e2e_fail "square $sq is not as in $(basename "$picture")"
  done
}

# Sanitizer reports in the program's output fail the test.
e2e_check_log() {
  if grep -qE 'ERROR: AddressSanitizer|runtime error:|ERROR: LeakSanitizer' "$E2E_TMP/program.log"; then
    e2e_fail "the program reported a sanitizer error"
  fi
}

# CPU time of all the program's threads so far, in nanoseconds.
e2e_cputime() { cat /proc/"$E2E_PID"/task/*/schedstat | awk '{ s += $1 } END { printf "%d\n", s }'; }

# ---------------------------------------------------------------- a sound server
# Debian's pulseaudio with a null sink, in a runtime folder and home of the
# test's own ($E2E_TMP/runtime): a program started with XDG_RUNTIME_DIR and
# HOME set to E2E_SOUNDENV's values plays to it. The sink takes the bell's
# own format (16 bits, mono, 22,050 Hz), so that its monitor gives the tone's
# samples as they were played, with nothing resampled. E2E_SOUNDSERVER is
# its process; false when it is not installed or does not start within 10 s.
E2E_SOUNDSERVER=""
E2E_SOUNDENV=()
e2e_start_soundserver() {
  command -v pulseaudio >/dev/null 2>&1 || return 1
  local runtime="$E2E_TMP/runtime"
  mkdir -p -m 700 "$runtime"
  E2E_SOUNDENV=("XDG_RUNTIME_DIR=$runtime" "HOME=$E2E_TMP")
  env "${E2E_SOUNDENV[@]}" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --load="module-null-sink format=s16le rate=22050 channels=1" --load=module-native-protocol-unix \
    >"$E2E_TMP/pulse.log" 2>&1 &
  E2E_SOUNDSERVER=$!
  E2E_PARTS+=("$E2E_SOUNDSERVER")   # ended with the test, whatever happens
  serverup() { [[ -S "$runtime/pulse/native" ]]; }
  e2e_wait_until 10 serverup
}
e2e_stop_soundserver() {
  [[ -n "$E2E_SOUNDSERVER" ]] || return 0
  kill "$E2E_SOUNDSERVER" 2>/dev/null || true
  wait "$E2E_SOUNDSERVER" 2>/dev/null || true
  E2E_SOUNDSERVER=""
}

# ---------------------------------------------------------------- waits
# Each waits for what the next step needs, looking every 50 ms, and gives up
# after a time limit in seconds (returning 1), so that a test waits no longer
# than the program takes.

# Milliseconds since the epoch.
e2e_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# True once the command "$@" succeeds, within $1 seconds (fractions allowed).
e2e_wait_until() {
  local limit end
  limit=$(awk -v l="$1" 'BEGIN { printf "%d", l * 1000 }')
  shift
  end=$(( $(e2e_ms) + limit ))
  for (( ; ; )); do
    "$@" && return 0
    (( $(e2e_ms) < end )) || return 1
    sleep 0.05
  done
}

# A file that exists and is not empty, within $2 seconds (default 5).
e2e_has_file() { [[ -s "$1" ]]; }
e2e_wait_file() { e2e_wait_until "${2:-5}" e2e_has_file "$1"; }

# The program ended within $1 seconds (default 5): its status in E2E_STATUS.
e2e_program_gone() { ! kill -0 "$E2E_PID" 2>/dev/null; }
e2e_wait_ended() {
  E2E_STATUS=""
  e2e_wait_until "${1:-5}" e2e_program_gone || return 1
  wait "$E2E_PID" && E2E_STATUS=0 || E2E_STATUS=$?
  E2E_PID=""
}

# A window pixel ($1,$2) of the colour $3 (RRGGBB), within $4 seconds (default 5).
e2e_pixel_is() { e2e_shot "$E2E_TMP/w.png" && [[ "$(e2e_pixel "$E2E_TMP/w.png" "$1" "$2")" == "$3" ]]; }
e2e_wait_pixel() { e2e_wait_until "${4:-5}" e2e_pixel_is "$1" "$2" "$3"; }

# The screen (640x200) differs from the picture $1 in the region $2, within
# $3 seconds (default 5); the screenshot stays in $E2E_TMP/screen.png.
e2e_screen_differs() {
  e2e_shot "$E2E_TMP/window.png" "$E2E_TMP/screen.png" &&
    [[ $(e2e_diff "$E2E_TMP/screen.png" "$1" "$2") -gt 0 ]]
}
e2e_wait_change() { e2e_wait_until "${3:-5}" e2e_screen_differs "$1" "$2"; }

# The screen stays the same for $1 seconds (default 0.3), within $2 seconds
# (default 5): the program has taken in what came before and drawn it.
e2e_wait_still() {
  local rest=${1:-0.3} limit=${2:-5} end last="$E2E_TMP/still.png" now="$E2E_TMP/still-now.png" same
  end=$(( $(e2e_ms) + $(awk -v l="$limit" 'BEGIN { printf "%d", l * 1000 }') ))
  e2e_shot "$E2E_TMP/w.png" "$last"
  same=$(e2e_ms)
  for (( ; ; )); do
    sleep 0.05
    e2e_shot "$E2E_TMP/w.png" "$now"
    if [[ $(e2e_diff "$now" "$last") -gt 0 ]]; then
      cp "$now" "$last"
      same=$(e2e_ms)
    elif (( $(e2e_ms) - same >= $(awk -v r="$rest" 'BEGIN { printf "%d", r * 1000 }') )); then
      return 0
    fi
    (( $(e2e_ms) < end )) || return 1
  done
}

# A program started through another one (strace): the first child of $1 in
# E2E_PID and its window, once viewable, in E2E_WIN, within $2 seconds
# (default 20; a traced program starts slowly on a busy machine).
e2e_child_started() { E2E_PID=$(pgrep -P "$1" | head -n1 || true); [[ -n "$E2E_PID" ]]; }
e2e_window_shown() {
  local w
  for w in $(xdotool search --pid "$E2E_PID" 2>/dev/null || true); do
    if xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable'; then
      E2E_WIN=$w
      return 0
    fi
  done
  return 1
}
e2e_wait_child_window() {
  e2e_wait_until "${2:-20}" e2e_child_started "$1" || e2e_fail "the program did not start under $(ps -o comm= "$1")"
  e2e_wait_until "${2:-20}" e2e_window_shown || e2e_fail "no window of the program showed"
}

# ---------------------------------------------------------------- parts
# A test whose scenarios need no state of each other runs them at once: each
# part is the command in E2E_PART_COMMAND with the part's name after it, in a
# process of its own with its own server, folder and program (a fresh lib.sh).
# Parts hand pictures and files to each other in E2E_SHARED. e2e_parts starts
# the parts named and waits for them all; each one's output follows, under its
# name, and the test fails if one of them failed.
E2E_SHARED=${E2E_SHARED:-$E2E_TMP/shared}
mkdir -p "$E2E_SHARED"
export E2E_SHARED
e2e_parts() {
  local name i failed=""
  E2E_PARTS=()
  for name in "$@"; do
    "${E2E_PART_COMMAND[@]}" "$name" >"$E2E_TMP/part-$name.log" 2>&1 &
    E2E_PARTS+=($!)
  done
  for ((i = 0; i < $#; i++)); do
    name=${*:i+1:1}
    wait "${E2E_PARTS[i]}" || failed+=" $name"
    sed "s/^/[$name] /" "$E2E_TMP/part-$name.log"
  done
  E2E_PARTS=()
  [[ -z "$failed" ]] || e2e_fail "part(s)$failed failed"
}
