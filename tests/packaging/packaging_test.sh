#!/usr/bin/env bash
# The Debian packages, as Debian's tools and an administrator see them.
#   build:   scripts/make-deb.sh builds the three into DEB_DIR; lintian finds no error and no
#            warning; the metainfo passes appstreamcli validate, the menu entry
#            desktop-file-validate, the unit systemd-analyze verify and a security rating of "OK"
#            or better; the packages hold the expected paths, the sample pictures, the conffile
#            and the dependencies, and nothing the server needs pulls in Qt or the window
#   install: only as root where CI=true (it installs packages and adds users): apt-get installs
#            the data and the server alone, whose unit's ExecStart, run as a member, answers
#            /healthz and the composer's picture; then the desktop package: orvane-compose checks
#            and composes from a home folder; the window, started as its menu entry starts it,
#            composes the sample under Xvfb for two members at once; apt-get purge of the three
#            leaves no file behind but the members' own caches
# Usage: packaging_test.sh build|install SOURCE_DIR BIN_DIR DEB_DIR
# (BIN_DIR: the tested build's programs, whose orvane-compose makes the reference picture)
set -euo pipefail
mode=$1
source_dir=$(realpath "$2")
bin=$(realpath "$3")
debs=$(realpath -m "$4")
here=$(dirname "$(realpath "$0")")
version=$(sed -n 's/^project(OrvaneOfficerUniforms VERSION \([0-9.]*\).*/\1/p' \
  "$source_dir/CMakeLists.txt")
arch=$(dpkg --print-architecture 2>/dev/null || echo unknown)
data_deb=$debs/orvane-uniforms-data_${version}_all.deb
uniforms_deb=$debs/orvane-uniforms_${version}_$arch.deb
serve_deb=$debs/orvane-serve_${version}_$arch.deb
sample_medals="[valor][svc]x2[campaign][lsc]"

fail() {
  echo "FAIL ($mode): $*"
  exit 1
}
skip() {
  echo "SKIP ($mode): $*"
  exit 77
}
need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps.sh installs it)"
  done
}

work=$(mktemp -d "${TMPDIR:-/tmp}/orvane_packaging_XXXXXX")
chmod 755 "$work"
cleanups=()
finish() {
  local i
  for ((i = ${#cleanups[@]} - 1; i >= 0; i--)); do eval "${cleanups[i]}" || true; done
  rm -rf "$work"
}
trap finish EXIT

if [ "$mode" = build ]; then
  need dpkg-deb dpkg-shlibdeps lintian appstreamcli desktop-file-validate systemd-analyze man
  rm -f "$data_deb" "$uniforms_deb" "$serve_deb"
  "$source_dir/scripts/make-deb.sh" "$debs/build" "$debs" >"$work/made.txt" 2>"$work/make.log" ||
    fail "make-deb.sh: $(cat "$work/make.log")"
  [ "$(cat "$work/made.txt")" = "$data_deb"$'\n'"$uniforms_deb"$'\n'"$serve_deb" ] ||
    fail "make-deb.sh made $(cat "$work/made.txt")"
  grep -q 'warning' "$work/make.log" && fail "make-deb.sh warns: $(cat "$work/make.log")"

  # Errors and warnings fail; information tags are explained in docs/operators.md.
  lintian --fail-on error,warning "$data_deb" "$uniforms_deb" "$serve_deb" >"$work/lintian.txt" 2>&1 ||
    fail "lintian: $(cat "$work/lintian.txt")"
  grep -E '^[EW]: ' "$work/lintian.txt" && fail "lintian reports the lines above"
  echo "ok: lintian finds no error and no warning"

  for deb in "$data_deb" "$uniforms_deb" "$serve_deb"; do dpkg-deb -x "$deb" "$work/root"; done
  root=$work/root
  metainfo=$root/usr/share/metainfo/org.orvane.uniforms.metainfo.xml
  appstreamcli validate --no-net --pedantic "$metainfo" >"$work/appstream.txt" 2>&1 ||
    fail "appstreamcli: $(cat "$work/appstream.txt")"
  grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo's release is not $version"
  zcat "$root/usr/share/doc/orvane-uniforms/changelog.gz" | head -n1 | grep -qF "($version)" ||
    fail "the changelog's latest entry is not $version"
  entry=$root/usr/share/applications/orvane-uniforms.desktop
  problems=$(desktop-file-validate "$entry" 2>&1) && [ -z "$problems" ] ||
    fail "desktop-file-validate: $problems"
  grep -qx 'Exec=orvane-uniforms' "$entry" && grep -qx 'Icon=orvane-uniforms' "$entry" ||
    fail "the entry does not start the installed launcher with the theme's icon"
  echo "ok: appstreamcli and desktop-file-validate accept the metainfo and the menu entry"
  for page in orvane-uniforms orvane-compose orvane-serve; do
    warnings=$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 \
      >"$work/$page.txt") && [ -z "$warnings" ] || fail "man $page: $warnings"
    grep -q "Orvane Officer Uniforms $version" "$work/$page.txt" || fail "man $page: no version"
  done
  echo "ok: the manuals render without warnings"

  # The units as installed, their program taken from the unpacked package (manuals are checked
  # once installed): the single one, and an instance of the template for several.
  for name in orvane-serve.service orvane-serve@8081.service; do
    unit=$root/lib/systemd/system/${name/@8081/@}
    sed "s|^ExecStart=/usr/bin/|ExecStart=$root/usr/bin/|" "$unit" >"$work/$name"
    problems=$(systemd-analyze verify --man=no "$work/$name" 2>&1) && [ -z "$problems" ] ||
      fail "systemd-analyze verify: $problems"
    rating=$(systemd-analyze security --offline=true "$work/$name" 2>&1 | tail -n1)
    case $rating in
      *" OK "* | *" SAFE "* | *" PERFECT "* | *" OK" | *" SAFE" | *" PERFECT") ;;
      *) fail "systemd-analyze security: $rating" ;;
    esac
    # What docs/operators.md says is left is all that is left.
    exposure=$(sed -E 's/.*: ([0-9.]+) .*/\1/' <<<"$rating")
    awk -v e="$exposure" 'BEGIN { exit !(e <= 1.1) }' || fail "systemd-analyze security: $rating"
    for key in 'DynamicUser=yes' 'ProtectSystem=strict' 'ProtectHome=yes' 'NoNewPrivileges=yes' \
      'CapabilityBoundingSet=' 'ReadOnlyPaths=/etc/orvane-uniforms /usr/share/orvane-uniforms' \
      'ProcSubset=pid' 'SystemCallFilter=~@resources' 'DevicePolicy=closed' 'LimitNOFILE=8192'; do
      grep -qx -- "$key" "$unit" || fail "the unit lacks $key"
    done
    grep -qE '^(ReadWritePaths|StateDirectory|CacheDirectory|LogsDirectory|RuntimeDirectory)=' \
      "$unit" && fail "the unit has a writable path"
    echo "ok: systemd-analyze verifies $name; security: ${rating#*: }"
  done

  # What each package holds: the expected paths, and the pictures as the sample has them.
  for deb in "$data_deb" "$uniforms_deb" "$serve_deb"; do
    package=$(dpkg-deb -f "$deb" Package)
    dpkg-deb -c "$deb" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' |
      sed 's|^\./|/|; s|/$||' | grep -v '^$' | grep -v '^/usr/share/orvane-uniforms/' | sort \
      >"$work/$package.contents"
    diff -u "$here/$package.contents" "$work/$package.contents" >"$work/contents.diff" ||
      fail "$package holds other paths: $(cat "$work/contents.diff")"
  done
  diff -r -x data.ini -x temp "$source_dir/sample" "$root/usr/share/orvane-uniforms" >/dev/null ||
    fail "the packaged pictures differ from the sample"
  cmp -s "$source_dir/sample/data.ini" "$root/etc/orvane-uniforms/data.ini" ||
    fail "the packaged data file is not the sample's"
  for deb in "$data_deb" "$uniforms_deb" "$serve_deb"; do
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$deb: the version is not $version"
  done
  [ "$(dpkg-deb -f "$data_deb" Architecture)" = all ] || fail "the data package is not for all"
  [ -z "$(dpkg-deb -f "$data_deb" Depends)" ] || fail "the data package depends on something"
  dpkg-deb --ctrl-tarfile "$data_deb" | tar -xO ./conffiles >"$work/conffiles"
  [ "$(cat "$work/conffiles")" = /etc/orvane-uniforms/data.ini ] ||
    fail "conffiles: $(cat "$work/conffiles")"
  dpkg-deb --ctrl-tarfile "$uniforms_deb" | tar -t | grep -qx './conffiles' &&
    fail "$uniforms_deb has conffiles"
  dpkg-deb --ctrl-tarfile "$serve_deb" | tar -xO ./conffiles >"$work/conffiles"
  [ "$(cat "$work/conffiles")" = /etc/logrotate.d/orvane-serve ] ||
    fail "the server's conffiles: $(cat "$work/conffiles")"
  depends() { dpkg-deb -f "$1" Depends | tr ',' '\n' | sed 's/^ *//; s/ *(.*//'; }
  for dep in libqt6widgets6 libqt6gui6 libqt6core6 libjpeg62-turbo libstdc++6 libc6 \
    qt6-qpa-plugins qt6-wayland orvane-uniforms-data; do
    depends "$uniforms_deb" | grep -qx "$dep" || fail "orvane-uniforms does not depend on $dep"
  done
  for dep in libmicrohttpd12 libjpeg62-turbo libc6 orvane-uniforms-data; do
    depends "$serve_deb" | grep -qx "$dep" || fail "orvane-serve does not depend on $dep"
  done
  for deb in "$uniforms_deb" "$serve_deb"; do
    dpkg-deb -f "$deb" Depends | grep -qF "orvane-uniforms-data (= $version)" ||
      fail "$deb does not depend on orvane-uniforms-data of its own version"
  done
  for program in orvane-uniforms orvane-compose orvane-serve; do
    readelf -d "$root/usr/libexec/orvane-uniforms/bin/$program" | grep -q NEEDED ||
      fail "$program is linked statically"
  done
  echo "ok: the packages hold the expected paths, pictures, conffile and dependencies"

  # A server needs neither Qt nor the window: not among the server's dependencies, nor among
  # theirs, nor in what apt would install here for the server and the data.
  depends "$serve_deb" | grep -E 'qt|^orvane-uniforms$' && fail "orvane-serve depends on the above"
  # shellcheck disable=SC2046
  apt-cache depends --recurse --important --no-recommends --no-suggests --no-conflicts \
    --no-breaks --no-replaces --no-enhances $(depends "$serve_deb" | grep -vx orvane-uniforms-data) \
    >"$work/closure.txt" 2>&1 || fail "apt-cache depends: $(cat "$work/closure.txt")"
  grep -v '^ ' "$work/closure.txt" | grep -iE 'qt|^orvane-uniforms$' &&
    fail "orvane-serve's dependencies need the packages above"
  apt-get install -s "$data_deb" "$serve_deb" >"$work/simulated.txt" 2>&1 ||
    fail "apt-get install -s: $(cat "$work/simulated.txt")"
  grep -E '^Inst (orvane-uniforms |\S*qt)' "$work/simulated.txt" &&
    fail "installing orvane-serve would install the packages above"
  echo "ok: orvane-serve and the data pull in no Qt package and not the window"
  echo "PASS (build): the three packages built and checked"
  exit 0
fi

[ "$mode" = install ] || fail "unknown mode"
[ "${CI:-}" = true ] || skip "installs packages and adds users: runs only where CI=true"
[ "$(id -u)" -eq 0 ] || skip "installs packages and adds users: needs root"
[ -f "$data_deb" ] && [ -f "$uniforms_deb" ] && [ -f "$serve_deb" ] || fail "no packages in $debs (the build test makes them)"
need apt-get setpriv useradd userdel Xvfb xdotool xwininfo python3
# The sample uniform as the tested build's composer saves it.
(cd "$source_dir/sample" && "$bin/orvane-compose" --id "FA Drennic" --uniform "Fleet Dress" \
  --medals "$sample_medals" --show-all --output "$work/reference.bmp") >/dev/null
for package in orvane-uniforms-data orvane-uniforms orvane-serve; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q installed; then
    skip "$package is installed already: this machine's own installation is left alone"
  fi
done

# Every file of the places packages write to, before and after.
snapshot() { find /etc /usr /lib/systemd /var/lib/systemd -xdev 2>/dev/null | sort; }
snapshot >"$work/before.txt"

members=()
for name in a b; do
  user=orvane-test-$name-$$
  useradd --no-user-group --gid users --create-home --home-dir "$work/home-$name" \
    --shell /bin/sh "$user"
  cleanups+=("userdel --remove $user 2>/dev/null")
  members+=("$user")
done
cleanups+=("apt-get purge -y -qq orvane-serve orvane-uniforms orvane-uniforms-data >/dev/null 2>&1")
export DEBIAN_FRONTEND=noninteractive
install_debs() {
  apt-get -o DPkg::Lock::Timeout=600 install -y -qq "$@" >"$work/apt.log" 2>&1 ||
    fail "apt-get install: $(cat "$work/apt.log")"
}
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q ' installed$'; }

# A server: the data and the server alone.
install_debs "$data_deb" "$serve_deb"
installed orvane-uniforms && fail "installing orvane-serve installed orvane-uniforms"
echo "ok: apt-get installs the data and the server without the window"

# as MEMBER COMMAND...: becomes the command, run as a member in the member's home with a clean
# environment as a login gives it; called in a subshell, ( as ... ) or as ... &.
as() {
  local user=$1 home
  shift
  home=$(getent passwd "$user" | cut -d: -f6)
  # setpriv changes the user and becomes the command, as systemd does: no process in between.
  cd "$home" && exec setpriv --reuid "$user" --regid "$(id -g "$user")" --init-groups -- \
    env -i HOME="$home" USER="$user" LOGNAME="$user" PATH=/usr/local/bin:/usr/bin:/bin \
    LANG=C.UTF-8 "$@"
}
member=${members[0]}
home=$(getent passwd "$member" | cut -d: -f6)

problems=$(systemd-analyze verify /lib/systemd/system/orvane-serve.service 2>&1) &&
  [ -z "$problems" ] || fail "systemd-analyze verify of the installed unit: $problems"
[ -L /etc/systemd/system/multi-user.target.wants/orvane-serve.service ] ||
  fail "the service is not enabled"
man -w orvane-serve >/dev/null 2>&1 || fail "man finds no page orvane-serve"

# The server, started by the unit's own command line as a member.
exec_start=$(sed -n 's/^ExecStart=//p' /lib/systemd/system/orvane-serve.service)
read -r -a command <<<"$exec_start"
serve() {
  as "$member" "$@" >"$work/serve.log" 2>&1 &
  serve_pid=$!
  cleanups+=("kill $serve_pid 2>/dev/null; wait $serve_pid 2>/dev/null")
  for _ in $(seq 100); do
    grep -q '^Listening on' "$work/serve.log" 2>/dev/null && return 0
    kill -0 "$serve_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
if ! serve "${command[@]}" && grep -q 'Address already in use' "$work/serve.log"; then
  # Another program has the unit's port on this machine: the same command on a free port.
  echo "note: $(cat "$work/serve.log"); trying the unit's command line on a free port"
  for i in "${!command[@]}"; do
    [ "${command[i]}" != --listen ] || command[i + 1]=127.0.0.1:0
  done
  serve "${command[@]}" || true
fi
url=$(sed -n 's/^Listening on \(http:[^ ]*\)/\1/p' "$work/serve.log")
[ -n "$url" ] || fail "the server does not listen: $(cat "$work/serve.log")"
python3 - "$url" "$work/reference.bmp" "$sample_medals" <<'PY' || fail "the server's answers differ"
import sys, urllib.parse, urllib.request
url, reference, medals = sys.argv[1:]
with urllib.request.urlopen(url + "healthz", timeout=10) as r:
    assert r.status == 200, r.status
query = urllib.parse.urlencode({"id": "FA Drennic", "uniform": "Fleet Dress", "medals": medals,
                                "all": "1"}, quote_via=urllib.parse.quote)
with urllib.request.urlopen(url + "uniform.bmp?" + query, timeout=10) as r:
    picture = r.read()
assert picture == open(reference, "rb").read(), "the picture differs from the composer's"
PY
kill -TERM "$serve_pid"
wait "$serve_pid" || fail "the server did not stop cleanly: $(cat "$work/serve.log")"
echo "ok: the unit's ExecStart as a member answers /healthz and the composer's picture"

# A desktop beside it: the window and the composer.
install_debs "$uniforms_deb"
echo "ok: apt-get installs the desktop package beside them"
for page in orvane-uniforms orvane-compose; do
  man -w "$page" >/dev/null 2>&1 || fail "man finds no page $page"
done
(as "$member" orvane-compose --check) >"$work/check.txt" 2>&1 ||
  fail "orvane-compose --check: $(cat "$work/check.txt")"
grep -q '^0 problems' "$work/check.txt" || fail "--check: $(cat "$work/check.txt")"
(as "$member" orvane-compose --id "FA Drennic" --uniform "Fleet Dress" \
  --medals "$sample_medals" --show-all --output drennic) >"$work/compose.txt" 2>&1 || fail "orvane-compose: $(cat "$work/compose.txt")"
[ "$(cat "$work/compose.txt")" = "Saved to: drennic.bmp" ] || fail "orvane-compose: $(cat "$work/compose.txt")"
cmp -s "$home/drennic.bmp" "$work/reference.bmp" || fail "the installed composer's picture differs"
echo "ok: the installed orvane-compose checks and composes from a home folder"

# The window, for two members at once, each on an X server of their own; X servers of
# members need the folder of local sockets that root's make.
if [ ! -d /tmp/.X11-unix ]; then
  mkdir -m 1777 /tmp/.X11-unix
  cleanups+=("rmdir /tmp/.X11-unix")
fi
cp "$source_dir/tests/app/x11_lib.sh" "$here/member_window.sh" "$work/"
chmod 644 "$work/x11_lib.sh" "$work/member_window.sh"
exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/orvane-uniforms.desktop)
pids=()
for user in "${members[@]}"; do
  as "$user" bash "$work/member_window.sh" "$work/x11_lib.sh" "$exec_line" "$sample_medals" \
    >"$work/window-$user.log" 2>&1 &
  pids+=($!)
done
for i in "${!pids[@]}"; do
  wait "${pids[i]}" || fail "the window of ${members[i]}: $(cat "$work/window-${members[i]}.log")"
done
for user in "${members[@]}"; do
  home=$(getent passwd "$user" | cut -d: -f6)
  cmp -s "$home/from-window.bmp" "$work/reference.bmp" || fail "the window of $user saved another picture"
  scratch=$(find "$home/.cache/orvane-uniforms" -path '*/temp/uniform.bmp')
  [ -n "$scratch" ] && [ "$(stat -c %U "$scratch")" = "$user" ] ||
    fail "no scratch files of $user's own in ~/.cache/orvane-uniforms"
done
echo "ok: the window, started as its menu entry starts it, composes the sample for two members at once"

apt-get -o DPkg::Lock::Timeout=600 purge -y -qq orvane-serve orvane-uniforms orvane-uniforms-data \
  >"$work/apt.log" 2>&1 || fail "apt-get purge: $(cat "$work/apt.log")"
for user in "${members[@]}"; do userdel --remove "$user" 2>/dev/null; done
snapshot >"$work/after.txt"
diff -u "$work/before.txt" "$work/after.txt" >"$work/left.diff" ||
  fail "apt-get purge and removing the members left a difference: $(cat "$work/left.diff")"
echo "PASS (install): the server alone, then the desktop, used by two members, purged without a trace"
