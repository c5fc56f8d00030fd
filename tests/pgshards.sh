#!/usr/bin/env bash
# Three private PostgreSQL servers on loopback: a coordinator and two shards
# that it reaches through postgres_fdw, for the tests and the bench.
#
#   pgshards.sh start STATE_DIR   each server as tests/pgserver.sh starts it
#                                 (the coordinator's conninfo in STATE_DIR, the
#                                 shards' in STATE_DIR/shard1 and shard2, with
#                                 the coordinator's password); on the
#                                 coordinator postgres_fdw, the foreign
#                                 servers shard1 and shard2 owned by the test
#                                 role, its user mappings, and a second
#                                 database zarno_plain of its own for data
#                                 kept in one place. STATE_DIR/conninfo gains
#                                 shard1_port and shard2_port.
#   pgshards.sh stop STATE_DIR    stop all three and delete their directories
#
# The tables are the caller's to make: on each shard, then on the
# coordinator a partitioned table whose partitions are foreign tables
# (CREATE FOREIGN TABLE ... PARTITION OF ... SERVER shard1).
set -euo pipefail

action=${1:?usage: pgshards.sh start|stop STATE_DIR}
state=${2:?usage: pgshards.sh start|stop STATE_DIR}
here=$(cd "$(dirname "$0")" && pwd)

as_owner() {
    if [[ $(id -u) -eq 0 ]]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

setting() { sed -n "s/^$2=//p" "$1/conninfo"; }

# psql as the superuser over a server's private socket; the script on stdin.
superuser_sql() {
    local dir=$1 dbname=$2
    as_owner "$(setting "$dir" bindir)/psql" -q -X -v ON_ERROR_STOP=1 \
        -h "$(setting "$dir" datadir)" -p "$(setting "$dir" port)" -U postgres -d "$dbname" >/dev/null
}

stop_shards() {
    for shard in shard1 shard2; do
        "$here/pgserver.sh" stop "$state/$shard"
    done
    "$here/pgserver.sh" stop "$state"
}

start_shards() {
    stop_shards
    mkdir -p "$state"
    "$here/pgserver.sh" start "$state" >/dev/null
    local user password dbname
    user=$(setting "$state" user)
    password=$(setting "$state" password)
    dbname=$(setting "$state" dbname)
    # The shards start side by side; each takes as long as the coordinator.
    "$here/pgserver.sh" start "$state/shard1" >/dev/null &
    local first=$!
    "$here/pgserver.sh" start "$state/shard2" >/dev/null
    wait "$first"

    local script="CREATE EXTENSION postgres_fdw;
GRANT USAGE ON FOREIGN DATA WRAPPER postgres_fdw TO $user;
CREATE DATABASE zarno_plain OWNER $user;"
    for shard in shard1 shard2; do
        # One password for the role everywhere, so that a test reaches every
        # server with the same login. It travels on standard input only.
        superuser_sql "$state/$shard" postgres <<<"ALTER ROLE $user PASSWORD '$password';"
        # Rows go to the shards a thousand at a time, and come back ten thousand.
        script+="
CREATE SERVER $shard FOREIGN DATA WRAPPER postgres_fdw
    OPTIONS (host '127.0.0.1', port '$(setting "$state/$shard" port)', dbname '$dbname',
             batch_size '1000', fetch_size '10000');
ALTER SERVER $shard OWNER TO $user;
CREATE USER MAPPING FOR $user SERVER $shard OPTIONS (user '$user', password '$password');"
    done
    superuser_sql "$state" "$dbname" <<<"$script"

    printf 'shard1_port=%s\nshard2_port=%s\n' "$(setting "$state/shard1" port)" \
        "$(setting "$state/shard2" port)" >>"$state/conninfo"
    echo "coordinator 127.0.0.1:$(setting "$state" port)," \
        "shards :$(setting "$state/shard1" port) and :$(setting "$state/shard2" port)"
}

case "$action" in
start) start_shards ;;
stop) stop_shards ;;
*) echo "usage: pgshards.sh start|stop STATE_DIR" >&2; exit 2 ;;
esac
