#!/usr/bin/env bash
# Builds the container image of orvane-serve from the Debian packages that scripts/make-deb.sh
# made: OUT_DIR/orvane-serve-image/ (an OCI image layout, tagged VERSION) and the same packed as
# OUT_DIR/orvane-serve-image_VERSION_ARCH.tar (an OCI archive of localhost/orvane-serve:VERSION,
# for `podman load` or skopeo), and prints their paths.
#
# The root file system holds the server's package, the data package and their dependencies only,
# fetched by mmdebstrap from the Debian mirrors this machine's apt uses, and unpacked without
# running any package's scripts (nothing in the image runs but the server). Then umoci makes it
# one layer of an OCI image. Inside the image:
#   /usr/bin/orvane-serve          the server, run as uid and gid 10001 ("orvane")
#   /srv/orvane/data/data.ini      the data file (the sample's); a folder, so that a ConfigMap or a
#                                  volume mounted there replaces it, and updates reach it
#   /srv/orvane/pictures/          the pictures (the sample's)
# It listens on 0.0.0.0:8080 and stops on SIGTERM, draining for 10 s.
# Needs root (mmdebstrap's root mode, and files owned by root in the layer).
# Usage: scripts/make-image.sh [DEB_DIR [OUT_DIR]]   (defaults: dist/ and DEB_DIR)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
debs=$(realpath -m "${1:-$source_dir/dist}")
out=$(realpath -m "${2:-$debs}")
arch=$(dpkg --print-architecture)
uid=10001
data_dir=/srv/orvane/data
pictures=/srv/orvane/pictures

fail() {
  echo "make-image.sh: $*" >&2
  exit 1
}
[ "$(id -u)" -eq 0 ] || fail "needs root (mmdebstrap builds the root file system as root)"
for tool in mmdebstrap umoci; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh installs it)"
done

version=$(sed -n 's/^project(OrvaneOfficerUniforms VERSION \([0-9.]*\).*/\1/p' \
  "$source_dir/CMakeLists.txt")
serve_deb=$debs/orvane-serve_${version}_$arch.deb
data_deb=$debs/orvane-uniforms-data_${version}_all.deb
for deb in "$serve_deb" "$data_deb"; do
  [ -f "$deb" ] || fail "no $deb: make deb builds it"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/orvane_image_XXXXXX")
trap 'rm -rf "$work"' EXIT
root=$work/root

# Our two packages as a repository of their own, which apt copies from (copy://, not file://: a
# file:// repository would have to be mounted inside the root file system).
mkdir "$work/repository"
cp "$serve_deb" "$data_deb" "$work/repository/"
(cd "$work/repository" && dpkg-scanpackages --multiversion . >Packages 2>/dev/null)
echo "deb [trusted=yes] copy://$work/repository ./" >"$work/sources.list"
# Beside it, the Debian archives apt reads here, and no other source: the machine's own mirror.
# shellcheck disable=SC2016 # apt's own $(FIELD)s
apt-get indextargets --format \
  'deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $(REPO_URI) $(RELEASE) $(COMPONENT)' \
  'Identifier: Packages' 'Origin: Debian' "Architecture: $arch" | sort -u >"$work/debian.list"
[ -s "$work/debian.list" ] || fail "apt knows no Debian archive here (run apt-get update)"
# shellcheck source=/dev/null
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")

# Unpacked, not installed: the packages' scripts would enable a systemd unit no one starts. What a
# running server never reads is left out: documentation but the licences, manuals, translations,
# and iconv's modules.
mmdebstrap --variant=extract --mode=root --format=directory --quiet \
  --skip=cleanup/apt/cache \
  --dpkgopt='path-exclude=/usr/share/doc/*' --dpkgopt='path-include=/usr/share/doc/*/copyright' \
  --dpkgopt='path-exclude=/usr/share/man/*' --dpkgopt='path-exclude=/usr/share/locale/*' \
  --dpkgopt='path-exclude=/usr/share/lintian/*' --dpkgopt='path-exclude=/usr/share/gdb/*' \
  --dpkgopt='path-exclude=/usr/lib/*/gconv/*' \
  --include="orvane-serve=$version,orvane-uniforms-data=$version" \
  "$suite" "$root" "$work/sources.list" "$work/debian.list" >"$work/mmdebstrap.log" 2>&1 ||
  fail "mmdebstrap: $(cat "$work/mmdebstrap.log")"

# What dpkg would have recorded, so that scanners of images see which packages are inside.
for deb in "$root"/var/cache/apt/archives/*.deb; do
  dpkg-deb -f "$deb" Package Version Architecture Source Depends Pre-Depends Multi-Arch |
    sed '1a Status: install ok installed'
  echo
done >"$root/var/lib/dpkg/status"

ldconfig -r "$root"
# The user the server runs as; a fixed number, which a pod's securityContext can name.
printf 'root:x:0:0:root:/root:/usr/sbin/nologin\norvane:x:%s:%s:Orvane Officer Uniforms:/nonexistent:/usr/sbin/nologin\n' \
  "$uid" "$uid" >"$root/etc/passwd"
printf 'root:x:0:\norvane:x:%s:\n' "$uid" >"$root/etc/group"

# The data in folders of their own, where a club mounts its own; the packages' paths lead there.
mkdir -p "$root$data_dir" "$(dirname "$root$pictures")"
mv "$root/etc/orvane-uniforms/data.ini" "$root$data_dir/data.ini"
ln -s "$data_dir/data.ini" "$root/etc/orvane-uniforms/data.ini"
mv "$root/usr/share/orvane-uniforms" "$root$pictures"
ln -s "$pictures" "$root/usr/share/orvane-uniforms"

# What the build left behind, and what a container runtime provides itself.
rm -rf "${root:?}"/var/cache/apt "$root"/var/lib/apt "$root"/var/log/* "$root"/etc/apt \
  "$root"/etc/resolv.conf "$root"/etc/hostname "$root"/etc/fstab "$root"/lib/systemd \
  "${root:?}"/dev/*
find "$root/usr/share" "$root/var" -mindepth 1 -depth -type d -empty -delete

layout=$work/layout
tag=$version
umoci init --layout "$layout"
umoci new --image "$layout:$tag"
umoci unpack --image "$layout:$tag" "$work/bundle" >/dev/null
cp -a "$root/." "$work/bundle/rootfs/"
umoci repack --image "$layout:$tag" "$work/bundle"
umoci config --image "$layout:$tag" --author "Orvane Officer Uniforms developers" \
  --config.user "$uid:$uid" --config.workingdir /srv/orvane \
  --config.exposedports 8080/tcp --config.stopsignal SIGTERM \
  --config.entrypoint /usr/bin/orvane-serve \
  --config.entrypoint --listen --config.entrypoint 0.0.0.0:8080 \
  --config.entrypoint --data --config.entrypoint "$data_dir/data.ini" \
  --config.entrypoint --root --config.entrypoint "$pictures" \
  --config.entrypoint --log \
  --config.label org.opencontainers.image.title=orvane-serve \
  --config.label org.opencontainers.image.version="$version" \
  --config.label org.opencontainers.image.description="Orvane Officer Uniforms over HTTP" \
  --history.comment "orvane-serve $version from its Debian packages"
umoci gc --layout "$layout"

mkdir -p "$out"
rm -rf "$out/orvane-serve-image"
mv "$layout" "$out/orvane-serve-image"
# The archive names its one image in full, so that `podman load` gives it its name; the layout
# keeps the plain tag, which umoci and skopeo's oci: take.
archive=$out/orvane-serve-image_${version}_$arch.tar
cp -a "$out/orvane-serve-image" "$work/archive"
python3 - "$work/archive/index.json" "localhost/orvane-serve:$version" <<'PY'
import json, sys
path, name = sys.argv[1:]
with open(path, encoding="utf-8") as f:
    index = json.load(f)
for manifest in index["manifests"]:
    manifest["annotations"]["org.opencontainers.image.ref.name"] = name
with open(path, "w", encoding="utf-8") as f:
    json.dump(index, f)
PY
tar -C "$work/archive" -cf "$archive.new" .
mv -f "$archive.new" "$archive"
echo "$out/orvane-serve-image"
echo "$archive"
