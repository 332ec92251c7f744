#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Skips apt when
# every package is already installed, so reruns are fast.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build clang libclang-rt-14-dev clang-format pkg-config
  nlohmann-json3-dev libicu-dev libssl-dev libzint-dev libpng-dev libjpeg-dev
  libcairo2-dev libasio-dev libcli11-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libzxing-dev zbar-tools libzbar-dev libfreefare-dev libnfc-dev fonts-dejavu-core qtconnectivity5-dev
  python3-pil  # Pillow, beside which bench_printer_raster times the raster page
)

missing=()
for package in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#PACKAGES[@]} packages are installed"
  exit 0
fi

SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    SUDO=(sudo)
  else
    echo "setup: missing packages (${missing[*]}) and not root; run as root" >&2
    exit 1
  fi
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update
"${SUDO[@]}" apt-get install -y --no-install-recommends "${PACKAGES[@]}"
