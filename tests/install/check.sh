#!/usr/bin/env bash
# The program as users get it: the Debian package (built by scripts/package)
# unpacked into a scratch root, and the build installed into a scratch prefix
# with cmake --install. Each installed program answers --version and starts
# in a real window from a folder without images, with LINEWISE_DATA unset,
# showing the start position and, after "?", its help file; without its data
# folder it names every folder it searched. Then every installed program's
# command line, the menu entry, the AppStream entry, the icons, the manual
# pages and the package's lint (errors fail; a warning fails unless the
# README lists it).
#
#   check.sh BUILD   BUILD: a configured and built tree (for the pictures the
#                    start position is compared with)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(realpath "$1")
helper="$build/tests/e2e/linewise_expected"
[[ -x "$helper" ]] || { echo "FAIL: $helper is not built" >&2; exit 1; }

# Each installed program sees its own data folder only: not the folder it
# was configured for, which on this machine may hold an installed package's.
export LINEWISE_DATA_DEFAULT=

scratch=$(mktemp -d /tmp/linewise-install-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
failures=()
fail() { echo "FAIL: $*" >&2; failures+=("$*"); }
step() { echo; echo "---- $*"; }

# installed_program NAME PROGRAM DATAFOLDER: the checks of one installed program.
installed_program() {
  local name=$1 program=$2 data=$3 version
  step "$name: $program"
  version=$(env -u DISPLAY "$program" --version) || { fail "$name: --version failed"; return; }
  [[ "$version" =~ ^linewise\ [0-9] ]] || fail "$name: --version printed '$version'"
  echo "$version"
  env -u DISPLAY "$program" --help | grep -q '^Usage: linewise' || fail "$name: --help printed no usage"

  # Each in a virtual X server of its own, and never for longer than a minute.
  timeout 60 bash "$root/tests/e2e/title_then_start.sh" "$program" "$helper" "$build/data" ||
    fail "$name: the start position did not show in a window"
  timeout 60 bash "$root/tests/e2e/help_file.sh" "$program" "$helper" "$build/data" ||
    fail "$name: the shipped help file did not show in a window"

  # Without its data folder the program says where it looked for the board.
  mv "$data" "$data.away"
  mkdir -p "$scratch/empty"
  (cd "$scratch/empty" && exec env -u LINEWISE_DATA SDL_VIDEODRIVER=dummy timeout 3 "$program") \
    >/dev/null 2>"$scratch/err" || true
  mv "$data.away" "$data"
  if grep -q "board.grh is in none of: .*$data" "$scratch/err"; then
    grep -m1 'board.grh' "$scratch/err"
  else
    fail "$name: without $data no report naming it: $(head -c 300 "$scratch/err")"
  fi
}

step "the Debian package"
deb=$("$root/scripts/package") || { echo "FAIL: the package could not be built" >&2; exit 1; }
dpkg-deb --field "$deb"
dpkg-deb --field "$deb" Depends | grep -q 'libsdl2' || fail "the package does not depend on the SDL2 runtime"
dpkg -x "$deb" "$scratch/deb"
for f in usr/games/linewise usr/share/linewise/board.grh usr/share/applications/linewise.desktop \
         usr/share/metainfo/linewise.metainfo.xml usr/share/icons/hicolor/48x48/apps/linewise.png \
         usr/share/icons/hicolor/scalable/apps/linewise.svg usr/share/man/man6/linewise.6.gz \
         usr/share/doc/linewise/copyright; do
  [[ -e "$scratch/deb/$f" ]] || fail "the package lacks /$f"
done
for f in "$build"/data/*; do  # every shipped file: images, help file
  [[ -e "$scratch/deb/usr/share/linewise/$(basename "$f")" ]] || fail "the package lacks $(basename "$f")"
done
installed_program "package" "$scratch/deb/usr/games/linewise" "$scratch/deb/usr/share/linewise"

step "lintian"
lintian --fail-on error "$deb" | tee "$scratch/lintian" || fail "lintian found errors in the package"
# A warning is fixed or listed, by its tag, in the README's list of them.
for tag in $(sed -n 's/^W: [^ ]*: \([^ ]*\).*/\1/p' "$scratch/lintian" | sort -u); do
  grep -q "^- \`$tag\`" "$root/README.md" || fail "lintian warning $tag is neither fixed nor listed in the README"
done

step "cmake --install into a scratch prefix"
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null || fail "cmake --install failed"
installed_program "cmake --install" "$scratch/prefix/bin/linewise" "$scratch/prefix/share/linewise"

step "every installed program's command line, entries, icons, manual pages"
for tree in "$scratch/deb/usr" "$scratch/prefix"; do
  # Each program answers --help and --version and refuses an unknown option.
  for prog in "$tree"/games/* "$tree"/bin/*; do
    [[ -x "$prog" ]] || continue
    name=$(basename "$prog")
    out=$(env -u DISPLAY "$prog" --version </dev/null) || fail "$name --version failed"
    [[ "$out" == "$name "* ]] || fail "$name --version printed '$out'"
    env -u DISPLAY "$prog" --help </dev/null >/dev/null || fail "$name --help failed"
    rc=0
    env -u DISPLAY "$prog" --no-such-option </dev/null >/dev/null 2>&1 || rc=$?
    [[ $rc -eq 2 ]] || fail "$name --no-such-option exited $rc, not 2"
    [[ -e "$tree/share/man/man1/$name.1.gz" || -e "$tree/share/man/man6/$name.6.gz" ]] ||
      fail "$name has no manual page"
    echo "$out: --help, --version, refusal, manual page"
  done
  desktop-file-validate "$tree/share/applications/linewise.desktop" || fail "desktop-file-validate: $tree"
  grep -qx 'Categories=Game;BoardGame;' "$tree/share/applications/linewise.desktop" || fail "menu categories"
  # The ID stays the program's name: there is no domain of the project to
  # build a reverse-domain ID from.
  appstreamcli validate --no-net --override=cid-desktopapp-is-not-rdns=info \
    "$tree/share/metainfo/linewise.metainfo.xml" || fail "appstreamcli validate: $tree"
  for png in "$tree"/share/icons/hicolor/*x*/apps/linewise.png; do
    size=$(basename "$(dirname "$(dirname "$png")")")
    [[ "$(identify -format '%wx%h' "$png")" == "$size" ]] || fail "icon $png is not $size"
  done
  for page in "$tree"/share/man/man*/*.gz; do
    out=$(MANWIDTH=80 man --warnings -l "$page" 2>"$scratch/manerr") || fail "man -l $page failed"
    [[ ! -s "$scratch/manerr" ]] || fail "man -l $page warned: $(cat "$scratch/manerr")"
    for section in NAME SYNOPSIS FILES "EXIT STATUS"; do
      grep -q "^$section" <<<"$out" || fail "manual page $page has no $section"
    done
  done
done
echo "validated: desktop entry, metainfo, $(ls "$scratch"/deb/usr/share/icons/hicolor | wc -l) icon sizes, manual pages"

if [[ ${#failures[@]} -gt 0 ]]; then
  echo "install checks failed: ${#failures[@]}" >&2
  exit 1
fi
echo "install checks: PASS"
