#!/usr/bin/env bash
# Times zarno-export against Debian's sqlite3 shell (-json) on the same query
# over a table of mixed kinds, alternating A B A B, and reports the median
# wall-time ratio and each one's peak resident memory.
#
#   bench/sqlite_bench.sh [BUILD_DIR] [ROWS...]     (default: build 1000000 4000000)
set -euo pipefail
source "$(dirname "$0")/abcompare.sh" "$@"
trap 'rm -rf "$work"' EXIT

for rows in "${rows_list[@]}"; do
    db="$work/items-$rows.db"
    sqlite3 "$db" <<SQL
CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT, price DECIMAL(10,2),
                    weight REAL, created TIMESTAMP, active BOOLEAN);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $rows)
INSERT INTO items
SELECT i, 'Item "' || i || '" ' || char(0x4e00 + i % 500), round((i * 37 % 1000000) / 100.0, 2),
       i / 7.0, datetime(1600000000 + i * 61, 'unixepoch'), i % 3 = 0
FROM n;
SQL
    cmd_a=(env LC_ALL=C.UTF-8 "$exporter" -d "$db" -s "$query" -o -)
    cmd_b=(sqlite3 -json "$db" "$query")
    ab_compare "rows=$rows" "sqlite3 -json"
    rm -f "$db"
done
