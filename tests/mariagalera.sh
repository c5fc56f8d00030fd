#!/usr/bin/env bash
# A private three-node MariaDB Galera cluster on loopback, for the tests.
#
#   mariagalera.sh start STATE_DIR   one node made as tests/mariadbserver.sh
#                                    makes a server (a user with a password
#                                    made up for this run), its data copied
#                                    for the other two, then all three
#                                    started as one cluster, each with ports
#                                    of its own on 127.0.0.1; writes
#                                    STATE_DIR/conninfo (the first node's
#                                    address, node2_port and node3_port, and
#                                    nodeN_pidfile of each)
#   mariagalera.sh stop STATE_DIR    stop the nodes and delete their folder
#
# A node may be stopped by a test (kill of the process in its pid file); stop
# cleans up after it all the same.
set -euo pipefail

action=${1:?usage: mariagalera.sh start|stop STATE_DIR}
state=${2:?usage: mariagalera.sh start|stop STATE_DIR}

server_bin=$(command -v mariadbd || echo /usr/sbin/mariadbd)
provider=$(ls /usr/lib/galera/libgalera_smm.so /usr/lib/libgalera_smm.so 2>/dev/null | head -n 1)
[[ -n "$provider" ]] || { echo "mariagalera.sh: no Galera provider (galera-4) found" >&2; exit 1; }

as_owner() {
    if [[ $(id -u) -eq 0 ]]; then
        runuser -u mysql -- "$@"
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
        if port_is_free "$port" && port_is_free $((port + 1)); then
            echo "$port"
            return 0
        fi
    done
    echo "mariagalera.sh: no free port" >&2
    return 1
}

admin() {
    local node=$1
    shift
    as_owner mariadb --no-defaults --protocol=socket -S "$node/mysqld.sock" -u "$(as_owner id -un)" "$@"
}

stop_node() {
    local node=$1 pid
    [[ -f "$node/mysqld.pid" ]] || return 0
    pid=$(cat "$node/mysqld.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 600); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    rm -f "$node/mysqld.pid"
}

stop_cluster() {
    [[ -f "$state/conninfo" ]] || return 0
    local datadir
    datadir=$(sed -n 's/^datadir=//p' "$state/conninfo")
    if [[ -n "$datadir" && -d "$datadir" ]]; then
        # The last to stop last, so that it could start the cluster again.
        for n in 3 2 1; do
            stop_node "$datadir/node$n"
        done
        rm -rf "$datadir"
    fi
    rm -f "$state/conninfo"
}

# start_node N [--wsrep-new-cluster]: waits until the node is synced.
start_node() {
    local n=$1 node="$dir/node$1"
    shift
    as_owner "$server_bin" --no-defaults --datadir="$node/data" --bind-address=127.0.0.1 \
        --port="${sql_port[$n]}" --socket="$node/mysqld.sock" --pid-file="$node/mysqld.pid" \
        --tmpdir="$node" --log-error="$node/server.log" --skip-log-bin \
        --innodb-buffer-pool-size=64M --innodb-flush-log-at-trx-commit=0 \
        --innodb-autoinc-lock-mode=2 --binlog-format=ROW \
        --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci \
        --wsrep-on=ON --wsrep-provider="$provider" --wsrep-cluster-name=zarno_test \
        --wsrep-cluster-address="gcomm://$cluster_address" --wsrep-node-name="node$n" \
        --wsrep-node-address="127.0.0.1:${galera_port[$n]}" --wsrep-sst-method=rsync \
        --wsrep-sst-receive-address="127.0.0.1:${sst_port[$n]}" \
        --wsrep-provider-options="gmcast.listen_addr=tcp://127.0.0.1:${galera_port[$n]};ist.recv_addr=127.0.0.1:$((galera_port[n] + 1));gcache.size=32M;pc.wait_prim_timeout=PT30S" \
        "$@" >/dev/null 2>&1 &
    local pid=$!
    for _ in $(seq 1 600); do
        if [[ $(admin "$node" -N -e "SHOW STATUS LIKE 'wsrep_local_state_comment'" 2>/dev/null |
            cut -f2) == Synced ]]; then
            return 0
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.2
    done
    cat "$node/server.log" >&2
    exit 1
}

start_cluster() {
    stop_cluster
    mkdir -p "$state"
    local password user=zarno_test dbname=zarno_test
    dir=$(mktemp -d "${TMPDIR:-/tmp}/zarno-galera.XXXXXX")
    password=$(head -c 32 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 24)
    declare -g -a sql_port galera_port sst_port
    for n in 1 2 3; do
        mkdir -p "$dir/node$n"
        sql_port[n]=$(free_port)
        galera_port[n]=$(free_port)
        sst_port[n]=$(free_port)
    done
    cluster_address="127.0.0.1:${galera_port[1]},127.0.0.1:${galera_port[2]},127.0.0.1:${galera_port[3]}"
    [[ $(id -u) -eq 0 ]] && chown -R mysql: "$dir"
    # Written before the nodes start, so that stop finds them whatever happens.
    umask 077
    cat >"$state/conninfo" <<EOF
host=127.0.0.1
port=${sql_port[1]}
user=$user
password=$password
dbname=$dbname
datadir=$dir
node2_port=${sql_port[2]}
node3_port=${sql_port[3]}
node1_pidfile=$dir/node1/mysqld.pid
node2_pidfile=$dir/node2/mysqld.pid
node3_pidfile=$dir/node3/mysqld.pid
EOF
    umask 022

    # The first node alone makes the data, the user and the database.
    as_owner env TMPDIR="$dir/node1" mariadb-install-db --no-defaults --datadir="$dir/node1/data" \
        --auth-root-authentication-method=socket --skip-test-db >"$dir/install.log" 2>&1 ||
        { cat "$dir/install.log" >&2; exit 1; }
    start_node 1 --wsrep-new-cluster
    # The password travels on standard input, never on a command line.
    admin "$dir/node1" <<EOF
CREATE DATABASE $dbname CHARACTER SET utf8mb4;
CREATE USER '$user'@'127.0.0.1' IDENTIFIED BY '$password';
GRANT ALL ON $dbname.* TO '$user'@'127.0.0.1';
EOF
    stop_node "$dir/node1"
    # The others start from a copy of its data, in the same state: they join
    # without a state transfer.
    for n in 2 3; do
        as_owner cp -a "$dir/node1/data" "$dir/node$n/data"
    done
    start_node 1 --wsrep-new-cluster
    start_node 2
    start_node 3
    echo "Galera nodes on 127.0.0.1:${sql_port[1]}, :${sql_port[2]} and :${sql_port[3]} (data in $dir)"
}

case "$action" in
start) start_cluster ;;
stop) stop_cluster ;;
*) echo "usage: mariagalera.sh start|stop STATE_DIR" >&2; exit 2 ;;
esac
