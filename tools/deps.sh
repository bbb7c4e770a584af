#!/usr/bin/env bash
# Installs the Debian packages the build, the client and the tests need.
# Sourced by run-client and run-tests; does nothing when all are present.
set -euo pipefail
KAVREN_PACKAGES=(
  cmake g++ make pkg-config ccache lld
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  zlib1g-dev
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev libgif-dev libpng-dev libjpeg-dev
  libfontconfig-dev fonts-dejavu-core fonts-dejavu-extra fonts-liberation
  libcurl4-openssl-dev libsodium-dev
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
  xvfb xauth libxtst6 libx11-dev xdg-utils python3
)
if ! dpkg-query -W -f='${Status}\n' "${KAVREN_PACKAGES[@]}" 2>/dev/null | grep -v -q '^install ok installed$' \
   && [ "$(dpkg-query -W -f='${Status}\n' "${KAVREN_PACKAGES[@]}" 2>/dev/null | wc -l)" -eq "${#KAVREN_PACKAGES[@]}" ]; then
  : # everything is installed
else
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${KAVREN_PACKAGES[@]}"
fi
