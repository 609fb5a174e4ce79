#!/usr/bin/env bash
# The folder a club hands out, as a member gets it: built by scripts/make-dist.sh and unpacked
# into a fresh folder with spaces in its path.
#   launch: what the archive holds; the launcher, started from another folder, directly, through
#           a link and through the menu entry's Exec line, runs the program in the pictures
#           folder; under Xvfb the window it opens composes and saves the sample uniform as
#           orvane-compose does, and its window class is the entry's StartupWMClass
#   entry:  install-menu-entry writes an entry that desktop-file-validate accepts, and --remove
#           takes it away
#   man:    man -l renders orvane-compose.1 without a warning
# Usage: dist_test.sh launch|entry|man SOURCE_DIR BIN_DIR VERSION
set -euo pipefail
mode=$1
source_dir=$(realpath "$2")
bin=$(realpath "$3")
version=$4
here=$(dirname "$(realpath "$0")")
# shellcheck source=../app/x11_lib.sh
. "$here/../app/x11_lib.sh"

fail() {
  echo "FAIL ($mode): $*"
  exit 1
}

case $mode in
  launch) x11_need Xvfb xdotool xprop xwininfo identify ;;
  entry) x11_need desktop-file-validate ;;
  man) x11_need man groff ;;
  *) fail "unknown mode" ;;
esac

work=$(mktemp -d "${TMPDIR:-/tmp}/orvane_dist_test_XXXXXX")
started=()
finish() {
  local pid
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  x11_cleanup
  rm -rf "$work"
}
trap finish EXIT

archive=$("$source_dir/scripts/make-dist.sh" "$bin" "$version" "$work/out")
name=orvane-uniforms-$version
[ "$archive" = "$work/out/$name-linux-$(uname -m).tar.gz" ] || fail "archive named $archive"
[ "$(tar -tzf "$archive" | cut -d/ -f1 | sort -u)" = "$name" ] || fail "not one top folder"
# Spaces, and characters that the entry's Exec line has to escape.
unpacked="$work/a folder with spaces/it's 100% \$ \\ \"done\""
mkdir -p "$unpacked"
tar -C "$unpacked" -xzf "$archive"
top="$unpacked/$name"
elsewhere="$work/somewhere else"
mkdir -p "$elsewhere"

if [ "$mode" = man ]; then
  warnings=$(MANWIDTH=80 man --warnings -l "$top/orvane-compose.1" 2>&1 >"$work/page.txt") ||
    fail "man failed: $warnings"
  [ -z "$warnings" ] || fail "man warns: $warnings"
  grep -q "^NAME" "$work/page.txt" && grep -q -- "--roster FILE.csv" "$work/page.txt" ||
    fail "the page lacks its sections"
  grep -q "Orvane Officer Uniforms $version" "$work/page.txt" || fail "the page lacks the version"
  echo "PASS (man): orvane-compose.1 renders without warnings"
  exit 0
fi

# The member's own data folder, with a space in it as well.
export HOME="$work/home of member"
export XDG_DATA_HOME="$work/data home"
mkdir -p "$HOME"
entry="$XDG_DATA_HOME/applications/orvane-uniforms.desktop"
(cd "$elsewhere" && "$top/install-menu-entry") >/dev/null
[ -f "$entry" ] || fail "no entry at $entry"
# A key's value with the escapes of desktop entries undone: \s \n \t \r \\.
value() {
  local raw out="" i c
  raw=$(sed -n "s/^$1=//p" "$entry")
  for ((i = 0; i < ${#raw}; i++)); do
    c=${raw:i:1}
    if [ "$c" = '\' ]; then
      i=$((i + 1))
      case ${raw:i:1} in
        s) c=' ' ;; n) c=$'\n' ;; t) c=$'\t' ;; r) c=$'\r' ;; *) c=${raw:i:1} ;;
      esac
    fi
    out+=$c
  done
  printf '%s' "$out"
}

if [ "$mode" = entry ]; then
  problems=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $problems"
  [ -z "$problems" ] || fail "desktop-file-validate: $problems"
  for key in Name Comment Exec Path Icon Categories StartupWMClass; do
    [ -n "$(value "$key")" ] || fail "no $key"
  done
  [ "$(value Path)" = "$top/pictures" ] || fail "Path=$(value Path)"
  [ "$(value Icon)" = "$top/icons/orvane-uniforms-256.png" ] || fail "Icon=$(value Icon)"
  [ -f "$(value Icon)" ] || fail "the icon $(value Icon) is missing"
  (cd "$elsewhere" && "$top/install-menu-entry" --remove) >/dev/null
  [ ! -e "$entry" ] || fail "--remove left $entry"
  (cd "$elsewhere" && "$top/install-menu-entry" --remove) >/dev/null || fail "a second --remove fails"
  echo "PASS (entry): the menu entry is valid and --remove takes it away"
  exit 0
fi

# What the archive holds.
for file in orvane-uniforms install-menu-entry bin/orvane-uniforms bin/orvane-compose; do
  [ -x "$top/$file" ] || fail "$file is missing or cannot run"
done
for file in README orvane-compose.1 bin/data.ini pictures/medals/mom.jpg icons/orvane-uniforms.svg; do
  [ -f "$top/$file" ] || fail "$file is missing"
done
[ -d "$top/pictures/temp" ] && [ -z "$(ls -A "$top/pictures/temp")" ] || fail "no empty temp/"
for size in 16 32 48 64 128 256; do
  [ "$(identify -format '%m %w %h' "$top/icons/orvane-uniforms-$size.png")" = "PNG $size $size" ] ||
    fail "orvane-uniforms-$size.png is not a $size x $size PNG"
done

# The launcher runs the program in the pictures folder however it is reached. The offscreen
# platform needs no display; the program is ended once its folder is known.
runs_in_pictures() {  # runs_in_pictures HOW COMMAND...
  local how=$1 pid cwd="" exe=""
  shift
  (cd "$elsewhere" && QT_QPA_PLATFORM=offscreen exec "$@") >/dev/null 2>&1 &
  pid=$!
  started+=("$pid")
  for _ in $(seq 50); do
    exe=$(readlink "/proc/$pid/exe" 2>/dev/null || true)
    [ "$exe" = "$top/bin/orvane-uniforms" ] && break
    sleep 0.1
  done
  cwd=$(readlink "/proc/$pid/cwd" 2>/dev/null || true)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ "$exe" = "$top/bin/orvane-uniforms" ] || fail "$how: started '$exe'"
  [ "$cwd" = "$top/pictures" ] || fail "$how: ran in '$cwd'"
  echo "ok: $how runs the program in the pictures folder"
}
mkdir -p "$work/links dir"
ln -s "$top/orvane-uniforms" "$work/links dir/orvane uniforms"
runs_in_pictures "the launcher" "$top/orvane-uniforms"
runs_in_pictures "a link to the launcher" "$work/links dir/orvane uniforms"
(cd "$elsewhere" && PATH="$work/links dir:$PATH" && runs_in_pictures "the launcher found on PATH" \
  "orvane uniforms")
# The Exec line as a desktop reads it: the entry's escapes undone, "%%" as "%", then the quoting
# of arguments, which is the shell's inside double quotes.
exec_line=$(value Exec)
exec_line=${exec_line//%%/%}
eval "set -- $exec_line"
[ $# -eq 1 ] || fail "Exec holds $# arguments: $exec_line"
runs_in_pictures "the menu entry's Exec line" "$1"

# The window, started through the link from another folder, composes the sample uniform.
x11_start 1024x768
(cd "$elsewhere" && exec "$work/links dir/orvane uniforms") >"$work/app.log" 2>&1 &
started+=($!)
win=$(x11_wait_for "Orvane Uniforms - ")
class=$(xprop -id "$win" WM_CLASS)
[ "$class" = "WM_CLASS(STRING) = \"orvane-uniforms\", \"$(value StartupWMClass)\"" ] ||
  fail "window class $class, entry's StartupWMClass $(value StartupWMClass)"
x11_fill_in "$win" "[valor][svc]x2[campaign][lsc]"
x11_click 330 326                   # Create Uniform
x11_click 330 345                   # Save Uniform
x11_wait_for "Save Uniform" >/dev/null
sleep 0.5
xdotool type --delay 10 "$work/from-window"
xdotool key Return
x11_wait_for "Orvane Officer Uniforms" >/dev/null
xdotool key Return
x11_wait_gone "Orvane Officer Uniforms"
(cd "$top/pictures" && "$top/bin/orvane-compose" --id "FA Drennic" --uniform "Fleet Dress" \
  --medals "[valor][svc]x2[campaign][lsc]" --show-all --output "$work/from-composer.bmp") >/dev/null
cmp "$work/from-window.bmp" "$work/from-composer.bmp" || fail "the saved uniforms differ"
[ -f "$top/pictures/temp/uniform.bmp" ] || fail "the scratch files are not in pictures/temp"
echo "PASS (launch): unpacked under '$unpacked', started from '$elsewhere', the window composes the sample"
