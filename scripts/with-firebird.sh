#!/usr/bin/env bash
# Runs COMMAND... with a private Firebird 3 server: installs it when missing, starts it as the
# firebird user, creates a fresh database with the schema, exports
#   ZUL_FB_DATABASE (host/port:path), ZUL_FB_USER, ZUL_FB_PASSWORD_FILE (0600), ZUL_REQUIRE_FIREBIRD=1
# runs the command, stops the server by its process id and returns the command's exit code.
# Outside CI a server that cannot be installed or started only earns a loud warning and the
# command runs without it; with CI=true that is a failure. When ZUL_FB_DATABASE, ZUL_FB_USER and
# ZUL_FB_PASSWORD_FILE are already set, that server is used and nothing is installed or started.
# One server runs per machine at a time (port 3050, /run/firebird3.0): a second concurrent run
# finds the port taken and goes on without Firebird (fails with CI=true).
# Each run sets a fresh SYSDBA password in the installed server's security database.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
[ $# -gt 0 ] || { echo "usage: $0 COMMAND..." >&2; exit 2; }

# A server named by the caller is used as it is.
if [ -n "${ZUL_FB_DATABASE:-}" ] && [ -n "${ZUL_FB_USER:-}" ] && [ -n "${ZUL_FB_PASSWORD_FILE:-}" ]; then
  export ZUL_REQUIRE_FIREBIRD=1
  exec "$@"
fi

port=3050
fb_user=${ZUL_FB_ADMIN:-SYSDBA}
ci=${CI:-false}

run_without() {
  unset ZUL_FB_DATABASE ZUL_FB_USER ZUL_FB_PASSWORD_FILE ZUL_REQUIRE_FIREBIRD
  "$@"
}

give_up() {
  local why=$1
  shift
  if [ "$ci" = true ]; then
    echo "with-firebird: ERROR: $why" >&2
    exit 1
  fi
  {
    echo "=================================================================="
    echo "with-firebird: WARNING: $why"
    echo "with-firebird: running WITHOUT Firebird; its tests will be SKIPPED"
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

workdir=$(mktemp -d /tmp/zul-firebird.XXXXXX)
chmod 0700 "$workdir"
fb_pid=
cleanup() {
  if [ -n "$fb_pid" ] && kill -0 "$fb_pid" 2>/dev/null; then
    as_root kill -TERM "$fb_pid" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$fb_pid" 2>/dev/null || break; sleep 0.1; done
  fi
  [ -n "${dbdir:-}" ] && as_root rm -rf "$dbdir" 2>/dev/null || true
  rm -rf "$workdir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A password for this run only; it goes to files readable by their owner and never to the output.
password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 20)
pwfile="$workdir/password"
( umask 077; printf '%s\n' "$password" > "$pwfile" )

installed() { dpkg-query -W -f='${Status}' firebird3.0-server 2>/dev/null | grep -q 'install ok installed' \
  && command -v isql-fb >/dev/null 2>&1; }

if ! installed; then
  echo "with-firebird: installing firebird3.0-server" >&2
  if ! as_root true; then give_up "Firebird is not installed and there is no root to install it" "$@"; fi
  preseed="$workdir/preseed"
  ( umask 077
    printf 'firebird3.0-server shared/firebird/sysdba_password/first_install password %s\n' "$password"
    printf 'firebird3.0-server shared/firebird/sysdba_password/new_password password %s\n' "$password"
  ) > "$preseed"
  as_root debconf-set-selections "$preseed" || give_up "debconf-set-selections failed" "$@"
  rm -f "$preseed"
  if ! as_root env DEBIAN_FRONTEND=noninteractive "$here/scripts/install-deps.sh" test >&2; then
    give_up "Firebird could not be installed" "$@"
  fi
  installed || give_up "Firebird could not be installed" "$@"
fi

# Whatever password an earlier install left: set this run's one in the security database
# (embedded access, before the server starts, so no old password is needed; the script goes on
# stdin because the firebird user cannot read this run's private folder).
sec_db=/var/lib/firebird/3.0/system/security3.fdb
[ -e "$sec_db" ] || give_up "no Firebird security database at $sec_db" "$@"
sql="$workdir/setpw.sql"
( umask 077
  printf "CREATE OR ALTER USER %s PASSWORD '%s' USING PLUGIN Srp;\nCOMMIT;\n" "$fb_user" "$password"
) > "$sql"
if ! as_root setpriv --reuid=firebird --regid=firebird --init-groups \
     env ISC_USER= ISC_PASSWORD= isql-fb -q -user "$fb_user" "$sec_db" <"$sql" >"$workdir/setpw.log" 2>&1; then
  cat "$workdir/setpw.log" >&2
  give_up "could not set the Firebird password for this run" "$@"
fi
rm -f "$sql"

if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  give_up "something already listens on 127.0.0.1:$port (not starting a second server)" "$@"
fi

as_root install -d -m 0770 -o firebird -g firebird /run/firebird3.0 || give_up "cannot create /run/firebird3.0" "$@"
# Started directly (not through a shell function, which would fork a subshell) so that $! is the
# server itself, or sudo, which passes the TERM on.
launcher=()
[ "$(id -u)" -eq 0 ] || launcher=(sudo -n)
"${launcher[@]}" setpriv --reuid=firebird --regid=firebird --init-groups /usr/sbin/firebird \
  >"$workdir/server.log" 2>&1 &
fb_pid=$!
up=false
for _ in $(seq 1 100); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then up=true; break; fi
  kill -0 "$fb_pid" 2>/dev/null || break
  sleep 0.1
done
$up || { cat "$workdir/server.log" >&2; give_up "Firebird did not start on 127.0.0.1:$port" "$@"; }

dbdir=$(mktemp -d /var/tmp/zul-fbdb.XXXXXX)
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
  give_up "could not create the Firebird database" "$@"
fi
rm -f "$create"

export ZUL_FB_DATABASE="$db_name"
export ZUL_FB_USER="$fb_user"
export ZUL_FB_PASSWORD_FILE="$pwfile"
export ZUL_REQUIRE_FIREBIRD=1
echo "with-firebird: Firebird $db_name ready (server pid $fb_pid)" >&2

set +e
"$@"
rc=$?
set -e
exit $rc
