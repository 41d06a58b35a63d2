#!/usr/bin/env bash
# Installs what building, running and testing Lumvarra needs on Debian 12. Quick when all is there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-webengine-dev libqt6webenginecore6-bin libgl1-mesa-dev libqt6svg6
  libcurl4-openssl-dev libssl-dev openssl duktape-dev libcpp-httplib-dev libsqlite3-dev
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  xvfb xauth fonts-noto-cjk wrk ca-certificates ccache
  qt6-translations-l10n python3-jieba libmicrohttpd-dev libhiredis-dev redis-server redis-tools nginx-light
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js may come from elsewhere than Debian (with its own npm): take Debian's only when absent.
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The editor page's npm package.
if [ -f assets/wangeditor/package.json ] && [ ! -d assets/wangeditor/node_modules ]; then
  (cd assets/wangeditor && npm ci --no-audit --no-fund --loglevel=error)
fi
