#!/usr/bin/env bash
# Times zarno-export against Debian's sqlite3 shell (-json) on the same query
# over a table of mixed kinds, alternating A B A B, and reports the median
# wall-time ratio and each one's peak resident memory.
#
#   bench/sqlite_bench.sh [BUILD_DIR] [ROWS...]     (default: build 1000000 4000000)
set -euo pipefail
build=${1:-build}
shift || true
rows_list=("$@")
[ ${#rows_list[@]} -gt 0 ] || rows_list=(1000000 4000000)
exporter=$(realpath "$build/bin/zarno-export")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rounds=${ROUNDS:-5}
query="SELECT id, name, price, weight, created, active FROM items"

measure() { # measure OUT_FILE COMMAND... -> prints "seconds peak_kib"
    local out=$1
    shift
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" >"$out"
    cat "$work/time"
}

median() { sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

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
    : >"$work/ratios"
    : >"$work/zarno_mem"
    : >"$work/sqlite_mem"
    for ((round = 0; round < rounds; ++round)); do
        read -r zt zm < <(LC_ALL=C.UTF-8 measure "$work/out.js" "$exporter" -d "$db" -s "$query" -o -)
        read -r st sm < <(measure "$work/out.json" sqlite3 -json "$db" "$query")
        echo "$zt $st" | awk '{print $1 / $2}' >>"$work/ratios"
        echo "$zm" >>"$work/zarno_mem"
        echo "$sm" >>"$work/sqlite_mem"
        echo "rows=$rows round=$round zarno-export ${zt}s ${zm}KiB  sqlite3 -json ${st}s ${sm}KiB"
    done
    printf 'rows=%s  median wall-time ratio zarno-export / sqlite3 -json: %s\n' \
        "$rows" "$(median <"$work/ratios")"
    printf 'rows=%s  peak RSS: zarno-export %s MiB, sqlite3 -json %s MiB\n' "$rows" \
        "$(sort -g "$work/zarno_mem" | tail -1 | awk '{printf "%.1f", $1/1024}')" \
        "$(sort -g "$work/sqlite_mem" | tail -1 | awk '{printf "%.1f", $1/1024}')"
    rm -f "$db" "$work/out.js" "$work/out.json"
done
