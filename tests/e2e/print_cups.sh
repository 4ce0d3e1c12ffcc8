#!/usr/bin/env bash
# A listing printed through a real print queue, as a user prints: a CUPS
# scheduler of the test's own (configuration, spool and socket in the test's
# folder) with a cups-pdf virtual printer, the program in a window with
# LINEWISE_PRINTER='|lp -d QUEUE', 1. e2-e4 e7-e5 2. d2-d4 listed with D, 0, P.
# The PDF that comes out is read with pdftotext: the listing's rows are there,
# in order and in their columns.
#
#   print_cups.sh PROGRAM
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

program=$1
skip() {
  echo "SKIP: $*"
  exit 77
}

for tool in cupsd lpadmin lp lpstat pdftotext; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (scripts/packages installs it)"
done
[[ -x /usr/lib/cups/backend/cups-pdf ]] || skip "the cups-pdf backend is not installed (printer-driver-cups-pdf)"
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
[[ -f "$ppd" ]] || skip "no cups-pdf driver file at $ppd"
# The scheduler runs the cups-pdf backend as root only; a scheduler started by
# another user cannot run it.
[[ $(id -u) -eq 0 ]] || skip "a private scheduler can run the cups-pdf backend only as root"

# ---- the scheduler of this test
C="$E2E_TMP/cups"
mkdir -p "$C/conf" "$C/spool" "$C/cache" "$C/state" "$C/log" "$C/tmp"
chmod 755 "$E2E_TMP" "$C" "$C/conf"
chmod 1777 "$C/tmp"   # the filters run as an unprivileged user
cat >"$C/conf/cups-files.conf" <<CONF
ServerRoot $C/conf
RequestRoot $C/spool
TempDir $C/tmp
CacheDir $C/cache
StateDir $C/state
ErrorLog $C/log/error_log
AccessLog $C/log/access_log
PageLog $C/log/page_log
SystemGroup root
CONF
cat >"$C/conf/cupsd.conf" <<CONF
Listen $C/cups.sock
LogLevel info
Browsing No
BrowseLocalProtocols none
DefaultAuthType None
WebInterface No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
CONF
cupsd -f -c "$C/conf/cupsd.conf" -s "$C/conf/cups-files.conf" >"$C/cupsd.out" 2>&1 &
cupsd_pid=$!
stop_cupsd() {
  kill "$cupsd_pid" 2>/dev/null || true
  wait "$cupsd_pid" 2>/dev/null || true
}
export CUPS_SERVER="$C/cups.sock"
# lpstat -r exits 0 either way: its words tell whether the scheduler answers.
running() { [[ "$(lpstat -r 2>/dev/null)" == "scheduler is running" ]]; }
for _ in $(seq 100); do
  running && break
  kill -0 "$cupsd_pid" 2>/dev/null || { cat "$C/cupsd.out" "$C/log/error_log" 2>/dev/null; skip "the scheduler did not start"; }
  sleep 0.1
done
running || { stop_cupsd; skip "the scheduler did not answer on $CUPS_SERVER"; }
queue=linewise-test
lpadmin -p "$queue" -E -v cups-pdf:/ -P "$ppd" 2>"$C/lpadmin.err" || { cat "$C/lpadmin.err"; stop_cupsd; e2e_fail "the queue could not be added"; }
echo "scheduler on $CUPS_SERVER, queue $queue"

# cups-pdf writes into the folder its own configuration names, by default
# the PDF folder in the home of the user who printed.
home=$(getent passwd "$(id -un)" | cut -d: -f6)
out=$(awk '$1 == "Out" { print $2 }' /etc/cups/cups-pdf.conf 2>/dev/null | tail -n1)
out=${out:-'${HOME}/PDF'}
out=${out//'${HOME}'/$home}
out=${out//'${USER}'/$(id -un)}
title="linewise-print-$$"
echo "the PDF is looked for in $out as $title*.pdf"

trap 'rc=$?; stop_cupsd; rm -f "$out/$title"*.pdf; (exit $rc); e2e_cleanup' EXIT

# ---- the program prints to the queue
e2e_start_x
e2e_start_program env "LINEWISE_PRINTER=|lp -d $queue -t $title" "CUPS_SERVER=$CUPS_SERVER" "$program"
e2e_ready
e2e_drag 270 162 112   # e2-e4
e2e_drag 270 37 87     # e7-e5
e2e_drag 210 162 112   # d2-d4
# Each answer is typed once the side panel has changed to ask for it.
panel="152x192+488+0"
asked() {  # $1: what was typed, for the message
  e2e_wait_change "$E2E_TMP/panel.png" "$panel" 3 || e2e_fail "nothing asked after $1"
  e2e_wait_still 0.3 || e2e_fail "the screen did not settle after $1"
  e2e_shot "$E2E_TMP/w.png" "$E2E_TMP/panel.png"
}
e2e_point 560 100
e2e_wait_still 0.3 || e2e_fail "the screen did not settle"
e2e_shot "$E2E_TMP/w.png" "$E2E_TMP/panel.png"
xdotool type --delay 80 D
asked D
xdotool type --delay 80 0
xdotool key Return
asked "the line number"
xdotool type --delay 80 P
xdotool key Return
asked P
xdotool key space        # after Black's move
asked "the first space"
xdotool key space        # "Any key continues"

pdf=""
for _ in $(seq 300); do
  pdf=$(ls "$out/$title"*.pdf 2>/dev/null | head -n1 || true)
  [[ -n "$pdf" && -s "$pdf" ]] && break
  sleep 0.1
done
[[ -n "$pdf" ]] || { tail -20 "$C/log/error_log"; e2e_fail "no PDF came out of the queue in $out"; }
# Written whole once pdftotext reads it.
readable() { pdftotext "$pdf" - >/dev/null 2>&1; }
e2e_wait_until 5 readable || e2e_fail "the PDF $pdf cannot be read"
echo "the queue printed $pdf"
text=$(pdftotext -layout "$pdf" -)
printf '%s\n' "$text" | sed 's/^/  pdftotext: /'

# ---- the rows, in order and in their columns. The queue's text filter
# embeds a font that does not say which letter each glyph is, so pdftotext may
# give other characters; but each letter must always come out as the same
# glyph and different letters as different glyphs. A glyph that comes out
# as a blank may stand for any character.
expected=("Printing line number 0" "E2-E4              E7 - E5" "D2-D4")
export LC_ALL=C.UTF-8
mapfile -t rows < <(printf '%s\n' "$text" | sed -e 's/[[:space:]]*$//' | grep -v '^$' || true)
[[ ${#rows[@]} -eq ${#expected[@]} ]] || e2e_fail "the PDF holds ${#rows[@]} rows of text, not ${#expected[@]}"
declare -A glyph letter
for i in "${!expected[@]}"; do
  want=${expected[$i]} got=${rows[$i]}
  [[ ${#got} -eq ${#want} ]] || e2e_fail "row $((i + 1)) has ${#got} characters, not ${#want}: '$got'"
  for ((k = 0; k < ${#want}; k++)); do
    w=${want:k:1} g=${got:k:1}
    if [[ "$w" == " " || "$g" == " " ]]; then
      [[ "$g" == " " ]] || e2e_fail "row $((i + 1)), column $((k + 1)): '$g' where the listing has a blank"
      continue
    fi
    [[ -z "${glyph[$w]:-}" || "${glyph[$w]}" == "$g" ]] || e2e_fail "'$w' printed as two different glyphs"
    [[ -z "${letter[$g]:-}" || "${letter[$g]}" == "$w" ]] || e2e_fail "two letters printed as the same glyph '$g'"
    glyph[$w]=$g
    letter[$g]=$w
  done
done
echo "the PDF holds the listing's rows in order, each character in its column"
e2e_check_log
echo "PASS"
