#!/usr/bin/env bash
# Times zarno-export through the PostgreSQL ODBC driver (psqlODBC, through
# unixODBC) against isql on the same DSN, and against psql --csv, on the same
# query over a table of mixed kinds on a private PostgreSQL server
# (tests/pgserver.sh), alternating A B A B, and reports the median wall-time
# ratio and each one's peak resident memory.
#
# The DSN lives in a private ODBCSYSINI folder (tests/odbcdrivers.sh) with
# UseDeclareFetch=1 and Fetch=10000, so that psqlODBC reads through a cursor
# instead of holding the whole result in memory, for both clients. The
# password is in that folder's odbc.ini, never on a command line.
#
#   bench/odbc_bench.sh [BUILD_DIR] [ROWS...]     (default: build 1000000 4000000)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/abcompare.sh" "$@"
trap '"$here/../tests/pgserver.sh" stop "$work/server" >/dev/null; rm -rf "$work"' EXIT

"$here/../tests/pgserver.sh" start "$work/server" >/dev/null
"$here/../tests/odbcdrivers.sh" "$work/odbc" --pg "$work/server" --passwords >/dev/null
export ODBCSYSINI=$work/odbc ODBCINI=$work/odbc/user.odbc.ini
# shellcheck disable=SC1091
source "$work/server/conninfo"
psql_bin="$bindir/psql"
export PGPASSWORD=$password PGPASSFILE=/nonexistent
database="host=$host port=$port dbname=$dbname user=$user"

for rows in "${rows_list[@]}"; do
    "$psql_bin" -q -X -v ON_ERROR_STOP=1 "$database" <<SQL
DROP TABLE IF EXISTS items;
CREATE TABLE items (id bigint PRIMARY KEY, name text, price numeric(10,2),
                    weight double precision, created timestamp, active boolean);
INSERT INTO items
SELECT i, 'Item "' || i || '" ' || chr(19968 + i % 500), round((i * 37 % 1000000) / 100.0, 2),
       i / 7.0, timestamp '2020-09-13 12:26:40' + i * interval '61 seconds', i % 3 = 0
FROM generate_series(1, $rows) i;
VACUUM ANALYZE items;
SQL
    cmd_a=(env LC_ALL=C.UTF-8 "$exporter" -d "odbc:DSN=zarno_pg" -s "$query" -o -)
    # isql reads the statement from standard input; -b: no prompts, -d,: commas.
    cmd_b=(sh -c 'echo "$1" | isql -b -d, zarno_pg' sh "$query")
    ab_compare "rows=$rows" "isql -b (same DSN)"
    cmd_b=("$psql_bin" -X --csv -d "$database" -c "$query")
    ab_compare "rows=$rows" "psql --csv"
done
