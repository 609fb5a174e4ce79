#!/usr/bin/env bash
# Builds the folder a club hands out, packed as OUT_DIR/orvane-uniforms-VERSION-linux-ARCH.tar.gz,
# and prints the archive's path.
# Usage: scripts/make-dist.sh BIN_DIR VERSION [OUT_DIR]   (OUT_DIR defaults to dist/)
set -euo pipefail
bin=$(realpath "$1")
version=$2
source_dir=$(cd "$(dirname "$0")/.." && pwd)
out=${3:-$source_dir/dist}
arch=$(uname -m)
name=orvane-uniforms-$version

stage=$(mktemp -d "${TMPDIR:-/tmp}/orvane_dist_XXXXXX")
trap 'rm -rf "$stage"' EXIT
top=$stage/$name
mkdir -p "$top/bin" "$top/pictures/temp" "$top/icons"

# The programs without their debugging information, and the data file beside them.
install -m 755 -s "$bin/orvane-uniforms" "$bin/orvane-compose" "$top/bin/"
install -m 644 "$source_dir/sample/data.ini" "$top/bin/"
# The sample pictures; the scratch folder starts empty.
for entry in "$source_dir/sample"/*; do
  case ${entry##*/} in
    data.ini | temp) ;;
    *) cp -r "$entry" "$top/pictures/" ;;
  esac
done
"$bin/orvane-make-icon" "$top/icons"
install -m 755 "$source_dir/packaging/orvane-uniforms" "$source_dir/packaging/install-menu-entry" "$top/"
install -m 644 "$source_dir/packaging/README" "$top/"
sed "s/@VERSION@/$version/" "$source_dir/packaging/orvane-compose.1" >"$top/orvane-compose.1"

mkdir -p "$out"
archive="$out/$name-linux-$arch.tar.gz"
tar -C "$stage" --owner=0 --group=0 --numeric-owner --sort=name -czf "$archive.new" "$name"
mv -f "$archive.new" "$archive"
echo "$archive"
