#!/usr/bin/env bash
# A private PostgreSQL primary with a hot-standby replica and a PgBouncer in
# transaction pooling mode in front of the primary, for the tests.
#
#   pgcluster.sh start STATE_DIR   the primary as tests/pgserver.sh starts it;
#                                  a streaming replica made with pg_basebackup;
#                                  PgBouncer; each on 127.0.0.1 at a random
#                                  free port. STATE_DIR/conninfo gains
#                                  replica_port and pooler_port.
#   pgcluster.sh stop STATE_DIR    stop all three and delete their directory
set -euo pipefail

action=${1:?usage: pgcluster.sh start|stop STATE_DIR}
state=${2:?usage: pgcluster.sh start|stop STATE_DIR}
here=$(cd "$(dirname "$0")" && pwd)
pgbouncer_bin=$(command -v pgbouncer || echo /usr/sbin/pgbouncer)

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

free_port() {
    local port
    for _ in $(seq 1 50); do
        port=$((20000 + RANDOM % 40000))
        if port_is_free "$port"; then
            echo "$port"
            return 0
        fi
    done
    echo "pgcluster.sh: no free port" >&2
    return 1
}

setting() { sed -n "s/^$1=//p" "$state/conninfo"; }

stop_cluster() {
    [[ -f "$state/conninfo" ]] || return 0
    local datadir bindir
    datadir=$(setting datadir)
    bindir=$(setting bindir)
    if [[ -n "$datadir" && -d "$datadir" ]]; then
        if [[ -f "$datadir/pgbouncer.pid" ]]; then
            kill "$(cat "$datadir/pgbouncer.pid")" 2>/dev/null || true
        fi
        if [[ -d "$datadir/replica" ]]; then
            as_owner "$bindir/pg_ctl" -D "$datadir/replica" -m fast -w stop >/dev/null 2>&1 || true
        fi
    fi
    "$here/pgserver.sh" stop "$state"
}

start_cluster() {
    stop_cluster
    "$here/pgserver.sh" start "$state" >/dev/null
    local datadir bindir port user password replica_port pooler_port
    datadir=$(setting datadir)
    bindir=$(setting bindir)
    port=$(setting port)
    user=$(setting user)
    password=$(setting password)

    # Replication through the private socket only.
    echo "local replication postgres trust" >>"$datadir/data/pg_hba.conf"
    as_owner "$bindir/pg_ctl" -D "$datadir/data" reload >/dev/null
    as_owner "$bindir/pg_basebackup" -h "$datadir" -p "$port" -U postgres -D "$datadir/replica" -c fast \
        -R -X stream >"$datadir/basebackup.log" 2>&1 || { cat "$datadir/basebackup.log" >&2; exit 1; }
    replica_port=$(free_port)
    as_owner "$bindir/pg_ctl" -D "$datadir/replica" -l "$datadir/replica.log" -w -t 60 \
        -o "-c listen_addresses=127.0.0.1 -p $replica_port -c unix_socket_directories=$datadir -c hot_standby=on" \
        start >/dev/null 2>&1 || { cat "$datadir/replica.log" >&2; exit 1; }

    pooler_port=$(free_port)
    # The password file is private to this run's directory, readable only by its owner.
    (umask 077 && printf '"%s" "%s"\n' "$user" "$password" >"$datadir/userlist.txt")
    cat >"$datadir/pgbouncer.ini" <<EOF
[databases]
* = host=127.0.0.1 port=$port

[pgbouncer]
listen_addr = 127.0.0.1
listen_port = $pooler_port
unix_socket_dir =
auth_type = scram-sha-256
auth_file = $datadir/userlist.txt
pool_mode = transaction
default_pool_size = 2
logfile = $datadir/pgbouncer.log
pidfile = $datadir/pgbouncer.pid
EOF
    [[ $(id -u) -eq 0 ]] && chown postgres: "$datadir/userlist.txt" "$datadir/pgbouncer.ini"
    as_owner "$pgbouncer_bin" -d "$datadir/pgbouncer.ini" >/dev/null 2>&1 ||
        { cat "$datadir/pgbouncer.log" >&2; exit 1; }
    for _ in $(seq 1 100); do
        port_is_free "$pooler_port" || break
        sleep 0.1
    done

    printf 'replica_port=%s\npooler_port=%s\n' "$replica_port" "$pooler_port" >>"$state/conninfo"
    echo "primary 127.0.0.1:$port, replica :$replica_port, PgBouncer :$pooler_port"
}

case "$action" in
start) start_cluster ;;
stop) stop_cluster ;;
*) echo "usage: pgcluster.sh start|stop STATE_DIR" >&2; exit 2 ;;
esac
