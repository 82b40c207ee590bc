#!/usr/bin/env bash
# Installs what the build and the tests need, builds, runs every test through CTest, then the
# database tests again through a Firebird server.
# TOLVARO_SANITIZE=ON builds with AddressSanitizer and UndefinedBehaviorSanitizer (default folder
# build-sanitize, no benchmark) and runs the suite under them (without the server round).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/tools/install-deps.sh"
sanitize="${TOLVARO_SANITIZE:-OFF}"
if [ "$sanitize" = ON ]; then
  build="${TOLVARO_BUILD_DIR:-$here/build-sanitize}"
  # The engine's own leaks are not ours: see tools/sanitizer/README.
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
  export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$here/tools/sanitizer/lsan.supp:print_suppressions=0:use_tls=0}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
else
  build="${TOLVARO_BUILD_DIR:-$here/build}"
fi
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVARO_SANITIZE="$sanitize" >/dev/null
cmake --build "$build" -j "$(nproc)"
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600
[ "$sanitize" = ON ] && exit 0
# The database tests once more through a Firebird server on loopback.
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
$SUDO "$here/tools/firebird-server.sh" run-tests "$PWD"
