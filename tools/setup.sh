#!/usr/bin/env bash
# Installs every Debian package Veltrum needs to build, test and run, when it
# is missing, and the pinned web assets of the HTML run report (npm, checked
# against tools/web/package-lock.json). Idempotent; runs `apt-get update` at
# most once.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
  libsqlite3-dev sqlite3 nlohmann-json3-dev libicu-dev libssl-dev zlib1g-dev
  libglpk-dev
  libcli11-dev # 2.1.2 in bookworm: the commands' option parsing
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-wqy-zenhei locales
  chromium
  python3
  xvfb openbox x11-utils qt6-l10n-tools
  pybind11-dev python3-dev python3-numpy python3-pandas python3-distributed python3-pytest
  python3-matplotlib
  # the tidy check (tools/tidy.sh, in the test suite)
  clang-tidy
  # the Debian package (tools/package.sh) and its tests
  dpkg-dev file xz-utils librsvg2-bin desktop-file-utils man-db groff-base
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# npm: Debian's, unless a Node.js with its own npm is already there.
if ! command -v npm >/dev/null 2>&1; then
  missing+=(npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The locales the tests run under: a decimal comma (de_DE) and the users' own
# (zh_CN). Enabled in /etc/locale.gen, so that Debian's own regeneration keeps
# them; only missing ones are generated, and the archive is never emptied.
locales_missing=0
for name in de_DE.UTF-8 zh_CN.UTF-8; do
  if ! locale -a 2>/dev/null | grep -qix "${name%.UTF-8}.utf8"; then
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    entry="${name//./\\.} UTF-8"
    if grep -qx "# *$entry" /etc/locale.gen 2>/dev/null; then
      $SUDO sed -i "s/^# *\($entry\)\$/\1/" /etc/locale.gen
    elif ! grep -qx "$entry" /etc/locale.gen 2>/dev/null; then
      echo "$name UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
    fi
    echo "setup: generating the $name locale"
    locales_missing=1
  fi
done
if [ "$locales_missing" -eq 1 ]; then
  $SUDO locale-gen --keep-existing >/dev/null
fi

# The chart library the HTML run report inlines, at the version and checksum
# the lock file pins; lifecycle scripts are not run. The build reads
# tools/web/node_modules/echarts/dist/echarts.min.js.
web="$(cd "$(dirname "$0")" && pwd)/web"
pinned=$(sed -n 's/.*"echarts": *"\([^"]*\)".*/\1/p' "$web/package.json")
# Nothing installed yet is not an error (the pipeline would end the script).
installed=$( { sed -n 's/^ *"version": *"\([^"]*\)".*/\1/p' \
  "$web/node_modules/echarts/package.json" 2>/dev/null || true; } | head -n 1)
if [ "$installed" != "$pinned" ] || [ ! -f "$web/node_modules/echarts/dist/echarts.min.js" ]; then
  echo "setup: installing echarts $pinned into $web/node_modules"
  npm ci --prefix "$web" --ignore-scripts --no-audit --no-fund --loglevel=error
fi
