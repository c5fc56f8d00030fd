#!/usr/bin/env bash
# Debian's ODBC drivers, registered in a private ODBCSYSINI folder for the
# tests and the bench; /etc/odbcinst.ini and /etc/odbc.ini are never read or
# written.
#
#   odbcdrivers.sh SYSINI_DIR [--pg STATE_DIR] [--mariadb STATE_DIR] [--passwords]
#
# writes SYSINI_DIR/odbcinst.ini with the drivers "PostgreSQL Unicode"
# (odbc-postgresql), "MariaDB Unicode" (odbc-mariadb) and "SQLite3"
# (libsqliteodbc), the names Debian's own packages register them under, and
# SYSINI_DIR/odbc.ini with a DSN for each private server whose state folder
# (tests/pgserver.sh, tests/mariadbserver.sh) is given: zarno_pg and
# zarno_maria, their streaming settings on. The DSNs hold no password unless
# --passwords asks for it (the bench, whose isql would otherwise take it on
# its command line). SYSINI_DIR/user.odbc.ini is empty: pointing ODBCINI at it
# keeps the tester's ~/.odbc.ini out.
#
# Use it as isql does:
#   ODBCSYSINI=SYSINI_DIR ODBCINI=SYSINI_DIR/user.odbc.ini isql -v zarno_pg
set -euo pipefail

usage="usage: odbcdrivers.sh SYSINI_DIR [--pg STATE_DIR] [--mariadb STATE_DIR] [--passwords]"
dir=${1:?$usage}
shift
pg_state='' maria_state='' passwords=no
while [[ $# -gt 0 ]]; do
    case "$1" in
    --pg) pg_state=${2:?$usage}; shift 2 ;;
    --mariadb) maria_state=${2:?$usage}; shift 2 ;;
    --passwords) passwords=yes; shift ;;
    *) echo "$usage" >&2; exit 2 ;;
    esac
done

# The driver's library: where its package put it, else in the multiarch
# library folder the packages use.
find_driver() {
    local package=$1 library=$2 path arch
    path=$(dpkg -L "$package" 2>/dev/null | grep "/$library\$" | head -n 1 || true)
    if [[ -z "$path" ]]; then
        arch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null ||
               gcc -print-multiarch 2>/dev/null || true)
        for candidate in "/usr/lib/$arch/odbc/$library" "/usr/lib/odbc/$library" \
            "/usr/lib64/$library" "/usr/lib/$library"; do
            [[ -f "$candidate" ]] && { path=$candidate; break; }
        done
    fi
    [[ -n "$path" && -f "$path" ]] ||
        { echo "odbcdrivers.sh: $library not found: install $package" >&2; exit 1; }
    echo "$path"
}

conninfo_value() { sed -n "s/^$2=//p" "$1/conninfo"; }

pg_driver=$(find_driver odbc-postgresql psqlodbcw.so)
maria_driver=$(find_driver odbc-mariadb libmaodbc.so)
sqlite_driver=$(find_driver libsqliteodbc libsqlite3odbc.so)

mkdir -p "$dir"
chmod 700 "$dir"
umask 077
cat >"$dir/odbcinst.ini" <<EOF
[PostgreSQL Unicode]
Description=PostgreSQL ODBC driver (Unicode)
Driver=$pg_driver
UsageCount=1

[MariaDB Unicode]
Description=MariaDB Connector/ODBC
Driver=$maria_driver
UsageCount=1

[SQLite3]
Description=SQLite3 ODBC driver
Driver=$sqlite_driver
UsageCount=1
EOF

: >"$dir/odbc.ini"
if [[ -n "$pg_state" ]]; then
    [[ -f "$pg_state/conninfo" ]] || { echo "odbcdrivers.sh: no $pg_state/conninfo" >&2; exit 1; }
    # UseDeclareFetch reads the rows through a cursor, Fetch at a time:
    # without it psqlODBC holds the whole result in memory.
    cat >>"$dir/odbc.ini" <<EOF
[zarno_pg]
Description=The tests' private PostgreSQL server
Driver=PostgreSQL Unicode
Servername=$(conninfo_value "$pg_state" host)
Port=$(conninfo_value "$pg_state" port)
Database=$(conninfo_value "$pg_state" dbname)
UseDeclareFetch=1
Fetch=10000
EOF
    [[ $passwords == yes ]] && cat >>"$dir/odbc.ini" <<EOF
Username=$(conninfo_value "$pg_state" user)
Password=$(conninfo_value "$pg_state" password)
EOF
    echo >>"$dir/odbc.ini"
fi
if [[ -n "$maria_state" ]]; then
    [[ -f "$maria_state/conninfo" ]] ||
        { echo "odbcdrivers.sh: no $maria_state/conninfo" >&2; exit 1; }
    # NO_CACHE with a forward-only cursor streams the rows instead of
    # storing the whole result first.
    cat >>"$dir/odbc.ini" <<EOF
[zarno_maria]
Description=The tests' private MariaDB server
Driver=MariaDB Unicode
Server=$(conninfo_value "$maria_state" host)
Port=$(conninfo_value "$maria_state" port)
Database=$(conninfo_value "$maria_state" dbname)
NO_CACHE=1
FORWARDONLY=1
EOF
    [[ $passwords == yes ]] && cat >>"$dir/odbc.ini" <<EOF
User=$(conninfo_value "$maria_state" user)
Password=$(conninfo_value "$maria_state" password)
EOF
    echo >>"$dir/odbc.ini"
fi
: >"$dir/user.odbc.ini"
echo "ODBC drivers registered in $dir"
