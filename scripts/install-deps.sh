#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and `make run` need; does nothing when all are
# present. Without root it prints the command to run instead.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-qpa-plugins
  libjpeg62-turbo-dev libjpeg-turbo-progs
  libgtest-dev libbenchmark-dev nlohmann-json3-dev
  libmicrohttpd-dev libpng-dev nettle-dev libisal-dev
  chromium chromium-driver python3-selenium python3 wrk nginx-light goaccess prometheus valgrind
  xvfb xdotool x11-apps x11-utils imagemagick openbox weston
  desktop-file-utils man-db groff-base zlib1g-dev
  fonts-dejavu-core fonts-dejavu-extra
  clang libclang-rt-14-dev
  dpkg-dev lintian appstream systemd init-system-helpers qt6-wayland
  mmdebstrap umoci
)
# The Kubernetes manifests are checked offline by any kubectl; Debian's where there is none.
command -v kubectl >/dev/null || packages+=(kubernetes-client)

# The page test's accessibility audit: axe-core, a pinned version from the npm registry, kept
# outside the source tree (tests/support/browser.py reads it from here).
axe_version=4.10.3
axe_prefix=/usr/local/lib/orvane-tests
command -v npm >/dev/null || packages+=(npm)

install_axe() {
  if [ "$(node -p "require('$axe_prefix/node_modules/axe-core/package.json').version" 2>/dev/null)" \
       = "$axe_version" ]; then
    return 0
  fi
  if [ "$(id -u)" -ne 0 ]; then
    echo "axe-core $axe_version is missing. Install it with:"
    echo "  sudo npm install --prefix $axe_prefix --no-save --no-audit --no-fund axe-core@$axe_version"
    return 1
  fi
  echo "Installing axe-core $axe_version into $axe_prefix"
  npm install --prefix "$axe_prefix" --no-save --no-audit --no-fund --loglevel=error "axe-core@$axe_version"
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  install_axe
  exit
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Install them with:"
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}"
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}"
install_axe
