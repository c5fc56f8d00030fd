#!/usr/bin/env bash
# Times zarno-export against Debian's sqlite3 shell (-json) on the same query
# over two tables, alternating A B A B, and reports the median wall-time ratio
# and each one's peak resident memory. `items` mixes every kind of cell;
# `sales` is the common shape of a business table: whole numbers, prices,
# short notes with quotes, ISO dates.
#
#   bench/sqlite_bench.sh [BUILD_DIR] [ROWS...]     (default: build 1000000 4000000)
#   TABLES="sales" bench/sqlite_bench.sh ...        (only some of the tables)
#   FORMAT=json bench/sqlite_bench.sh ...           (zarno-export writes a .json,
#                                                    .mjs or .csv file instead)
#
# With FORMAT=json the two write the same kind of file, each into a file of
# its own: ROUNDS=2 FORMAT=json bench/sqlite_bench.sh build 1000000 is the
# A B A B comparison of the JSON export.
set -euo pipefail
source "$(dirname "$0")/abcompare.sh" "$@"
trap 'rm -rf "$work"' EXIT
tables=${TABLES:-items sales}
format=${FORMAT:-js}

declare -A queries=(
    [items]="$query"
    [sales]="SELECT id, name, price, qty, note, d FROM sales"
)

for rows in "${rows_list[@]}"; do
    db="$work/bench-$rows.db"
    sqlite3 "$db" <<SQL
CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT, price DECIMAL(10,2),
                    weight REAL, created TIMESTAMP, active BOOLEAN);
CREATE TABLE sales (id INTEGER PRIMARY KEY, name TEXT, price REAL, qty INTEGER, note TEXT, d DATE);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $rows)
INSERT INTO items
SELECT i, 'Item "' || i || '" ' || char(0x4e00 + i % 500), round((i * 37 % 1000000) / 100.0, 2),
       i / 7.0, datetime(1600000000 + i * 61, 'unixepoch'), i % 3 = 0
FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $rows)
INSERT INTO sales
SELECT i, 'Customer ' || (i % 5000), (i % 4000) * 1.25, i % 97,
       'said "ok" on call ' || (i % 13), date('2020-01-01', '+' || (i % 1500) || ' days')
FROM n;
SQL
    for table in $tables; do
        if [ "$format" = js ]; then
            out_a=
            cmd_a=(env LC_ALL=C.UTF-8 "$exporter" -d "$db" -s "${queries[$table]}" -o -)
        else
            out_a=$work/export.$format
            cmd_a=(env LC_ALL=C.UTF-8 "$exporter" -d "$db" -s "${queries[$table]}" -o "$out_a")
        fi
        cmd_b=(sqlite3 -json "$db" "${queries[$table]}")
        ab_compare "$table rows=$rows" "sqlite3 -json"
    done
    rm -f "$db"
done
