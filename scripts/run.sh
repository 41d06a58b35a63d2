#!/usr/bin/env bash
# Starts Lumvarra in sandbox mode: every remote service is the loopback stand-in, so nothing touches a
# real account. Without a display it runs headless.
set -euo pipefail
cd "$(dirname "$0")/.."
export QTWEBENGINE_DISABLE_SANDBOX=1
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/bin/lumvarra --sandbox "$@"
else
  echo "run: no display, starting headless (Ctrl-C stops)"
  exec build/bin/lumvarra --sandbox --headless "$@"
fi
