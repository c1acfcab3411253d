#!/usr/bin/env bash
# Runs COMMAND... with a private Firebird 3 server: installs it when missing, starts it as the
# firebird user, creates a fresh database with the schema, exports
#   ZUL_FB_DATABASE (host/port:path), ZUL_FB_USER, ZUL_FB_PASSWORD_FILE (0600), ZUL_REQUIRE_FIREBIRD=1
# runs the command, stops the server by its process id and returns the command's exit code.
# Outside CI a server that cannot be installed or started only earns a loud warning and the
# command runs without it; with CI=true or ZUL_FIREBIRD_REQUIRED=1 that is a failure. When
# ZUL_FB_DATABASE, ZUL_FB_USER and ZUL_FB_PASSWORD_FILE are already set, that server is used and
# nothing is installed or started.
# One server runs per machine at a time (port 3050, /run/firebird3.0). The server a run starts is
# recorded (process id and start time) in $ZUL_FB_STATE; a run killed before its cleanup leaves it
# running, and the next run stops it (TERM, then KILL) before it touches the security database.
# Each run sets a fresh SYSDBA password in the installed server's security database.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
[ $# -gt 0 ] || { echo "uso: $0 COMANDO..." >&2; exit 2; }


port=3050
fb_user=${ZUL_FB_ADMIN:-SYSDBA}
state=${ZUL_FB_STATE:-/run/zul-firebird.run}
required=false
[ "${CI:-false}" = true ] && required=true
[ "${ZUL_FIREBIRD_REQUIRED:-0}" = 1 ] && required=true

run_without() {
  unset ZUL_FB_DATABASE ZUL_FB_USER ZUL_FB_PASSWORD_FILE ZUL_REQUIRE_FIREBIRD
  "$@"
}

give_up() {
  local why=$1
  shift
  if [ "$required" = true ]; then
    echo "with-firebird: ERRO: $why (o Firebird é obrigatório nesta execução)" >&2
    exit 1
  fi
  {
    echo "=================================================================="
    echo "with-firebird: AVISO: $why"
    echo "with-firebird: executando SEM Firebird; os testes do Firebird serão PULADOS"
    echo "=================================================================="
  } >&2
  set +e
  run_without "$@"
  exit $?
}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"
  elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then sudo "$@"
  else return 1
  fi
}

fb_pid=
dbdir=
launcher=()
[ "$(id -u)" -eq 0 ] || launcher=(sudo -n)

# Start time of a process (clock ticks since boot), so that a recorded process id that the system
# has since given to another process is never signalled.
start_time() { [ -r "/proc/$1/stat" ] && sed -E 's/^.*\) //' "/proc/$1/stat" | cut -d' ' -f20; }

alive() { kill -0 "$1" 2>/dev/null || as_root kill -0 "$1" 2>/dev/null; }

# Stops a server: TERM, then KILL when it has not gone within a few seconds.
stop_server() {
  local pid=$1
  alive "$pid" || return 0
  as_root kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 1 50); do alive "$pid" || return 0; sleep 0.1; done
  echo "with-firebird: o servidor Firebird $pid não terminou com TERM; enviando KILL" >&2
  as_root kill -KILL "$pid" 2>/dev/null || true
  for _ in $(seq 1 50); do alive "$pid" || return 0; sleep 0.1; done
}

# A server recorded by an earlier run that did not clean up (killed, or its output closed).
stop_leftover() {
  [ -f "$state" ] || return 0
  local pid started dir
  read -r pid started dir <"$state" || true
  if [[ "$pid" =~ ^[0-9]+$ ]] && [ -n "$started" ] && [ "$(start_time "$pid")" = "$started" ]; then
    echo "with-firebird: parando o servidor Firebird $pid deixado por uma execução anterior" >&2
    stop_server "$pid"
  fi
  if [[ "$dir" == /var/tmp/zul-fbdb.* ]]; then as_root rm -rf "$dir" 2>/dev/null || true; fi
  as_root rm -f "$state" 2>/dev/null || true
}

# Records the running server (and the database folder) where the next run and --control find it.
record_state() {
  local tmp
  tmp=$(mktemp)
  printf '%s %s %s\n' "$fb_pid" "$(start_time "$fb_pid")" "$dbdir" >"$tmp"
  as_root install -m 0644 "$tmp" "$state"
  local rc=$?
  rm -f "$tmp"
  return $rc
}

# Starts the server as the firebird user and waits until it listens. Started directly (not
# through as_root, a function whose & would fork a subshell) so that $! is the server itself, or
# sudo, which passes the TERM on.
launch_server() {
  local log=$1
  as_root install -d -m 0770 -o firebird -g firebird /run/firebird3.0 || return 1
  "${launcher[@]}" setpriv --reuid=firebird --regid=firebird --init-groups /usr/sbin/firebird >>"$log" 2>&1 &
  fb_pid=$!
  record_state || return 1
  for _ in $(seq 1 100); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then return 0; fi
    kill -0 "$fb_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# The server the state file names, when it is still that process.
recorded_server() {
  [ -f "$state" ] || return 1
  local pid started _
  read -r pid started _ <"$state" || return 1
  [[ "$pid" =~ ^[0-9]+$ ]] && [ -n "$started" ] && [ "$(start_time "$pid")" = "$started" ] || return 1
  echo "$pid"
}

# --control stop|start: stops or starts again the server of the run in progress (for tests of the
# database going away); the run's own cleanup stops whichever server is recorded at its end.
if [ "${1:-}" = --control ]; then
  read -r _ _ dbdir <"$state" 2>/dev/null || { echo "with-firebird: nenhuma execução em andamento" >&2; exit 1; }
  case "${2:-}" in
    stop) pid=$(recorded_server) && stop_server "$pid"; exit 0 ;;
    start)
      if recorded_server >/dev/null; then exit 0; fi
      launch_server /dev/null || { echo "with-firebird: o Firebird não voltou" >&2; exit 1; }
      exit 0 ;;
    *) echo "uso: $0 --control stop|start" >&2; exit 2 ;;
  esac
fi

# A server named by the caller is used as it is.
if [ -n "${ZUL_FB_DATABASE:-}" ] && [ -n "${ZUL_FB_USER:-}" ] && [ -n "${ZUL_FB_PASSWORD_FILE:-}" ]; then
  export ZUL_REQUIRE_FIREBIRD=1
  exec "$@"
fi

workdir=$(mktemp -d /tmp/zul-firebird.XXXXXX)
chmod 0700 "$workdir"

cleanup() {
  set +e
  trap '' PIPE
  if [ -n "$fb_pid" ]; then
    pid=$(recorded_server) && stop_server "$pid"
    stop_server "$fb_pid"
    as_root rm -f "$state" 2>/dev/null
  fi
  if [ -n "$dbdir" ]; then as_root rm -rf "$dbdir" 2>/dev/null; fi
  rm -rf "$workdir"
}
trap cleanup EXIT
# A signal ends the run through the cleanup above; SIGPIPE too (a run whose output went into
# `head` must not leave its server behind).
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 141' PIPE
trap 'exit 143' TERM

# A password for this run only; it goes to files readable by their owner and never to the output.
password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 20)
pwfile="$workdir/password"
( umask 077; printf '%s\n' "$password" > "$pwfile" )

installed() { dpkg-query -W -f='${Status}' firebird3.0-server 2>/dev/null | grep -q 'install ok installed' \
  && command -v isql-fb >/dev/null 2>&1; }

if ! installed; then
  echo "with-firebird: instalando firebird3.0-server" >&2
  if ! as_root true; then give_up "o Firebird não está instalado e não há acesso de root para instalá-lo" "$@"; fi
  preseed="$workdir/preseed"
  ( umask 077
    printf 'firebird3.0-server shared/firebird/sysdba_password/first_install password %s\n' "$password"
    printf 'firebird3.0-server shared/firebird/sysdba_password/new_password password %s\n' "$password"
  ) > "$preseed"
  as_root debconf-set-selections "$preseed" || give_up "debconf-set-selections falhou" "$@"
  rm -f "$preseed"
  if ! as_root env DEBIAN_FRONTEND=noninteractive "$here/scripts/install-deps.sh" test >&2; then
    give_up "não foi possível instalar o Firebird" "$@"
  fi
  installed || give_up "não foi possível instalar o Firebird" "$@"
fi

stop_leftover

if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  holder=$(ss -ltnpH "sport = :$port" 2>/dev/null | grep -o 'users:(([^)]*))' | head -n 1)
  give_up "a porta 127.0.0.1:$port já está ocupada por um processo que esta execução não iniciou${holder:+ ($holder)}; pare-o antes (um Firebird de outra execução em andamento, ou um serviço do sistema)" "$@"
fi

# Whatever password an earlier install left: set this run's one in the security database
# (embedded access, before the server starts, so no old password is needed; the script goes on
# stdin because the firebird user cannot read this run's private folder).
sec_db=/var/lib/firebird/3.0/system/security3.fdb
[ -e "$sec_db" ] || give_up "não há banco de segurança do Firebird em $sec_db" "$@"
sql="$workdir/setpw.sql"
( umask 077
  printf "CREATE OR ALTER USER %s PASSWORD '%s' USING PLUGIN Srp;\nCOMMIT;\n" "$fb_user" "$password"
) > "$sql"
if ! as_root setpriv --reuid=firebird --regid=firebird --init-groups \
     env ISC_USER= ISC_PASSWORD= isql-fb -q -user "$fb_user" "$sec_db" <"$sql" >"$workdir/setpw.log" 2>&1; then
  cat "$workdir/setpw.log" >&2
  give_up "não foi possível definir a senha do Firebird desta execução" "$@"
fi
rm -f "$sql"


dbdir=$(mktemp -d /var/tmp/zul-fbdb.XXXXXX)
if ! launch_server "$workdir/server.log"; then
  cat "$workdir/server.log" >&2
  give_up "o Firebird não iniciou em 127.0.0.1:$port" "$@"
fi
as_root chown firebird:firebird "$dbdir"
as_root chmod 0770 "$dbdir"
db_path="$dbdir/zul.fdb"
db_name="127.0.0.1/$port:$db_path"
create="$workdir/create.sql"
( umask 077
  printf "CREATE DATABASE '%s' USER '%s' PASSWORD '%s' DEFAULT CHARACTER SET UTF8;\n" "$db_name" "$fb_user" "$password"
  printf "COMMIT;\n"
  cat "$here/schema/firebird.sql"
) > "$create"
if ! ISC_USER= ISC_PASSWORD= isql-fb -q -bail -i "$create" >"$workdir/create.log" 2>&1; then
  sed "s/$password/********/g" "$workdir/create.log" >&2
  rm -f "$create"
  give_up "não foi possível criar o banco de dados Firebird" "$@"
fi
rm -f "$create"

export ZUL_FB_DATABASE="$db_name"
export ZUL_FB_USER="$fb_user"
export ZUL_FB_PASSWORD_FILE="$pwfile"
export ZUL_REQUIRE_FIREBIRD=1
# Stops and starts this run's server again: "$ZUL_FB_CONTROL stop|start".
printf '#!/bin/sh\nexec "%s" --control "$1"\n' "$here/scripts/with-firebird.sh" >"$workdir/control"
chmod 0755 "$workdir/control"
export ZUL_FB_CONTROL="$workdir/control"
echo "with-firebird: Firebird $db_name pronto (servidor pid $fb_pid)" >&2

set +e
"$@"
rc=$?
set -e
exit $rc
