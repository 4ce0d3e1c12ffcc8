#!/usr/bin/env bash
# A new note folder and a new note file are named on the disk: right after
# the note folder is made, its parent folder is synced, and right after a
# note file is made, its folder is synced; a note file opened again costs no
# folder sync. Seen with strace on the note tests, which make a folder and
# a note file in it and open the note again.
#
#   notes_synced.sh TEST_NOTES
set -euo pipefail
tests=$1
command -v strace >/dev/null || { echo "strace is not installed (scripts/packages installs it)" >&2; exit 1; }
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# The leak checker of a sanitizer build cannot run under a tracer.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" strace -f -y -o "$log" -e trace=mkdir,openat,fsync "$tests" --gtest_filter='NoteFiles.RowsAre*' >/dev/null
fail() { echo "FAIL: $*" >&2; sed -n '1,200p' "$log" | grep -E 'mkdir|TXT|fsync' >&2; exit 1; }

# The note folder "game": made, then the folder it is in synced (its path ends in the test's folder).
made=$(grep -n 'mkdir("game"' "$log" | head -n1 | cut -d: -f1)
[[ -n "$made" ]] || fail "no note folder was made"
synced=$(tail -n +"$made" "$log" | sed -n 2,4p | grep -c 'fsync([0-9]*</tmp/linewise-test-[^/>]*>)' || true)
[[ "$synced" -ge 1 ]] || fail "the note folder's parent was not synced after mkdir"

# The first note file made in it: then "game" itself synced.
created=$(grep -n 'openat(.*"game/TXT[0-9]*\.DAT", O_RDWR|O_CREAT' "$log" | head -n1 | cut -d: -f1)
[[ -n "$created" ]] || fail "no note file was made"
synced=$(tail -n +"$created" "$log" | sed -n 2,4p | grep -c 'fsync([0-9]*<[^>]*/game>)' || true)
[[ "$synced" -ge 1 ]] || fail "the note file's folder was not synced after it was made"

# Opened again: no folder sync.
again=$(grep -n 'openat(.*"game/TXT[0-9]*\.DAT", O_RDWR|O_CREAT' "$log" | sed -n 2p | cut -d: -f1)
if [[ -n "$again" ]]; then
  extra=$(tail -n +"$again" "$log" | sed -n 2,3p | grep -c 'fsync([0-9]*<[^>]*/game>)' || true)
  [[ "$extra" -eq 0 ]] || fail "a note file opened again synced its folder"
fi
echo "PASS: the note folder and the new note file are synced in their parents once"
