#!/usr/bin/env bash
# Three private MariaDB servers on loopback: a front server with the Spider
# storage engine and two back-end servers its tables are partitioned over,
# for the tests.
#
#   mariaspider.sh start STATE_DIR   each server as tests/mariadbserver.sh
#                                    starts it (the front's conninfo in
#                                    STATE_DIR, the back ends' in
#                                    STATE_DIR/back1 and back2, with the
#                                    front's password); on the front Spider
#                                    and the servers back1 and back2, and a
#                                    second database zarno_plain for data kept
#                                    in one place. STATE_DIR/conninfo gains
#                                    back1_port and back2_port.
#   mariaspider.sh stop STATE_DIR    stop all three and delete their folders
#
# The tables are the caller's to make: on each back end, then on the front
# a Spider table partitioned over them (ENGINE=SPIDER ... PARTITION p0
# COMMENT = 'srv "back1"').
set -euo pipefail

action=${1:?usage: mariaspider.sh start|stop STATE_DIR}
state=${2:?usage: mariaspider.sh start|stop STATE_DIR}
here=$(cd "$(dirname "$0")" && pwd)

setting() { sed -n "s/^$2=//p" "$1/conninfo"; }

# The administrator's client over a server's private socket; the script on stdin.
admin() {
    local socket
    socket=$(setting "$1" socket)
    if [[ $(id -u) -eq 0 ]]; then
        runuser -u mysql -- mariadb --no-defaults --protocol=socket -S "$socket" -u mysql
    else
        mariadb --no-defaults --protocol=socket -S "$socket" -u "$(id -un)"
    fi
}

stop_spider() {
    for back in back1 back2; do
        "$here/mariadbserver.sh" stop "$state/$back"
    done
    "$here/mariadbserver.sh" stop "$state"
}

start_spider() {
    stop_spider
    mkdir -p "$state"
    # One after the other: mariadb-install-db run side by side may clash
    # over its temporary tables in the shared temporary folder.
    "$here/mariadbserver.sh" start "$state/back1" >/dev/null
    "$here/mariadbserver.sh" start "$state/back2" >/dev/null
    "$here/mariadbserver.sh" start "$state" >/dev/null
    local user password dbname
    user=$(setting "$state" user)
    password=$(setting "$state" password)
    dbname=$(setting "$state" dbname)

    local script="INSTALL SONAME 'ha_spider';
CREATE DATABASE zarno_plain CHARACTER SET utf8mb4;
GRANT ALL ON zarno_plain.* TO '$user'@'127.0.0.1';
GRANT ALL ON zarno_plain.* TO '$user'@'localhost';"
    for back in back1 back2; do
        # One password for the user everywhere, so that a test reaches every
        # server with the same login. It travels on standard input only.
        admin "$state/$back" <<<"ALTER USER '$user'@'127.0.0.1' IDENTIFIED BY '$password';
ALTER USER '$user'@'localhost' IDENTIFIED BY '$password';"
        script+="
CREATE SERVER $back FOREIGN DATA WRAPPER mysql OPTIONS (HOST '127.0.0.1',
    PORT $(setting "$state/$back" port), USER '$user', PASSWORD '$password', DATABASE '$dbname');"
    done
    admin "$state" <<<"$script"

    printf 'back1_port=%s\nback2_port=%s\n' "$(setting "$state/back1" port)" \
        "$(setting "$state/back2" port)" >>"$state/conninfo"
    echo "Spider front 127.0.0.1:$(setting "$state" port)," \
        "back ends :$(setting "$state/back1" port) and :$(setting "$state/back2" port)"
}

case "$action" in
start) start_spider ;;
stop) stop_spider ;;
*) echo "usage: mariaspider.sh start|stop STATE_DIR" >&2; exit 2 ;;
esac
