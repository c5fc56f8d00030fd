#!/usr/bin/env bash
# The window, headless, on the bench table of mixed kinds in SQLite:
#  1. for each row count: time to the first rows, time until the last row is
#     shown after Ctrl+End, and peak resident memory (median of ROUNDS runs);
#  2. for the largest: the window's export against zarno-export on the same
#     query, alternating A B A B, with the median ratio.
#
#   bench/window_bench.sh [BUILD_DIR] [ROWS...]     (default: build 1000 1000000)
set -euo pipefail
build=${1:-build}
shift || true
rows_list=("$@")
[ ${#rows_list[@]} -gt 0 ] || rows_list=(1000 1000000)
bench=$(realpath "$build/bin/zarno-windowbench")
exporter=$(realpath "$build/bin/zarno-export")
rounds=${ROUNDS:-5}
query="SELECT id, name, price, weight, created, active FROM items"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen

median() { sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
field() { awk -v k="$1" '{for (i = 1; i < NF; ++i) if ($i == k) print $(i + 1)}'; }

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
    : >"$work/grid"
    for ((round = 0; round < rounds; ++round)); do
        /usr/bin/time -f 'peak_kib %M' -o "$work/time" "$bench" grid "$db" "$query" >"$work/out"
        echo "$(cat "$work/out") $(cat "$work/time")" | tee -a "$work/grid"
    done
    printf 'rows=%s  median: first rows %s ms, last row shown %s ms (%s ms after Ctrl+End), ' \
        "$rows" "$(field first_rows_ms <"$work/grid" | median)" \
        "$(field last_row_ms <"$work/grid" | median)" \
        "$(field last_row_after_jump_ms <"$work/grid" | median)"
    printf 'peak RSS %s MiB, RSS idle %s / at last row %s / closed %s MiB\n' \
        "$(field peak_kib <"$work/grid" | median | awk '{printf "%.1f", $1 / 1024}')" \
        "$(field rss_idle_mib <"$work/grid" | median)" \
        "$(field rss_at_last_row_mib <"$work/grid" | median)" \
        "$(field rss_closed_mib <"$work/grid" | median)"
done

# The export: the window's (export only, timed inside) against zarno-export's
# whole process (connecting, counting and exporting).
: >"$work/ratios"
for ((round = 0; round < rounds; ++round)); do
    window_s=$("$bench" export "$db" "$query" "$work/window.js" | field export_s)
    /usr/bin/time -f '%e' -o "$work/time" "$exporter" -d "$db" -s "$query" -o "$work/cli.js"
    cli_s=$(cat "$work/time")
    cmp -s "$work/window.js" "$work/cli.js" || echo "the two exports differ" >&2
    echo "$window_s $cli_s" | awk '{print $1 / $2}' >>"$work/ratios"
    echo "export round=$round window ${window_s}s zarno-export ${cli_s}s"
done
printf 'rows=%s  median wall-time ratio window export / zarno-export: %s\n' "$rows" \
    "$(median <"$work/ratios")"
