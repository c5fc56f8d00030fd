#!/usr/bin/env bash
# Times zarno-export against psql --csv on the same query over a table of
# mixed kinds on a private PostgreSQL server (tests/pgserver.sh), alternating
# A B A B, and reports the median wall-time ratio and each one's peak
# resident memory.
#
#   bench/pg_bench.sh [BUILD_DIR] [ROWS...]     (default: build 1000000 4000000)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
shift || true
rows_list=("$@")
[ ${#rows_list[@]} -gt 0 ] || rows_list=(1000000 4000000)
exporter=$(realpath "$build/bin/zarno-export")
work=$(mktemp -d)
trap '"$here/../tests/pgserver.sh" stop "$work/server" >/dev/null; rm -rf "$work"' EXIT
rounds=${ROUNDS:-5}
query="SELECT id, name, price, weight, created, active FROM items"

"$here/../tests/pgserver.sh" start "$work/server" >/dev/null
# shellcheck disable=SC1091
source "$work/server/conninfo"
psql_bin="$bindir/psql"
# Both clients take the password from libpq's environment, never an argument.
export PGPASSWORD=$password PGPASSFILE=/nonexistent
database="host=$host port=$port dbname=$dbname user=$user"

measure() { # measure OUT_FILE COMMAND... -> prints "seconds peak_kib"
    local out=$1
    shift
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" >"$out"
    cat "$work/time"
}

median() { sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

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
    : >"$work/ratios"
    : >"$work/zarno_mem"
    : >"$work/psql_mem"
    for ((round = 0; round < rounds; ++round)); do
        read -r zt zm < <(LC_ALL=C.UTF-8 measure "$work/out.js" "$exporter" -d "$database" \
            -s "$query" -o -)
        read -r pt pm < <(measure "$work/out.csv" "$psql_bin" -X --csv -d "$database" -c "$query")
        echo "$zt $pt" | awk '{print $1 / $2}' >>"$work/ratios"
        echo "$zm" >>"$work/zarno_mem"
        echo "$pm" >>"$work/psql_mem"
        echo "rows=$rows round=$round zarno-export ${zt}s ${zm}KiB  psql --csv ${pt}s ${pm}KiB"
    done
    printf 'rows=%s  median wall-time ratio zarno-export / psql --csv: %s\n' \
        "$rows" "$(median <"$work/ratios")"
    printf 'rows=%s  peak RSS: zarno-export %s MiB, psql --csv %s MiB\n' "$rows" \
        "$(sort -g "$work/zarno_mem" | tail -1 | awk '{printf "%.1f", $1/1024}')" \
        "$(sort -g "$work/psql_mem" | tail -1 | awk '{printf "%.1f", $1/1024}')"
    rm -f "$work/out.js" "$work/out.csv"
done
