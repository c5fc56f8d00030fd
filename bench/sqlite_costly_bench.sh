#!/usr/bin/env bash
# Times zarno-export against the sqlite3 shell's plain output on statements
# whose cost is the engine's own work (a sort on a column without an index, a
# join), where running the statement a second time would show at once.
#
#   bench/sqlite_costly_bench.sh [BUILD_DIR] [ROWS...]     (default: build 1000000)
set -euo pipefail
source "$(dirname "$0")/abcompare.sh" "$@"
trap 'rm -rf "$work"' EXIT
[ $# -gt 1 ] || rows_list=(1000000)

declare -A statements=(
    [order-by]="SELECT id, name, price, qty, note, d FROM sales ORDER BY note, price DESC"
    [join]="SELECT s.id, c.name, c.city, s.price * s.qty AS total, s.d
            FROM sales s JOIN customers c ON c.id = s.customer WHERE s.qty > 10"
)

for rows in "${rows_list[@]}"; do
    db="$work/costly-$rows.db"
    sqlite3 "$db" <<SQL
CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT, city TEXT);
CREATE TABLE sales (id INTEGER PRIMARY KEY, customer INTEGER, name TEXT, price REAL,
                    qty INTEGER, note TEXT, d DATE);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000)
INSERT INTO customers SELECT i, 'Customer ' || i, 'City ' || (i % 300) FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $rows)
INSERT INTO sales
SELECT i, 1 + (i * 7919) % 50000, 'Item ' || (i % 5000), (i % 4000) * 1.25, i % 97,
       'said "ok" on call ' || (i * 31 % 1013), date('2020-01-01', '+' || (i % 1500) || ' days')
FROM n;
SQL
    for name in order-by join; do
        cmd_a=(env LC_ALL=C.UTF-8 "$exporter" -d "$db" -s "${statements[$name]}" -o -)
        cmd_b=(sqlite3 "$db" "${statements[$name]}")
        ab_compare "$name rows=$rows" "sqlite3"
    done
    rm -f "$db"
done
