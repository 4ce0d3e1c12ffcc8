#!/usr/bin/env bash
# What the window costs next to a bare SDL window (one that only waits for
# events), both under the same X server, as quick checks with wide margins:
# peak resident memory on the board screen under 20 MB; the bell's tone
# played whole, and no thread of the program's own for it on a sound card
# (through ALSA) or a sound server, at most SDL's device thread and the one
# that closes it where SDL's audio driver is named; one thread 0.3 s after
# the bell; and CPU while waiting, from then on, at most three times that of
# a bare window that wakes every 100 ms, both measured over the same two
# seconds, so that other work on the machine weighs on both alike (the
# program sleeps until an event and costs next to nothing; a ratio over the
# limit is measured once more, as short figures taken beside other tests
# vary by half). With SDL's dummy sound driver, with ALSA's file device
# (the tone recorded into a file), and, where Debian's pulseaudio is
# installed, with a sound server of the test's own. scripts/bench takes the
# figures over ten seconds.
#
#   frugal_window.sh PROGRAM BARE-WINDOW [--sanitized]
set -euo pipefail

if [[ "${3:-}" == --sanitized ]]; then
  echo "skipped: memory, threads and CPU are measured on the product build, not a sanitizer build"
  exit 77
fi
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

program=$1 bare=$2
memlimit=20480   # kB
ratiolimit=3.0   # idle CPU of the program over that of the bare window
span=2           # seconds of each CPU measurement

status() { awk -v k="$2:" '$1 == k { print $2 }' /proc/"$1"/status; }
cputime() { cat /proc/"$1"/task/*/schedstat | awk '{ s += $1 } END { printf "%d\n", s }'; }
pct() { awk -v n="$1" -v s="$2" 'BEGIN { printf "%.3f", 100 * n / (s * 1e9) }'; }

e2e_start_x

# The bare window, waking every 100 ms.
(cd "$E2E_WORK" && exec env SDL_VIDEODRIVER=x11 "$bare" 100) >"$E2E_TMP/bare.log" 2>&1 &
barepid=$!
barevisible() { xdotool search --onlyvisible --pid "$barepid" >/dev/null 2>&1; }
e2e_wait_until 10 barevisible || e2e_fail "the bare window did not show"
sleep 0.3
# CPU time of the program and of the bare window over the same $span seconds:
# sets cpu and bare_cpu.
bothcpu() {
  local p0 b0
  p0=$(cputime "$E2E_PID") b0=$(cputime "$barepid")
  sleep "$span"
  cpu=$(($(cputime "$E2E_PID") - p0)) bare_cpu=$(($(cputime "$barepid") - b0))
}
overlimit() { awk -v p="$cpu" -v b="$bare_cpu" -v l="$ratiolimit" 'BEGIN { exit !(b <= 0 || p / b > l) }'; }

failed=""
# The program on the board screen, a move dragged (so the bell sounds) while
# its threads are counted every 10 ms; then the pointer rests on e4, and CPU
# is measured from 0.3 s after the move. Sets most (threads at most while the bell sounded), after (0.3 s after the
# move), cpu and hwm.
ring() {
  local sampler
  e2e_start_program "$program"
  e2e_wait_board
  e2e_focus
  (while kill -0 "$E2E_PID" 2>/dev/null; do status "$E2E_PID" Threads; sleep 0.01; done) >"$E2E_TMP/threads" 2>/dev/null &
  sampler=$!
  e2e_drag_recorded 270 162 112   # e2-e4: a move and its bell
  sleep 0.3
  after=$(status "$E2E_PID" Threads)
  kill "$sampler" 2>/dev/null || true
  wait "$sampler" 2>/dev/null || true
  most=$(sort -n "$E2E_TMP/threads" | tail -n1)
  bothcpu
  if overlimit; then bothcpu; fi
  hwm=$(status "$E2E_PID" VmHWM)
  e2e_check_log
  kill "$E2E_PID"
  e2e_wait_ended 5 || e2e_fail "the program did not end on a terminate signal"
  # The terminate signal leaves the unsaved move in a journal, which the next
  # start would offer in place of the board: each run starts afresh.
  rm -f "$E2E_WORK"/*.journal*
}
# Checks of one run, named $1: $2 threads at most while the bell sounded, $3
# set when the sound device must have had a thread (SDL's).
check() {
  local ratio
  ratio=$(awk -v p="$cpu" -v b="$bare_cpu" 'BEGIN { printf "%.2f", (b > 0 ? p / b : 99) }')
  printf '%-28s VmHWM %6s kB, threads %s at most while the bell sounded, %s 0.3 s after; idle CPU %s%% = %sx the bare window\n' \
    "$1:" "$hwm" "$most" "$after" "$(pct "$cpu" "$span")" "$ratio"
  echo "  the bare window, waking every 100 ms, over the same time: idle CPU $(pct "$bare_cpu" "$span")%"
  [[ "$hwm" -lt "$memlimit" ]] || failed+=" $1: peak memory ${hwm} kB;"
  [[ "$most" -le "$2" ]] || failed+=" $1: $most threads while the bell sounded;"
  [[ "$after" -eq 1 ]] || failed+=" $1: $after threads 0.3 s after the bell;"
  [[ -z "$3" || "$most" -gt 1 ]] || failed+=" $1: no sound device was open for the bell;"
  awk -v r="$ratio" -v l="$ratiolimit" 'BEGIN { exit !(r <= l) }' || failed+=" $1: idle CPU ${ratio}x the bare window;"
}
# Samples of the tone in the raw recording $1 (mono, 16 bits, 22,050 Hz).
loudsamples() { od -An -v -td2 -w2 "$1" | awk '$1 > 1000 || $1 < -1000 { n++ } END { print n + 0 }'; }
# The tones in the raw recording $1: for each, its length in samples and
# whether it is the bell's tone (2,756 samples of a square wave, 12 at -2500,
# 12 at +2500, ...) played to its end, sample for sample. A monitor that gives
# nothing while its sink is idle joins tones without silence between them:
# a run of loud samples is taken apart from its end, a tone at a time.
tones() {
  od -An -v -td2 -w2 "$1" | awk '
    function tone(i) { return (int(i / 12) % 2) ? 2500 : -2500 }
    { v[NR] = $1 }
    END {
      for (i = 1; i <= NR + 1; i++) {
        loud = i <= NR && (v[i] > 1000 || v[i] < -1000)
        if (loud && !inrun) { start = i; inrun = 1 }
        if (!loud && inrun) {
          for (end = i - 1; end >= start; end -= len) {
            len = end - start + 1 < 2756 ? end - start + 1 : 2756
            ok = 1
            for (j = 0; ok && j < len; j++) if (v[end - len + 1 + j] != tone(2756 - len + j)) ok = 0
            print len, (ok ? "whole" : "damaged")
          }
          inrun = 0
        }
      }
    }'
}

# SDL's audio: its device thread plays the tone, and another closes the
# device, so that the main thread never waits for it.
SDL_AUDIODRIVER=dummy ring
check "SDL's dummy sound driver" 3 opened

# A sound card through ALSA: the file device records what it is given.
AUDIODEV="file:'$E2E_TMP/card.raw',raw" ring
check "ALSA's file device" 1 ""
loud=$(loudsamples "$E2E_TMP/card.raw")
echo "ALSA's file device took $loud samples of the tone"
# The device is opened afresh at each bell and the file written anew: it holds the last tone whole.
[[ "$loud" -eq 2756 ]] || failed+=" ALSA's file device took $loud samples of the tone, not 2,756;"
# A sound server in a runtime folder of the test's own: the bell goes to it
# without a thread of the program's.
if e2e_start_soundserver; then
  # What the server plays is recorded from its sink's monitor: each bell's
  # tone (an eighth of a second at 22,050 Hz, 2,756 samples) must be there,
  # to its last sample. Its first milliseconds the monitor may not give:
  # the server mixes a stream that comes in over what its sink had rendered
  # already and handed on, so that up to a few tens of milliseconds of the
  # tone's start are missing from the recording (pacat's tones lose as much)
  # while it plays whole (the first tone after the sink was idle loses the
  # most). Every piece heard must be a tone's end exactly, and one at least
  # more than half the tone.
  env "${E2E_SOUNDENV[@]}" parec -d null.monitor --latency-msec=20 --format=s16le --rate=22050 --channels=1 \
    --raw >"$E2E_TMP/heard.raw" 2>"$E2E_TMP/parec.log" &
  recorder=$!
  E2E_ENV=("${E2E_SOUNDENV[@]}")
  ring
  E2E_ENV=()
  kill "$recorder" 2>/dev/null || true
  wait "$recorder" 2>/dev/null || true
  check "a sound server" 1 ""
  heard=$(tones "$E2E_TMP/heard.raw")
  echo "the sound server played the tones (samples heard): $(tr '\n' ' ' <<<"$heard")"
  grep -q damaged <<<"$heard" && failed+=" the sound server played a damaged tone;"
  awk '$2 == "whole" && $1 > 1378 { found = 1 } END { exit !found }' <<<"$heard" ||
    failed+=" the sound server played no tone to its end;"
  e2e_stop_soundserver
else
  echo "no sound server checked: pulseaudio is not installed (scripts/packages installs it) or did not start"
fi

kill "$barepid"
wait "$barepid" 2>/dev/null || true

[[ -z "$failed" ]] || e2e_fail "$failed"
echo "PASS"
