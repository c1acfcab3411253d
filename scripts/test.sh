#!/usr/bin/env bash
# The whole test suite on a fresh machine: installs what is missing, configures, builds, runs CTest.
# A Firebird server is installed and started for the run (scripts/with-firebird.sh) so that the
# database and server tests run on both engines.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${ZUL_JOBS:-$(nproc)}

scripts/install-deps.sh build
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs"

run=(ctest --preset ci -j "$jobs" --timeout 600)
if [ -x scripts/with-firebird.sh ] && [ "${ZUL_NO_FIREBIRD:-0}" != 1 ]; then
  scripts/with-firebird.sh "${run[@]}"
else
  "${run[@]}"
fi
