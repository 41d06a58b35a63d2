#!/usr/bin/env bash
# Every test: the full build, then the core again under AddressSanitizer+UBSan, then the shared window
# state and the workers' stop machinery under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=$(nproc)
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu"
failed=()

echo "== build and test (RelWithDebInfo)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$JOBS"
ctest --test-dir build --output-on-failure -j "$JOBS" --timeout 300 || failed+=("plain")

echo "== core under AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMVARRA_GUI=OFF \
  -DLUMVARRA_SANITIZE=address,undefined >/dev/null
cmake --build build-asan -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$JOBS" --timeout 600 -LE no-sanitizer || failed+=("asan+ubsan")

echo "== window model and workers under ThreadSanitizer"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMVARRA_GUI=OFF \
  -DLUMVARRA_SANITIZE=thread >/dev/null
cmake --build build-tsan -j "$JOBS" --target lumvarra_tsan_tests
TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/tsan.supp" ctest --test-dir build-tsan --output-on-failure -L tsan --timeout 600 || failed+=("tsan")

if ((${#failed[@]})); then
  echo "test: failures in: ${failed[*]}"
  exit 1
fi
echo "test: all three test runs passed"
