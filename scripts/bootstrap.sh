#!/bin/sh
# Installs everything the build and the tests need on a Debian 12 machine.
# Safe to run again: it only installs what is missing.
set -eu

cd "$(dirname "$0")/.."

DEBS="build-essential cmake ninja-build pkg-config lld
  libssl-dev libicu-dev nlohmann-json3-dev libsqlite3-dev zlib1g-dev libbrotli-dev brotli
  libqrencode-dev libcairo2-dev libpango1.0-dev libqpdf-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libcpp-httplib-dev
  gstreamer1.0-plugins-good gstreamer1.0-plugins-base gstreamer1.0-libav gstreamer1.0-alsa
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-noto-color-emoji fonts-dejavu-core
  chromium xvfb xauth dbus-x11 python3-xlib imagemagick qpdf poppler-utils zbar-tools python3 curl
  fonttools python3-brotli
  festival festvox-us-slt-hts sox libsox-fmt-mp3 librsvg2-bin pocketsphinx pocketsphinx-en-us
  iproute2"

missing=""
for p in $DEBS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
# A machine may carry its own Node.js; Debian's is used only when there is none.
command -v npm >/dev/null 2>&1 || missing="$missing nodejs npm"
if [ -n "$missing" ]; then
  echo "bootstrap: installing Debian packages:$missing"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  # shellcheck disable=SC2086
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
fi

# The UI's packages come from the committed lock file only.
if [ ! -d ui/node_modules ] || [ ui/package-lock.json -nt ui/node_modules/.package-lock.json ]; then
  echo "bootstrap: installing the UI's npm packages"
  (cd ui && npm ci --no-audit --no-fund)
fi
if [ ! -d content/node_modules ] || [ content/package-lock.json -nt content/node_modules/.package-lock.json ]; then
  echo "bootstrap: installing the content set's picture artwork"
  (cd content && npm ci --no-audit --no-fund)
fi
if [ ! -d tests/e2e/node_modules ] || [ tests/e2e/package-lock.json -nt tests/e2e/node_modules/.package-lock.json ]; then
  echo "bootstrap: installing the end-to-end test packages"
  (cd tests/e2e && npm ci --no-audit --no-fund)
fi
