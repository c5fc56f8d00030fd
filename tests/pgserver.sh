#!/usr/bin/env bash
# A private PostgreSQL server for the tests and the bench.
#
#   pgserver.sh start STATE_DIR   initdb in a fresh temporary directory, start
#                                 the server on 127.0.0.1 at a random free
#                                 port, create one role with a password made
#                                 up for this run, and write STATE_DIR/conninfo
#   pgserver.sh restart STATE_DIR stop that server and start it again, as
#                                 it was (same port, data and role)
#   pgserver.sh stop STATE_DIR    stop that server and delete its directory
#
# STATE_DIR/conninfo holds shell-style lines: host, port, user, password,
# dbname, bindir, datadir. Only loopback is listened on; password (scram)
# authentication is required over TCP. The server refuses to run as root, so
# under root the server runs as the `postgres` user.
set -euo pipefail

action=${1:?usage: pgserver.sh start|restart|stop STATE_DIR}
state=${2:?usage: pgserver.sh start|restart|stop STATE_DIR}

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [[ -z "$bindir" ]]; then
    bindir=$(dirname "$(command -v pg_ctl || command -v initdb || echo /nonexistent/x)")
fi
[[ -x "$bindir/initdb" ]] || { echo "pgserver.sh: no initdb found" >&2; exit 1; }

as_owner() {
    if [[ $(id -u) -eq 0 ]]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

port_is_free() {
    ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

stop_server() {
    [[ -f "$state/conninfo" ]] || return 0
    local datadir
    datadir=$(sed -n 's/^datadir=//p' "$state/conninfo")
    if [[ -n "$datadir" && -d "$datadir" ]]; then
        as_owner "$bindir/pg_ctl" -D "$datadir/data" -m fast -w stop >/dev/null 2>&1 || true
        rm -rf "$datadir"
    fi
    rm -f "$state/conninfo"
}

restart_server() {
    local datadir
    datadir=$(sed -n 's/^datadir=//p' "$state/conninfo")
    as_owner "$bindir/pg_ctl" -D "$datadir/data" -l "$datadir/server.log" -m fast -w -t 60 \
        restart >/dev/null
}

start_server() {
    stop_server
    mkdir -p "$state"
    local dir password user=zarno_test dbname=zarno_test
    dir=$(mktemp -d "${TMPDIR:-/tmp}/zarno-pg.XXXXXX")
    [[ $(id -u) -eq 0 ]] && chown postgres: "$dir"
    password=$(head -c 32 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 24)

    as_owner "$bindir/initdb" -D "$dir/data" -U postgres --auth-local=trust \
        --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
        { cat "$dir/initdb.log" >&2; exit 1; }
    # Only this machine's loopback, and a socket in the private directory.
    cat >"$dir/data/pg_hba.conf" <<EOF
local all postgres trust
host all all 127.0.0.1/32 scram-sha-256
EOF

    local port started=no
    for _ in $(seq 1 20); do
        port=$((20000 + RANDOM % 40000))
        port_is_free "$port" || continue
        if as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
            -o "-c listen_addresses=127.0.0.1 -p $port -c unix_socket_directories=$dir -c fsync=off" \
            start >/dev/null 2>&1; then
            started=yes
            break
        fi
    done
    [[ $started == yes ]] || { cat "$dir/server.log" >&2; rm -rf "$dir"; exit 1; }

    # The password travels on standard input, never on a command line.
    as_owner "$bindir/psql" -q -X -v ON_ERROR_STOP=1 -h "$dir" -p "$port" -U postgres \
        -d postgres >/dev/null <<EOF
CREATE ROLE $user LOGIN PASSWORD '$password';
CREATE DATABASE $dbname OWNER $user;
EOF
    umask 077
    cat >"$state/conninfo" <<EOF
host=127.0.0.1
port=$port
user=$user
password=$password
dbname=$dbname
bindir=$bindir
datadir=$dir
EOF
    echo "PostgreSQL running on 127.0.0.1:$port (data in $dir)"
}

case "$action" in
start) start_server ;;
restart) restart_server ;;
stop) stop_server ;;
*) echo "usage: pgserver.sh start|restart|stop STATE_DIR" >&2; exit 2 ;;
esac
