#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need; `deps.sh bench` also those of
# the benchmarks (Google Benchmark and the libraries they compare ours with).
# Idempotent: quiet and quick when everything is already present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache python3 lld-15
  libgtk-3-dev libglib2.0-dev
  libcurl4-openssl-dev
  nlohmann-json3-dev
  libsqlite3-dev sqlite3
  libsecret-1-dev gnome-keyring dbus-x11 libsecret-tools
  libcairo2-dev libpango1.0-dev libpoppler-glib-dev
  libzip-dev zlib1g-dev
  libqrencode-dev libzint-dev
  libgdk-pixbuf-2.0-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  libcpp-httplib-dev libssl-dev
  libfmt-dev
  fonts-inter fonts-material-design-icons-iconfont fonts-liberation
  googletest libgtest-dev libgmock-dev
  xvfb xauth x11-utils imagemagick libxtst-dev
  python3-openpyxl zbar-tools poppler-utils
  valgrind
)
if [ "${1:-}" = bench ]; then
  packages+=(libbenchmark-dev libxlsxwriter-dev libpugixml-dev libxdamage-dev)
fi

# One query for all (each make runs this): the packages installed, then those of the list not among them.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null |
            awk '$NF == "installed" && $(NF-1) == "ok" { print $1 }' || true)
missing=()
for p in "${packages[@]}"; do
  if ! grep -qxF "$p" <<<"$installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
