#!/usr/bin/env bash
# Runs the demo on the embedded SQLite database: installs what is missing, builds what the demo
# needs (the host, the application server and the module), seeds the database once, starts the
# application server on a free loopback port and the host on a central.
#
# Usage: scripts/demo.sh [-j N] [--screenshot FILE] [more zul-host options]
#   -j N, --jobs N     build jobs (default: ZUL_JOBS, else the processor count)
#   --screenshot FILE  runs the host on a virtual display and saves a picture of it to FILE
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
zul_parse_jobs "$@"
set -- ${zul_args[@]+"${zul_args[@]}"}

groups=(build)
if zul_wants_screenshot "$@"; then
  groups+=(demo) # the virtual display
elif ! zul_has_display; then
  echo "demo: não há tela (DISPLAY e WAYLAND_DISPLAY vazias); rode numa sessão gráfica ou use --screenshot ARQUIVO" >&2
  exit 1
fi
scripts/install-deps.sh "${groups[@]}"
cmake --preset release >/dev/null
cmake --build --preset release -j "$zul_jobs" --target zul-host zul-appserver PKG_ZUL02400
exec scripts/run-demo.sh build/release/bin "$@"
