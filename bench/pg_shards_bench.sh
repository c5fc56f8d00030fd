#!/usr/bin/env bash
# Times zarno-export against psql --csv through a coordinator whose table is
# hash-partitioned over two shard servers with postgres_fdw
# (tests/pgshards.sh), alternating A B A B, and reports the median wall-time
# ratio and each one's peak resident memory. `sales` is the common shape of a
# business table: whole numbers, prices, short notes with quotes, dates.
#
#   bench/pg_shards_bench.sh [BUILD_DIR] [ROWS...]   (default: build 1000000)
#   ROUNDS=5 bench/pg_shards_bench.sh ...            (default: 2 rounds, A B A B)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export ROUNDS=${ROUNDS:-2}
[[ $# -gt 1 ]] || set -- "${1:-build}" 1000000
source "$here/abcompare.sh" "$@"
trap '"$here/../tests/pgshards.sh" stop "$work/shards" >/dev/null; rm -rf "$work"' EXIT

"$here/../tests/pgshards.sh" start "$work/shards" >/dev/null
# shellcheck disable=SC1091
source "$work/shards/conninfo"
psql_bin="$bindir/psql"
# Both clients take the password from libpq's environment, never an argument.
export PGPASSWORD=$password PGPASSFILE=/nonexistent
database="host=$host port=$port dbname=$dbname user=$user"
query="SELECT id, name, price, qty, note, d FROM sales"
columns="(id bigint, name text, price double precision, qty int, note text, d date)"

for shard_port in "$shard1_port" "$shard2_port"; do
    "$psql_bin" -q -X -v ON_ERROR_STOP=1 "host=$host port=$shard_port dbname=$dbname user=$user" \
        <<<"DROP TABLE IF EXISTS sales_part; CREATE TABLE sales_part $columns;"
done
for rows in "${rows_list[@]}"; do
    "$psql_bin" -q -X -v ON_ERROR_STOP=1 "$database" <<SQL
DROP TABLE IF EXISTS sales;
CREATE TABLE sales $columns PARTITION BY HASH (id);
CREATE FOREIGN TABLE sales_0 PARTITION OF sales FOR VALUES WITH (MODULUS 2, REMAINDER 0)
    SERVER shard1 OPTIONS (table_name 'sales_part');
CREATE FOREIGN TABLE sales_1 PARTITION OF sales FOR VALUES WITH (MODULUS 2, REMAINDER 1)
    SERVER shard2 OPTIONS (table_name 'sales_part');
INSERT INTO sales
SELECT i, 'Customer ' || (i % 5000), (i % 4000) * 1.25, i % 97,
       'said "ok" on call ' || (i % 13), date '2020-01-01' + i % 1500
FROM generate_series(1, $rows) i;
SQL
    for shard_port in "$shard1_port" "$shard2_port"; do
        "$psql_bin" -q -X "host=$host port=$shard_port dbname=$dbname user=$user" \
            <<<"VACUUM ANALYZE sales_part;"
    done
    cmd_a=(env LC_ALL=C.UTF-8 "$exporter" -d "$database" -s "$query" -o -)
    cmd_b=("$psql_bin" -X --csv -d "$database" -c "$query")
    ab_compare "sharded sales rows=$rows" "psql --csv"
done
