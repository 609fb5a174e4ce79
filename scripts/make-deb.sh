#!/usr/bin/env bash
# Builds the Debian packages OUT_DIR/orvane-uniforms-data_VERSION_all.deb (the data file and the
# pictures), OUT_DIR/orvane-uniforms_VERSION_ARCH.deb (the window and the composer) and
# OUT_DIR/orvane-serve_VERSION_ARCH.deb (the server), and prints their paths. The programs are built in
# BUILD_DIR as Debian builds its packages: with dpkg-buildflags' hardening flags and every
# library shared (a copy of libjpeg linked in would miss its security updates). Each package is
# staged by the install rules of packaging/CMakeLists.txt, its programs stripped, its library
# dependencies found by dpkg-shlibdeps, and packed by dpkg-deb.
# Usage: scripts/make-deb.sh [BUILD_DIR [OUT_DIR]]   (defaults: build-deb/ and dist/)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$source_dir/build-deb}")
out=$(realpath -m "${2:-$source_dir/dist}")
packaging=$source_dir/packaging/deb
arch=$(dpkg --print-architecture)

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags() { echo "$(dpkg-buildflags --get "$1") $(dpkg-buildflags --get CPPFLAGS)"; }
cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$(flags CFLAGS)" -DCMAKE_CXX_FLAGS="$(flags CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DORVANE_STATIC_LINKING=OFF -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target orvane-uniforms orvane-compose orvane-serve \
  package_files >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

stage=$(mktemp -d "${TMPDIR:-/tmp}/orvane_deb_XXXXXX")
trap 'rm -rf "$stage"' EXIT
mkdir -p "$out"

is_elf() { [ "$(head -c 4 -- "$1" | od -An -c | tr -d ' ')" = '177ELF' ]; }
# A static program (orvane-compose) has no libraries to depend on.
is_dynamic() { readelf -l -- "$1" | grep -q 'program interpreter'; }

for package in orvane-uniforms-data orvane-uniforms orvane-serve; do
  # Where dpkg-shlibdeps expects a package's files: debian/PACKAGE of a source tree.
  root=$stage/source/debian/$package
  DESTDIR=$root cmake --install "$build" --prefix /usr --component "${package#orvane-}" >/dev/null
  # Files and folders as dpkg-deb expects them, whatever the umask of the build was.
  find "$root" -type d -exec chmod 755 {} +
  find "$root" -type f -exec chmod go-w {} +

  elves=()
  while IFS= read -r -d '' file; do
    if is_elf "$file"; then
      strip --strip-unneeded --remove-section=.comment --remove-section=.note "$file"
      if is_dynamic "$file"; then elves+=("${file#"$stage/source/"}"); fi
    fi
  done < <(find "$root" -type f -perm -u+x -print0)

  mkdir -p "$root/DEBIAN"
  shlibs=
  if [ ${#elves[@]} -gt 0 ]; then
    # dpkg-shlibdeps reads the package list of the source tree, and finds a package's root by
    # its DEBIAN folder.
    printf 'Source: orvane-uniforms\n\nPackage: %s\nArchitecture: any\n' "$package" \
      >"$stage/source/debian/control"
    shlibs=$(cd "$stage/source" && dpkg-shlibdeps -O -e"${elves[@]}" 2>"$stage/shlibdeps.log" |
      sed -n 's/^shlibs:Depends=//p') || {
      cat "$stage/shlibdeps.log" >&2
      exit 1
    }
    cat "$stage/shlibdeps.log" >&2
  fi

  # The data package is the same on every architecture: its control file says "all".
  package_arch=$(sed -n 's/^Architecture: //p' "$packaging/$package.control")
  [ "$package_arch" != @ARCH@ ] || package_arch=$arch
  size=$(du -sk --apparent-size --exclude=DEBIAN "$root" | cut -f1)
  sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@SIZE@/$size/" \
    -e "s/@SHLIBS@/$shlibs/" "$packaging/$package.control" >"$root/DEBIAN/control"
  for script in postinst prerm postrm; do
    if [ -f "$packaging/$package.$script" ]; then
      install -m 755 "$packaging/$package.$script" "$root/DEBIAN/$script"
    fi
  done
  # Everything under /etc is the keeper's configuration: kept across upgrades.
  if [ -d "$root/etc" ]; then
    (cd "$root" && find etc -type f | sort | sed 's|^|/|') >"$root/DEBIAN/conffiles"
  fi
  (cd "$root" && find . -path ./DEBIAN -prune -o -path ./etc -prune -o -type f -printf '%P\0' |
    sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
  chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
  [ ! -f "$root/DEBIAN/conffiles" ] || chmod 644 "$root/DEBIAN/conffiles"

  deb=$out/${package}_${version}_$package_arch.deb
  dpkg-deb --root-owner-group -Zxz --build "$root" "$deb.new" >/dev/null
  mv -f "$deb.new" "$deb"
  echo "$deb"
done
