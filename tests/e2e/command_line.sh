#!/usr/bin/env bash
# The program as started from a shell: --help and --version answer without a
# window, an unknown option is refused, a start where no window can open ends
# at once with the reason, and a file found nowhere is reported with every
# folder searched. No X server is needed.
#
#   command_line.sh PROGRAM
set -euo pipefail

program=$(realpath "$1")
tmp=$(mktemp -d /tmp/linewise-cli-XXXXXX)
pid=""
cleanup() {
  [[ -z "$pid" ]] || kill "$pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# No display of any kind: no X, no Wayland (an empty runtime folder), no driver named.
mkdir -p "$tmp/runtime" "$tmp/work"
chmod 700 "$tmp/runtime"
# On a machine whose screen a desktop holds, the console's display driver is
# kept from sharing it.
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u LINEWISE_DATA XDG_RUNTIME_DIR="$tmp/runtime"
  SDL_KMSDRM_REQUIRE_DRM_MASTER=1)

# run EXPECTED-STATUS ARGS...: output in $tmp/out and $tmp/err
run() {
  local want=$1 rc=0
  shift
  (cd "$tmp/work" && timeout 10 "${nodisplay[@]}" "$program" "$@") >"$tmp/out" 2>"$tmp/err" || rc=$?
  [[ $rc -eq $want ]] || { cat "$tmp/err"; fail "'$*' exited $rc, not $want"; }
}

run 0 --version
grep -qx 'linewise [0-9][0-9.]*' "$tmp/out" || fail "--version printed: $(cat "$tmp/out")"
[[ ! -s "$tmp/err" ]] || fail "--version wrote to standard error: $(cat "$tmp/err")"

for args in "--help" "-h" "1 --help"; do
  # shellcheck disable=SC2086
  run 0 $args
  grep -q '^Usage: linewise' "$tmp/out" || fail "'$args' printed no usage"
  grep -q -- '--version' "$tmp/out" || fail "'$args' does not mention --version"
done

for args in "--bogus" "-x" "1 --scale=3" "-"; do
  # shellcheck disable=SC2086
  run 2 $args
  [[ ! -s "$tmp/out" ]] || fail "'$args' wrote to standard output"
  [[ $(wc -l <"$tmp/err") -eq 1 ]] || fail "'$args' gave more than one line: $(cat "$tmp/err")"
  grep -q "unknown option '${args##* }'.*usage: linewise" "$tmp/err" || fail "'$args' said: $(cat "$tmp/err")"
done

# Numbers, negative ones included, are the debug panel's switch, not options,
# and so are other words, read for their leading number as a command line is:
# with no display they get as far as the display, and no further.
for args in "" "1" "-1" "0" "--" "abc" "7x" "1 2" "2 x"; do
  start=$(date +%s%N)
  # shellcheck disable=SC2086
  run 1 $args
  took=$(( ($(date +%s%N) - start) / 1000000 ))
  grep -q '^linewise: no window can open here.*: .' "$tmp/err" || fail "'$args' without a display said: $(cat "$tmp/err")"
  [[ $took -lt 1000 ]] || fail "'$args' without a display took $took ms to end"
done
echo "without a display: refused at once, with the reason"

# A driver named in SDL_VIDEODRIVER is taken as it is, even one that shows
# nothing; a data folder without the images makes the program report them.
# LINEWISE_DATA_DEFAULT stands in for the folder the build was configured
# for, so that nothing installed on the machine is found.
mkdir -p "$tmp/prefix/bin" "$tmp/prefix/share/linewise" "$tmp/setting" "$tmp/default"
cp "$program" "$tmp/prefix/bin/linewise"
(cd "$tmp/work" && exec env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$tmp/runtime" SDL_VIDEODRIVER=dummy \
  LINEWISE_DATA="$tmp/setting" LINEWISE_DATA_DEFAULT="$tmp/default" "$tmp/prefix/bin/linewise") >"$tmp/out" 2>"$tmp/err" &
pid=$!
for _ in $(seq 100); do
  grep -q 'board.grh is in none of' "$tmp/err" && break
  kill -0 "$pid" 2>/dev/null || { cat "$tmp/err"; fail "the program ended with SDL_VIDEODRIVER=dummy"; }
  sleep 0.05
done
kill -0 "$pid" 2>/dev/null || { cat "$tmp/err"; fail "the program ended with SDL_VIDEODRIVER=dummy"; }
line=$(grep -m1 'board.grh is in none of' "$tmp/err") || fail "no report of the missing board image: $(cat "$tmp/err")"
for folder in "$tmp/work" "$tmp/setting" "$tmp/prefix/share/linewise" "$tmp/default"; do
  [[ "$line" == *" $folder"[,]* || "$line" == *" $folder" ]] || fail "the report does not name $folder: $line"
done
[[ "$line" == *" $tmp/default" ]] || fail "the report does not end with the folder in place of the configured one: $line"
echo "missing image reported: $line"
echo "PASS"
