#!/usr/bin/env bash
# Installs what the build and the tests need, builds, runs every test through CTest, then the
# database tests again through a Firebird server.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/tools/install-deps.sh"
build="${TOLVARO_BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600
# The database tests once more through a Firebird server on loopback.
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
$SUDO "$here/tools/firebird-server.sh" run-tests "$PWD"
