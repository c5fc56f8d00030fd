#!/usr/bin/env bash
# Times zarno-export against psql --csv on the same query over two tables on
# a private PostgreSQL server (tests/pgserver.sh), alternating A B A B, and
# reports the median wall-time ratio and each one's peak resident memory.
# `items` mixes every kind of cell; `sales` is the common shape of a business
# table: whole numbers, prices, short notes with quotes, dates.
#
#   bench/pg_bench.sh [BUILD_DIR] [ROWS...]     (default: build 1000000 4000000)
#   TABLES="sales" bench/pg_bench.sh ...        (only some of the tables)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/abcompare.sh" "$@"
trap '"$here/../tests/pgserver.sh" stop "$work/server" >/dev/null; rm -rf "$work"' EXIT

"$here/../tests/pgserver.sh" start "$work/server" >/dev/null
# shellcheck disable=SC1091
source "$work/server/conninfo"
psql_bin="$bindir/psql"
# Both clients take the password from libpq's environment, never an argument.
export PGPASSWORD=$password PGPASSFILE=/nonexistent
database="host=$host port=$port dbname=$dbname user=$user"
tables=${TABLES:-items sales}
declare -A queries=(
    [items]="$query"
    [sales]="SELECT id, name, price, qty, note, d FROM sales"
)

for rows in "${rows_list[@]}"; do
    "$psql_bin" -q -X -v ON_ERROR_STOP=1 "$database" <<SQL
DROP TABLE IF EXISTS items;
CREATE TABLE items (id bigint PRIMARY KEY, name text, price numeric(10,2),
                    weight double precision, created timestamp, active boolean);
INSERT INTO items
SELECT i, 'Item "' || i || '" ' || chr(19968 + i % 500), round((i * 37 % 1000000) / 100.0, 2),
       i / 7.0, timestamp '2020-09-13 12:26:40' + i * interval '61 seconds', i % 3 = 0
FROM generate_series(1, $rows) i;
DROP TABLE IF EXISTS sales;
CREATE TABLE sales (id bigint PRIMARY KEY, name text, price double precision, qty int,
                    note text, d date);
INSERT INTO sales
SELECT i, 'Customer ' || (i % 5000), (i % 4000) * 1.25, i % 97,
       'said "ok" on call ' || (i % 13), date '2020-01-01' + i % 1500
FROM generate_series(1, $rows) i;
VACUUM ANALYZE items;
VACUUM ANALYZE sales;
SQL
    for table in $tables; do
        cmd_a=(env LC_ALL=C.UTF-8 "$exporter" -d "$database" -s "${queries[$table]}" -o -)
        cmd_b=("$psql_bin" -X --csv -d "$database" -c "${queries[$table]}")
        ab_compare "$table rows=$rows" "psql --csv"
    done
done
