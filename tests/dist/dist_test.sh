#!/usr/bin/env bash
# The folder a club hands out, as a member gets it: built by scripts/make-dist.sh and unpacked
# into a fresh folder with spaces in its path.
#   launch: what the archive holds; the launcher, started from another folder, directly, through
#           a link and through the menu entry's Exec line, runs the program in the member's own
#           working folder, which links to the pictures; under Xvfb the window it opens composes
#           and saves the sample uniform as orvane-compose does, and its window class is the
#           entry's StartupWMClass
#   shared: the folder owned by root and read-only; two members at once, each on a display of
#           their own, create and save the sample through the launcher, and orvane-compose run
#           by one of them in the pictures folder makes the same picture; nothing is written
#           into the folder (as root where machines may be changed, CI=true; skipped elsewhere)
#   entry:  install-menu-entry writes an entry that desktop-file-validate accepts, and --remove
#           takes it away
#   man:    man -l renders orvane-compose.1 without a warning
# Usage: dist_test.sh launch|shared|entry|man SOURCE_DIR BIN_DIR VERSION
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
  shared)
    if [ "${CI:-}" != true ] || [ "$(id -u)" -ne 0 ]; then
      echo "SKIP: adds two users, so it runs only as root on a machine it may change (CI=true)"
      exit 77
    fi
    x11_need Xvfb xdotool xwininfo useradd userdel setpriv
    ;;
  entry) x11_need desktop-file-validate ;;
  man) x11_need man groff ;;
  *) fail "unknown mode" ;;
esac

work=$(mktemp -d "${TMPDIR:-/tmp}/orvane_dist_test_XXXXXX")
started=()
finish() {
  local pid
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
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

# The sample uniform as the window composes it through create_and_save.
sample_uniform=(--id "FA Drennic" --uniform "Fleet Dress" --medals "[valor][svc]x2[campaign][lsc]"
  --show-all)
create_and_save() {  # create_and_save WINDOW PATH: fills in the sample, creates, saves as PATH
  x11_fill_in "$1" "[valor][svc]x2[campaign][lsc]"
  x11_click 330 326                 # Create Uniform
  x11_click 330 345                 # Save Uniform
  x11_wait_for "Save Uniform" >/dev/null
  sleep 0.5
  xdotool type --delay 10 "$2"
  xdotool key Return
  x11_wait_for "Orvane Officer Uniforms" >/dev/null
  xdotool key Return
  x11_wait_gone "Orvane Officer Uniforms"
}

if [ "$mode" = shared ]; then
  # Installed by root for everyone: owned by root, nobody may write into it.
  chown -R 0:0 "$top"
  chmod -R a-w,a+rX "$top"
  chmod 755 "$work"
  members=()
  finish_members() {
    local member pid
    for member in "${members[@]}"; do
      pid=$(cat "$work/$member.pid" 2>/dev/null || true)
      if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
    done
    sleep 0.5
    for member in "${members[@]}"; do userdel -r "$member" >/dev/null 2>&1 || true; done
    finish
  }
  trap finish_members EXIT
  mkdir -m 755 "$work/homes"
  for n in 1 2; do
    member=orvane-member$n-$$
    useradd --create-home --home-dir "$work/homes/$member" --shell /bin/sh "$member" ||
      fail "cannot add the user $member"
    members+=("$member")
  done
  stamp=$work/stamp
  touch "$stamp"
  sleep 1
  x11_start 1024x768
  # Each member on a display of their own, both at once.
  member_session() {  # member_session MEMBER DISPLAY
    local member=$1 home="$work/homes/$1" pid win status=0
    export DISPLAY=$2
    setpriv --reuid="$member" --regid="$member" --init-groups \
      env -i HOME="$home" PATH=/usr/bin:/bin DISPLAY="$DISPLAY" "$top/orvane-uniforms" \
      >"$work/$member.log" 2>&1 &
    pid=$!
    echo "$pid" >"$work/$member.pid"
    win=$(x11_wait_for "Orvane Uniforms - ") || return 1
    create_and_save "$win" "$home/from-window" || return 1
    x11_click 330 369               # Exit
    wait "$pid" || status=$?
    rm -f "$work/$member.pid"       # ended: its number may soon be another process's
    [ "$status" -eq 0 ] || { echo "the window of $member ended with $status"; return 1; }
  }
  displays=("$DISPLAY")
  x11_add_display 1024x768
  displays+=("$x11_display")
  sessions=()
  for n in 0 1; do
    member_session "${members[n]}" "${displays[n]}" >"$work/session$n.log" 2>&1 &
    sessions+=($!)
  done
  for n in 0 1; do
    wait "${sessions[n]}" || {
      kill "$(cat "$work/${members[n]}.pid")" 2>/dev/null || true
      fail "${members[n]}: $(cat "$work/session$n.log" "$work/${members[n]}.log")"
    }
  done
  # The composer, as the first member, in the pictures folder it may not write into.
  setpriv --reuid="${members[0]}" --regid="${members[0]}" --init-groups \
    env -i HOME="$work/homes/${members[0]}" PATH=/usr/bin:/bin \
    sh -c 'cd "$1/pictures" && shift && exec "$@"' sh "$top" "$top/bin/orvane-compose" \
    "${sample_uniform[@]}" --output "$work/homes/${members[0]}/from-composer.bmp" \
    >"$work/compose.log" 2>&1 || fail "orvane-compose: $(cat "$work/compose.log")"
  scratch=()
  for member in "${members[@]}"; do
    cmp "$work/homes/$member/from-window.bmp" "$work/homes/${members[0]}/from-composer.bmp" ||
      fail "$member saved another picture than orvane-compose's"
    file=$(find "$work/homes/$member/.cache/orvane-uniforms" -path '*/temp/uniform.bmp')
    [ -n "$file" ] && [ "$(stat -c %U "$file")" = "$member" ] || fail "no scratch files of $member"
    scratch+=("$(realpath "$file")")
  done
  [ "${scratch[0]}" != "${scratch[1]}" ] || fail "the members share ${scratch[0]}"
  written=$(find "$top" -newer "$stamp")
  [ -z "$written" ] || fail "written into the installed folder: $written"
  echo "PASS (shared): two members at once and orvane-compose, in a folder owned by root"
  exit 0
fi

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

# The launcher runs the program in the member's own working folder however it is reached. The
# offscreen platform needs no display; the program is ended once its folder is known.
working_folder=""
runs_in_working_folder() {  # runs_in_working_folder HOW CACHE COMMAND...
  local how=$1 cache=$2 pid cwd="" exe="" entry
  shift 2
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
  unset 'started[-1]'  # ended: its number may soon be another process's
  [ "$exe" = "$top/bin/orvane-uniforms" ] || fail "$how: started '$exe'"
  [ "$(dirname "$cwd")" = "$cache/orvane-uniforms" ] || fail "$how: ran in '$cwd'"
  [ -d "$cwd/temp" ] && [ ! -L "$cwd/temp" ] || fail "$how: no temp/ of the member's own in $cwd"
  for entry in fleet marines medals; do
    [ "$(readlink -f "$cwd/$entry")" = "$top/pictures/$entry" ] || fail "$how: $cwd/$entry"
  done
  working_folder=$cwd
  echo "ok: $how runs the program in the working folder $cwd"
}
mkdir -p "$work/links dir"
ln -s "$top/orvane-uniforms" "$work/links dir/orvane uniforms"
runs_in_working_folder "the launcher" "$HOME/.cache" "$top/orvane-uniforms"
member_folder=$working_folder
runs_in_working_folder "a link to the launcher" "$HOME/.cache" "$work/links dir/orvane uniforms"
[ "$working_folder" = "$member_folder" ] || fail "a second start works in $working_folder"
(cd "$elsewhere" && PATH="$work/links dir:$PATH" && runs_in_working_folder \
  "the launcher found on PATH" "$HOME/.cache" "orvane uniforms")
(export XDG_CACHE_HOME="$work/cache home" && runs_in_working_folder \
  "the launcher with XDG_CACHE_HOME set" "$XDG_CACHE_HOME" "$top/orvane-uniforms")
# A picture folder the installation no longer has loses its link.
ln -s "$top/pictures/gone" "$member_folder/gone"
# The Exec line as a desktop reads it: the entry's escapes undone, "%%" as "%", then the quoting
# of arguments, which is the shell's inside double quotes.
exec_line=$(value Exec)
exec_line=${exec_line//%%/%}
eval "set -- $exec_line"
[ $# -eq 1 ] || fail "Exec holds $# arguments: $exec_line"
runs_in_working_folder "the menu entry's Exec line" "$HOME/.cache" "$1"
[ ! -L "$member_folder/gone" ] || fail "the link to a picture folder that is gone stays"

# The window, started through the link from another folder, composes the sample uniform.
x11_start 1024x768
(cd "$elsewhere" && exec "$work/links dir/orvane uniforms") >"$work/app.log" 2>&1 &
started+=($!)
win=$(x11_wait_for "Orvane Uniforms - ") || fail "no window: $(cat "$work/app.log")"
class=$(xprop -id "$win" WM_CLASS)
[ "$class" = "WM_CLASS(STRING) = \"orvane-uniforms\", \"$(value StartupWMClass)\"" ] ||
  fail "window class $class, entry's StartupWMClass $(value StartupWMClass)"
create_and_save "$win" "$work/from-window"
[ -f "$member_folder/temp/uniform.bmp" ] || fail "the scratch files are not in $member_folder/temp"
[ -z "$(ls -A "$top/pictures/temp")" ] || fail "scratch files in pictures/temp"
(cd "$top/pictures" && "$top/bin/orvane-compose" "${sample_uniform[@]}" \
  --output "$work/from-composer.bmp") >/dev/null
cmp "$work/from-window.bmp" "$work/from-composer.bmp" || fail "the saved uniforms differ"
echo "PASS (launch): unpacked under '$unpacked', started from '$elsewhere', the window composes the sample"
