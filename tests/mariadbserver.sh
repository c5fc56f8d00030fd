#!/usr/bin/env bash
# A private MariaDB server for the tests and the bench.
#
#   mariadbserver.sh start STATE_DIR   create a data folder in a fresh
#                                      temporary directory, start mariadbd on
#                                      127.0.0.1 at a random free port, create
#                                      one user with a password made up for
#                                      this run, and write STATE_DIR/conninfo
#   mariadbserver.sh stop STATE_DIR    stop that server and delete its folder
#
# STATE_DIR/conninfo holds shell-style lines: host, port, user, password,
# dbname, socket, datadir. Only loopback is listened on; the user needs its
# password. The administrator is the server's own system user, over the private
# socket only. mariadbd refuses to run as root, so under root the server runs
# as the `mysql` user.
set -euo pipefail

action=${1:?usage: mariadbserver.sh start|stop STATE_DIR}
state=${2:?usage: mariadbserver.sh start|stop STATE_DIR}

server_bin=$(command -v mariadbd || echo /usr/sbin/mariadbd)
[[ -x "$server_bin" ]] || { echo "mariadbserver.sh: no mariadbd found" >&2; exit 1; }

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

# The administrator's client: no option file of the machine or of the user.
admin() {
    local dir=$1
    shift
    as_owner mariadb --no-defaults --protocol=socket -S "$dir/mysqld.sock" -u "$(as_owner id -un)" "$@"
}

stop_server() {
    [[ -f "$state/conninfo" ]] || return 0
    local datadir pid
    datadir=$(sed -n 's/^datadir=//p' "$state/conninfo")
    if [[ -n "$datadir" && -d "$datadir" ]]; then
        if [[ -f "$datadir/mysqld.pid" ]]; then
            pid=$(cat "$datadir/mysqld.pid")
            kill "$pid" 2>/dev/null || true
            for _ in $(seq 1 600); do
                kill -0 "$pid" 2>/dev/null || break
                sleep 0.1
            done
        fi
        rm -rf "$datadir"
    fi
    rm -f "$state/conninfo"
}

start_server() {
    stop_server
    mkdir -p "$state"
    local dir password user=zarno_test dbname=zarno_test
    dir=$(mktemp -d "${TMPDIR:-/tmp}/zarno-mariadb.XXXXXX")
    [[ $(id -u) -eq 0 ]] && chown mysql: "$dir"
    password=$(head -c 32 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 24)

    # Temporary tables go into the server's own folder: the names the server
    # gives them are made from its process id, which a server in another
    # process namespace sharing /tmp may have too.
    as_owner env TMPDIR="$dir" mariadb-install-db --no-defaults --datadir="$dir/data" \
        --auth-root-authentication-method=socket \
        --skip-test-db >"$dir/install.log" 2>&1 || { cat "$dir/install.log" >&2; exit 1; }

    local port started=no pid
    for _ in $(seq 1 5); do
        port=$((20000 + RANDOM % 40000))
        port_is_free "$port" || continue
        # Small buffers and no flushing to disk: the tests and the bench need
        # speed, not durability.
        as_owner "$server_bin" --no-defaults --datadir="$dir/data" --bind-address=127.0.0.1 \
            --port="$port" --socket="$dir/mysqld.sock" --pid-file="$dir/mysqld.pid" --tmpdir="$dir" \
            --log-error="$dir/server.log" --innodb-flush-log-at-trx-commit=0 \
            --innodb-buffer-pool-size=256M --innodb-log-file-size=96M --skip-log-bin \
            --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci \
            >/dev/null 2>&1 &
        pid=$!
        for _ in $(seq 1 300); do
            if admin "$dir" -e "SELECT 1" >/dev/null 2>&1; then
                started=yes
                break
            fi
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.2
        done
        [[ $started == yes ]] && break
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    [[ $started == yes ]] || { cat "$dir/server.log" >&2; rm -rf "$dir"; exit 1; }

    # The password travels on standard input, never on a command line.
    admin "$dir" <<EOF
CREATE DATABASE $dbname CHARACTER SET utf8mb4;
CREATE USER '$user'@'127.0.0.1' IDENTIFIED BY '$password';
CREATE USER '$user'@'localhost' IDENTIFIED BY '$password';
GRANT ALL ON $dbname.* TO '$user'@'127.0.0.1';
GRANT ALL ON $dbname.* TO '$user'@'localhost';
EOF
    umask 077
    cat >"$state/conninfo" <<EOF
host=127.0.0.1
port=$port
user=$user
password=$password
dbname=$dbname
socket=$dir/mysqld.sock
datadir=$dir
EOF
    echo "MariaDB running on 127.0.0.1:$port (data in $dir)"
}

case "$action" in
start) start_server ;;
stop) stop_server ;;
*) echo "usage: mariadbserver.sh start|stop STATE_DIR" >&2; exit 2 ;;
esac
