#!/usr/bin/env bash
# Renders the login window, the statistics and income pages and the article window (as collected and
# rewritten) into docs/screenshots/, with real data from lumvarra-sandbox on loopback. The window tests
# take the pictures on their way (LUMVARRA_SCREENSHOTS names the directory), so what is shown is what
# they check.
#   docs/feature_screenshots.sh        (uses ./build; BUILD=dir to use another build directory)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
cmake --build "$BUILD" --target feature_windows_test >/dev/null

mkdir -p docs/screenshots
export QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu"
LUMVARRA_SCREENSHOTS="$PWD/docs/screenshots" xvfb-run -a -s "-screen 0 1400x900x24" \
  "$BUILD/bin/feature_windows_test" \
  --gtest_filter='AccountWindowsTest.ALoginThroughTheView*:ArticleWindowTest.Shows*:AnalyticsPagesTest.ShowingThePages*:StatusBarWorkersTest.*'
