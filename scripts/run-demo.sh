#!/usr/bin/env bash
# Runs the demo from built binaries: creates and seeds the SQLite database once, starts the
# application server on a free loopback port, then the host on a central branch with the
# clients-per-service screen open; the server stops when the host exits.
#
# Usage: scripts/run-demo.sh BIN_DIR [--screenshot FILE] [more zul-host options]
#   --screenshot FILE  runs the host on a virtual display (xvfb-run) and saves a picture of it
# Environment: ZUL_DEMO_BRANCH (default 0001, a central), XDG_DATA_HOME.
# Nothing is created or started before the display (or xvfb-run for a picture) is known to be there.
set -euo pipefail
. "$(dirname "$0")/common.sh"

if [ $# -lt 1 ] || [ ! -d "$1" ]; then
  echo "uso: $0 PASTA_DOS_PROGRAMAS [--screenshot ARQUIVO] [opções do zul-host]" >&2
  exit 2
fi
bin=$(cd "$1" && pwd)
shift
for exe in zul-appserver zul-host; do
  if [ ! -x "$bin/$exe" ]; then
    echo "run-demo: $bin/$exe não existe; compile antes (scripts/demo.sh)" >&2
    exit 1
  fi
done

screenshot=""
host_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --screenshot) screenshot=${2:?"--screenshot precisa de um arquivo"}; shift 2 ;;
    --screenshot=*) screenshot=${1#--screenshot=}; shift ;;
    *) host_args+=("$1"); shift ;;
  esac
done
if [ -n "$screenshot" ]; then
  if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "run-demo: a imagem precisa do xvfb-run (scripts/install-deps.sh demo)" >&2
    exit 1
  fi
  mkdir -p "$(dirname "$screenshot")"
  screenshot=$(cd "$(dirname "$screenshot")" && pwd)/$(basename "$screenshot")
elif ! zul_has_display; then
  echo "run-demo: não há tela (DISPLAY e WAYLAND_DISPLAY vazias); rode numa sessão gráfica ou use --screenshot ARQUIVO" >&2
  exit 1
fi

data_dir="${XDG_DATA_HOME:-$HOME/.local/share}/zul02400"
db="$data_dir/zul02400.db"
branch="${ZUL_DEMO_BRANCH:-0001}"
mkdir -p "$data_dir"

# Seeded once. Built under a temporary name and moved into place, so an interrupted run never
# leaves a half-seeded database behind.
if [ ! -f "$db" ]; then
  echo "run-demo: criando o banco de demonstração $db"
  fresh="$data_dir/.zul02400.db.$$"
  rm -f "$fresh" "$fresh-wal" "$fresh-shm"
  if ! "$bin/zul-appserver" --database "$fresh" --init-db --seed-demo >/dev/null; then
    rm -f "$fresh" "$fresh-wal" "$fresh-shm"
    echo "run-demo: não foi possível criar o banco de demonstração" >&2
    exit 1
  fi
  rm -f "$fresh-wal" "$fresh-shm"
  mv "$fresh" "$db"
fi

work=$(mktemp -d)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Port 0: the server takes a free port and prints "listening ADDRESS:PORT".
"$bin/zul-appserver" --database "$db" --listen 127.0.0.1 --port 0 >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
port=""
for _ in $(seq 1 100); do
  port=$(sed -n 's/^listening 127\.0\.0\.1:\([0-9][0-9]*\)$/\1/p' "$work/server.out" | head -n 1)
  [ -n "$port" ] && break
  if ! kill -0 "$server_pid" 2>/dev/null; then
    break
  fi
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "run-demo: o servidor de aplicação não iniciou:" >&2
  cat "$work/server.err" >&2
  exit 1
fi
echo "run-demo: servidor de aplicação em 127.0.0.1:$port (banco $db)"

host=("$bin/zul-host" --database "$db" --branch "$branch" --server-host 127.0.0.1 --server-port "$port"
      --open ZUL02400 "${host_args[@]}")
if [ -n "$screenshot" ]; then
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" "${host[@]}" --screenshot "$screenshot"
else
  "${host[@]}"
fi
