#!/usr/bin/env bash
# Runs the demo on the embedded SQLite database: installs what is missing, builds, seeds the
# database once, starts the application server on a free loopback port and the host on a central.
set -euo pipefail
cd "$(dirname "$0")/.."
groups=(build)
for arg in "$@"; do
  # A screenshot runs the host on a virtual display.
  case "$arg" in --screenshot|--screenshot=*) groups+=(demo) ;; esac
done
scripts/install-deps.sh "${groups[@]}"
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
if [ ! -x build/release/bin/zul-host ] || [ ! -x build/release/bin/zul-appserver ]; then
  echo "demo: the host application and the application server are not built yet" >&2
  exit 1
fi
exec scripts/run-demo.sh build/release/bin "$@"
