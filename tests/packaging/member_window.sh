#!/usr/bin/env bash
# One member's use of the installed window, run as that member by packaging_test.sh: on an X
# server of the member's own, starts EXEC_LINE from the home folder as the menu entry does,
# composes the sample uniform and saves it as ~/from-window.bmp.
# Usage: member_window.sh X11_LIB EXEC_LINE MEDALS
set -euo pipefail
# shellcheck source=../app/x11_lib.sh
. "$1"
exec_line=$2
medals=$3
x11_start 1024x768
app=""
trap '[ -z "$app" ] || kill "$app" 2>/dev/null; x11_cleanup' EXIT
# A menu starts the Exec line in the member's home without a shell's help.
read -r -a command <<<"$exec_line"
(cd "$HOME" && exec "${command[@]}") >"$x11_work/app.log" 2>&1 &
app=$!
win=$(x11_wait_for "Orvane Uniforms - ") || { cat "$x11_work/app.log"; exit 1; }
x11_fill_in "$win" "$medals"
x11_click 330 326                     # Create Uniform
x11_click 330 345                     # Save Uniform
x11_save_in_dialog "$HOME/from-window"
kill "$app"
wait "$app" 2>/dev/null || true
app=""
