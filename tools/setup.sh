#!/usr/bin/env bash
# Installs every Debian package Veltrum needs to build, test and run, when it
# is missing. Idempotent; runs `apt-get update` at most once.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
  libsqlite3-dev sqlite3 nlohmann-json3-dev libicu-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-wqy-zenhei locales
  python3
  pybind11-dev python3-dev python3-numpy python3-pandas python3-distributed python3-pytest
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
