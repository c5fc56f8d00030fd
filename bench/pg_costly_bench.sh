#!/usr/bin/env bash
# Times zarno-export against psql --csv on a statement whose cost is the
# server's own work: a GROUP BY over 2,000,000 rows giving 200,000 groups, on
# a private PostgreSQL server (tests/pgserver.sh). Running the statement a
# second time (to count its rows, say) would show at once.
#
#   bench/pg_costly_bench.sh [BUILD_DIR] [ROWS...]     (default: build 2000000)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/abcompare.sh" "$@"
[ $# -gt 1 ] || rows_list=(2000000)
trap '"$here/../tests/pgserver.sh" stop "$work/server" >/dev/null; rm -rf "$work"' EXIT

"$here/../tests/pgserver.sh" start "$work/server" >/dev/null
# shellcheck disable=SC1091
source "$work/server/conninfo"
psql_bin="$bindir/psql"
export PGPASSWORD=$password PGPASSFILE=/nonexistent
database="host=$host port=$port dbname=$dbname user=$user"
statement="SELECT customer, count(*) AS orders, sum(price * qty) AS total, max(d) AS last
           FROM sales GROUP BY customer"

for rows in "${rows_list[@]}"; do
    "$psql_bin" -q -X -v ON_ERROR_STOP=1 "$database" <<SQL
DROP TABLE IF EXISTS sales;
CREATE TABLE sales (id bigint PRIMARY KEY, customer int, price numeric(10,2), qty int, d date);
INSERT INTO sales
SELECT i, i % ($rows / 10), (i % 4000) * 1.25, i % 97, date '2020-01-01' + i % 1500
FROM generate_series(1, $rows) i;
VACUUM ANALYZE sales;
SQL
    cmd_a=(env LC_ALL=C.UTF-8 "$exporter" -d "$database" -s "$statement" -o -)
    cmd_b=("$psql_bin" -X --csv -d "$database" -c "$statement")
    ab_compare "group-by rows=$rows" "psql --csv"
done
